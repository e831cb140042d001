/*
 * Finds ready lines on open checks and feeds them to the page, the badge and the toasts.
 * readyLines() does the filtering and sorting for these paths, so they agree on what counts as
 * ready. For toasts, a store change makes ReadyWatch compare the current line ids with the set it
 * kept; the difference travels through the event loop to ReadyToasts, which groups it by check.
 * The watch is shared by a store's listeners, so they receive the same batches.
 */
#include "features/ready/ready_lines.h"

#include "base/async.h"
#include "domain/notification_audio.h"
#include "pos/client/pos_actor.h"
#include "pos/client/pos_store.h"
#include "pos/models/display_texts.h"
#include "pos/widgets/pos_feedback.h"
#include "pos/widgets/pos_sound.h"
#include "ui/shell_scopes.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace features::ready {

QList<ReadyLine> readyLines(const pos::client::PosStore* store, bool onlyMine, const std::optional<QString>& user)
{
    QList<ReadyLine> lines;
    if (!store)
        return lines;
    for (const pos::PosCheck& check : store->openChecks()) {
        // Without a user, "mine" matches nothing: the checks are skipped and the result is empty,
        // not everyone's lines.
        if (onlyMine && (!user || check.waiterUserId != *user))
            continue;
        for (const pos::PosCheckLine& line : check.lines) {
            if (!line.isVoided() && line.kitchenStatus == pos::PosKitchenStatus::ready)
                lines.append({check, line});
        }
    }
    // Stable, so lines with equal or missing times keep the order of the checks. Comparing text
    // gives time order only while the timestamps share one format.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const ReadyLine& a, const ReadyLine& b) { return a.line.readyAt.value_or(QString()) < b.line.readyAt.value_or(QString()); });
    return lines;
}

namespace {

std::optional<QString> actingUser(const pos::client::PosStore* store, const std::optional<QString>& user)
{
    // The passed user is just a fallback for a store without me(). ReadyWatch::evaluate() has no
    // such fallback and waits for me() instead.
    if (store && store->me())
        return store->me()->userId;
    return user;
}

} // namespace

QList<ReadyLine> readyListLines(const pos::client::PosStore* store, const std::optional<QString>& user)
{
    // Until a config is there, the page shows all waiters' lines.
    const bool seesAll = store && store->config() ? store->config()->settings.waiterSeesAllTables : true;
    return readyLines(store, !seesAll, actingUser(store, user));
}

int readyBadgeCount(const pos::client::PosStore* store, const std::optional<QString>& user)
{
    return int(readyLines(store, true, actingUser(store, user)).size());
}

QList<QList<ReadyLine>> groupReadyLines(const QList<ReadyLine>& lines)
{
    QList<QList<ReadyLine>> groups;
    // Maps a check id to its position in `groups`, which stays valid when appending moves the
    // list's storage. Lines of checks A, B, A give A→0 and B→1, so the groups are [A, A] and [B].
    QHash<QString, qsizetype> index;
    for (const ReadyLine& line : lines) {
        const auto it = index.constFind(line.check.id);
        if (it == index.constEnd()) {
            index.insert(line.check.id, groups.size());
            groups.append({line});
        } else {
            groups[*it].append(line);
        }
    }
    return groups;
}

QString readyToastText(const QList<ReadyLine>& group)
{
    if (group.isEmpty())
        return QString();
    QStringList names;
    for (const ReadyLine& line : group) {
        if (!names.contains(line.line.name))
            names.append(line.line.name);
    }
    // The title comes from the first line, so the group must hold lines of a single check, as
    // groupReadyLines() builds them.
    return pos::posCheckTitle(group.first().check) + QStringLiteral(": ") + names.join(QStringLiteral(", ")) + QStringLiteral(" hazır");
}

// ----- watch -------------------------------------------------------------------------------------

ReadyWatch* ReadyWatch::of(pos::client::PosStore* store)
{
    if (!store)
        return nullptr;
    // Reusing the existing child keeps one known set per store; a second watch would emit the same
    // lines again.
    if (auto* watch = store->findChild<ReadyWatch*>(QString(), Qt::FindDirectChildrenOnly))
        return watch;
    return new ReadyWatch(store);
}

ReadyWatch::ReadyWatch(pos::client::PosStore* store)
    : QObject(store)
    , m_store(store)
{
    setObjectName(QStringLiteral("ReadyWatch"));
    connect(store, &pos::client::PosStore::changed, this, &ReadyWatch::evaluate);
    // Takes the baseline at once if the store already has data, so lines that were ready
    // beforehand are not announced.
    evaluate();
}

void ReadyWatch::evaluate()
{
    // Leaves before touching m_known: recording an empty set while there is no data would make the
    // next evaluation announce every ready line as new.
    if (!m_store || m_store->dataSource() == pos::client::PosDataSource::none || !m_store->me())
        return;
    const QList<ReadyLine> lines = readyLines(m_store, true, m_store->me()->userId);
    QSet<QString> ids;
    for (const ReadyLine& line : lines)
        ids.insert(line.line.id);
    // The old set is copied before it is replaced, even when nothing is new. With {a, b} known and
    // {b, c} ready now, c is announced and a is forgotten, so a is announced again if it returns
    // to ready.
    const std::optional<QSet<QString>> previous = m_known;
    m_known = ids;
    if (!previous)
        return;
    QList<ReadyLine> newly;
    for (const ReadyLine& line : lines) {
        if (!previous->contains(line.line.id))
            newly.append(line);
    }
    if (newly.isEmpty())
        return;
    // Delivered after the change that caused it has been handled.
    const QPointer<ReadyWatch> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, newly] {
            if (self)
                Q_EMIT self->newlyReady(newly);
        },
        Qt::QueuedConnection);
}

// ----- toasts ------------------------------------------------------------------------------------

std::function<void()>& ReadyToasts::readySoundPlayer()
{
    // One function object for the whole process, returned by reference, so assigning to it
    // replaces the sound for every ReadyToasts. An empty function mutes it.
    static std::function<void()> player = [] {
        auto play = domain::NotificationAudio::playSound();
        core::fireAndForget(std::move(play), QStringLiteral("ready sound"));
    };
    return player;
}

ReadyToasts::ReadyToasts(QWidget* host, pos::client::PosStore* store, core::Preferences* preferences)
    : QObject(host)
    , m_host(host)
    , m_store(store)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("ready-toasts"));
    listen();
}

void ReadyToasts::setStore(pos::client::PosStore* store)
{
    if (store == m_store)
        return;
    m_store = store;
    listen();
}

void ReadyToasts::listen()
{
    // Drops the old store's watch first, otherwise both stores would raise toasts. For a null
    // store, of() returns null and only the disconnect remains.
    disconnect(m_subscription);
    if (ReadyWatch* watch = ReadyWatch::of(m_store))
        m_subscription = connect(watch, &ReadyWatch::newlyReady, this, &ReadyToasts::show);
}

void ReadyToasts::show(const QList<ReadyLine>& batch)
{
    if (!m_host || !m_store)
        return;
    // Resolved for each batch, so a changed role takes effect without subscribing again.
    const pos::client::PosActor actor = pos::client::PosActor::resolve(m_store, ui::StaffAccessScope::maybeOf(m_host));
    if (actor.role() != core::RestaurantStaffRole::waiter)
        return;
    const pos::kit::PosFeedback feedback(m_host);
    for (const QList<ReadyLine>& group : groupReadyLines(batch))
        feedback.show(readyToastText(group), ui::StatusTone::success);
    // Outside the loop: a batch spanning three checks shows three toasts but plays one sound.
    if (pos::kit::posSoundOn(m_preferences) && readySoundPlayer())
        readySoundPlayer()();
}

pos::client::PosStore* ReadyToasts::store() const
{
    return m_store;
}

} // namespace features::ready
