#pragma once

// The state of the manual order page while a phone order is entered: customer, address,
// basket, amounts, payment, preparation and delivery choice, with the rules that keep them
// consistent, the checks before sending, the confirmation and the send. The page's widgets
// edit it and follow its `changed()`; the page hands it the few things only a screen can do
// (validate its fields, ask the user, place a pin, tell of success).

#include "base/json.h"
#include "cloud/customer.h"
#include "domain/manual_orders/manual_draft.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {

class AddressDraft;
class MenuCatalog;

inline const QString kFulfillmentCourier = QStringLiteral("COURIER");
inline const QString kFulfillmentSelf = QStringLiteral("RESTAURANT_SELF");

/// What the pin dialog is asked with when a saved address is pinned by hand.
struct ManualPinAsk {
    QString address;
    std::optional<Json> startPoint;
    std::optional<Json> initialPin;
};

class ManualOrderForm final : public QObject {
    Q_OBJECT
public:
    explicit ManualOrderForm(cloud::Workspace& workspace, QObject* parent = nullptr);
    ~ManualOrderForm() override;

    // ----- what only the page can do
    /// Validates the page's shown fields (their messages appear); true when all pass.
    std::function<bool()> validateFields;
    /// Asks the user; true for the action button.
    std::function<QCoro::Task<bool>(QString title, QString body, QString action)> confirmer;
    /// After a successful send, with the success text.
    std::function<void(QString message)> onSubmitted;
    /// Opens the map pin dialog; the chosen point or none.
    std::function<QCoro::Task<std::optional<Json>>(ManualPinAsk ask)> pinPicker;

    // ----- the form
    QString nameText;
    QString phoneText;
    QString deliveryNoteText;
    QString orderNoteText;
    QString orderAmountText = QStringLiteral("0,00");
    QString collectionAmountText = QStringLiteral("0,00");
    QString minutesText = QStringLiteral("10");
    QString readyDateText;
    QString readyTimeText = QStringLiteral("12:00");
    QString collectionMethod = QStringLiteral("NONE");
    std::optional<QString> customerPaymentMethod;
    std::optional<QString> mealCardBrand;
    /// The chosen saved customer: its addresses change here as they are pinned.
    std::optional<cloud::Customer> selectedCustomer;
    /// One of the chosen customer's active addresses; none for a new address.
    std::optional<cloud::CustomerAddress> selectedAddress;
    int addressFieldsGeneration = 0;
    bool scheduled = false;
    bool submitting = false;
    bool dirty = false;
    bool resolving = false;
    bool amountEdited = false;
    bool minutesEdited = false;
    std::optional<QString> error;
    std::optional<QString> resolvedNote;
    /// Basket: product id → quantity, in order of first addition.
    std::vector<std::pair<QString, int>> quantities;
    std::map<QString, qint64> unitPrices;
    ManualDraft draft;
    QString fulfillmentChoice = kFulfillmentCourier;
    bool creditsExhaustedNoted = false;
    /// The availability's check time when the cloud refused for exhausted credits: the refusal
    /// holds until a newer reading comes.
    std::optional<QString> creditsCheckedAt;

    [[nodiscard]] cloud::Workspace& workspace() const { return m_workspace; }
    [[nodiscard]] AddressDraft& addressDraft() const { return *m_addressDraft; }
    [[nodiscard]] MenuCatalog& menu() const { return *m_menu; }

    // ----- derived values
    [[nodiscard]] bool creditsExhausted() const;
    [[nodiscard]] bool offersSelfDelivery() const;
    [[nodiscard]] QString fulfillment() const;
    [[nodiscard]] bool selfDelivery() const { return fulfillment() == kFulfillmentSelf; }
    [[nodiscard]] qint64 productTotal() const;
    [[nodiscard]] int itemCount() const;
    [[nodiscard]] int quantityOf(const QString& productId) const;
    [[nodiscard]] QString customerPaymentText() const;
    /// The request body, keys in wire order (without the prepared `readyAt` of an unscheduled
    /// order).
    [[nodiscard]] Json body(qint64 orderKurus, qint64 collectionKurus, const std::optional<QDateTime>& scheduledAt) const;

    // ----- operations
    /// Reads the date of today, initialises the address draft and starts the menu.
    void start();
    void chooseCustomerPayment(std::optional<QString> method);
    void chooseMealCardBrand(std::optional<QString> brand);
    void chooseCollection(const QString& method);
    void orderAmountTyped(const QString& text);
    void basketChange(const Json& product, int step);
    void updateTotal();
    void suggestMinutes();
    void chooseFulfillment(const QString& choice);
    void setScheduled(bool on);
    void chooseMinutes(int minutes);
    /// Marks the form edited (a typed field).
    void markDirty();

    /// The workspace's copy of the customer is taken unless the given one is newer.
    void chooseCustomer(const cloud::Customer& customer, bool mark = true);
    void clearCustomer();
    [[nodiscard]] static std::vector<cloud::CustomerAddress> activeAddresses(const std::optional<cloud::Customer>& customer);
    /// "new" or an address id.
    void chooseAddress(const QString& choice);
    void resetAddress();
    void editSavedAddress(const cloud::CustomerAddress& address);
    /// After the saved customers dialog changed or deleted a customer.
    void customerUpdated(const cloud::Customer& customer);
    void customerRemoved(const QString& id);

    QCoro::Task<void> submit();
    QCoro::Task<void> resolveSelected(bool byHand);
    QCoro::Task<void> loadProducts();

    void notify();

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> runSubmit(QPointer<ManualOrderForm> self);
    static QCoro::Task<void> runResolve(QPointer<ManualOrderForm> self, bool byHand);
    static QCoro::Task<void> checkBasket(QPointer<ManualOrderForm> self);
    void submitFailed(std::exception_ptr failure);
    /// The loaded availability's check time; empty while none is loaded or it carries none.
    [[nodiscard]] QString availabilityCheckedAt() const;

    cloud::Workspace& m_workspace;
    AddressDraft* m_addressDraft;
    MenuCatalog* m_menu;
};
} // namespace domain
