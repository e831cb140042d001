/*
 * Takes a payment against a customer account through a small form and books it in up to two steps.
 * save() checks the input and starts run(), which for cash first sends a pay-in to the hub's open
 * shift and then records the collection in the cloud; other methods go straight to the cloud. The
 * collection id, the sent amount and the pay-in's id live in members, so a retry after a failure
 * continues from the step that failed. refresh() derives the state of the controls from those
 * members and has to follow each change to them. showCollectionDialog() wraps the form in a modal
 * route and awaits its result.
 */
#include "features/accounts/collection_dialog.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/money.h"
#include "base/reported_failure.h"
#include "features/accounts/accounts_texts.h"
#include "pos/client/pos_store.h"
#include "pos/models/commands.h"
#include "pos/models/ids.h"
#include "pos/models/settings.h"
#include "pos/widgets/account_picker.h"
#include "pos/widgets/pos_kit.h"
#include "pos/widgets/pos_sheet.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/flow_layout.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>

namespace features::accounts {

namespace {

constexpr std::array<pos::PosPaymentMethod, 5> kMethods {pos::PosPaymentMethod::cash, pos::PosPaymentMethod::card, pos::PosPaymentMethod::mealVoucher,
                                                         pos::PosPaymentMethod::transfer, pos::PosPaymentMethod::other};

QString wireOf(pos::PosPaymentMethod method)
{
    // A string_view need not end in a null character, so its length is passed along.
    const std::string_view wire = pos::wireText(method);
    return QString::fromLatin1(wire.data(), qsizetype(wire.size()));
}

// A refusal of the hub's own (an answer below 500) or a command that never left this device:
// the pay-in was surely not booked.
bool surelyNotBooked(std::exception_ptr failure)
{
    try {
        // Rethrowing is how an exception_ptr gives access to the type and the fields of its
        // exception.
        std::rethrow_exception(failure);
    } catch (const core::ApiException& error) {
        if (error.code() == QLatin1String("POS_NOT_CONNECTED"))
            return true;
        if (error.code() == QLatin1String("COMMAND_NOT_SENT"))
            return false;
        // A 409 is an answer that refuses the command, so the result is true. A 503, or a status
        // of 0, leaves the outcome open and gives false.
        return error.statusCode() >= 1 && error.statusCode() <= 499;
    } catch (...) {
        // Another kind of exception tells nothing about what the hub did, so the pay-in stays
        // uncertain.
        return false;
    }
}

} // namespace

QString collectionText::afterPayIn(const QString& why)
{
    return QStringLiteral("Kasa girişi yapıldı ama tahsilat kaydedilemedi (") + why
           + QStringLiteral("). Tekrar deneyin; kasa girişi ikinci kez yapılmaz.");
}

// The collection id is drawn once per dialog, not once per attempt, so a retry names the same
// collection to the cloud. The controls are built here, and the closing refresh() gives them their
// first state; the brand chips wait until meal voucher is chosen.
AccountCollectionDialog::AccountCollectionDialog(pos::PosAccountView account, pos::client::PosCloudApi cloud, std::function<void(bool)> onDone,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_account(std::move(account))
    , m_cloud(std::move(cloud))
    , m_onDone(std::move(onDone))
    , m_collectionId(pos::newPosId())
{
    setObjectName(QStringLiteral("collection-dialog"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    auto* title = new ui::WrappedText(QStringLiteral("Tahsilat · ") + m_account.name, 2);
    title->setFont(ui::appFont(ui::TextStyle::titleLarge));
    layout->addWidget(title);
    layout->addWidget(pos::kit::accountBalanceText(m_account.balanceKurus));

    // The callbacks hold this guarded pointer, so one that fires after the dialog is destroyed
    // does nothing.
    const QPointer<AccountCollectionDialog> self(this);
    ui::AppTextField::Options amount;
    amount.label = QStringLiteral("Tutar (₺)");
    amount.autofocus = true;
    amount.numeric = true;
    amount.fieldKey = QStringLiteral("collection-amount");
    // A debt is offered in full as the starting amount. A zero or negative balance leaves the
    // field empty, and save() then refuses until an amount is typed.
    amount.initialValue = m_account.balanceKurus >= 1 ? core::formatKurus(m_account.balanceKurus, false) : QString();
    amount.onSubmitted = [self](const QString&) {
        if (self)
            self->save();
    };
    m_amount = new ui::AppTextField(std::move(amount));
    layout->addWidget(m_amount);

    layout->addWidget(pos::kit::sheetLabel(QStringLiteral("Nasıl ödedi?")));
    auto* methods = new QWidget();
    auto* methodFlow = new ui::FlowLayout(methods, 8, 8, ui::FlowLayout::SizeHint::widestItem);
    for (pos::PosPaymentMethod method : kMethods) {
        auto* chip = new pos::kit::PosChoiceChip(pos::labelOf(method), method == m_method, [self, method] {
            if (self)
                self->chooseMethod(method);
        });
        chip->setObjectName(QStringLiteral("collection-method-") + wireOf(method));
        methodFlow->addWidget(chip);
        m_methodChips.append({method, chip});
    }
    layout->addWidget(methods);

    m_brandRow = new QWidget();
    new ui::FlowLayout(m_brandRow, 8, 8, ui::FlowLayout::SizeHint::widestItem);
    layout->addWidget(m_brandRow);

    ui::AppTextField::Options note;
    note.label = QStringLiteral("Not");
    note.optional = true;
    note.maxLength = 200;
    note.fieldKey = QStringLiteral("collection-note");
    m_note = new ui::AppTextField(std::move(note));
    layout->addWidget(m_note);

    m_problemSlot = new QWidget();
    auto* problemColumn = new QVBoxLayout(m_problemSlot);
    problemColumn->setContentsMargins(0, 0, 0, 0);
    m_problemBanner.emplace(problemColumn);
    layout->addWidget(m_problemSlot);

    // The actions stay below the scrolling part, in view whatever the messages above add.
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("collection-actions"));
    auto* actions = new QHBoxLayout(footer);
    actions->setContentsMargins(20, 8, 20, 16);
    actions->addStretch(1);
    m_cancel = new ui::AppButton(QStringLiteral("Vazgeç"), [self] {
        if (self && !self->m_saving && self->m_onDone) {
            // The callback closes the route, which may destroy the dialog and m_onDone with it, so
            // a local copy is what runs.
            auto done = self->m_onDone;
            done(false);
        }
    });
    m_cancel->setTone(ui::ButtonTone::secondary);
    m_cancel->setObjectName(QStringLiteral("collection-cancel"));
    actions->addWidget(m_cancel);
    m_saveButton = new ui::AppButton(QStringLiteral("Tahsil et"), [self] {
        if (self)
            self->save();
    });
    m_saveButton->setObjectName(QStringLiteral("collection-save"));
    actions->addWidget(m_saveButton);
    outer->addWidget(footer);
    refresh();
}

QStringList AccountCollectionDialog::brands() const
{
    // The brands of the point-of-sale settings; the built-in ones while the store has no
    // configuration; none without a connection.
    const pos::client::PosStore* store = pos::kit::posStoreOf(this);
    if (!store && pos::kit::posStateOf(this) == pos::client::PosConnectionState::notApplicable)
        return {};
    if (store && store->config())
        return store->config()->settings.mealVoucherBrands;
    return pos::PosSettings {}.mealVoucherBrands;
}

void AccountCollectionDialog::chooseMethod(pos::PosPaymentMethod method)
{
    // A pay-in that has gone out was for cash. Changing the method after that would pair it with,
    // for example, a card collection.
    if (m_saving || frozen())
        return;
    m_method = method;
    // Leaving meal voucher drops the brand, so coming back to it needs a new choice before save()
    // goes through.
    if (method != pos::PosPaymentMethod::mealVoucher)
        m_brand.reset();
    refresh();
}

void AccountCollectionDialog::chooseBrand(const QString& brand)
{
    if (m_saving || frozen() || m_method != pos::PosPaymentMethod::mealVoucher)
        return;
    m_brand = brand;
    refresh();
}

void AccountCollectionDialog::refresh()
{
    const bool locked = m_saving || frozen();
    for (const auto& [method, chip] : m_methodChips) {
        chip->setSelected(method == m_method);
        chip->setEnabled(!locked);
    }
    if (m_method == pos::PosPaymentMethod::mealVoucher && !m_brandsBuilt) {
        // Built when first needed: by then the dialog sits in the caller's scopes.
        m_brandsBuilt = true;
        const QPointer<AccountCollectionDialog> self(this);
        for (const QString& brand : brands()) {
            auto* chip = new pos::kit::PosChoiceChip(brand, false, [self, brand] {
                if (self)
                    self->chooseBrand(brand);
            });
            chip->setObjectName(QStringLiteral("collection-brand-") + brand);
            m_brandRow->layout()->addWidget(chip);
            m_brandChips.append({brand, chip});
        }
    }
    m_brandRow->setVisible(m_method == pos::PosPaymentMethod::mealVoucher);
    for (const auto& [brand, chip] : m_brandChips) {
        // m_brand is optional, and an empty one equals no brand, so no chip is selected until one
        // is chosen.
        chip->setSelected(m_brand == brand);
        chip->setEnabled(!locked);
    }
    // The pay-in's amount is the collection's: once it went out, it stays.
    m_amount->setFieldEnabled(!locked);
    // The note is not part of the pay-in, so it stays editable between attempts even when the
    // amount is locked; run() reads it afresh each time.
    m_note->setFieldEnabled(!m_saving);
    m_cancel->setEnabled(!m_saving);
    m_saveButton->setEnabled(!m_saving);
    m_saveButton->setLoading(m_saving);

    m_problemBanner->syncText(m_problem, [](const QString& text) {
        auto* banner = new ui::InlineBanner(text, ui::StatusTone::danger);
        banner->setObjectName(QStringLiteral("collection-problem"));
        return banner;
    });
}

void AccountCollectionDialog::save()
{
    // The amount field's submit action also lands here, not just the button, so disabling the
    // button alone would not stop a second start.
    if (m_saving)
        return;
    // Once the pay-in has gone out, the amount is the one it carried, whatever the field says.
    const std::optional<qint64> amount = frozen() && m_sentAmount ? m_sentAmount : core::parseKurus(m_amount->text().trimmed());
    // Text that does not parse gives no value, and 0 kuruş is refused as well: the smallest
    // collection is 1 kuruş.
    if (!amount || *amount < 1) {
        m_problem = collectionText::noAmount;
        refresh();
        return;
    }
    if (m_method == pos::PosPaymentMethod::mealVoucher && !m_brand) {
        m_problem = collectionText::noBrand;
        refresh();
        return;
    }
    // Set before the coroutine starts, so a second tap or submit during the wait returns at the
    // top.
    m_saving = true;
    m_problem.reset();
    refresh();
    core::fireAndForget(run(QPointer<AccountCollectionDialog>(this)), QStringLiteral("account collection"));
}

// Reads the form into locals before the first wait, so both steps work with the same values. The
// caller must have validated the input and set m_saving; each way out that still has a dialog
// clears it again. After each co_await the dialog may be gone, so self is tested before any member
// is touched.
QCoro::Task<void> AccountCollectionDialog::run(QPointer<AccountCollectionDialog> self)
{
    // Makes the same choice as save(): the amount already sent wins over the field. The fallback
    // of 0 is not expected, since save() has refused input that does not parse.
    const qint64 amount = self->frozen() && self->m_sentAmount ? *self->m_sentAmount : core::parseKurus(self->m_amount->text().trimmed()).value_or(0);
    const QString noteText = self->m_note->text().trimmed();
    const std::optional<QString> note = noteText.isEmpty() ? std::nullopt : std::optional<QString>(noteText);
    const pos::PosPaymentMethod method = self->m_method;
    const std::optional<QString> brand = method == pos::PosPaymentMethod::mealVoucher ? self->m_brand : std::nullopt;
    QString cashNote;
    std::exception_ptr failure;

    // 1. The cash pay-in, before the cloud record, only once.
    if (method == pos::PosPaymentMethod::cash && !self->m_cashMovementId) {
        pos::client::PosStore* store = pos::kit::posStoreOf(self);
        const pos::client::PosActor actor = pos::kit::posActorOf(self, store);
        // A pay-in needs the hub as the data source, an open shift to book it on, and an actor
        // with the cash shift permission.
        const bool possible = store && store->hubApi() && store->dataSource() == pos::client::PosDataSource::hub && store->openShift()
                              && actor.can(core::RestaurantPermission::cashShift);
        if (!possible) {
            // The collection still goes to the cloud, without a movement id from this attempt, and
            // the success toast carries this text.
            cashNote = collectionText::cashNotBooked;
        } else {
            // A copy, because its id and version are needed around the wait, during which the
            // store's open shift may change.
            const pos::PosShift shift = *store->openShift();
            const QString movementId = pos::newPosId();
            pos::PosCommand command = pos::shiftCashMovementAdded(shift.id, pos::PosCashMovementKind::payIn, amount,
                                                                  posCollectionCashReason(self->m_account.name), movementId);
            // Marked before sending: if the answer is lost, the pay-in may still have been booked,
            // and the amount must not change under it.
            self->m_payInUncertain = true;
            self->m_sentAmount = amount;
            // Shows the amount that was sent, in normal form, because the field is about to be
            // locked.
            self->m_amount->setText(core::formatKurus(amount, false));
            self->refresh();
            try {
                auto sending = store->sendCommand(std::move(command), shift.version);
                co_await std::move(sending);
            } catch (...) {
                // Kept for after the block, so the test of self comes first for success and
                // failure alike.
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            if (failure) {
                // A sure refusal releases the amount for editing. Otherwise it stays locked: after
                // a 503 on 5000 kuruş, the next attempt sends 5000 again.
                if (surelyNotBooked(failure))
                    self->m_payInUncertain = false;
                self->m_saving = false;
                self->m_problem = core::reportFailure(u"account collection pay-in", failure);
                self->refresh();
                co_return;
            }
            // An identical earlier attempt that the hub may have taken keeps its id.
            pos::client::PosStore* current = pos::kit::posStoreOf(self);
            self->m_shiftId = shift.id;
            // Having this id is what marks the pay-in as done, so a later attempt skips the first
            // step and goes straight to the cloud record.
            self->m_cashMovementId = current ? current->resolveId(movementId) : movementId;
            self->m_payInUncertain = false;
            cashNote = collectionText::cashBooked;
        }
    }

    // 2. The cloud record, carrying the pay-in's ids.
    const bool payInMade = self->m_cashMovementId.has_value();
    try {
        auto posting = self->m_cloud.addAccountCollection(self->m_account.id, self->m_collectionId, method, amount, brand, note, self->m_shiftId,
                                                          self->m_cashMovementId);
        co_await std::move(posting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The movement id and the shift id are left in place here; the next save() sends them
        // again with the same collection id.
        self->m_saving = false;
        const QString message = core::reportFailure(u"account collection", failure);
        self->m_problem = payInMade ? collectionText::afterPayIn(message) : message;
        self->refresh();
        co_return;
    }
    ui::showToast(self, core::formatKurus(amount) + QStringLiteral(" tahsilat kaydedildi.") + cashNote, ui::StatusTone::success);
    self->m_saving = false;
    self->refresh();
    if (self->m_onDone) {
        // Copied for the same reason as in the cancel action: the call may end the dialog's life.
        auto done = self->m_onDone;
        done(true);
    }
}

QCoro::Task<bool> showCollectionDialog(QWidget* context, pos::PosAccountView account, pos::client::PosCloudApi cloud)
{
    auto saved = std::make_shared<bool>(false);
    // The callback needs the dialog, which does not exist until its constructor returns, so it
    // gets a shared holder that is filled right afterwards.
    auto holder = std::make_shared<QPointer<AccountCollectionDialog>>();
    auto* dialog = new AccountCollectionDialog(std::move(account), std::move(cloud), [saved, holder](bool done) {
        *saved = done;
        // With the dialog gone or outside a route there is nothing to close, and just the flag is
        // set.
        if (ui::Route* route = *holder ? ui::enclosingRoute(*holder) : nullptr)
            route->close(QVariant(done));
    });
    *holder = dialog;
    dialog->setMinimumWidth(420);
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("collection");
    options.maxWidth = 420;
    // A tap outside must not close the form while a booking is under way; the cancel button is
    // disabled during that time too.
    options.barrierDismissible = false;
    ui::Route* route = ui::openModal(context, pos::kit::rescopePos(context, dialog), std::move(options));
    const std::optional<QVariant> closed = co_await route->result();
    // True needs both a route that closed with a result and a callback that reported success.
    // Cancelling closes with a value, but the flag is false.
    co_return closed.has_value() && *saved;
}

} // namespace features::accounts
