/*
 * Turns the workspace's order list and realtime events into alerts, sounds and a pending count.
 * Order alerts come from comparing each order list with the one before; events give short-lived
 * notes, or a hint that a new order is on its way. Order alerts ring, repeatedly if the preference
 * allows, until the last one goes, while notes expire on timers. Alerted order ids are stored per
 * restaurant, so a restart does not alert of them again. Nothing happens before start(), and
 * dispose() ends everything for good.
 */
#include "domain/delivery_alerts.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/instant.h"
#include "base/preferences.h"
#include "base/timer.h"
#include "cloud/workspace.h"
#include "domain/notification_audio.h"
#include "domain/order_facts.h"
#include "platform/window_attention.h"

#include <QRegularExpression>

#include <algorithm>

namespace domain {

namespace {

QDateTime now()
{
    return core::Clock::current().now();
}

// Signed difference a - b in microseconds, taken from millisecond clocks, so the last three digits
// are zero.
qint64 micros(const QDateTime& a, const QDateTime& b)
{
    return (a.toMSecsSinceEpoch() - b.toMSecsSinceEpoch()) * 1000;
}

} // namespace

QString deliveryAlertKindText(DeliveryAlertKind kind)
{
    switch (kind) {
    case DeliveryAlertKind::order:
        return QStringLiteral("DeliveryAlertKind.order");
    case DeliveryAlertKind::message:
        return QStringLiteral("DeliveryAlertKind.message");
    case DeliveryAlertKind::announcement:
        return QStringLiteral("DeliveryAlertKind.announcement");
    case DeliveryAlertKind::integration:
        return QStringLiteral("DeliveryAlertKind.integration");
    }
    return {};
}

// An empty function tells the caller that there is nothing to open. The permission is asked at
// each call, so the result should not be kept for long.
std::function<void()> DeliveryAlertActions::integrations() const
{
    if (canOpenIntegrations && canOpenIntegrations())
        return openIntegrations;
    return {};
}

// Returns a reference to the one shared player, so assigning to it replaces the sound output for
// later alerts.
DeliveryAlertSoundPlayer& deliveryAlertSoundPlayer()
{
    static DeliveryAlertSoundPlayer player = [](const QString& asset) {
        core::fireAndForget(NotificationAudio::playAsset(asset), QStringLiteral("delivery alert sound"));
    };
    return player;
}

QString deliveryAlertsKey(const QString& restaurantId)
{
    return QStringLiteral("delivery.alerts.") + restaurantId;
}

// The tests run from exact to general and the first match wins, so their order matters: a kind
// holding both "UNAVAILABLE" and "RESPONSE" is reported as unreachable. No title means that
// problem() shows no note; this covers an empty kind, order fulfillment, which onEvent() treats as
// a hint, and HTTP_429.
std::optional<QString> integrationProblemTitle(const QString& kind)
{
    if (kind.isEmpty() || kind == QLatin1String("MARKETPLACE_FULFILLMENT") || kind.contains(QLatin1String("HTTP_429")))
        return std::nullopt;
    if (kind == QLatin1String("PROVIDER_STATE_AHEAD"))
        return QStringLiteral("Pazaryeri sipariş durumu uyuşmuyor");
    static const QRegularExpression denied(QStringLiteral("HTTP_40[13]"));
    if (denied.match(kind).hasMatch())
        return QStringLiteral("Pazaryeri bağlantı yetkisi reddedildi");
    if (kind == QLatin1String("TGO_OUTBOX_CANCEL_REJECTED"))
        return QStringLiteral("İptal pazaryerine iletilemedi");
    if (kind == QLatin1String("TGO_OUTBOX_DEAD_LETTER"))
        return QStringLiteral("Sipariş durumu pazaryerine iletilemedi");
    if (kind == QLatin1String("TGO_PACKAGE_QUARANTINED"))
        return QStringLiteral("Bir pazaryeri siparişi aktarılamadı");
    static const QRegularExpression unreachable(QStringLiteral("UNAVAILABLE|TEMPORARY_ERROR"));
    if (unreachable.match(kind).hasMatch())
        return QStringLiteral("Pazaryerine ulaşılamıyor");
    if (kind.contains(QLatin1String("RESPONSE")))
        return QStringLiteral("Pazaryeri sipariş verisi işlenemedi");
    return QStringLiteral("Pazaryeri eşitlemesi tamamlanamadı");
}

void DeliveryAlertsCurrent::set(DeliveryAlerts* alerts)
{
    if (m_value == alerts)
        return;
    m_value = alerts;
    Q_EMIT changed();
}

// The holder is allocated once and not deleted, so an instance destroyed late during shutdown can
// still reach it from dispose().
DeliveryAlertsCurrent& DeliveryAlerts::current()
{
    static DeliveryAlertsCurrent* holder = new DeliveryAlertsCurrent;
    return *holder;
}

DeliveryAlerts::DeliveryAlerts(cloud::Workspace& workspace, core::Preferences& preferences, Inputs inputs, Settings settings, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_preferences(preferences)
    , m_inputs(std::move(inputs))
    , m_settings(std::move(settings))
{
    // Fills in just the callbacks the caller left empty, which lets the rest of the class call
    // them without a check.
    auto always = [](std::function<bool()>& f, bool value) {
        if (!f)
            f = [value] { return value; };
    };
    always(m_inputs.ordersAllowed, true);
    always(m_inputs.messagesAllowed, true);
    always(m_inputs.notesAllowed, true);
    // Defaults to false, because true would hold back every message and announcement note.
    always(m_inputs.messagesVisible, false);
    always(m_inputs.soundOn, true);
    if (!m_inputs.currentUserId)
        m_inputs.currentUserId = [] { return QString(); };
    if (!m_settings.requestAttention)
        m_settings.requestAttention = [] { platform::WindowAttention::current().requestAttention(); };
    if (!m_settings.pendingCount)
        m_settings.pendingCount = [](int count) { platform::WindowAttention::current().showPendingAlertCount(count); };
}

DeliveryAlerts::~DeliveryAlerts()
{
    if (!m_disposed)
        dispose();
}

// A second call, or a call after dispose(), does nothing, so the signals are connected once.
void DeliveryAlerts::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    // The orders alerted of, the member's rights and the restaurant's access that allow alerts,
    // and the refresh a resumed ring waits for.
    m_changedConnections = cloud::connectParts(
        m_workspace, {&cloud::Workspace::ordersChanged, &cloud::Workspace::restaurantChanged, &cloud::Workspace::loadStateChanged}, this,
        &DeliveryAlerts::workspaceChanged);
    m_eventConnection = connect(&m_workspace, &cloud::Workspace::realtimeEvent, this, &DeliveryAlerts::onEvent);
    // Takes the orders already loaded as the baseline at once; they raise no alerts, and later
    // changes are compared with them.
    workspaceChanged();
}

void DeliveryAlerts::workspaceChanged()
{
    // Reconciling first lets a resumed ring judge the alerts left after the refresh, not those
    // from before it.
    reconcile();
    if (m_resumeRingPending && m_workspace.lastRefreshAt() != m_updatedAtResume)
        ringResumed();
}

QString DeliveryAlerts::restaurantId() const
{
    return m_workspace.restaurantId();
}

// Looks the id up in the workspace's list and does not test the order's state. The free function
// of the same name does that, hence the domain:: prefix where this class calls it.
std::optional<cloud::Order> DeliveryAlerts::activeOrder(const QString& id) const
{
    for (const cloud::Order& order : m_workspace.orders()) {
        if (order.id == id)
            return order;
    }
    return std::nullopt;
}

bool DeliveryAlerts::hasOrderAlert(const QString& id) const
{
    return std::any_of(m_orderAlerts.begin(), m_orderAlerts.end(), [&](const DeliveryAlertPtr& a) { return a->id == id; });
}

// Brings the order alerts in line with the workspace's list: it first drops alerts that no longer
// apply, then adds one for each order that is new or newly waiting for a decision. It runs on
// every workspace change, so a pass that finds no difference must stay silent.
void DeliveryAlerts::reconcile()
{
    if (m_disposed)
        return;
    if (!m_inputs.ordersAllowed()) {
        // Without a known set, the orders present when the right returns become a new baseline
        // instead of a burst of alerts.
        m_knownOrderIds.reset();
        m_pendingOrderIds.clear();
        if (!m_orderAlerts.empty()) {
            m_orderAlerts.clear();
            update();
        }
        return;
    }
    // An unloaded restaurant leaves the known ids untouched; otherwise its missing orders would
    // look removed now and new again later.
    if (!m_workspace.restaurant().loaded() || restaurantId().isEmpty())
        return;

    std::map<QString, const Json*> byId;
    std::set<QString> allIds;
    std::set<QString> pendingIds;
    for (const cloud::Order& record : m_workspace.orders()) {
        const Json& order = record.raw;
        const QString id = record.id;
        byId.emplace(id, &order);
        allIds.insert(id);
        if (pendingMarketplace(order))
            pendingIds.insert(id);
    }
    // The new sets are stored before any return below, so the first pass leaves a baseline for the
    // second.
    const auto previousKnown = std::exchange(m_knownOrderIds, allIds);
    const auto previousPending = std::exchange(m_pendingOrderIds, pendingIds);

    bool removed = false;
    std::vector<QString> gone;
    std::vector<DeliveryAlertPtr> kept;
    for (auto& alert : m_orderAlerts) {
        const auto it = byId.find(alert->orderId.value_or(QString()));
        const bool missing = it == byId.end();
        // An alert goes when its order left the list, is no longer active, or was waiting for a
        // decision that is no longer pending.
        const bool drop = missing || !domain::activeOrder(*it->second) || (alert->pendingDecision && !pendingMarketplace(*it->second));
        if (drop) {
            removed = true;
            // Only an order that left the list is also forgotten in the preferences, so it may
            // alert again if it comes back. One that is finished or decided but still listed stays
            // remembered.
            if (missing)
                gone.push_back(alert->id);
        } else {
            kept.push_back(alert);
        }
    }
    m_orderAlerts = std::move(kept);
    if (!gone.empty())
        forget(gone);

    // On the first pass there is nothing to compare with, so no order counts as new.
    if (!previousKnown) {
        if (removed)
            update();
        return;
    }

    const QDateTime at = now();
    std::optional<std::map<QString, qint64>> rememberedIds;
    std::vector<QString> added;
    for (const cloud::Order& record : m_workspace.orders()) {
        const Json& order = record.raw;
        const QString& id = record.id;
        const bool pendingNow = pendingMarketplace(order);
        // A known order becomes fresh again when it starts waiting for a decision: listed but not
        // pending in the last pass, pending in this one.
        const bool fresh = !previousKnown->count(id) || (pendingNow && !previousPending.count(id));
        if (!fresh || hasOrderAlert(id))
            continue;
        // The preferences are read and parsed once per pass, and not at all when no order is
        // fresh.
        if (!rememberedIds)
            rememberedIds = remembered();
        if (rememberedIds->count(id) || !alertable(order, at))
            continue;
        auto alert = std::make_shared<DeliveryAlert>();
        alert->kind = DeliveryAlertKind::order;
        alert->id = id;
        alert->orderId = id;
        alert->at = at;
        alert->pendingDecision = pendingNow;
        m_orderAlerts.push_back(std::move(alert));
        added.push_back(id);
        // This alert is about to ring, so the hint's chime for the same order is no longer wanted.
        if (auto hintTimer = m_hintTimers.find(id); hintTimer != m_hintTimers.end()) {
            delete hintTimer->second;
            m_hintTimers.erase(hintTimer);
        }
    }
    // One ring and one request for attention serve the whole batch: three new orders in one pass
    // ring once.
    if (!added.empty()) {
        remember(added);
        ring();
        m_settings.requestAttention();
    }
    if (removed || !added.empty())
        update();
}

// Decides whether a fresh order deserves an alert: it must come from outside, be active, be
// neither part of a split nor imported history, and have a readable creation time close to now.
bool DeliveryAlerts::alertable(const Json& order, const QDateTime& at) const
{
    // An order without a source counts as manual and gives no alert.
    if (core::textAt(order, "source", QStringLiteral("MANUAL")) == QLatin1String("MANUAL"))
        return false;
    if (!domain::activeOrder(order) || !core::field(order, "splitGroupId").is_null() || !core::field(order, "marketplaceHistoryImportedAt").is_null())
        return false;
    const auto created = core::parseInstantMs(core::field(order, "createdAt"));
    if (!created)
        return false;
    // The absolute difference tolerates clocks that disagree either way: a creation time two
    // minutes ahead counts like one two minutes ago, 120000 ms.
    return std::llabs(*created - at.toMSecsSinceEpoch()) <= m_settings.maxOrderAgeMs;
}

// Maps order ids to the time in milliseconds at which they were last remembered. Stored text that
// is not a JSON object gives an empty map, and entries without an integer time are skipped.
std::map<QString, qint64> DeliveryAlerts::remembered() const
{
    std::map<QString, qint64> out;
    const QString restaurant = restaurantId();
    if (restaurant.isEmpty())
        return out;
    const QString text = m_preferences.value(deliveryAlertsKey(restaurant), QStringLiteral("{}")).toString();
    const Json decoded = core::parseJson(core::toStd(text));
    if (!decoded.is_object())
        return out;
    for (const auto& [key, value] : decoded.items()) {
        if (value.is_number_integer())
            out.emplace(core::fromStd(key), value.get<qint64>());
    }
    return out;
}

void DeliveryAlerts::remember(const std::vector<QString>& ids)
{
    const QString restaurant = restaurantId();
    if (restaurant.isEmpty() || ids.empty())
        return;
    auto map = remembered();
    const qint64 nowMs = now().toMSecsSinceEpoch();
    // Old entries are dropped here, on writing. remembered() does not check age, so an expired id
    // still blocks an alert until the next write.
    for (auto it = map.begin(); it != map.end();) {
        if (it->second < nowMs - m_settings.rememberForMs)
            it = map.erase(it);
        else
            ++it;
    }
    // An id already stored gets the current time, which starts its keeping period anew.
    for (const auto& id : ids)
        map[id] = nowMs;
    Json stored = Json::object();
    for (const auto& [id, at] : map)
        stored[core::toStd(id)] = at;
    m_preferences.setValue(deliveryAlertsKey(restaurant), core::fromStd(stored.dump()));
}

void DeliveryAlerts::forget(const std::vector<QString>& ids)
{
    const QString restaurant = restaurantId();
    if (restaurant.isEmpty())
        return;
    auto map = remembered();
    const auto before = map.size();
    for (const auto& id : ids)
        map.erase(id);
    // Nothing was stored under these ids, so the write is spared.
    if (map.size() == before)
        return;
    Json stored = Json::object();
    for (const auto& [id, at] : map)
        stored[core::toStd(id)] = at;
    m_preferences.setValue(deliveryAlertsKey(restaurant), core::fromStd(stored.dump()));
}

// Repeating is on until the preference says otherwise. ringTick() asks again each time, so
// switching it off ends the ringing at the next tick.
bool DeliveryAlerts::repeatOn() const
{
    const QVariant value = m_preferences.value(QString::fromLatin1(kRepeatKey));
    return !value.isValid() || value.toBool();
}

void DeliveryAlerts::play(const char* asset) const
{
    if (const auto& player = deliveryAlertSoundPlayer())
        player(QString::fromLatin1(asset));
}

void DeliveryAlerts::stopRingTimer()
{
    if (m_ringTimer) {
        delete m_ringTimer;
        m_ringTimer = nullptr;
    }
}

bool DeliveryAlerts::repeating() const
{
    return m_ringTimer && m_ringTimer->isActive();
}

// Sounds once now and restarts the repeat interval, so a new order arriving between two ticks does
// not lead to overlapping rings. While paused it does nothing, though the alerts remain.
void DeliveryAlerts::ring()
{
    if (m_disposed || m_paused || m_orderAlerts.empty())
        return;
    m_resumeRingPending = false;
    // ringResumed() clears m_resumeTimer before it calls here, so this does not delete a timer
    // inside its own signal.
    delete std::exchange(m_resumeTimer, nullptr);
    stopRingTimer();
    if (m_inputs.soundOn())
        play(kRingSound);
    // The timer starts even with the sound off; once the sound is switched on, the next tick is
    // heard.
    if (repeatOn()) {
        m_ringTimer = new core::Timer(this);
        connect(m_ringTimer, &core::Timer::timeout, this, &DeliveryAlerts::ringTick);
        m_ringTimer->startPeriodic(m_settings.ringIntervalMs);
    }
}

void DeliveryAlerts::ringTick()
{
    if (!m_disposed && !m_orderAlerts.empty() && repeatOn()) {
        if (m_inputs.soundOn())
            play(kRingSound);
        return;
    }
    // Deleting the timer from inside its own signal is not safe: let it go after this turn.
    if (m_ringTimer) {
        m_ringTimer->stop();
        m_ringTimer->deleteLater();
        m_ringTimer = nullptr;
    }
}

// Reached either from the resume timer or from the first refresh after resume(). Whichever comes
// first clears the flag and stops the timer, so the ring sounds once.
void DeliveryAlerts::ringResumed()
{
    if (m_resumeTimer) {
        m_resumeTimer->stop();
        m_resumeTimer->deleteLater();
        m_resumeTimer = nullptr;
    }
    if (m_resumeRingPending && !m_disposed && !m_paused) {
        m_resumeRingPending = false;
        if (!m_orderAlerts.empty())
            ring();
    }
}

void DeliveryAlerts::onEvent(const Json& event)
{
    if (m_disposed)
        return;
    const QString eventId = core::textAt(event, "id");
    // A repeated event is handled once. Events without an id cannot be recognized and pass each
    // time.
    if (!eventId.isEmpty()) {
        if (m_seen.count(eventId))
            return;
        m_seen.insert(eventId);
        m_seenOrder.push_back(eventId);
        // The set answers lookups and the queue keeps arrival order; both drop the oldest id
        // together, which bounds the memory.
        while (m_seenOrder.size() > kMaxSeenEvents) {
            m_seen.erase(m_seenOrder.front());
            m_seenOrder.pop_front();
        }
    }
    const Json payload = core::objAt(event, "payload");
    const QString type = core::textAt(event, "type");
    const QString user = m_inputs.currentUserId();
    if (type == QLatin1String("order.status.updated")) {
        // A new order made by the current user needs no hint.
        if (core::textAt(payload, "notificationKind") == QLatin1String("NEW") && core::textAt(payload, "actorUserId") != user) {
            const Json& id = core::field(payload, "id");
            hint(id.is_null() ? core::textAt(payload, "orderId") : core::textOf(id));
        }
    } else if (type == QLatin1String("restaurant.integration.updated")) {
        // Fulfillment concerns a single order and is hinted whoever caused it; other kinds are
        // problems, shown unless the current user caused them.
        const QString kind = core::textAt(payload, "kind");
        if (kind == QLatin1String("MARKETPLACE_FULFILLMENT"))
            hint(core::textAt(payload, "orderId"));
        else if (core::textAt(payload, "actorUserId") != user)
            problem(eventId, kind);
    } else if (type == QLatin1String("order.message.created")) {
        if (core::textAt(payload, "senderUserId") != user && m_inputs.messagesAllowed() && !m_inputs.messagesVisible())
            message(eventId, payload);
    } else if (type == QLatin1String("broadcast-notification.published")) {
        if (core::textAt(payload, "audience") == QLatin1String("RESTAURANTS") && m_inputs.notesAllowed() && !m_inputs.messagesVisible())
            announcement(eventId, payload);
    }
}

// An event names an order that the list may not hold yet. The delay gives reconcile() time to
// raise the real alert, which cancels the timer; if none comes, hintElapsed() falls back to a
// chime.
void DeliveryAlerts::hint(const QString& orderId)
{
    if (orderId.isEmpty() || !m_inputs.ordersAllowed() || hasOrderAlert(orderId))
        return;
    if (!activeOrder(orderId))
        core::fireAndForget(m_workspace.refreshOrders(), QStringLiteral("order reload after a new-order event"));
    // A second hint for the same order replaces the first timer, so the delay counts from the
    // latest event and there is one chime.
    if (auto it = m_hintTimers.find(orderId); it != m_hintTimers.end()) {
        delete it->second;
        m_hintTimers.erase(it);
    }
    auto* timer = new core::Timer(this);
    m_hintTimers[orderId] = timer;
    connect(timer, &core::Timer::timeout, this, [this, orderId] { hintElapsed(orderId); });
    timer->startOnce(m_settings.hintDelayMs);
}

void DeliveryAlerts::hintElapsed(const QString& orderId)
{
    if (auto it = m_hintTimers.find(orderId); it != m_hintTimers.end()) {
        // This runs from the timer's own signal, so the timer must outlive the call.
        it->second->deleteLater();
        m_hintTimers.erase(it);
    }
    if (m_disposed || hasOrderAlert(orderId) || remembered().count(orderId))
        return;
    // A listed order chimes only if its creation time is readable and recent. One still absent
    // from the list has no time to judge and chimes anyway.
    if (const auto order = activeOrder(orderId)) {
        const auto created = core::parseInstantMs(QStringView(order->createdAt));
        if (!created || std::llabs(*created - now().toMSecsSinceEpoch()) > m_settings.maxOrderAgeMs)
            return;
    }
    chime();
}

void DeliveryAlerts::chime()
{
    const QDateTime at = now();
    if (m_lastChimeAt && micros(at, *m_lastChimeAt) < 1'000'000)
        return;
    m_lastChimeAt = at;
    if (m_inputs.soundOn())
        play(kChimeSound);
}

QString DeliveryAlerts::noteId(const QString& eventId) const
{
    if (!eventId.isEmpty())
        return eventId;
    return QStringLiteral("note-") + QString::number(now().toMSecsSinceEpoch() * 1000);
}

// Adds a note and starts its lifetime. Notes are kept oldest first, so the surplus is taken from
// the front along with its timer.
void DeliveryAlerts::note(DeliveryAlertPtr alert)
{
    m_notes.push_back(alert);
    while (m_notes.size() > kMaxNotes) {
        const QString oldest = m_notes.front()->id;
        m_notes.erase(m_notes.begin());
        if (auto it = m_noteTimers.find(oldest); it != m_noteTimers.end()) {
            delete it->second;
            m_noteTimers.erase(it);
        }
    }
    if (auto it = m_noteTimers.find(alert->id); it != m_noteTimers.end()) {
        delete it->second;
        m_noteTimers.erase(it);
    }
    auto* timer = new core::Timer(this);
    m_noteTimers[alert->id] = timer;
    // The weak pointer keeps the timer from holding the note alive after it has been dismissed.
    std::weak_ptr<const DeliveryAlert> weak = alert;
    connect(timer, &core::Timer::timeout, this, [this, weak] {
        if (auto shown = weak.lock())
            dismiss(shown);
    });
    timer->startOnce(m_settings.noteLifetimeMs);
    update();
}

void DeliveryAlerts::message(const QString& eventId, const Json& payload)
{
    const QString channel = core::textAt(payload, "channel");
    const QString role = core::textAt(payload, "senderRole");
    QString sender;
    // The courier channel decides before the role does, so any message on it that gets here is
    // shown as the courier's.
    if (channel == QLatin1String("RESTAURANT_COURIER") || role == QLatin1String("COURIER"))
        sender = QStringLiteral("Kurye");
    else if (role == QLatin1String("RESTAURANT_STAFF"))
        sender = QStringLiteral("Divavuda ekibi");
    else
        sender = m_workspace.centerName();
    const QString orderId = core::textAt(payload, "orderId");
    QString subtitle = sender;
    // The order's label is added only when the order is in the list; the alert keeps the id either
    // way.
    if (const auto order = orderId.isEmpty() ? std::nullopt : activeOrder(orderId))
        subtitle += QStringLiteral(" · Sipariş #") + orderLabel(order->raw);
    std::optional<QString> body;
    const QString text = core::textAt(payload, "body").trimmed();
    // An empty body stays unset, and a long one is cut: 300 characters become 120 plus the
    // ellipsis.
    if (!text.isEmpty())
        body = text.size() > 120 ? text.left(120) + QStringLiteral("…") : text;
    auto alert = std::make_shared<DeliveryAlert>();
    alert->kind = DeliveryAlertKind::message;
    alert->id = noteId(eventId);
    if (!orderId.isEmpty())
        alert->orderId = orderId;
    alert->at = now();
    alert->title = QStringLiteral("Yeni mesaj");
    alert->subtitle = subtitle;
    alert->body = body;
    note(std::move(alert));
}

void DeliveryAlerts::problem(const QString& eventId, const QString& kind)
{
    const auto title = integrationProblemTitle(kind);
    if (!title || !m_inputs.notesAllowed())
        return;
    const QDateTime at = now();
    const auto last = m_lastProblemAt.find(kind);
    // Each kind has its own quiet period, counted from the last note shown. Events dropped in
    // between do not extend it, and an event exactly at its end is shown.
    const bool quiet = last == m_lastProblemAt.end() || micros(at, last->second) >= kProblemQuietMs * 1000;
    if (!quiet)
        return;
    auto alert = std::make_shared<DeliveryAlert>();
    alert->kind = DeliveryAlertKind::integration;
    alert->id = noteId(eventId);
    alert->at = at;
    alert->title = *title;
    alert->subtitle = QStringLiteral("Pazaryeri bağlantısını kontrol edin.");
    note(std::move(alert));
    m_lastProblemAt[kind] = at;
}

void DeliveryAlerts::announcement(const QString& eventId, const Json& payload)
{
    auto alert = std::make_shared<DeliveryAlert>();
    alert->kind = DeliveryAlertKind::announcement;
    alert->id = noteId(eventId);
    alert->at = now();
    alert->title = QStringLiteral("Yeni duyuru");
    const Json& title = core::field(payload, "title");
    alert->subtitle = title.is_null() ? m_workspace.centerName() : core::textOf(title);
    note(std::move(alert));
}

// Order alerts come first in order of arrival, then notes from newest to oldest: orders A, B and
// notes 1, 2 give A, B, 2, 1.
std::vector<DeliveryAlertPtr> DeliveryAlerts::alerts() const
{
    std::vector<DeliveryAlertPtr> out = m_orderAlerts;
    out.insert(out.end(), m_notes.rbegin(), m_notes.rend());
    return out;
}

std::optional<cloud::Order> DeliveryAlerts::orderOf(const DeliveryAlert& alert) const
{
    if (!alert.orderId)
        return std::nullopt;
    return activeOrder(*alert.orderId);
}

// Counts the order alerts that are not waiting for a decision. An order gone from the list is
// judged as an empty object.
int DeliveryAlerts::unseenOrderCount() const
{
    int count = 0;
    for (const auto& alert : m_orderAlerts) {
        const std::optional<cloud::Order> order = orderOf(*alert);
        if (!pendingMarketplace(order ? order->raw : Json::object()))
            ++count;
    }
    return count;
}

// Removes the order's alert and remembers the id again, which renews its keeping period. Without
// such an alert, nothing is written or signalled.
void DeliveryAlerts::acknowledge(const QString& orderId)
{
    const auto before = m_orderAlerts.size();
    std::erase_if(m_orderAlerts, [&](const DeliveryAlertPtr& a) { return a->orderId == orderId; });
    if (m_orderAlerts.size() == before)
        return;
    remember({orderId});
    update();
}

// Clears the alerts that merely inform. An active order from outside whose decision is still
// PENDING keeps its alert, and so its ring; an order gone from the list has no decision and counts
// as seen.
void DeliveryAlerts::acknowledgeSeen()
{
    std::vector<QString> ids;
    std::vector<DeliveryAlertPtr> kept;
    for (const auto& alert : m_orderAlerts) {
        const std::optional<cloud::Order> record = orderOf(*alert);
        const Json order = record ? record->raw : Json::object();
        const bool seen = core::textAt(order, "source") == QLatin1String("MANUAL")
                          || core::textAt(order, "marketplaceDecision") != QLatin1String("PENDING") || !domain::activeOrder(order);
        if (seen)
            ids.push_back(alert->id);
        else
            kept.push_back(alert);
    }
    if (ids.empty())
        return;
    m_orderAlerts = std::move(kept);
    remember(ids);
    update();
}

void DeliveryAlerts::dismiss(const DeliveryAlertPtr& alert)
{
    if (!alert)
        return;
    if (alert->kind == DeliveryAlertKind::order) {
        acknowledge(alert->id);
        return;
    }
    if (auto it = m_noteTimers.find(alert->id); it != m_noteTimers.end()) {
        it->second->stop();
        // The note's own timer may be what called this, so it is stopped now and deleted later.
        it->second->deleteLater();
        m_noteTimers.erase(it);
    }
    const auto before = m_notes.size();
    // Compares pointers, not ids, so dismissing a note twice signals once.
    std::erase(m_notes, alert);
    if (m_notes.size() != before)
        update();
}

// The common last step after alerts change. It ends the ringing with the last order alert and
// reports the count only when it differs, but emits changed() each time, since the contents can
// change while the count stays equal.
void DeliveryAlerts::update()
{
    if (m_disposed)
        return;
    if (m_orderAlerts.empty())
        stopRingTimer();
    const int open = static_cast<int>(m_orderAlerts.size() + m_notes.size());
    if (open != m_openCount) {
        m_openCount = open;
        m_settings.pendingCount(open);
    }
    Q_EMIT changed();
}

// Silences the ringing but keeps the alerts. Orders arriving meanwhile are still added and
// remembered; ring() just returns early.
void DeliveryAlerts::pause()
{
    if (m_paused || m_disposed)
        return;
    m_paused = true;
    stopRingTimer();
    m_resumeRingPending = false;
    delete std::exchange(m_resumeTimer, nullptr);
}

// Does not ring at once, because the alerts may be out of date. The ring waits for a refresh newer
// than the time stored here, or for the delay to run out if none comes.
void DeliveryAlerts::resume()
{
    if (!m_paused || m_disposed)
        return;
    m_paused = false;
    if (m_orderAlerts.empty())
        return;
    m_resumeRingPending = true;
    m_updatedAtResume = m_workspace.lastRefreshAt();
    delete m_resumeTimer;
    m_resumeTimer = new core::Timer(this);
    connect(m_resumeTimer, &core::Timer::timeout, this, &DeliveryAlerts::ringResumed);
    m_resumeTimer->startOnce(m_settings.resumeDelayMs);
}

// True for the kinds of event that onEvent() answers with a hint, so that their sound can be left
// to this class. The acting user is not checked, so a NEW event of the current user matches too.
bool DeliveryAlerts::suppressesSound(const Json& event) const
{
    if (m_disposed || !m_inputs.ordersAllowed())
        return false;
    const QString type = core::textAt(event, "type");
    const Json payload = core::objAt(event, "payload");
    if (type == QLatin1String("order.status.updated"))
        return core::textAt(payload, "notificationKind") == QLatin1String("NEW");
    if (type == QLatin1String("restaurant.integration.updated"))
        return core::textAt(payload, "kind") == QLatin1String("MARKETPLACE_FULFILLMENT");
    return false;
}

void DeliveryAlerts::dispose()
{
    if (m_disposed)
        return;
    // Set first, so that anything called during or after the teardown returns early.
    m_disposed = true;
    for (const QMetaObject::Connection& connection : std::as_const(m_changedConnections))
        disconnect(connection);
    disconnect(m_eventConnection);
    stopRingTimer();
    delete std::exchange(m_resumeTimer, nullptr);
    for (auto& [id, timer] : m_noteTimers)
        timer->deleteLater();
    for (auto& [id, timer] : m_hintTimers)
        timer->deleteLater();
    // Deletion is deferred above, so the timers are stopped as well; otherwise one could still
    // fire before it is deleted.
    for (auto& [id, timer] : m_noteTimers)
        timer->stop();
    for (auto& [id, timer] : m_hintTimers)
        timer->stop();
    m_noteTimers.clear();
    m_hintTimers.clear();
    // Clears the shared pointer only if it still names this object, leaving a successor already
    // set there in place.
    if (current().value() == this)
        current().set(nullptr);
}

} // namespace domain
