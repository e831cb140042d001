/*
 * Reads offset-paged collections to their end and sends writes whose idempotency key outlives an
 * unclear outcome. Both jobs go through `request` and hold a `QPointer`, because the `Api` may be
 * destroyed while they wait. Paging keeps its state in the coroutine; writes share
 * `m_idempotencyKeys`, where a key is stored before sending.
 */
#include "cloud/api.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <unordered_set>

namespace cloud {

namespace {

const QString kNotAList = QStringLiteral("Sunucudan geçerli bir liste alınamadı.");
const QString kListMismatch = QStringLiteral("Liste doğrulanamadı.");
const QString kListShort = QStringLiteral("Liste tamamlanamadı.");
const QString kListTooLong = QStringLiteral("Liste çok büyük. Filtreyi daraltın.");

/// "limit" as the cloud may send it: a number (truncated) or a whole number as text.
std::optional<qint64> limitOf(const Json& value)
{
    if (value.is_number_integer() || value.is_number_unsigned() || value.is_number_float()) {
        const qint64 read = core::integer(value, -1);
        return read;
    }
    if (value.is_string())
        return core::parseWholeNumber(QString::fromStdString(value.get<std::string>()));
    return std::nullopt;
}

} // namespace

QCoro::Task<std::vector<Json>> Api::paged(QString path)
{
    QPointer<Api> self(this);
    const QUrl url(path);
    // Filters in the path stay; its own limit and offset go, or the query would carry them twice.
    QUrlQuery own(url);
    own.removeAllQueryItems(QStringLiteral("limit"));
    own.removeAllQueryItems(QStringLiteral("offset"));

    std::vector<Json> result;
    std::unordered_set<std::string> seen;
    qint64 offset = 0;
    // With 450 rows in full pages the offsets are 0, 200 and 400, and the third page ends the loop
    // at 450.
    for (int pages = 0; pages < kMaxPages;) {
        QUrlQuery query = own;
        query.addQueryItem(QStringLiteral("limit"), QString::number(kPageSize));
        query.addQueryItem(QStringLiteral("offset"), QString::number(offset));
        QUrl pageUrl = url;
        pageUrl.setQuery(query);
        const Json answer = co_await request(pageUrl.toString(QUrl::FullyEncoded));
        if (!self)
            throw core::ApiException(core::apiText::sessionChanged, 401);

        if (answer.is_array())
            co_return core::rows(answer);
        const Json page = core::obj(answer);
        const Json& items = core::field(page, "items");
        const Json& total = core::field(page, "total");
        // A missing offset reads as -1 and so cannot match; the echo shows that the server
        // answered the page that was asked for.
        if (!items.is_array() || !(total.is_number_integer() || total.is_number_unsigned())
            || core::integer(core::field(page, "offset"), -1) != offset)
            throw core::ApiException(kNotAList);
        const std::optional<qint64> limit = limitOf(core::field(page, "limit"));
        if (!limit || *limit <= 0)
            throw core::ApiException(kNotAList);

        const std::vector<Json> pageRows = core::rows(items);
        const qint64 count = static_cast<qint64>(pageRows.size());
        const qint64 totalCount = core::integer(total, 0);
        // At offset 200, 50 rows under a total of 240 contradict each other, since 250 rows would
        // have been seen.
        if (totalCount < offset + count || *limit < count)
            throw core::ApiException(kListMismatch);
        for (const Json& row : pageRows) {
            // Rows without an id cannot be told apart: keep every one of them.
            const QString id = core::textAt(row, "id");
            if (!id.isEmpty() && !seen.insert(id.toStdString()).second)
                continue; // moved between pages while they were read
            result.push_back(row);
        }
        // Skipped duplicates count too, because the offset is a position in the server's list and
        // not the size of `result`.
        offset += count;
        // Tested before the empty-page check, so that an empty collection (total 0) returns
        // normally.
        if (offset >= totalCount)
            co_return result;
        ++pages;
        // An empty page leaves the offset where it was, so the next request would just repeat this
        // one.
        if (count == 0)
            throw core::ApiException(kListShort);
    }
    throw core::ApiException(kListTooLong);
}

QCoro::Task<Json> Api::mutate(QString path, Json body, QString method)
{
    QPointer<Api> self(this);
    const QString fingerprint = method + path + QString::fromStdString(body.dump());
    auto known = m_idempotencyKeys.find(fingerprint);
    const QString key = known != m_idempotencyKeys.end()
                            ? known->second
                            : QStringLiteral("divavuda-v2-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    m_idempotencyKeys[fingerprint] = key;
    // Compares the key because a parallel identical write may have erased the entry and a later
    // one stored a new key. It uses `this`, so `self` is tested before each call.
    auto forget = [this, fingerprint, key] {
        auto it = m_idempotencyKeys.find(fingerprint);
        if (it != m_idempotencyKeys.end() && it->second == key)
            m_idempotencyKeys.erase(it);
    };

    Json answer;
    try {
        answer = co_await request(path, method, body, key);
    } catch (const core::ApiException& error) {
        // A definite answer of the cloud ends the write; an unknown outcome keeps its key so
        // that repeating it cannot apply it twice.
        if (self && error.statusCode() >= 1 && error.statusCode() <= 499)
            forget();
        throw;
    }
    // Forgotten after success, so that the same write made again on purpose counts as a new one.
    if (self)
        forget();
    co_return answer;
}

} // namespace cloud
