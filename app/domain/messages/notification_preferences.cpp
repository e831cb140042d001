/*
 * Reads and writes one preferences document through the cloud API and holds the last accepted copy
 * of it. The answers to the read and to the write both go through acceptedPreferences before they
 * replace that copy, so a malformed answer never does. A save needs a copy from an earlier load:
 * it shows the new map before the PUT, and puts the old one back when the write fails or its
 * answer is refused. The request coroutines are static and hold guarded pointers, because the
 * model may be destroyed while they wait.
 */
#include "domain/messages/notification_preferences.h"

#include "base/async.h"
#include "base/center_name.h"
#include "base/reported_failure.h"
#include "cloud/api.h"
#include "domain/messages/conversation_feed.h"

namespace domain {

std::vector<PushCategory> categoriesFor(core::RestaurantStaffRole role)
{
    using C = PushCategory;
    switch (role) {
    case core::RestaurantStaffRole::owner:
    case core::RestaurantStaffRole::manager:
        return {kPushCategories.begin(), kPushCategories.end()};
    case core::RestaurantStaffRole::cashier:
    case core::RestaurantStaffRole::deliveryDesk:
        return {C::newOrders, C::orderUpdates, C::centerMessages, C::courierMessages, C::announcements};
    default:
        // A role not named above, including one added to the enum later, gets announcements only
        // until it has its own case.
        return {C::announcements};
    }
}

// All or nothing: six good booleans and a seventh key holding the string "true" give no map at
// all. A returned map therefore has an entry for each category in kPushCategories. Extra keys in
// the document are ignored.
std::optional<PushPreferences> acceptedPreferences(const Json& document)
{
    if (!document.is_object() || !core::codeIs(core::field(document, "app"), "RESTAURANT"))
        return std::nullopt;
    const Json& values = core::field(document, "preferences");
    if (!values.is_object())
        return std::nullopt;
    PushPreferences out;
    for (PushCategory category : kPushCategories) {
        const Json& value = core::field(values, core::toStd(pushCategoryKey(category)));
        if (!value.is_boolean())
            return std::nullopt;
        out[category] = value.get<bool>();
    }
    return out;
}

Json preferencesDocument(const PushPreferences& preferences)
{
    Json values = Json::object();
    for (PushCategory category : kPushCategories) {
        const auto it = preferences.find(category);
        // Uses the same default as valueOf, so a category missing from the map is sent as it is
        // shown: on.
        values[core::toStd(pushCategoryKey(category))] = it == preferences.end() ? true : it->second;
    }
    Json document = Json::object();
    document["app"] = "RESTAURANT";
    document["preferences"] = values;
    return document;
}

QString categoryLabel(PushCategory category, const Json& center)
{
    switch (category) {
    case PushCategory::newOrders:
        return QStringLiteral("Yeni siparişler");
    case PushCategory::orderUpdates:
        return QStringLiteral("Sipariş güncellemeleri");
    case PushCategory::centerMessages:
        return core::centerDisplayName(center, QStringLiteral("Merkez")) + QStringLiteral(" mesajları");
    case PushCategory::courierMessages:
        return QStringLiteral("Kurye mesajları");
    case PushCategory::announcements:
        return QStringLiteral("Duyurular");
    case PushCategory::finance:
        return QStringLiteral("Bakiye ve ödemeler");
    case PushCategory::integrations:
        return QStringLiteral("Pazaryerleri");
    }
    // Reached only by a value outside the cases above. The switch has no default, which lets a
    // compiler warn when a new category lacks a label.
    return {};
}

NotificationPreferencesModel::NotificationPreferencesModel(cloud::Api& api, QObject* parent)
    : QObject(parent)
    , m_api(&api)
{
}

// Answers true for each category until a load is accepted, so an "on" here does not prove that the
// server said so.
bool NotificationPreferencesModel::valueOf(PushCategory category) const
{
    if (!m_preferences)
        return true;
    const auto it = m_preferences->find(category);
    return it == m_preferences->end() ? true : it->second;
}

void NotificationPreferencesModel::setError(QString error)
{
    m_error = std::move(error);
    Q_EMIT changed();
}

QCoro::Task<void> NotificationPreferencesModel::load()
{
    return runLoad(QPointer<NotificationPreferencesModel>(this), m_api);
}

void NotificationPreferencesModel::reload()
{
    core::fireAndForget(load(), QStringLiteral("notification preferences"));
}

QCoro::Task<void> NotificationPreferencesModel::runLoad(QPointer<NotificationPreferencesModel> self, QPointer<cloud::Api> api)
{
    if (!self || !api)
        co_return;
    self->m_loading = true;
    // Only the error is cleared. The previous preferences stay, so a reload that fails still
    // leaves the last accepted values in place.
    self->m_error.clear();
    Q_EMIT self->changed();
    Json answer;
    std::exception_ptr failure;
    try {
        auto read = api->request(QStringLiteral("/notification-preferences"));
        answer = co_await std::move(read);
    } catch (...) {
        // Kept for later instead of handled here, so that the check of self below comes before
        // either outcome touches a member.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        self->m_error = core::reportFailure(u"notification preferences read", failure);
    } else if (const auto accepted = acceptedPreferences(answer)) {
        self->m_preferences = *accepted;
    } else {
        self->m_error = kPreferencesLoadFailed;
    }
    self->m_loading = false;
    Q_EMIT self->changed();
}

QCoro::Task<void> NotificationPreferencesModel::save(PushPreferences next)
{
    return runSave(QPointer<NotificationPreferencesModel>(this), m_api, std::move(next));
}

QCoro::Task<void> NotificationPreferencesModel::runSave(QPointer<NotificationPreferencesModel> self, QPointer<cloud::Api> api, PushPreferences next)
{
    // A save is dropped without a signal while another one runs, and also before the first
    // accepted load, when there is no earlier map to return to.
    if (!self || !api || self->m_saving || !self->m_preferences)
        co_return;
    const PushPreferences previous = *self->m_preferences;
    self->m_preferences = next;
    self->m_saving = true;
    self->m_error.clear();
    Q_EMIT self->changed();
    Json answer;
    std::exception_ptr failure;
    try {
        auto write = api->request(QStringLiteral("/notification-preferences"), QStringLiteral("PUT"), preferencesDocument(next));
        answer = co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        self->m_preferences = previous;
        self->m_error = core::reportFailure(u"notification preferences save", failure);
    } else if (const auto accepted = acceptedPreferences(answer)) {
        // The server's answer wins over the map that was sent: if `next` turns a category off and
        // the answer has it on, its switch goes back on.
        self->m_preferences = *accepted;
    } else {
        self->m_preferences = previous;
        self->m_error = kPreferencesSaveFailed;
    }
    self->m_saving = false;
    Q_EMIT self->changed();
}

} // namespace domain
