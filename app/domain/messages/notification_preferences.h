#pragma once

// The member's notification preferences of the restaurant app: which categories of push
// notification the cloud sends them, read and saved as one document.

#include "base/json.h"
#include "base/staff_access.h"
#include "domain/push/push_records.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <map>
#include <optional>
#include <vector>

namespace cloud {
class Api;
} // namespace cloud

namespace domain {

using PushPreferences = std::map<PushCategory, bool>;

inline const QString kPreferencesLoadFailed = QStringLiteral("Bildirim tercihleri alınamadı.");
inline const QString kPreferencesSaveFailed = QStringLiteral("Bildirim tercihleri kaydedilemedi.");

/// The categories a role is shown, in the table's order.
[[nodiscard]] std::vector<PushCategory> categoriesFor(core::RestaurantStaffRole role);
/// The seven values of an accepted document ("app" "RESTAURANT", every key a boolean), or none.
[[nodiscard]] std::optional<PushPreferences> acceptedPreferences(const Json& document);
/// The document that is PUT: every key in order, true where the map lacks it.
[[nodiscard]] Json preferencesDocument(const PushPreferences& preferences);
/// The row label of a category; the center messages row names the center.
[[nodiscard]] QString categoryLabel(PushCategory category, const Json& center);

class NotificationPreferencesModel final : public QObject {
    Q_OBJECT
public:
    explicit NotificationPreferencesModel(cloud::Api& api, QObject* parent = nullptr);

    [[nodiscard]] const std::optional<PushPreferences>& preferences() const { return m_preferences; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] const QString& error() const { return m_error; }
    /// The category's value (on when the map lacks it).
    [[nodiscard]] bool valueOf(PushCategory category) const;

    QCoro::Task<void> load();
    void reload();
    /// Saves the complete new map; the switches move at once and come back on failure.
    QCoro::Task<void> save(PushPreferences next);
    void setError(QString error);

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> runLoad(QPointer<NotificationPreferencesModel> self, QPointer<cloud::Api> api);
    static QCoro::Task<void> runSave(QPointer<NotificationPreferencesModel> self, QPointer<cloud::Api> api, PushPreferences next);

    QPointer<cloud::Api> m_api;
    std::optional<PushPreferences> m_preferences;
    bool m_loading = true;
    bool m_saving = false;
    QString m_error;
};
} // namespace domain
