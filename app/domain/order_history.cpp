/*
 * Turns a history query into a request path and checks the answer against that same query. path
 * joins the pairs from parameters, which in turn takes its offset and time bounds from the query's
 * own helpers. The path also serves as the query's identity for equality and hashing, so a setting
 * that is not sent does not tell two queries apart. orderHistoryPage recomputes the offset to
 * recognise the page that was asked for.
 */
#include "domain/order_history.h"

#include "base/api_exception.h"
#include "base/day_input.h"

#include <QHash>

namespace domain {

namespace {

// Works on UTF-8 bytes, not characters, so a Turkish letter yields two escapes: "ş" becomes
// "%C5%9F".
QString encodeQueryPart(const QString& text)
{
    QString out;
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_'
            || byte == '~') {
            out += QChar(byte);
        } else if (byte == ' ') {
            out += QLatin1Char('+');
        } else {
            // The first percent sign stays literal and "%1" takes the byte as two zero-padded hex
            // digits, so a line feed gives "%0A".
            out += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    return out;
}

// A missing or invalid day gives nullopt, which makes parameters leave that bound out.
std::optional<QDateTime> istanbulInstant(const std::optional<QDate>& day, const QString& time)
{
    if (!day || !day->isValid())
        return std::nullopt;
    return core::parseIstanbul(day->toString(QStringLiteral("yyyy-MM-dd")), time);
}

} // namespace

QString utcInstantText(const QDateTime& instant)
{
    // The "Z" is appended by hand, which is correct only because the instant is converted to UTC
    // first.
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

qint64 OrderHistoryQuery::offset() const
{
    // Widened to 64 bits before multiplying, so a large page number cannot overflow an int. Page 3
    // starts at 20; pages 0 and 1 both start at 0.
    return (static_cast<qint64>(page < 1 ? 1 : page) - 1) * kPageSize;
}

std::optional<QDateTime> OrderHistoryQuery::fromInstant() const
{
    return istanbulInstant(fromDate, QStringLiteral("00:00"));
}

std::optional<QDateTime> OrderHistoryQuery::toInstant() const
{
    auto end = istanbulInstant(toDate, QStringLiteral("23:59"));
    if (!end)
        return std::nullopt;
    // Adds 59.999 seconds to 23:59, so that orders from the last minute of the day are included.
    return end->addMSecs(59'999);
}

std::vector<std::pair<QString, QString>> OrderHistoryQuery::parameters() const
{
    std::vector<std::pair<QString, QString>> out;
    out.emplace_back(QStringLiteral("scope"), scope);
    out.emplace_back(QStringLiteral("limit"), QString::number(limit));
    out.emplace_back(QStringLiteral("offset"), QString::number(offset()));
    // Trimmed before it is cut to the maximum length, so outer blanks do not use up the limit and
    // a blank search is not sent.
    const QString trimmed = search.trimmed();
    if (!trimmed.isEmpty())
        out.emplace_back(QStringLiteral("q"), trimmed.left(kMaxSearchLength));
    if (const auto from = fromInstant())
        out.emplace_back(QStringLiteral("from"), utcInstantText(*from));
    if (const auto to = toInstant())
        out.emplace_back(QStringLiteral("to"), utcInstantText(*to));
    if (!status.isEmpty())
        out.emplace_back(QStringLiteral("status"), status);
    if (!source.isEmpty())
        out.emplace_back(QStringLiteral("source"), source);
    return out;
}

QString OrderHistoryQuery::path() const
{
    QStringList pairs;
    for (const auto& [name, value] : parameters())
        pairs << encodeQueryPart(name) + QLatin1Char('=') + encodeQueryPart(value);
    return QStringLiteral("/orders?") + pairs.join(QLatin1Char('&'));
}

size_t qHash(const OrderHistoryQuery& query, size_t seed)
{
    // Hashes the same path that operator== compares, so equal queries get equal hashes for a given
    // seed.
    return ::qHash(query.path(), seed);
}

OrderHistoryPage orderHistoryPage(const Json& answer, const OrderHistoryQuery& query, const QString& restaurantId)
{
    // items and total below refer into this local object, so it must outlive them.
    const Json body = core::obj(answer);
    const Json& items = core::field(body, "items");
    const Json& total = core::field(body, "total");
    // The fallback of -1 makes an unreadable offset fail, since a query's offset is never
    // negative. An answer for another page is rejected the same way.
    const bool valid = items.is_array() && total.is_number() && core::integer(core::field(body, "offset"), -1) == query.offset()
                       && core::integer(total, -1) >= 0;
    if (!valid)
        throw core::ApiException(QStringLiteral("Sunucudan geçerli bir liste alınamadı."));
    OrderHistoryPage page;
    for (auto& item : core::rows(items)) {
        // Orders of another restaurant are dropped without an error, so a page can hold fewer rows
        // than the answer did.
        if (core::textAt(item, "restaurantId") == restaurantId)
            page.items.push_back(std::move(item));
    }
    page.total = core::integer(total);
    return page;
}

} // namespace domain
