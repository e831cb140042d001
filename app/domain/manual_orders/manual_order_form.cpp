/*
 * Holds the state of the manual order form and carries it from typing to the sent request. Amounts
 * flow from the basket to the order amount, and from there to the collection amount and the
 * suggested minutes. Submitting checks the fields, compares the basket with the server's products,
 * builds the body, passes it through the draft, asks for confirmation and posts it. The coroutines
 * hold the form through a `QPointer` and test it after a wait before using it again, since the
 * form may be gone by then. `submitting` and `resolving` keep a second run of the same action from
 * starting.
 */
#include "domain/manual_orders/manual_order_form.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/day_input.h"
#include "base/dropped_failure.h"
#include "base/format.h"
#include "base/money.h"
#include "base/reported_failure.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/address/address_draft.h"
#include "domain/menu/menu_catalog.h"
#include "domain/order_facts.h"
#include "domain/statement_words.h"

#include <algorithm>

namespace domain {

namespace {

// A null JSON stands for a restaurant without a pickup point; `runResolve` then leaves the
// picker's start point unset.
Json restaurantPickupPoint(const cloud::Workspace& workspace)
{
    if (const std::optional<core::MapPoint>& p = workspace.restaurant().pickupPoint)
        return core::pointJson(*p);
    return Json();
}

// Answers with a copy, which stays usable when the customer it came from is replaced. With
// `activeOnly` an archived address counts as not found.
std::optional<cloud::CustomerAddress> addressById(const cloud::Customer& customer, const QString& id, bool activeOnly)
{
    const cloud::CustomerAddress* address = customer.address(id);
    if (!address || (activeOnly && address->archived))
        return std::nullopt;
    return *address;
}

} // namespace

ManualOrderForm::ManualOrderForm(cloud::Workspace& workspace, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_addressDraft(new AddressDraft(&workspace.api(), AddressDraft::kDefaultOptionsPath, {}, this))
    , m_menu(new MenuCatalog(workspace, this))
{
}

// Both helpers have the form as parent, so QObject's destructor deletes them after the form's own
// members are gone. Disposing them here happens while those members still exist.
ManualOrderForm::~ManualOrderForm()
{
    m_menu->dispose();
    m_addressDraft->dispose();
}

void ManualOrderForm::notify()
{
    Q_EMIT changed();
}

void ManualOrderForm::start()
{
    // The proposed day is today in Istanbul, whatever time zone the machine is set to.
    readyDateText = core::formatDayInput(core::Clock::current().now().toTimeZone(core::istanbulZone()).date());
    m_addressDraft->initialize(m_workspace.restaurant().raw);
    auto task = m_menu->start();
    core::fireAndForget(std::move(task), QStringLiteral("manual order menu"));
}

// ----- derived values ---------------------------------------------------------------------------

bool ManualOrderForm::creditsExhausted() const
{
    if (m_workspace.packageCreditsExhausted())
        return true;
    // A submit refused for lack of credits is noted together with the `checkedAt` of the
    // availability known at that moment. The note counts only while that same reading is current;
    // once a refresh brings another `checkedAt`, the workspace's own answer decides alone.
    return creditsExhaustedNoted && creditsCheckedAt && availabilityCheckedAt() == *creditsCheckedAt;
}

QString ManualOrderForm::availabilityCheckedAt() const
{
    const auto& availability = m_workspace.courierAvailability();
    return availability ? availability->checkedAt : QString();
}

bool ManualOrderForm::offersSelfDelivery() const
{
    return m_workspace.selfDeliveryEnabled() || creditsExhausted();
}

// Exhausted credits override the user's choice, and the choice counts only where self delivery is
// enabled. `fulfillmentChoice` itself is not changed here, so it applies again once credits are
// back.
QString ManualOrderForm::fulfillment() const
{
    if (creditsExhausted())
        return kFulfillmentSelf;
    if (m_workspace.selfDeliveryEnabled())
        return fulfillmentChoice;
    return kFulfillmentCourier;
}

// Uses the prices noted when the products entered the basket; a product without a noted price
// counts as 0. Two at 4500 and one at 3000 give 12000 kuruş.
qint64 ManualOrderForm::productTotal() const
{
    qint64 total = 0;
    for (const auto& [id, quantity] : quantities) {
        const auto it = unitPrices.find(id);
        total += qint64(quantity) * (it == unitPrices.end() ? 0 : it->second);
    }
    return total;
}

int ManualOrderForm::itemCount() const
{
    int count = 0;
    for (const auto& entry : quantities)
        count += entry.second;
    return count;
}

int ManualOrderForm::quantityOf(const QString& productId) const
{
    for (const auto& [id, quantity] : quantities) {
        if (id == productId)
            return quantity;
    }
    return 0;
}

// No method gives an empty text, a method without a label gives "Diğer", and a meal card with a
// known brand gets the brand appended.
QString ManualOrderForm::customerPaymentText() const
{
    if (!customerPaymentMethod)
        return {};
    const Json labels = StatementWords::customerPaymentLabels();
    const Json& labelValue = core::field(labels, core::toStd(*customerPaymentMethod));
    QString text = labelValue.is_string() ? core::fromStd(labelValue.get<std::string>()) : QStringLiteral("Diğer");
    if (*customerPaymentMethod == QLatin1String("MEAL_CARD") && mealCardBrand)
        text += QStringLiteral(" · ") + *mealCardBrand;
    return text;
}

// Builds the request from the current fields without checking them; `runSubmit` does that first.
// The id of a selected customer or address takes the place of the typed data, so name and phone
// texts are not sent beside a selected customer. Without a schedule the body has no `readyAt`;
// `ManualDraft::prepare` adds it.
Json ManualOrderForm::body(qint64 orderKurus, qint64 collectionKurus, const std::optional<QDateTime>& scheduledAt) const
{
    Json b = Json::object();
    if (selectedCustomer)
        b["customerId"] = core::toStd(selectedCustomer->id);
    else
        b["customer"] = {{"fullName", core::toStd(nameText.trimmed())}, {"phone", core::toStd(phoneText.trimmed())}};
    if (selectedAddress) {
        b["addressId"] = core::field(selectedAddress->raw, "id");
    } else {
        Json address = Json::object();
        address["label"] = "Teslimat";
        address["fullText"] = core::toStd(m_addressDraft->fullText());
        address["components"] = m_addressDraft->components();
        address["point"] = m_addressDraft->pointJson();
        // `runSubmit` refuses a new address that has no point, which is what allows this one to be
        // declared resolved.
        address["resolutionStatus"] = "RESOLVED";
        address["pinSource"] = m_addressDraft->manualPin ? "MANUAL" : "AUTOMATIC";
        const QString note = deliveryNoteText.trimmed();
        if (!note.isEmpty())
            address["deliveryNote"] = core::toStd(note);
        b["address"] = address;
    }
    b["orderAmountKurus"] = orderKurus;
    b["collectionMethod"] = core::toStd(collectionMethod);
    // With "NONE" the amount is 0 whatever the caller passed.
    b["collectionAmountKurus"] = collectionMethod == QLatin1String("NONE") ? 0 : collectionKurus;
    if (customerPaymentMethod) {
        Json payment = {{"method", core::toStd(*customerPaymentMethod)}};
        if (*customerPaymentMethod == QLatin1String("MEAL_CARD") && mealCardBrand)
            payment["mealCardBrand"] = core::toStd(*mealCardBrand);
        b["customerPayment"] = payment;
    }
    b["description"] = core::toStd(orderNoteText.trimmed());
    Json items = Json::array();
    for (const auto& [id, quantity] : quantities)
        items.push_back({{"productId", core::toStd(id)}, {"quantity", quantity}});
    b["items"] = items;
    if (scheduled && scheduledAt) {
        b["isScheduled"] = true;
        b["readyAt"] = core::toStd(isoMillis(*scheduledAt));
    }
    // Asks `fulfillment()` and not the stored choice, so that exhausted credits take effect. A
    // courier order leaves the key out, and the success message of `runSubmit` relies on that.
    if (fulfillment() == kFulfillmentSelf)
        b["fulfillment"] = core::toStd(kFulfillmentSelf);
    return b;
}

// ----- amounts, payment, basket ---------------------------------------------------------------

void ManualOrderForm::markDirty()
{
    dirty = true;
    notify();
}

void ManualOrderForm::chooseCustomerPayment(std::optional<QString> method)
{
    customerPaymentMethod = std::move(method);
    dirty = true;
    // Dropping the brand with any other method keeps an old one from coming back when the meal
    // card is chosen again.
    if (customerPaymentMethod != QStringLiteral("MEAL_CARD"))
        mealCardBrand.reset();
    // The amount is copied only when the collection method really changes. A switch from "CARD" to
    // "MEAL_CARD" maps to "POS" both times, so a collection amount that differs from the order
    // amount survives it. No method, or one without a mapping, leaves the collection alone.
    if (const auto mapped = collectionForPayment(customerPaymentMethod); mapped && *mapped != collectionMethod) {
        collectionMethod = *mapped;
        collectionAmountText = orderAmountText;
    }
    notify();
}

void ManualOrderForm::chooseMealCardBrand(std::optional<QString> brand)
{
    mealCardBrand = std::move(brand);
    dirty = true;
    notify();
}

void ManualOrderForm::chooseCollection(const QString& method)
{
    collectionMethod = method;
    collectionAmountText = orderAmountText;
    dirty = true;
    notify();
}

void ManualOrderForm::orderAmountTyped(const QString& text)
{
    orderAmountText = text;
    dirty = true;
    // From now on `updateTotal` no longer overwrites the order amount with the basket's total.
    amountEdited = true;
    if (collectionMethod != QLatin1String("NONE"))
        collectionAmountText = orderAmountText;
    suggestMinutes();
    notify();
}

// Moves a product's quantity by `step`, kept within 0 to 99: 98 + 5 gives 99, and 1 - 1 removes
// the line. The price is noted when the product enters the basket and is not renewed by later
// steps; `checkBasket` compares that noted price with the server's. Removing the product forgets
// the price, so adding it again takes the one from the given product.
void ManualOrderForm::basketChange(const Json& product, int step)
{
    const QString id = core::textOf(core::field(product, "id"));
    auto it = std::find_if(quantities.begin(), quantities.end(), [&](const auto& entry) { return entry.first == id; });
    const int before = it == quantities.end() ? 0 : it->second;
    const int after = std::clamp(before + step, 0, 99);
    if (after > 0) {
        if (it == quantities.end()) {
            quantities.emplace_back(id, after);
            unitPrices[id] = core::integer(core::field(product, "priceKurus"), 0);
        } else {
            it->second = after;
        }
    } else {
        if (it != quantities.end())
            quantities.erase(it);
        unitPrices.erase(id);
    }
    updateTotal();
}

// The order amount has to be settled first, because the collection amount copies its text and the
// suggestion parses it. A basket of 123450 kuruş writes "1234,50" and suggests 20 minutes, as it
// lies between 100000 and 200000.
void ManualOrderForm::updateTotal()
{
    dirty = true;
    if (!amountEdited)
        orderAmountText = plainAmountText(productTotal());
    if (collectionMethod != QLatin1String("NONE"))
        collectionAmountText = orderAmountText;
    suggestMinutes();
    notify();
}

void ManualOrderForm::suggestMinutes()
{
    if (minutesEdited)
        return;
    // An amount that cannot be parsed counts as 0 and so suggests 10 minutes.
    minutesText = QString::number(suggestedMinutes(core::parseMoney(orderAmountText).value_or(0)));
}

void ManualOrderForm::chooseFulfillment(const QString& choice)
{
    if (choice == kFulfillmentCourier && creditsExhausted())
        return;
    // While credits are exhausted the effective fulfillment can differ from the stored choice, so
    // picking the stored one again still has to be recorded.
    if (choice != fulfillmentChoice || creditsExhausted()) {
        fulfillmentChoice = choice;
        // Without this, switching the choice and then back would give the same fingerprint, and
        // the earlier body with its old `readyAt` would be sent.
        draft.reset();
        dirty = true;
        notify();
    }
}

void ManualOrderForm::setScheduled(bool on)
{
    scheduled = on;
    dirty = true;
    notify();
}

void ManualOrderForm::chooseMinutes(int minutes)
{
    minutesText = QString::number(minutes);
    // Stops `suggestMinutes` from replacing the chosen value when the amount changes later.
    minutesEdited = true;
    dirty = true;
    notify();
}

QCoro::Task<void> ManualOrderForm::loadProducts()
{
    return m_menu->reload();
}

// ----- customer and address ---------------------------------------------------------------------

std::vector<cloud::CustomerAddress> ManualOrderForm::activeAddresses(const std::optional<cloud::Customer>& customer)
{
    // No customer gives an empty list. The customer's own order is kept, which matters to
    // `chooseCustomer` when it falls back to the last entry.
    std::vector<cloud::CustomerAddress> result;
    if (!customer)
        return result;
    for (const cloud::CustomerAddress& address : customer->addresses) {
        if (!address.archived)
            result.push_back(address);
    }
    return result;
}

void ManualOrderForm::chooseCustomer(const cloud::Customer& given, bool mark)
{
    // The form keeps its own copy of the customer: it changes the copy's addresses as they are
    // pinned and hands it to the address forms.
    const cloud::Customer* saved = nullptr;
    for (const cloud::Customer& customer : m_workspace.customers()) {
        if (customer.id == given.id) {
            saved = &customer;
            break;
        }
    }
    // A copy the address forms answered with may be newer than the workspace's until it reloads.
    const bool givenNewer = core::field(given.raw, "addresses").is_array() && saved && given.updatedAtText() > saved->updatedAtText();
    // On equal update texts the workspace's record wins; a customer that the workspace does not
    // hold is taken as given.
    selectedCustomer = saved && !givenNewer ? *saved : given;
    const cloud::Customer& chosen = *selectedCustomer;
    nameText = chosen.name();
    phoneText = chosen.phone;
    const std::vector<cloud::CustomerAddress> active = activeAddresses(chosen);
    selectedAddress.reset();
    for (const cloud::CustomerAddress& address : active) {
        if (chosen.isDefault(address)) {
            selectedAddress = address;
            break;
        }
    }
    // Without an active default address the last active one is preselected; with no active address
    // at all the form is left on entering a new one.
    if (!selectedAddress && !active.empty())
        selectedAddress = active.back();
    resolvedNote.reset();
    // With `mark` off a customer can be filled in without counting as an edit.
    if (mark)
        dirty = true;
    // Empties the fields for a new address and notifies; the saved address selected above stays
    // selected.
    resetAddress();
}

void ManualOrderForm::clearCustomer()
{
    selectedCustomer.reset();
    selectedAddress.reset();
    nameText.clear();
    phoneText.clear();
    dirty = true;
    resetAddress();
}

// `choice` is "new" or the id of a saved address. Choosing "new" while no saved address is
// selected keeps what was typed so far, and an id that is not among the active addresses leaves
// the selection as it was.
void ManualOrderForm::chooseAddress(const QString& choice)
{
    if (submitting)
        return;
    if (choice == QLatin1String("new")) {
        if (selectedAddress) {
            selectedAddress.reset();
            ++addressFieldsGeneration;
            m_addressDraft->reset(m_workspace.restaurant().raw);
            deliveryNoteText.clear();
        }
    } else {
        for (const cloud::CustomerAddress& address : activeAddresses(selectedCustomer)) {
            if (address.id == choice)
                selectedAddress = address;
        }
    }
    resolvedNote.reset();
    dirty = true;
    notify();
}

void ManualOrderForm::resetAddress()
{
    // The generation goes up with each reset or load of the draft after the start, which tells a
    // reader of the fields that their content was replaced and not typed.
    ++addressFieldsGeneration;
    m_addressDraft->reset(m_workspace.restaurant().raw);
    deliveryNoteText.clear();
    notify();
}

// Turns a saved address into a new one to be edited: its data goes into the draft and the
// selection is dropped, so `body` sends the address in full and not by id. The saved record is not
// changed here.
void ManualOrderForm::editSavedAddress(const cloud::CustomerAddress& address)
{
    selectedAddress.reset();
    ++addressFieldsGeneration;
    m_addressDraft->load(address.raw);
    deliveryNoteText = address.deliveryNote;
    resolvedNote.reset();
    dirty = true;
    notify();
}

void ManualOrderForm::customerUpdated(const cloud::Customer& customer)
{
    if (!selectedCustomer || customer.id != selectedCustomer->id)
        return;
    selectedCustomer = customer;
    // An address that has been archived or removed meanwhile becomes unselected, which brings the
    // form back to entering a new one.
    if (selectedAddress)
        selectedAddress = addressById(customer, selectedAddress->id, true);
    notify();
}

void ManualOrderForm::customerRemoved(const QString& id)
{
    if (selectedCustomer && selectedCustomer->id == id)
        clearCustomer();
}

// ----- locating a saved address -----------------------------------------------------------------

QCoro::Task<void> ManualOrderForm::resolveSelected(bool byHand)
{
    return runResolve(QPointer<ManualOrderForm>(this), byHand);
}

// Finds a point for the selected saved address and stores it on the server. By hand, the catalog's
// point is only a proposed pin and the user's pick decides; otherwise the catalog's point is used,
// and having none is an error. Success, failure and a cancelled pick each clear `resolving`,
// provided the form still exists.
QCoro::Task<void> ManualOrderForm::runResolve(QPointer<ManualOrderForm> self, bool byHand)
{
    if (!self || !self->selectedCustomer || !self->selectedAddress || self->resolving || self->submitting)
        co_return;
    self->resolving = true;
    self->error.reset();
    self->resolvedNote.reset();
    self->notify();
    // Copies, because the form's selection may change during the waits below.
    const cloud::Customer customer = *self->selectedCustomer;
    const cloud::CustomerAddress address = *self->selectedAddress;
    // After a wait the workspace is used even before the form is tested, so it has to outlive this
    // run.
    cloud::Workspace* workspace = &self->m_workspace;
    std::optional<QString> failure;
    bool conflict = false;
    try {
        const Json components = core::objAt(address.raw, "components");
        const AddressLookup lookup = workspace->api().getter();
        std::optional<CatalogPoint> found;
        core::MapPoint location;
        bool exact = false;
        if (byHand) {
            try {
                auto task = catalogPointFor(components, lookup);
                found = co_await std::move(task);
            } catch (...) {
                core::logDroppedFailure(u"catalog point look-up");
                found.reset(); // a failed look-up counts as none: the user pins by hand
            }
            if (!self)
                co_return;
            ManualPinAsk ask;
            ask.address = address.fullText;
            if (const Json start = restaurantPickupPoint(*workspace); !start.is_null())
                ask.startPoint = start;
            if (found)
                ask.initialPin = core::pointJson(found->point);
            std::optional<Json> picked;
            if (self->pinPicker) {
                auto task = self->pinPicker(ask);
                picked = co_await std::move(task);
            }
            if (!self)
                co_return;
            const std::optional<core::MapPoint> chosen = picked ? core::point(*picked) : std::nullopt;
            // No picker, a cancelled one or an answer that holds no point ends the run quietly: no
            // error is shown and nothing is written.
            if (!chosen) {
                self->resolving = false;
                self->notify();
                co_return;
            }
            location = *chosen;
        } else {
            auto task = catalogPointFor(components, lookup);
            found = co_await std::move(task);
            if (!self)
                co_return;
            if (!found)
                throw core::ApiException(QStringLiteral("Bu adres listede bulunamadı. Teslimat noktasını haritada işaretleyin."));
            location = found->point;
            // Only chooses the closing note, for a building or for a street.
            exact = found->exact;
        }
        Json body = Json::object();
        body["point"] = core::pointJson(location);
        body["pinSource"] = byHand ? "MANUAL" : "AUTOMATIC";
        // Tells the server which state of the customer the change is based on; a 409 answer leads
        // to the reload further down.
        body["expectedUpdatedAt"] = customer.updatedAt;
        const QString path = customerAddressResolvePath(workspace->root(), customer.id, address.id);
        auto write = workspace->mutate(path, body, QStringLiteral("PATCH"));
        const Json answer = co_await std::move(write);
        if (!self)
            co_return;
        // The answer is the customer as it now stands; an answer that is not this restaurant's
        // customer leaves the local copy, with the address located, in its place.
        const auto located = [&](Json entry) {
            entry["point"] = core::pointJson(location);
            entry["resolutionStatus"] = "RESOLVED";
            return entry;
        };
        std::optional<cloud::Customer> updated = cloud::Customer::fromJson(answer).record;
        if (!updated || updated->id != customer.id || updated->restaurantId != workspace->restaurantId()) {
            Json copy = customer.raw;
            Json addresses = Json::array();
            for (const cloud::CustomerAddress& a : customer.addresses)
                addresses.push_back(a.id == address.id ? located(a.raw) : a.raw);
            copy["addresses"] = addresses;
            // Should the patched copy not read back as a customer, the one from before the request
            // is kept.
            updated = cloud::Customer::fromJson(copy).record.value_or(customer);
        }
        self->selectedCustomer = *updated;
        // Archived addresses are accepted here, so the address just located stays selected. If the
        // updated customer does not list it, the local copy with the new point is selected
        // instead.
        if (auto same = addressById(*updated, address.id, false))
            self->selectedAddress = *same;
        else
            self->selectedAddress = cloud::CustomerAddress::read(located(address.raw));
        self->resolvedNote = byHand  ? QStringLiteral("Konum kaydedildi.")
                             : exact ? QStringLiteral("Bina konumu kaydedildi.")
                                     : QStringLiteral("Sokak konumu kaydedildi; girişi haritada düzeltebilirsiniz.");
    } catch (const core::ApiException& e) {
        failure = e.message();
        conflict = e.statusCode() == 409;
    } catch (...) {
        failure = core::reportFailure(u"pinning the address");
    }
    // C++ forbids `co_await` inside a catch handler, so the handler only sets a flag and the
    // reload waits out here. The selection is then rebuilt from the reloaded customers, with the
    // copies from the start as fallback, and the conflict's message is still shown.
    if (conflict) {
        auto reload = workspace->refresh();
        co_await std::move(reload);
        if (!self)
            co_return;
        cloud::Customer current = customer;
        for (const cloud::Customer& c : workspace->customers()) {
            if (c.id == customer.id)
                current = c;
        }
        self->selectedCustomer = current;
        self->selectedAddress = addressById(current, address.id, false).value_or(address);
    }
    if (!self)
        co_return;
    if (failure)
        self->error = failure;
    self->resolving = false;
    self->notify();
}

// ----- sending ----------------------------------------------------------------------------------

QCoro::Task<void> ManualOrderForm::submit()
{
    return runSubmit(QPointer<ManualOrderForm>(this));
}

// Compares the basket with freshly fetched products before an order goes out. A line passes when a
// product with its id belongs to this restaurant, is active and still has the noted price; a line
// noted at 4500 that now costs 4800 stops the submit. An empty basket passes without a request.
QCoro::Task<void> ManualOrderForm::checkBasket(QPointer<ManualOrderForm> self)
{
    if (!self || self->quantities.empty())
        co_return;
    cloud::Workspace* workspace = &self->m_workspace;
    auto fetch = workspace->api().paged(workspace->root() + QStringLiteral("/products"));
    const std::vector<Json> products = co_await std::move(fetch);
    if (!self)
        co_return;
    const QString restaurantId = workspace->restaurantId();
    bool changedProducts = false;
    for (const auto& [id, quantity] : self->quantities) {
        const Json* match = nullptr;
        for (const Json& product : products) {
            if (core::textOf(core::field(product, "id")) == id && core::textAt(product, "restaurantId") == restaurantId
                && core::flagIs(product, "active", true)) {
                match = &product;
                break;
            }
        }
        const auto price = self->unitPrices.find(id);
        const qint64 unit = price == self->unitPrices.end() ? 0 : price->second;
        if (!match || core::integer(core::field(*match, "priceKurus"), 0) != unit) {
            changedProducts = true;
            break;
        }
    }
    if (changedProducts) {
        // The reload finishes before the exception is thrown, so the menu has been renewed by the
        // time the user reads that the product must be added again.
        auto reload = self->loadProducts();
        co_await std::move(reload);
        throw core::ApiException(QStringLiteral("Seçilen ürünün fiyatı veya durumu değişti. Ürünü kaldırıp yeniden ekleyin."));
    }
}

// Refusals that need nothing but the address set `error` directly and return before `submitting`
// is set. Later ones are thrown inside the try block, so they end in `submitFailed` together with
// failures of the requests.
QCoro::Task<void> ManualOrderForm::runSubmit(QPointer<ManualOrderForm> self)
{
    if (!self || self->submitting)
        co_return;
    if (self->validateFields && !self->validateFields()) {
        self->notify();
        co_return;
    }
    // This refers to the form's own draft, so after a wait it may be used only once `self` has
    // been tested.
    const AddressDraft& address = *self->m_addressDraft;
    std::optional<QString> refusal;
    // A new address needs all its parts, a point and a text of at most 500 characters. A saved one
    // needs its parts and a point, which `resolveSelected` can supply.
    if (!self->selectedAddress) {
        if (!address.complete() || !address.point)
            refusal = address.complete() ? QStringLiteral("Bu adres listede yok. Teslimat noktasını haritada işaretleyin.")
                                         : QStringLiteral("Adres seçimlerini tamamlayın. Konum alınamadıysa sokak veya bina seçimini yenileyin.");
        else if (address.fullText().size() > 500)
            refusal = QStringLiteral("Adres çok uzun. Ek adres bilgisini kısaltın veya teslimat notuna taşıyın.");
    } else if (!self->selectedAddress->hasParts) {
        refusal = QStringLiteral("Bu kayıtlı adresin bilgileri eksik. Yeni adres seçip il, ilçe, mahalle, sokak ve bina numarasını tamamlayın.");
    } else if (!self->selectedAddress->point) {
        refusal = QStringLiteral("Bu kayıtlı adresin konumu henüz yok. Konumu bulun veya haritada işaretleyin.");
    }
    if (refusal) {
        self->error = refusal;
        self->notify();
        co_return;
    }
    // Set before the first wait, so that a second submit returns at the top. While it is set,
    // `chooseAddress` and `resolveSelected` do nothing either.
    self->submitting = true;
    self->error.reset();
    self->notify();
    try {
        const std::optional<qint64> minutes = core::parseWholeNumber(self->minutesText.trimmed());
        if (!minutes || *minutes < 1 || *minutes > 240)
            throw core::ApiException(QStringLiteral("Hazırlık süresi 1–240 dakika olmalı."));
        const std::optional<qint64> order = core::parseMoney(self->orderAmountText);
        // With "NONE" the collection text is not parsed, so leftover text in that field cannot
        // refuse the order.
        const std::optional<qint64> collection = self->collectionMethod == QLatin1String("NONE") ? std::optional<qint64>(0)
                                                                                                 : core::parseMoney(self->collectionAmountText);
        // Zero is allowed; the upper limit of 1,000,000,000 kuruş is 10 million lira.
        const auto inRange = [](const std::optional<qint64>& v) { return v && *v >= 0 && *v <= 1'000'000'000; };
        if (!inRange(order) || !inRange(collection))
            throw core::ApiException(QStringLiteral("Sipariş ve tahsilat tutarlarını kontrol edin."));
        std::optional<QDateTime> scheduledAt;
        if (self->scheduled) {
            scheduledAt = core::parseIstanbul(self->readyDateText, self->readyTimeText);
            // A time equal to the present moment is refused as well.
            if (!scheduledAt || *scheduledAt <= core::Clock::current().now())
                throw core::ApiException(QStringLiteral("Türkiye saatine göre ileri bir tarih ve saat seçin."));
        }
        auto check = checkBasket(self);
        co_await std::move(check);
        if (!self)
            co_return;
        const Json body = self->body(*order, *collection, scheduledAt);
        // The draft is kept after a failed send or a declined confirmation. Sending the unchanged
        // form five minutes later therefore posts the same body with the first `readyAt`.
        const Json prepared = self->draft.prepare(body, *minutes, core::Clock::current().now());

        const bool own = self->fulfillment() == kFulfillmentSelf;
        QStringList lines;
        lines << (self->selectedCustomer ? self->selectedCustomer->name() : self->nameText);
        lines << (self->selectedAddress ? self->selectedAddress->fullText : address.fullText());
        lines << core::moneyOf(*order) + QStringLiteral(" · ") + core::label(self->collectionMethod);
        if (self->customerPaymentMethod)
            lines << QStringLiteral("Müşteri ödemesi: ") + self->customerPaymentText();
        if (own)
            lines << QStringLiteral("Kurye çağrılmaz; siparişi siz teslim edersiniz.");
        // Without a confirmer the order is sent without asking.
        bool confirmed = true;
        if (self->confirmer) {
            auto ask = self->confirmer(own ? QStringLiteral("Kendim götüreceğim") : QStringLiteral("Kurye Çağır"), lines.join(QLatin1Char('\n')),
                                       own ? QStringLiteral("Siparişi kaydet") : QStringLiteral("Talebi gönder"));
            confirmed = co_await std::move(ask);
        }
        if (!self)
            co_return;
        if (confirmed) {
            self->submitting = true;
            cloud::Workspace* workspace = &self->m_workspace;
            auto send = workspace->mutate(workspace->root() + QStringLiteral("/manual-orders"), prepared, QStringLiteral("POST"));
            co_await std::move(send);
            if (!self)
                co_return;
            self->dirty = false;
            self->draft.reset();
            // Read from the body that was sent, because `fulfillment()` may give another answer
            // after the waits.
            const QString message = core::textAt(prepared, "fulfillment") == kFulfillmentSelf
                                        ? QStringLiteral("Sipariş kaydedildi. Teslimatı siz yapacaksınız.")
                                        : QStringLiteral("Kurye talebi oluşturuldu.");
            // The form is settled before `onSubmitted` runs; `self` is tested again after the try
            // block in case the callback deleted the form.
            self->submitting = false;
            self->notify();
            if (self->onSubmitted)
                self->onSubmitted(message);
        }
    } catch (...) {
        if (self)
            self->submitFailed(std::current_exception());
    }
    if (!self)
        co_return;
    // A declined confirmation ends up here too: the form is released with its entries unchanged.
    self->submitting = false;
    self->notify();
}

// Rethrows the failure to sort it by type. It does not wait for anything: the refreshes it starts
// run on their own, and the form is released meanwhile.
void ManualOrderForm::submitFailed(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const core::ApiException& e) {
        if (e.code() == QLatin1String("PACKAGE_CREDITS_EXHAUSTED")) {
            // Exhausted credits show no error. The note makes `fulfillment()` answer self delivery
            // at once, and it has to take `checkedAt` before the refresh starts, so that it names
            // the reading under which the order was refused.
            creditsExhaustedNoted = true;
            creditsCheckedAt = availabilityCheckedAt();
            error.reset();
            auto task = m_workspace.refreshCourierAvailability();
            core::fireAndForget(std::move(task), QStringLiteral("courier availability"));
        } else if (e.code() == QLatin1String("SELF_DELIVERY_DISABLED")) {
            error = e.message();
            // Self delivery was refused although the form offered it, so the workspace is reloaded
            // to renew the setting that `offersSelfDelivery` reads.
            auto task = m_workspace.refresh();
            core::fireAndForget(std::move(task), QStringLiteral("workspace"));
        } else {
            error = e.message();
        }
    } catch (...) {
        error = core::reportFailure(u"manual order submit", failure);
    }
}

} // namespace domain
