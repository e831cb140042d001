/*
 * Holds the state behind a kitchen ticket board and derives the board on demand from the store's
 * tickets, the access rights, the chosen station and local status overrides. The cook's actions
 * end in setStatus, which shows the new status at once and hands the sending to sendChunks, where
 * a failure takes the overrides back. storeChanged handles the other direction: a new ticket list
 * replaces settled overrides and may ring for new tickets. After a choice or an access change, the
 * store's watch moves to the new station only through scheduleWatch. Observers redraw on
 * changed().
 */
#include "features/kitchen/kds_model.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/preferences.h"
#include "base/reported_failure.h"
#include "domain/notification_audio.h"
#include "pos/client/pos_store.h"
#include "pos/models/commands.h"
#include "pos/widgets/pos_sound.h"

#include <QTimeZone>

#include <algorithm>

namespace features::kitchen {

using pos::PosKitchenStatus;
using pos::PosKitchenTicket;
using pos::PosKitchenTicketLine;
using P = core::RestaurantPermission;

namespace {

// Holds the chosen station's id, or an empty string for all stations. A missing key means that no
// choice was ever stored.
const QString kStationPreference = QStringLiteral("pos.kds.stationId");

// An unknown status counts as open, so such a line keeps its ticket among the active ones instead
// of letting it slip into the done section.
bool isOpenStatus(PosKitchenStatus status)
{
    return status == PosKitchenStatus::queued || status == PosKitchenStatus::preparing || status == PosKitchenStatus::unknown;
}

} // namespace

// ----- texts -------------------------------------------------------------------------------------

QString KdsText::counters(int queued, int preparing)
{
    return QStringLiteral("Sırada ") + QString::number(queued) + QStringLiteral(" · Hazırlanıyor ") + QString::number(preparing);
}

QString KdsText::readySection(int count)
{
    return QStringLiteral("Hazır (son 15 dk) · ") + QString::number(count);
}

QString KdsText::course(qint64 n)
{
    return QString::number(n) + QStringLiteral(". kurs");
}

QString KdsText::minutes(qint64 n)
{
    return QString::number(n) + QStringLiteral(" dk");
}

// Takeaway is tested first, so a table name on such a ticket is ignored. An area is shown only
// together with a table name.
QString kdsTicketTitle(const PosKitchenTicket& ticket)
{
    const QString number = QString::number(ticket.checkNumber);
    if (ticket.orderType == pos::PosOrderType::takeaway)
        return QStringLiteral("Hızlı satış #") + number;
    if (!ticket.tableName || ticket.tableName->isEmpty())
        return QStringLiteral("Adisyon #") + number;
    if (ticket.areaName && !ticket.areaName->isEmpty())
        return QStringLiteral("Masa ") + *ticket.tableName + QStringLiteral(" · ") + *ticket.areaName;
    return QStringLiteral("Masa ") + *ticket.tableName;
}

QString kdsLineText(const PosKitchenTicketLine& line)
{
    return QString::number(line.quantity) + QStringLiteral(" × ") + line.name;
}

QString kdsClockText(const QDateTime& instant)
{
    // The shift is a fixed three hours and the result stays a UTC value, so the device's time zone
    // plays no part: 21:30 UTC reads "00:30".
    const QDateTime shifted = instant.toUTC().addSecs(3 * 3600);
    const QTime time = shifted.time();
    return QStringLiteral("%1:%2").arg(time.hour(), 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

// The key uses the check's id, not the ticket's, so two tickets of one check that hold the same
// line id share its override and its in-flight mark.
QString kdsLineKey(const QString& checkId, const QString& lineId)
{
    return checkId + QLatin1Char(':') + lineId;
}

// The red limit is tested first. With yellow at 10 and red at 20, 9 minutes is normal, 10 to 19 is
// slow and 20 is overdue.
KdsUrgency kdsUrgency(qint64 minutes, const pos::PosSettings& settings)
{
    if (minutes >= settings.kitchenRedAfterMinutes)
        return KdsUrgency::overdue;
    if (minutes >= settings.kitchenYellowAfterMinutes)
        return KdsUrgency::slow;
    return KdsUrgency::normal;
}

// Each further column takes 292 of width, and the first fits 12 earlier: 571 gives 583 / 292 = 1
// and 572 gives 584 / 292 = 2. The lower bound keeps one column for tiny widths.
int kdsColumns(int width, bool compact)
{
    if (compact)
        return 1;
    return std::max(1, (width + 12) / 292);
}

bool kdsKitchenOnly(const core::StaffAccess& access)
{
    return access.can(P::kitchenDisplay) && !access.can(P::posView);
}

// ----- model -------------------------------------------------------------------------------------

KdsModel::KdsModel(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
    , m_access(core::leastPrivilege())
{
}

KdsModel::~KdsModel()
{
    release();
}

void KdsModel::setPreferences(core::Preferences* preferences)
{
    // The first call decides, even when it passes null; later calls change nothing.
    if (m_preferencesTaken)
        return;
    m_preferencesTaken = true;
    m_preferences = preferences;
    readStationPreference();
}

void KdsModel::readStationPreference()
{
    // A choice already made in this session wins over the stored one, so preferences that arrive
    // late cannot override the cook.
    if (m_choice != Choice::notChosen || !m_preferences || !m_preferences->contains(kStationPreference))
        return;
    const QString stored = m_preferences->value(kStationPreference).toString();
    if (stored.isEmpty()) {
        m_choice = Choice::all;
    } else {
        m_choice = Choice::station;
        m_choiceId = stored;
    }
}

void KdsModel::setAccess(const core::StaffAccess& access)
{
    if (access == m_access && access.permissions() == m_access.permissions())
        return;
    m_access = access;
    Q_EMIT changed();
}

void KdsModel::setConnectionState(pos::client::PosConnectionState state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT changed();
}

void KdsModel::useStore(pos::client::PosStore* store)
{
    if (store == m_store)
        return;
    // Must run before m_store is replaced, because release() ends the watch through the old
    // pointer.
    release();
    m_store = store;
    if (!store)
        return;
    m_storeConnection = connect(store, &pos::client::PosStore::changed, this, &KdsModel::storeChanged);
    // Only lists counted after this point are treated as new. With m_seen empty, the first of them
    // becomes the silent baseline for the new-ticket sound.
    m_lastList = store->kitchenListSerial();
    m_seen.reset();
    // The watch opens at once for the store's first list.
    m_watchedStation = effectiveStation();
    m_watching = true;
    auto task = store->watchKitchen(m_watchedStation);
    core::fireAndForget(std::move(task), QStringLiteral("kitchen watch"));
    Q_EMIT changed();
}

void KdsModel::release()
{
    disconnect(m_storeConnection);
    // The flag pairs each watch with one unwatch, so a second release(), for example from the
    // destructor, does not end a watch twice.
    if (m_store && m_watching)
        m_store->unwatchKitchen();
    m_watching = false;
    m_overrides.clear();
    m_pending.clear();
}

// Stations named by the access rights come first. The signed-in person's list from the store is
// used only when those are empty.
QStringList KdsModel::ownStationIds() const
{
    if (!m_access.kitchenStationIds().isEmpty())
        return m_access.kitchenStationIds();
    if (m_store && m_store->me())
        return m_store->me()->kitchenStationIds;
    return {};
}

// A kitchen-only user with no station or a single one is not offered "all"; with two or more it is
// offered, as it is to everybody who is not kitchen-only.
bool KdsModel::offersAll() const
{
    return !(kitchenOnly() && ownStationIds().size() < 2);
}

// Kitchen-only users get exactly their own stations, inactive ones included. Others get the active
// stations of the configuration, or an empty list until there is one.
QList<pos::PosStation> KdsModel::stations() const
{
    QList<pos::PosStation> result;
    const std::optional<pos::PosRestaurantConfig> config = m_store ? m_store->config() : std::nullopt;
    if (kitchenOnly()) {
        for (const QString& id : ownStationIds()) {
            const pos::PosStation* found = nullptr;
            if (config) {
                for (const pos::PosStation& station : config->stations) {
                    if (station.id == id) {
                        found = &station;
                        break;
                    }
                }
            }
            if (found) {
                result.append(*found);
            } else {
                // An own station that the configuration does not know still gets an entry, so it
                // can be chosen and shown by id. Its high sort order puts it behind stations with
                // lower numbers.
                pos::PosStation placeholder;
                placeholder.id = id;
                placeholder.name = QStringLiteral("İstasyon");
                placeholder.sortOrder = 999;
                placeholder.active = true;
                result.append(placeholder);
            }
        }
    } else if (config) {
        for (const pos::PosStation& station : config->stations) {
            if (station.active)
                result.append(station);
        }
    }
    std::stable_sort(result.begin(), result.end(), [](const pos::PosStation& a, const pos::PosStation& b) {
        if (a.sortOrder != b.sortOrder)
            return a.sortOrder < b.sortOrder;
        return a.name < b.name;
    });
    return result;
}

// Checks the choice against what is offered now, without changing it. "All" counts only while it
// is allowed, and a station only while it is in the list. Otherwise the result is all stations
// where allowed, else the first offered one. So a stored "all" for a kitchen-only user with one
// station resolves to that station. An empty offer gives none.
std::optional<QString> KdsModel::effectiveStation() const
{
    const bool all = offersAll();
    const QList<pos::PosStation> offered = stations();
    if (m_choice == Choice::all && all)
        return std::nullopt;
    if (m_choice == Choice::station) {
        for (const pos::PosStation& station : offered) {
            if (station.id == m_choiceId)
                return m_choiceId;
        }
    }
    if (all || offered.isEmpty())
        return std::nullopt;
    return offered.first().id;
}

// Having a hub API is not enough: the store must also be reading from the hub and the connection
// state must say hub. Otherwise setStatus refuses with a warning.
bool KdsModel::canWrite() const
{
    return m_store && m_store->hubApi() && m_store->dataSource() == pos::client::PosDataSource::hub
           && m_state == pos::client::PosConnectionState::hub;
}

pos::PosSettings KdsModel::settings() const
{
    if (m_store && m_store->config())
        return m_store->config()->settings;
    return {};
}

// An override wins over the status in the ticket, so every grouping, count and action that reads
// through here sees a change while it is still being sent.
PosKitchenStatus KdsModel::statusOf(const PosKitchenTicket& ticket, const PosKitchenTicketLine& line) const
{
    const auto it = m_overrides.constFind(kdsLineKey(ticket.checkId, line.lineId));
    return it == m_overrides.constEnd() ? line.kitchenStatus : it.value();
}

bool KdsModel::isPending(const PosKitchenTicket& ticket, const QString& lineId) const
{
    return m_pending.contains(kdsLineKey(ticket.checkId, lineId));
}

// Voided lines do not count, and one open live line is enough for active. A ticket whose lines are
// all voided is voided, while one without any lines is done.
KdsTicketGroup KdsModel::groupOf(const PosKitchenTicket& ticket) const
{
    bool anyLive = false;
    for (const PosKitchenTicketLine& line : ticket.lines) {
        if (line.voided)
            continue;
        anyLive = true;
        if (isOpenStatus(statusOf(ticket, line)))
            return KdsTicketGroup::active;
    }
    if (!anyLive)
        return ticket.lines.isEmpty() ? KdsTicketGroup::done : KdsTicketGroup::voided;
    return KdsTicketGroup::done;
}

bool KdsModel::hasQueued(const PosKitchenTicket& ticket) const
{
    return std::any_of(ticket.lines.begin(), ticket.lines.end(),
                       [&](const PosKitchenTicketLine& line) { return !line.voided && statusOf(ticket, line) == PosKitchenStatus::queued; });
}

bool KdsModel::hasOpenWork(const PosKitchenTicket& ticket) const
{
    return std::any_of(ticket.lines.begin(), ticket.lines.end(),
                       [&](const PosKitchenTicketLine& line) { return !line.voided && isOpenStatus(statusOf(ticket, line)); });
}

qint64 KdsModel::minutesOf(const PosKitchenTicket& ticket) const
{
    return m_store ? m_store->minutesSince(ticket.firedAt) : 0;
}

KdsUrgency KdsModel::urgencyOf(const PosKitchenTicket& ticket) const
{
    return kdsUrgency(minutesOf(ticket), settings());
}

// Built anew on each call in the store's ticket order. Without a store the board is empty.
KdsBoard KdsModel::board() const
{
    KdsBoard board;
    if (!m_store)
        return board;
    const std::optional<QString> station = effectiveStation();
    QHash<QString, QString> names;
    // Station names are needed only when all stations are shown. A ticket whose station is not
    // offered keeps its card but gets no name.
    if (!station) {
        for (const pos::PosStation& offered : stations())
            names.insert(offered.id, offered.name);
    }
    for (const PosKitchenTicket& ticket : m_store->kitchenTickets()) {
        if (station && ticket.stationId != *station)
            continue;
        KdsCard card;
        card.ticket = ticket;
        card.group = groupOf(ticket);
        if (!station) {
            const auto it = names.constFind(ticket.stationId);
            if (it != names.constEnd())
                card.stationName = it.value();
        }
        switch (card.group) {
        case KdsTicketGroup::active: {
            const bool preparing = std::any_of(ticket.lines.begin(), ticket.lines.end(), [&](const PosKitchenTicketLine& line) {
                return !line.voided && statusOf(ticket, line) == PosKitchenStatus::preparing;
            });
            // Counts tickets, not lines: a ticket with one preparing and two queued lines adds one
            // to preparing and nothing to queued.
            ++(preparing ? board.preparing : board.queued);
            board.open.append(std::move(card));
            break;
        }
        case KdsTicketGroup::voided:
            // Dismissal hides only voided tickets. One that has live lines again is drawn as
            // usual. Voided cards sit among the open ones but are in neither count.
            if (!m_dismissed.contains(ticket.id))
                board.open.append(std::move(card));
            break;
        case KdsTicketGroup::done:
            card.drawnDone = true;
            board.done.append(std::move(card));
            break;
        }
    }
    return board;
}

void KdsModel::toggleDone()
{
    m_showDone = !m_showDone;
    Q_EMIT changed();
}

// Saves "all" as an empty string, which readStationPreference turns back into that choice. The
// watch is not moved here; that takes a call to scheduleWatch.
void KdsModel::choose(std::optional<QString> stationId)
{
    if (stationId) {
        m_choice = Choice::station;
        m_choiceId = *stationId;
    } else {
        m_choice = Choice::all;
        m_choiceId.clear();
    }
    if (m_preferences)
        m_preferences->setValue(kStationPreference, stationId.value_or(QString()));
    Q_EMIT changed();
}

void KdsModel::toast(const QString& text, ui::StatusTone tone) const
{
    if (m_hooks.toast)
        m_hooks.toast(text, tone);
}

// `ticket` is a reference and is read only before the first suspension; sendChunks gets its own
// copy of the check id. An empty line list does nothing, which callers use to get a finished task.
QCoro::Task<> KdsModel::setStatus(const PosKitchenTicket& ticket, QStringList lineIds, PosKitchenStatus status)
{
    if (!m_store || lineIds.isEmpty())
        co_return;
    if (!canWrite()) {
        toast(pos::client::posText::notConnected, ui::StatusTone::warning);
        co_return;
    }
    QStringList keys;
    for (const QString& id : lineIds)
        keys.append(kdsLineKey(ticket.checkId, id));
    // All keys are checked before any is marked, so a refused request leaves no trace. One line
    // still in flight drops the whole request, which also absorbs double taps.
    for (const QString& key : keys) {
        if (m_pending.contains(key))
            co_return;
    }
    for (const QString& key : keys) {
        m_overrides.insert(key, status);
        m_pending.insert(key);
    }
    Q_EMIT changed();
    auto task = sendChunks(QPointer<KdsModel>(this), m_store, ticket.checkId, std::move(lineIds), std::move(keys), status);
    co_await std::move(task);
}

// Static, with guarded pointers, because the model or the store may be destroyed while a send is
// awaited. The remaining chunks still go out when only the model is gone.
QCoro::Task<> KdsModel::sendChunks(QPointer<KdsModel> self, QPointer<pos::client::PosStore> store, QString checkId, QStringList lineIds,
                                   QStringList keys, PosKitchenStatus status)
{
    std::exception_ptr failure;
    // Chunks go out one after the other: 250 lines are sent as 100, 100 and 50.
    for (qsizetype from = 0; from < lineIds.size(); from += kChunk) {
        // Checked on each pass, since the store can vanish during the previous chunk's wait.
        if (!store) {
            failure = std::make_exception_ptr(core::ApiException(pos::client::posText::notConnected, 0, QStringLiteral("POS_NOT_CONNECTED")));
            break;
        }
        pos::KitchenStatusSetPayload payload;
        payload.checkId = checkId;
        payload.lineIds = lineIds.mid(from, kChunk);
        payload.status = status;
        try {
            auto send = store->send(pos::PosOpType::kitchenStatusSet, payload.toJson());
            co_await std::move(send);
        } catch (...) {
            // Kept rather than rethrown, so that the clean-up below runs after success and failure
            // alike. The first failure stops the later chunks.
            failure = std::current_exception();
        }
        if (failure)
            break;
    }
    if (!self)
        co_return;
    // Overrides of all chunks go, including those already accepted, and the lines read the store's
    // status again.
    if (failure) {
        for (const QString& key : keys)
            self->m_overrides.remove(key);
        self->toast(core::reportFailure(u"kitchen status change", failure), ui::StatusTone::danger);
    }
    // After success only the in-flight marks go. The overrides stay until the next ticket list
    // arrives, or the lines would fall back to their old status in between.
    for (const QString& key : keys)
        self->m_pending.remove(key);
    Q_EMIT self->changed();
}

QCoro::Task<> KdsModel::start(const PosKitchenTicket& ticket)
{
    // Only lines that read as queued are sent, so lines already preparing or ready are not set
    // back. With none left, setStatus does nothing.
    QStringList ids;
    for (const PosKitchenTicketLine& line : ticket.lines) {
        if (!line.voided && statusOf(ticket, line) == PosKitchenStatus::queued)
            ids.append(line.lineId);
    }
    return setStatus(ticket, ids, PosKitchenStatus::preparing);
}

QCoro::Task<> KdsModel::allReady(const PosKitchenTicket& ticket)
{
    // Takes each open line, so queued lines go straight to ready without passing through
    // preparing.
    QStringList ids;
    for (const PosKitchenTicketLine& line : ticket.lines) {
        if (!line.voided && isOpenStatus(statusOf(ticket, line)))
            ids.append(line.lineId);
    }
    return setStatus(ticket, ids, PosKitchenStatus::ready);
}

// Each path returns a task from setStatus. Where nothing is to be sent, the empty list makes it
// finish at once and the status passed has no effect.
QCoro::Task<> KdsModel::tapLine(const PosKitchenTicket& ticket, const PosKitchenTicketLine& line)
{
    if (line.voided)
        return setStatus(ticket, {}, PosKitchenStatus::ready);
    const PosKitchenStatus status = statusOf(ticket, line);
    if (isOpenStatus(status))
        return setStatus(ticket, {line.lineId}, PosKitchenStatus::ready);
    if (status == PosKitchenStatus::ready)
        toast(QStringLiteral("Geri almak için satıra basılı tutun."), ui::StatusTone::neutral);
    return setStatus(ticket, {}, PosKitchenStatus::ready);
}

bool KdsModel::offersUndo(const PosKitchenTicket& ticket, const PosKitchenTicketLine& line) const
{
    if (line.voided)
        return false;
    const PosKitchenStatus status = statusOf(ticket, line);
    return status == PosKitchenStatus::ready || status == PosKitchenStatus::preparing;
}

void KdsModel::dismiss(const QString& ticketId)
{
    // The mark is not taken back later; it lasts as long as the model.
    m_dismissed.insert(ticketId);
    Q_EMIT changed();
}

void KdsModel::storeChanged()
{
    if (!m_store)
        return;
    // The store counts its ticket lists: an empty list is a list too (the first read of a quiet
    // kitchen), and storage cannot tell empty lists apart (none of them holds any).
    if (m_store->kitchenListSerial() != m_lastList) {
        m_lastList = m_store->kitchenListSerial();
        // A new list carries the store's own statuses, so settled overrides are dropped. Those
        // still in flight stay, because the list may not include their change yet.
        for (auto it = m_overrides.begin(); it != m_overrides.end();) {
            if (m_pending.contains(it.key()))
                ++it;
            else
                it = m_overrides.erase(it);
        }
        QSet<QString> ids;
        for (const PosKitchenTicket& ticket : m_store->kitchenTickets())
            ids.insert(ticket.id);
        // The first list after a watch opens is only remembered; otherwise all tickets already
        // waiting would ring.
        if (!m_seen) {
            m_seen = ids;
        } else {
            bool fresh = false;
            for (const PosKitchenTicket& ticket : m_store->kitchenTickets()) {
                if (m_seen->contains(ticket.id))
                    continue;
                // Reads the ticket's own status, not the override. A new ticket whose lines are
                // all ready or voided makes no sound.
                fresh = fresh || std::any_of(ticket.lines.begin(), ticket.lines.end(), [](const PosKitchenTicketLine& line) {
                            return !line.voided && isOpenStatus(line.kitchenStatus);
                        });
            }
            // Ids are added up rather than replaced, so a ticket that leaves the list and returns
            // does not ring again. Past the limit only the current list is kept: 1990 known ids
            // and 20 new ones make 2010, which shrinks to the ids in this list.
            m_seen->unite(ids);
            if (m_seen->size() > kSeenLimit)
                m_seen = ids;
            if (fresh && pos::kit::posSoundOn(m_preferences)) {
                if (m_hooks.playSound) {
                    m_hooks.playSound();
                } else {
                    auto play = domain::NotificationAudio::playSound();
                    core::fireAndForget(std::move(play), QStringLiteral("kitchen sound"));
                }
            }
        }
    }
    Q_EMIT changed();
}

// Queues at most one check. Several changes in one turn therefore lead to a single switch, and the
// station is worked out when the check runs, not now.
void KdsModel::scheduleWatch()
{
    if (m_watchScheduled || !m_store)
        return;
    if (m_watching && m_watchedStation == effectiveStation())
        return;
    m_watchScheduled = true;
    const QPointer<KdsModel> self(this);
    const QPointer<pos::client::PosStore> store = m_store;
    QMetaObject::invokeMethod(
        this,
        [self, store] {
            if (!self)
                return;
            self->m_watchScheduled = false;
            // If the store was exchanged in the meantime, useStore has already dealt with the
            // watch and this check is stale.
            if (self->m_store == store)
                self->ensureWatch();
        },
        Qt::QueuedConnection);
}

// Compares again, because the station may have changed back since the check was queued. The old
// watch must end before the new one opens.
void KdsModel::ensureWatch()
{
    if (!m_store)
        return;
    const std::optional<QString> station = effectiveStation();
    if (m_watching && m_watchedStation == station)
        return;
    if (m_watching)
        m_store->unwatchKitchen();
    m_watchedStation = station;
    m_watching = true;
    // Forgets the seen tickets, so those of the new station form a fresh baseline and do not ring
    // as new. The serial is taken before the watch starts, so that its first list counts as a new
    // one.
    m_seen.reset();
    m_lastList = m_store->kitchenListSerial();
    auto task = m_store->watchKitchen(station);
    core::fireAndForget(std::move(task), QStringLiteral("kitchen watch"));
}

pos::client::PosStore* KdsModel::store() const
{
    return m_store;
}

} // namespace features::kitchen
