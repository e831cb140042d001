#pragma once

// The courier page of the shell's delivery side: a phone order is taken (customer, address with
// a map pin, basket, amounts, payment, preparation) and sent as a courier request or as an
// own-delivery order. The form's state and its sending live in `domain::ManualOrderForm`; this
// page shows it, edits it and follows its `changed()`.

#include "base/json.h"
#include "ui/fields.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QBoxLayout;
class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace cloud {
struct Customer;
class Workspace;
} // namespace cloud

namespace domain {
class ManualOrderForm;
} // namespace domain

namespace ui {
class AppButton;
class AppSearchField;
class InlineBanner;
class SectionCard;
class SegmentedToggle;
} // namespace ui

namespace widgets {
class ModelSwitch;
class StructuredAddressFields;
class TapRow;
} // namespace widgets

namespace features::manual_orders {

class ProductPicker;

class ManualOrderView final : public QWidget {
    Q_OBJECT
public:
    ManualOrderView(cloud::Workspace& workspace, std::optional<QString> prefillCustomerId, int prefillRequest, std::function<void()> onSubmitted,
                    QWidget* parent = nullptr);
    ~ManualOrderView() override;

    [[nodiscard]] domain::ManualOrderForm& form() const { return *m_form; }
    /// False while sending; asks first when the form holds unsent input.
    QCoro::Task<bool> canLeave();
    /// The host asks to prefill the saved customer of `customerId` (a new request number each time).
    void prefill(const std::optional<QString>& customerId, int request);
    void submit();
    /// The three layouts: two columns from 760 wide; one column below that; and, where the shell's
    /// tab bar covers the page's bottom (touch), one keyboard-safe column over a pinned send bar.
    enum class Layout { wide, narrow, touch };
    [[nodiscard]] Layout layoutKind() const { return m_layout; }
    [[nodiscard]] bool wideLayout() const { return m_layout == Layout::wide; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* buildCustomerSection();
    QWidget* buildAddressSection();
    QWidget* buildAmountsSection();
    QWidget* buildPreparationSection();
    QWidget* buildSummary();
    QWidget* buildPhoneSummary();
    void placeSummary(bool phone);
    void placePinnedBar();
    ui::AppTextField* field(const QString& label, QString* text, int min, int max, std::function<void()> changed = {}, QString hint = {},
                            QString key = {}, int lines = 1, bool optional = false, bool numeric = false);
    void placeSections();
    void refresh();
    void refreshCustomer();
    void refreshAddress();
    void refreshDelivery();
    void refreshSuggestions();
    void rebuildAddressFields();
    void workspaceChanged();
    /// The workspace's saved customer of `id`; none without an id or when the list has none.
    [[nodiscard]] const cloud::Customer* savedCustomer(const std::optional<QString>& id) const;
    void openSavedCustomers();
    void pickDate();
    static QCoro::Task<void> runSavedCustomers(QPointer<ManualOrderView> self);
    static QCoro::Task<void> runPickDate(QPointer<ManualOrderView> self);
    static QCoro::Task<bool> runCanLeave(QPointer<ManualOrderView> self);

    cloud::Workspace& m_workspace;
    domain::ManualOrderForm* m_form;
    std::function<void()> m_onSubmitted;
    int m_prefillRequest;
    bool m_updating = false;
    Layout m_layout = Layout::narrow;
    bool m_placed = false;
    bool m_lastExhausted = false;
    bool m_lastSelfDelivery = false;
    int m_builtGeneration = -1;
    QString m_customerQuery;

    ui::Form m_fields;
    std::vector<std::pair<ui::AppTextField*, QString*>> m_texts;

    QWidget* m_topBox;
    QVBoxLayout* m_top;
    QWidget* m_desktop;
    QVBoxLayout* m_desktopColumn;
    QWidget* m_touch;
    QWidget* m_phoneContent;
    QVBoxLayout* m_phoneColumn;
    QWidget* m_pinnedBar;
    QWidget* m_summary = nullptr;
    bool m_phoneSummary = false;
    QWidget* m_delivery;
    QVBoxLayout* m_deliveryColumn;
    QWidget* m_deliveryRow = nullptr;
    ui::SegmentedToggle* m_deliveryToggle = nullptr;
    std::optional<ui::KeyedRows<ui::InlineBanner>> m_kontorBanner;
    QWidget* m_errorSlot;
    std::optional<ui::KeyedRows<ui::InlineBanner>> m_errorBanner;
    QBoxLayout* m_columns;
    QWidget* m_left;
    QWidget* m_right;
    QVBoxLayout* m_leftColumn;
    QVBoxLayout* m_rightColumn;
    std::vector<QWidget*> m_sections;

    // customer
    ui::AppButton* m_savedOpen;
    QWidget* m_searchBlock;
    ui::AppSearchField* m_customerSearch;
    QWidget* m_suggestions;
    std::optional<ui::KeyedRows<widgets::TapRow>> m_suggestionRows;
    ui::AppTextField* m_name;
    ui::AppTextField* m_phone;
    QWidget* m_customerCard;
    QLabel* m_customerName;
    QLabel* m_customerPhone;
    ui::AppButton* m_changeCustomer;

    // address
    QWidget* m_choices;
    QLabel* m_choicesHeading;
    std::optional<ui::KeyedRows<widgets::TapRow>> m_choiceRows;
    QWidget* m_newAddress;
    QVBoxLayout* m_newAddressColumn;
    QPointer<widgets::StructuredAddressFields> m_addressFields;
    ui::AppTextField* m_deliveryNote;
    QWidget* m_savedCard;
    QLabel* m_savedText;
    QLabel* m_savedDetails;
    ui::AppButton* m_editSaved;
    ui::AppButton* m_fixPin;
    QWidget* m_pending;
    QLabel* m_pendingText;
    ui::AppButton* m_findPin;
    ui::AppButton* m_mapPin;
    QWidget* m_resolvingLoader;
    QLabel* m_resolved;

    // amounts
    ui::AppTextField* m_orderAmount;
    QWidget* m_collectionToggle;
    QVBoxLayout* m_collectionColumn;
    ui::SegmentedToggle* m_collectionChoice = nullptr;
    std::map<QString, ui::AppButton*> m_paymentChips;
    QWidget* m_brandRow;
    std::map<QString, ui::AppButton*> m_brandChips;
    ui::AppTextField* m_collectionAmount;
    ui::AppTextField* m_orderNote;

    // preparation
    ui::AppTextField* m_minutes;
    std::map<int, ui::AppButton*> m_prepChips;
    widgets::ModelSwitch* m_scheduled;
    QWidget* m_scheduleRow;
    ui::AppTextField* m_date;
    ui::AppTextField* m_time;
    ui::AppButton* m_calendar;

    // summary
    QLabel* m_totalCaption;
    QLabel* m_totalValue;
    QLabel* m_collectionValue;
    QLabel* m_prepValue;
    QLabel* m_summaryCaption;
    ui::AppButton* m_submit;
    ProductPicker* m_picker;
};

} // namespace features::manual_orders
