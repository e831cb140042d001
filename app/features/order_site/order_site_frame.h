#pragma once

// The frame every section of the order-site page shares: the titled card, the save row, the
// error line, and the rule by which a newer site record reaches a section's form.

#include "base/json.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace domain {
class OrderSiteModel;
}

namespace ui {
class AppButton;
class SectionCard;
class WrappedText;
} // namespace ui

namespace features::order_site {

/// A titled card for a section body; `headerAction` (optional) stands at the header's end.
[[nodiscard]] ui::SectionCard* orderSiteCard(const QString& key, const QString& title, QWidget* body, QWidget* headerAction = nullptr);

/// The section's error text on the left and "Kaydet" (key "order-site-save-" + section) on the
/// right; enabled with unsaved changes while no write runs, spinning while this section writes.
class OrderSiteSaveRow final : public QWidget {
    Q_OBJECT
public:
    OrderSiteSaveRow(const QString& section, std::function<void()> onSave, QWidget* parent = nullptr);
    void refresh(const domain::OrderSiteModel& model, bool hasChanges);
    [[nodiscard]] ui::AppButton* button() const { return m_button; }
    [[nodiscard]] QString errorText() const;

private:
    QString m_section;
    std::function<void()> m_onSave;
    ui::WrappedText* m_error;
    ui::AppButton* m_button;
};

/// The section's error text for sections without a save row; hidden while there is none.
class OrderSiteErrorLine final : public QWidget {
    Q_OBJECT
public:
    explicit OrderSiteErrorLine(const QString& section, QWidget* parent = nullptr);
    void refresh(const domain::OrderSiteModel& model);
    [[nodiscard]] QString text() const;

private:
    QString m_section;
    ui::WrappedText* m_text;
};

/// Which site record a form was last set from: a newer record (another "updatedAt") resets the
/// form only while it has no unsaved changes.
class OrderSiteFormSync final {
public:
    /// True when the form should take `site` now (the first record, or a newer one while the
    /// form is unchanged against the record it holds).
    [[nodiscard]] bool shouldTake(const Json& site, bool hasUnsavedChanges) const;
    void took(const Json& site);
    /// The record the form was set from (its changes are measured against it).
    [[nodiscard]] const Json& held() const { return m_held; }

private:
    std::optional<QString> m_updatedAt;
    Json m_held = Json::object();
};

/// Enables a widget only while `enabled`; a no-op for null.
void setEnabledIf(QWidget* widget, bool enabled);
/// A kit button is enabled by having its action: sets or clears it when the state changes.
void setButtonEnabled(ui::AppButton* button, bool enabled, const std::function<void()>& action);
void setButtonLoading(ui::AppButton* button, bool loading);

} // namespace features::order_site
