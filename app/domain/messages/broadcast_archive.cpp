/*
 * Collects archived announcements page by page in one growing list. Each `load()` asks from the
 * number of records held, appends the ones not yet held and signals `changed()` at its start and
 * end.
 */
#include "domain/messages/broadcast_archive.h"

#include "base/async.h"
#include "base/reported_failure.h"
#include "cloud/api.h"
#include "domain/messages/conversation_feed.h"

#include <set>

namespace domain {

QString archivePath(int offset)
{
    return QStringLiteral("/broadcast-notifications/archive?limit=%1&offset=%2").arg(BroadcastArchiveModel::kPageSize).arg(offset);
}

BroadcastArchiveModel::BroadcastArchiveModel(cloud::Api& api, QObject* parent)
    : QObject(parent)
    , m_api(&api)
{
}

void BroadcastArchiveModel::loadMore()
{
    core::fireAndForget(load(), QStringLiteral("announcement archive"));
}

QCoro::Task<void> BroadcastArchiveModel::load()
{
    return run(QPointer<BroadcastArchiveModel>(this), m_api);
}

QCoro::Task<void> BroadcastArchiveModel::run(QPointer<BroadcastArchiveModel> self, QPointer<cloud::Api> api)
{
    // A call during a running read returns at once and does not wait for it.
    if (!self || !api || self->m_running)
        co_return;
    self->m_running = true;
    const int offset = static_cast<int>(self->m_records.size());
    self->m_loading = true;
    self->m_error.reset();
    Q_EMIT self->changed();
    Json page;
    std::exception_ptr failure;
    try {
        auto read = api->request(archivePath(offset));
        page = co_await std::move(read);
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before the failure is reported, so a destroyed model reports nothing.
    if (!self)
        co_return;
    if (failure) {
        self->m_error = core::reportFailure(u"announcement archive read", failure);
    } else {
        // If rows shift on the server between two reads, a page can repeat a held record; its id
        // keeps it from being added twice.
        std::set<QString> held;
        for (const Json& record : self->m_records)
            held.insert(core::textOf(core::field(record, "id")));
        for (Json& record : core::rowsAt(page, "notifications")) {
            const QString id = core::textOf(core::field(record, "id"));
            if (held.insert(id).second)
                self->m_records.push_back(std::move(record));
        }
        self->m_more = core::flagIs(page, "hasMore", true);
    }
    self->m_loading = false;
    // Released before the signal, so a listener may ask for the next page from `changed()`.
    self->m_running = false;
    Q_EMIT self->changed();
}

} // namespace domain
