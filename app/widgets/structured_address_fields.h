#pragma once

// The form section that edits an `AddressDraft`: one selector per address level (each opens the
// catalogue dialog of its level), three free-text fields, and a location line that says whether
// the address has a map point and opens the map pin dialog. Delivery mode serves the manual
// order form and the customer address dialog; entrance mode serves the restaurant sign-up,
// where the pin marks the entrance of the restaurant's own building.
//
// The section follows the draft's notifications and updates itself in place. The free-text
// fields take the draft's values when they are built: an owner that changes the draft's content
// from outside (`load`, `reset`, or its fields directly) calls `reloadFromDraft`.

#include "ui/fields.h"
#include "ui/status.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class QGridLayout;
class QLabel;

namespace domain {
class AddressDraft;
}

namespace ui {
class AppButton;
class ElidedLabel;
class IconView;
class InlineBanner;
class InputDecoration;
} // namespace ui

namespace widgets {

/// What the location line says about a draft.
struct AddressPinStatus {
    QString text;
    /// "warning", "muted" or "success".
    ui::StatusTone tone = ui::StatusTone::neutral;
    bool warning = false;
    /// The entrance-mode hint that a building number would place the point.
    bool buildingHint = false;
    bool mapButton = false;
    QString mapButtonLabel;
};
[[nodiscard]] AddressPinStatus addressPinStatus(const domain::AddressDraft& draft, bool entranceMode);

/// The selector of one level: caption, chosen value or placeholder, and its message.
class AddressLevelField final : public QWidget {
    Q_OBJECT
public:
    AddressLevelField(int level, std::function<void()> onSelect, QWidget* parent = nullptr);
    void setValue(const QString& value);
    void setActive(bool active);
    /// Runs the level's rule and shows its message; answers whether it passed.
    bool validate();
    [[nodiscard]] QString value() const { return m_value; }
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] QAbstractButton* target() const { return m_target; }

private:
    int m_level;
    QString m_value;
    QAbstractButton* m_target;
    ui::InputDecoration* m_decoration;
};

class StructuredAddressFields final : public QWidget {
    Q_OBJECT
public:
    StructuredAddressFields(domain::AddressDraft* draft, bool entranceMode, QWidget* parent = nullptr);
    ~StructuredAddressFields() override;

    /// When false every selector, text field and the map button is inactive.
    void setFieldsEnabled(bool enabled);
    [[nodiscard]] bool fieldsEnabled() const { return m_enabled; }
    /// Joins the level rules to the owner's form: they run when the owner validates.
    void attachTo(ui::Form& form);
    /// Validates the level selectors now.
    bool validate();
    /// Builds the free-text fields again from the draft's values.
    void reloadFromDraft();

    /// Opens the level dialog and hands a chosen option to the draft (unless the draft moved on).
    void select(int level);
    /// Opens the pin dialog and hands a chosen point to the draft (unless the draft moved on).
    void pin();

    [[nodiscard]] AddressLevelField* levelField(int level) const { return m_levels[static_cast<std::size_t>(level)]; }
    [[nodiscard]] ui::AppTextField* extraField(const QString& key) const;
    [[nodiscard]] int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeFields();
    static QCoro::Task<void> runSelect(QPointer<StructuredAddressFields> self, QPointer<domain::AddressDraft> draft, int level, quint64 generation);
    static QCoro::Task<void> runPin(QPointer<StructuredAddressFields> self, QPointer<domain::AddressDraft> draft, quint64 generation);

    QPointer<domain::AddressDraft> m_draft;
    bool m_entranceMode;
    bool m_enabled = true;
    int m_columns = 0;

    ui::InlineBanner* m_notice;
    QWidget* m_grid;
    QGridLayout* m_gridLayout;
    std::array<AddressLevelField*, 5> m_levels {};
    std::array<ui::AppTextField*, 3> m_extras {};
    QWidget* m_location;
    ui::IconView* m_locationIcon;
    ui::ElidedLabel* m_locationText;
    QLabel* m_pinState;
    ui::AppButton* m_mapButton;
};

} // namespace widgets
