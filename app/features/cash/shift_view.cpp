/*
 * Shows the cash shift and lets staff open it, record cash put in or taken out, print an interim
 * report, open the drawer and close the shift. A redraw picks one of three pages: the closed
 * placeholder, the closing form on compact layouts, or the open shift with its figures. Store
 * changes redraw at once and also start a read of the cash sales from the hub, on which the
 * expected cash depends. Opening, movements, printing and the drawer pass through one runner that
 * admits a single action at a time; closing goes through its own form. The coroutines hold guarded
 * pointers, because the view can vanish while they wait.
 */
#include "features/cash/shift_view.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/money.h"
#include "base/reported_failure.h"
#include "base/staff_access.h"
#include "domain/shell_destinations.h"
#include "features/cash/cash_forms.h"
#include "pos/client/pos_store.h"
#include "pos/models/commands.h"
#include "pos/models/display_texts.h"
#include "pos/models/ids.h"
#include "pos/models/shift_cash.h"
#include "pos/widgets/figure_tiles.h"
#include "pos/widgets/pos_banners.h"
#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/flow_layout.h"
#include "ui/keyboard_scroll.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace features::cash {

using P = core::RestaurantPermission;

namespace {

// There is no default case, so a compiler that checks enum switches can point out a newly added
// kind. Values outside the two known kinds get the fallback text at the end.
QString kindLabel(pos::PosCashMovementKind kind)
{
    switch (kind) {
    case pos::PosCashMovementKind::payIn:
        return QStringLiteral("Para girişi");
    case pos::PosCashMovementKind::payOut:
        return QStringLiteral("Para çıkışı");
    case pos::PosCashMovementKind::unknown:
        break;
    }
    return QStringLiteral("Bilinmeyen");
}

// A missing store and an id without a known name both give the general word for staff, so callers
// have no empty name to handle.
QString staffNameOf(const pos::client::PosStore* store, const QString& userId)
{
    return store ? store->staffName(userId).value_or(QStringLiteral("Personel")) : QStringLiteral("Personel");
}

/// The counted cash of the most recently closed shift that has one (first met on a tie).
std::optional<qint64> lastCount(const QList<pos::PosShift>& shifts)
{
    // Points into the caller's list, so the shift is not copied and the pointer is valid just
    // within this call.
    const pos::PosShift* best = nullptr;
    for (const pos::PosShift& shift : shifts) {
        if (shift.status == pos::PosShiftStatus::open || !shift.countedCashKurus)
            continue;
        // The strict comparison keeps the first of two equal times, and a missing closing time
        // counts as the earliest. With 50000 counted at 18:00, no count at 22:00 and 42000 counted
        // at 20:00, the 22:00 shift is skipped above and the result is 42000.
        if (!best || shift.closedAt.value_or(QString()) > best->closedAt.value_or(QString()))
            best = &shift;
    }
    if (!best)
        return std::nullopt;
    return best->countedCashKurus;
}

// The returned text becomes the success toast in run(); an empty text means that nothing was sent
// and nothing is shown. A failure is left to propagate, and run() reports it.
QCoro::Task<QString> sendOpen(QPointer<pos::client::PosStore> store, qint64 opening)
{
    if (!store)
        co_return QString();
    pos::ShiftOpenedPayload payload;
    // The id is made here, before sending, so it is already part of the command.
    payload.shiftId = pos::newPosId();
    payload.openingCashKurus = opening;
    auto send = store->sendCommand(payload.command());
    co_await std::move(send);
    co_return QStringLiteral("Kasa açıldı.");
}

QCoro::Task<QString> sendMovement(QPointer<pos::client::PosStore> store, pos::PosShift shown, pos::PosCashMovementKind kind, qint64 amount,
                                  QString reason)
{
    if (!store)
        co_return QString();
    // Reads the shift again, because the store may have moved on while the form was open. The
    // command then carries the present version instead of the one seen when the form was opened;
    // the earlier copy serves when the store has no open shift now.
    const pos::PosShift shift = store->openShift().value_or(shown);
    pos::ShiftCashMovementAddedPayload payload;
    payload.shiftId = shift.id;
    payload.movementId = pos::newPosId();
    payload.kind = kind;
    payload.amountKurus = amount;
    payload.reason = reason;
    auto send = store->sendCommand(payload.command(), shift.version);
    co_await std::move(send);
    co_return kindLabel(kind) + QStringLiteral(" kaydedildi.");
}

QCoro::Task<QString> sendInterim(QPointer<pos::client::PosStore> store)
{
    // Checked at the moment of sending, since the shift may have been closed or the hub handle
    // lost since the button was drawn. The empty text keeps run() silent.
    if (!store || !store->hubApi() || !store->openShift())
        co_return QString();
    const pos::client::PosStore::HubApiPtr api = store->hubApi();
    auto print = api->printShift(store->openShift()->id);
    co_await std::move(print);
    co_return QStringLiteral("Ara rapor yazıcıya gönderildi.");
}

QCoro::Task<QString> sendDrawer(QPointer<pos::client::PosStore> store)
{
    if (!store || !store->hubApi())
        co_return QString();
    // A local copy of the handle stays in the coroutine's frame for the length of the request,
    // whatever the store does meanwhile.
    const pos::client::PosStore::HubApiPtr api = store->hubApi();
    auto open = api->openDrawer();
    co_await std::move(open);
    co_return QStringLiteral("Çekmece açılıyor.");
}

// The key becomes the object name, which is more than a label: redraw() finds the button for
// opening the shift by it.
ui::AppButton* actionButton(const QString& label, const QString& key, ui::Icon icon, ui::ButtonTone tone, std::function<void()> onPressed)
{
    auto* button = new ui::AppButton(label, std::move(onPressed), tone);
    button->setObjectName(key);
    button->setLeadingIcon(icon);
    return button;
}

} // namespace

// Builds the open shift's page once and leaves its values blank for redraw() to fill. The closed
// placeholder and the closing page are made on demand in redraw().
ShiftView::ShiftView(pos::client::PosStore* store, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cash-shift"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    // The open shift's list.
    auto* list = new QWidget();
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);
    m_openedBy = ui::plainLabel(QString(), ui::appFont(14, QFont::Medium), ui::palette::muted, list);
    m_openedBy->setObjectName(QStringLiteral("cash-opened-by"));
    column->addWidget(m_openedBy);
    m_opening = new pos::kit::PosFigure(QStringLiteral("Açılış"), QString());
    m_opening->setObjectName(QStringLiteral("cash-figure-opening"));
    m_sales = new pos::kit::PosFigure(QStringLiteral("Nakit satış"), QString());
    m_sales->setObjectName(QStringLiteral("cash-figure-sales"));
    m_in = new pos::kit::PosFigure(QStringLiteral("Para girişi"), QString());
    m_in->setObjectName(QStringLiteral("cash-figure-in"));
    m_out = new pos::kit::PosFigure(QStringLiteral("Para çıkışı"), QString());
    m_out->setObjectName(QStringLiteral("cash-figure-out"));
    m_expected = new pos::kit::PosFigure(QStringLiteral("Beklenen nakit"), QString());
    m_expected->setObjectName(QStringLiteral("cash-figure-expected"));
    column->addWidget(new pos::kit::PosFigureGrid({m_opening, m_sales, m_in, m_out, m_expected}, list));

    const QPointer<ShiftView> self(this);
    // The actions stand behind the write gate: they follow the hub connection as it comes and goes.
    m_actions = new pos::kit::ReadOnlyGate([self](QWidget*, bool) -> QWidget* { return self ? self->buildActions() : nullptr; }, list);
    column->addWidget(m_actions);

    auto* movements = new QWidget();
    m_movements = new QVBoxLayout(movements);
    m_movements->setContentsMargins(0, 0, 0, 0);
    m_movements->setSpacing(0);
    // Stays in the layout for good; showMovements() shows it when the shift has no movements and
    // hides it otherwise.
    m_noMovements = ui::plainLabel(QStringLiteral("Para girişi veya çıkışı yok."), ui::appFont(13, QFont::Normal), ui::palette::muted);
    m_movements->addWidget(m_noMovements);
    m_movementRows.emplace(m_movements, 1);
    ui::SectionCard::Options card;
    card.title = QStringLiteral("Para giriş ve çıkışları");
    auto* movementCard = new ui::SectionCard(movements, card, list);
    movementCard->setObjectName(QStringLiteral("cash-movements"));
    column->addWidget(movementCard);
    column->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("cash-open-shift"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    // redraw() shows and hides the whole scroll area, so its widgets and scroll position survive a
    // visit to the other pages.
    m_open = scroll;
    m_column->addWidget(m_open, 1);

    // Must come last, since it redraws and so uses the widgets made above. With a null store it
    // still runs through and puts up the closed page.
    setStore(store);
}

// Called by the write gate when it needs the buttons, which can happen again later. Each run
// points the button members at the new set, so updateActions() works on the buttons now in place.
QWidget* ShiftView::buildActions()
{
    const QPointer<ShiftView> self(this);
    auto* actions = new QWidget();
    auto* flow = new ui::FlowLayout(actions, 8, 8, ui::FlowLayout::SizeHint::widestItem);
    m_payIn = actionButton(QStringLiteral("Para girişi"), QStringLiteral("cash-pay-in"), ui::Icon::add, ui::ButtonTone::secondary, [self] {
        if (self)
            core::fireAndForget(self->addMovement(pos::PosCashMovementKind::payIn), QStringLiteral("pay-in"));
    });
    m_payOut = actionButton(QStringLiteral("Para çıkışı"), QStringLiteral("cash-pay-out"), ui::Icon::remove, ui::ButtonTone::secondary, [self] {
        if (self)
            core::fireAndForget(self->addMovement(pos::PosCashMovementKind::payOut), QStringLiteral("pay-out"));
    });
    m_interim = actionButton(QStringLiteral("Ara rapor yazdır"), QStringLiteral("cash-print-interim"), ui::Icon::print, ui::ButtonTone::secondary,
                             [self] {
                                 if (self)
                                     core::fireAndForget(self->printInterim(), QStringLiteral("interim report"));
                             });
    m_drawer = actionButton(QStringLiteral("Çekmeceyi aç"), QStringLiteral("cash-drawer"), ui::Icon::inbox, ui::ButtonTone::secondary, [self] {
        if (self)
            core::fireAndForget(self->openDrawer(), QStringLiteral("cash drawer"));
    });
    // Unlike the other four, this starts no action through run(); it just brings up the closing
    // form, which does the rest.
    m_close = actionButton(QStringLiteral("Kasayı kapat"), QStringLiteral("cash-close"), ui::Icon::lock, ui::ButtonTone::primary, [self] {
        if (self)
            self->requestClose();
    });
    for (ui::AppButton* button : {m_payIn.data(), m_payOut.data(), m_interim.data(), m_drawer.data(), m_close.data()})
        flow->addWidget(button);
    // New buttons would otherwise keep their default state, for example enabled during a running
    // action, until the next redraw.
    updateActions();
    return actions;
}

void ShiftView::updateActions()
{
    // Writing needs the hub (the gate's own condition) and a store whose data came from it.
    const bool writable = canWrite();
    for (ui::AppButton* button : {m_payIn.data(), m_payOut.data(), m_interim.data(), m_drawer.data(), m_close.data()}) {
        // The button can be missing while the gate has not built the row or has taken it away.
        if (button)
            button->setEnabled(writable && !m_running);
    }
    // The drawer button is hidden, not just disabled, when the configuration has no usable drawer,
    // as a connection coming back would not change that.
    if (m_drawer)
        m_drawer->setVisible(m_store && drawerAvailable());
}

// The dialog's form takes its expected amount from this view, so the dialog is closed along with
// it.
ShiftView::~ShiftView()
{
    if (m_closeDialog)
        m_closeDialog->close();
}

bool ShiftView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The rights and the write state are looked up through the widget's surroundings, which may
    // not have been in place when the constructor drew, or may have changed while the view was
    // hidden.
    if (event->type() == QEvent::Show)
        redraw();
    return handled;
}

void ShiftView::setStore(pos::client::PosStore* store)
{
    // Repeating the same store does nothing, but null after null goes on, which the constructor
    // relies on for its first drawing.
    if (m_store == store && m_store)
        return;
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (store)
        connect(store, &pos::client::PosStore::changed, this, &ShiftView::storeChanged);
    redraw();
    core::fireAndForget(loadFigures(), QStringLiteral("shift figures"));
}

// Runs on each change signal of the store. The redraw shows new movements at once from local data,
// while the read of the cash sales returns early if nothing that affects it has changed.
void ShiftView::storeChanged()
{
    redraw();
    core::fireAndForget(loadFigures(), QStringLiteral("shift figures"));
}

bool ShiftView::actionsAllowed() const
{
    return domain::cashActionsAllowed(ui::StaffAccessScope::of(this));
}

// Narrower than actionsAllowed(): it also needs the cash shift right. Someone with the first alone
// sees the closed page without its button, and the open shift without its action row.
bool ShiftView::shiftAllowed() const
{
    return actionsAllowed() && ui::StaffAccessScope::of(this).can(P::cashShift);
}

bool ShiftView::canWrite() const
{
    return pos::kit::posWritable(this, m_store);
}

// Stays empty until the cash sales have been read, because the sum cannot be given without them.
// The closing form is handed this empty value too and gets the amount later through setExpected().
std::optional<qint64> ShiftView::expectedCash() const
{
    if (!m_store || !m_store->openShift() || !m_cashSales)
        return std::nullopt;
    return pos::ShiftCashFigures::of(*m_store->openShift(), m_cashSales).expectedKurus();
}

// Looks up the printer chosen for receipts and asks for a drawer on it and for the printer to be
// active. No configuration, no chosen printer or an id missing from the list all give false; a
// drawer on some other printer does not count.
bool ShiftView::drawerAvailable() const
{
    if (!m_store || !m_store->config())
        return false;
    const pos::PosRestaurantConfig& config = *m_store->config();
    if (!config.settings.receiptPrinterId)
        return false;
    for (const pos::PosPrinter& printer : config.printers) {
        if (printer.id == *config.settings.receiptPrinterId)
            return printer.cashDrawer && printer.active;
    }
    return false;
}

// With force the read happens even if the key is unchanged.
QCoro::Task<> ShiftView::loadFigures(bool force)
{
    return runFigures(QPointer<ShiftView>(this), m_store, force);
}

// Reads the open shift's cash sales from the hub, one read at a time. The key tells whether a new
// read is needed and whether an answer still fits; m_requesting and m_rerun fold calls made during
// a read into one further read.
QCoro::Task<> ShiftView::runFigures(QPointer<ShiftView> self, QPointer<pos::client::PosStore> store, bool force)
{
    if (!self || !store || !store->openShift() || !store->hubApi() || store->dataSource() != pos::client::PosDataSource::hub)
        co_return;
    const pos::PosShift shift = *store->openShift();
    // Covers what can change the figure: the shift, its epoch and version, and the payments. Shift
    // s1 with epoch 2, version 7 and payments revision 31 gives "s1:2:7:31"; one more payment
    // revision makes it "s1:2:7:32" and so brings a new read.
    const QString key = shift.id + QLatin1Char(':') + QString::number(shift.hubEpoch) + QLatin1Char(':') + QString::number(shift.version)
                        + QLatin1Char(':') + QString::number(store->paymentsRevision());
    if (!force && key == self->m_figuresKey)
        co_return;
    // Recorded before the read and kept after a failure, so repeated store signals do not hammer a
    // failing hub. The next try comes with a changed key or a forced call.
    self->m_figuresKey = key;
    // A read is under way: leave the newer key and a note to run again. If the key differs, the
    // running read finds that on its return and drops its answer.
    if (self->m_requesting) {
        self->m_rerun = true;
        co_return;
    }
    self->m_requesting = true;
    ++self->m_requests;
    const pos::client::PosStore::HubApiPtr api = store->hubApi();
    std::optional<qint64> sales;
    bool failed = false;
    try {
        // Both tasks are created before the first wait; QCoro tasks start at once, so the two
        // requests can overlap instead of running one after the other.
        auto summaryTask = api->daySummary(shift.businessDate);
        auto shiftsTask = api->shifts(shift.businessDate);
        const pos::PosDaySummary summary = co_await std::move(summaryTask);
        const QList<pos::PosShift> shifts = co_await std::move(shiftsTask);
        // The summary covers the whole business day, so the day's other shifts are needed to
        // arrive at the part that belongs to this one.
        sales = pos::shiftCashSales(shift, summary, shifts);
    } catch (const core::ApiException&) {
        // A failure answered by the API is merely marked, and the page shows it as a dash. Other
        // exceptions are logged as well, since nothing else would tell of them.
        failed = true;
    } catch (...) {
        core::logDroppedFailure(u"shift cash sales read");
        failed = true;
    }
    if (!self)
        co_return;
    self->m_requesting = false;
    // An answer counts just while its key is the latest. If the key moved from "s1:2:7:31" to
    // "s1:2:7:32" during the read, the older sales are dropped and the read below brings the new
    // ones.
    if (self->m_figuresKey == key) {
        if (sales) {
            self->m_cashSales = sales;
            self->m_figuresFailed = false;
            // Emitted after the new sales are stored, because the closing dialog reacts by calling
            // expectedCash(), which reads them.
            Q_EMIT self->figuresRevised();
        } else if (failed) {
            // The last known sales are kept, so the dash appears just when there has been no
            // figure at all. With neither a figure nor a failure, both members stay as they were.
            self->m_figuresFailed = true;
        }
        self->redraw();
    }
    if (self->m_rerun) {
        self->m_rerun = false;
        // Forced, because the waiting call has already stored its key: without force this read
        // would find the key unchanged and return at once. The note is cleared first, so calls
        // made during this read can ask for another.
        auto again = runFigures(self, store, true);
        co_await std::move(again);
    }
}

// The common path of opening, movements, printing and the drawer. It disables the buttons by way
// of the redraw, awaits the action, shows the result as a toast and enables them again. A second
// call during that time is ignored, not queued.
QCoro::Task<> ShiftView::run(QPointer<ShiftView> self, QPointer<pos::client::PosStore> store, Action action)
{
    if (!self || self->m_running)
        co_return;
    // Set before the first wait, so there is no gap in which a second tap could start another
    // action.
    self->m_running = true;
    self->redraw();
    QString success;
    std::exception_ptr failure;
    try {
        // The action gets the store and not the view, so a command already on its way does not
        // depend on the page staying open. The actions pass copies to free coroutines, so nothing
        // refers back to their captures.
        auto task = action(store);
        success = co_await std::move(task);
    } catch (...) {
        // Carried out of the catch block so that the check for a vanished view comes first and the
        // toasts for both outcomes sit in one place.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        ui::showToast(self, core::reportFailure(u"shift action", failure), ui::StatusTone::danger);
    else if (!success.isEmpty())
        ui::showToast(self, success, ui::StatusTone::success);
    // Cleared before the redraw, which reads it to enable the buttons again.
    self->m_running = false;
    self->redraw();
}

QCoro::Task<> ShiftView::openShift()
{
    return runOpen(QPointer<ShiftView>(this), m_store);
}

// Asks for the opening cash, with the last counted amount filled in, and then sends the command
// through run(). The running flag is not set while the form is open, so run() tests it again
// afterwards.
QCoro::Task<> ShiftView::runOpen(QPointer<ShiftView> self, QPointer<pos::client::PosStore> store)
{
    if (!self || !store || self->m_running)
        co_return;
    // The store's own shifts are tried first; the hub is asked just when none of them has a count.
    std::optional<qint64> suggestion = lastCount(store->shifts());
    if (!suggestion && store->hubApi()) {
        const pos::client::PosStore::HubApiPtr api = store->hubApi();
        try {
            auto all = api->shifts(std::nullopt);
            suggestion = lastCount(co_await std::move(all));
        } catch (const core::ApiException&) {
            // The suggestion is a convenience, so a failed read does not stop the opening; the
            // form starts at 0, as it does when no earlier count exists.
            suggestion = 0;
        }
        // The hub read was a wait, and the form below needs a living view.
        if (!self)
            co_return;
    }
    CashAmountOptions options;
    options.initialKurus = suggestion.value_or(0);
    // A shift may start with an empty drawer, so 0 must be accepted here.
    options.allowZero = true;
    auto ask = showCashAmountForm(self, QStringLiteral("Açılış nakdi"), QStringLiteral("Kasayı aç"), QStringLiteral("Kasayı aç"), options);
    const std::optional<CashAmountResult> result = co_await std::move(ask);
    // No result means that the form was left without an answer, and then nothing is sent.
    if (!result || !self)
        co_return;
    const qint64 amount = result->amountKurus;
    Action action = [amount](QPointer<pos::client::PosStore> target) { return sendOpen(target, amount); };
    auto runTask = run(self, store, std::move(action));
    co_await std::move(runTask);
}

QCoro::Task<> ShiftView::addMovement(pos::PosCashMovementKind kind)
{
    return runMovement(QPointer<ShiftView>(this), m_store, kind);
}

// Asks for the amount and reason and sends the movement through run(). It needs an open shift at
// the start, and sendMovement() looks the shift up again once the form is done.
QCoro::Task<> ShiftView::runMovement(QPointer<ShiftView> self, QPointer<pos::client::PosStore> store, pos::PosCashMovementKind kind)
{
    if (!self || !store || !store->openShift() || self->m_running)
        co_return;
    // A copy, since the store may change while the form is open; it is the fallback if no shift is
    // open at sending time.
    const pos::PosShift shown = *store->openShift();
    CashAmountOptions options;
    options.reasonLabel = QStringLiteral("Açıklama");
    options.keyPrefix = kind == pos::PosCashMovementKind::payIn ? QStringLiteral("cash-in") : QStringLiteral("cash-out");
    auto ask = showCashAmountForm(self, QStringLiteral("Tutar"), QStringLiteral("Kaydet"), kindLabel(kind), options);
    const std::optional<CashAmountResult> result = co_await std::move(ask);
    if (!result || !self)
        co_return;
    const qint64 amount = result->amountKurus;
    const QString reason = result->reason.value_or(QString());
    Action action = [shown, kind, amount, reason](QPointer<pos::client::PosStore> target) {
        return sendMovement(target, shown, kind, amount, reason);
    };
    auto runTask = run(self, store, std::move(action));
    co_await std::move(runTask);
}

// Not a coroutine itself: it uses this just to build the guarded pointer and hands back the task
// of run(). openDrawer() works the same way.
QCoro::Task<> ShiftView::printInterim()
{
    Action action = [](QPointer<pos::client::PosStore> target) { return sendInterim(target); };
    return run(QPointer<ShiftView>(this), m_store, std::move(action));
}

QCoro::Task<> ShiftView::openDrawer()
{
    Action action = [](QPointer<pos::client::PosStore> target) { return sendDrawer(target); };
    return run(QPointer<ShiftView>(this), m_store, std::move(action));
}

// Brings up the closing form, as a page inside the view on compact layouts and as a dialog
// otherwise. The figures are read anew first, so the expected amount is fresh while the cash is
// counted.
void ShiftView::requestClose()
{
    core::fireAndForget(loadFigures(true), QStringLiteral("shift figures"));
    if (ui::layoutClassOf(this) == ui::LayoutClass::compact) {
        // The flag alone selects the page; redraw() builds the form and drops it when the flag is
        // cleared or the shift ends.
        m_closePage = true;
        redraw();
        return;
    }
    // One dialog at a time: a second request leaves the open one, and what was typed into it, as
    // it is.
    if (m_closeDialog)
        return;
    const QPointer<ShiftView> self(this);
    // The expected amount may still be empty or from the previous read at this point; the
    // connections below bring later values. The callback closes the dialog.
    auto* form = new ShiftCloseForm(m_store, expectedCash(), [self] {
        if (self && self->m_closeDialog)
            self->m_closeDialog->close();
    });
    auto* inner = new QWidget();
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(16, 16, 16, 16);
    innerColumn->addWidget(form);
    QWidget* holder = cashDialogBody(inner, QStringLiteral("cash-close-dialog"));
    holder->setMaximumHeight(760);
    m_closeForm = form;
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("cash-close-dialog");
    options.maxWidth = 560;
    m_closeDialog = ui::openModal(this, pos::kit::rescopePos(this, holder), std::move(options));
    // The form follows the store and the figures while the dialog is open.
    auto follow = [self] {
        if (self && self->m_closeForm)
            self->m_closeForm->setExpected(self->expectedCash());
    };
    // The form is the context object of both connections, so they end with it and no disconnect is
    // needed when the dialog closes.
    if (m_store)
        connect(m_store, &pos::client::PosStore::changed, form, follow);
    connect(this, &ShiftView::figuresRevised, form, follow);
}

// Fills the list through rows keyed by movement id, so known movements keep their widgets. The
// rows are made blank, and the update function sets the texts, so a staff name that becomes known
// later is shown as well.
void ShiftView::showMovements(const pos::PosShift& shift)
{
    m_noMovements->setVisible(shift.movements.isEmpty());
    // The newest first.
    const QList<pos::PosCashMovement> movements(shift.movements.rbegin(), shift.movements.rend());
    m_movementRows->sync(
        movements, [](const pos::PosCashMovement& movement) { return movement.id; },
        [](const pos::PosCashMovement& movement) {
            pos::kit::PosAmountRow::Options options;
            options.detail = QString();
            auto* row = new pos::kit::PosAmountRow(QString(), 0, options);
            row->setObjectName(QStringLiteral("cash-movement-") + movement.id);
            return row;
        },
        [this](pos::kit::PosAmountRow& row, const pos::PosCashMovement& movement) {
            row.setTexts(kindLabel(movement.kind) + QStringLiteral(" · ") + movement.reason,
                         pos::posClockText(movement.at) + QStringLiteral(" · ") + staffNameOf(m_store, movement.byUserId));
            // Money taken out is shown as negative: a payout of 5000 becomes -5000. Other kinds,
            // the unknown one included, keep their sign.
            row.setAmount(movement.kind == pos::PosCashMovementKind::payOut ? -movement.amountKurus : movement.amountKurus);
        });
}

// Brings the widgets in line with the store, the rights and the running flag, and may be called at
// any time. The order of the checks matters: no open shift comes first, then the closing page, and
// what is left is the open shift's page.
void ShiftView::redraw()
{
    const bool writable = canWrite();
    const std::optional<pos::PosShift> shift = m_store ? m_store->openShift() : std::nullopt;
    if (!shift) {
        // The shift may have been closed through the form or from elsewhere. Resetting the flag
        // keeps a later shift from starting on the closing page.
        m_closePage = false;
        if (m_closeHolder) {
            ui::dropWidget(m_closeHolder);
            m_closeHolder = nullptr;
        }
        const bool allowed = shiftAllowed();
        // Two signs, one per right: "as" has the actions and the opening button, "a-" the actions
        // without the button, "--" neither. The placeholder is rebuilt when this changes and kept
        // otherwise.
        const QString key = (actionsAllowed() ? QStringLiteral("a") : QStringLiteral("-")) + (allowed ? QStringLiteral("s") : QStringLiteral("-"));
        if (!m_closed || key != m_closedKey) {
            // Its description and button follow the rights: a change of them makes it anew.
            ui::dropWidget(m_closed);
            m_closedKey = key;
            QWidget* open = nullptr;
            if (allowed) {
                // Behind the write gate, like the open shift's actions.
                const QPointer<ShiftView> self(this);
                open = new pos::kit::ReadOnlyGate([self](QWidget*, bool) -> QWidget* {
                    if (!self)
                        return nullptr;
                    ui::AppButton* button = actionButton(QStringLiteral("Kasayı aç"), QStringLiteral("cash-open"), ui::Icon::pointOfSale,
                                                         ui::ButtonTone::primary, [self] {
                                                             if (self)
                                                                 core::fireAndForget(self->openShift(), QStringLiteral("shift open"));
                                                         });
                    // Set here as well as further down, because the gate can build the button
                    // outside a redraw.
                    button->setLoading(self->m_running);
                    button->setEnabled(self->canWrite() && !self->m_running);
                    return button;
                });
            }
            m_closed = new ui::EmptyState(ui::Icon::inbox, QStringLiteral("Kasa kapalı"),
                                          actionsAllowed() ? QString() : QStringLiteral("Kasa raporları ve gün sonu özeti burada görünür."), open,
                                          this);
            m_closed->setObjectName(QStringLiteral("cash-placeholder"));
            m_column->addWidget(m_closed, 1);
        }
        // Looked up by name, since the gate makes the button and may have none at the moment;
        // without the right there is none either.
        if (auto* open = m_closed->findChild<ui::AppButton*>(QStringLiteral("cash-open"))) {
            open->setLoading(m_running);
            open->setEnabled(writable && m_store && !m_running);
        }
        m_closed->show();
        m_open->hide();
        return;
    }
    if (m_closed)
        m_closed->hide();

    // Losing the right while the form is open falls through to the normal page, where the form is
    // dropped.
    if (m_closePage && shiftAllowed()) {
        m_open->hide();
        if (!m_closeHolder) {
            const QPointer<ShiftView> self(this);
            auto* form = new ShiftCloseForm(m_store, expectedCash(), [self] {
                if (!self)
                    return;
                // Leaving the page means clearing the flag and redrawing; the redraw removes the
                // form and shows whichever page now applies.
                self->m_closePage = false;
                self->redraw();
            });
            m_closeForm = form;
            auto* inner = new QWidget();
            auto* innerColumn = new QVBoxLayout(inner);
            innerColumn->setContentsMargins(0, 0, 0, 16);
            innerColumn->addWidget(form);
            m_closeHolder = new ui::KeyboardSafeScroll(inner, {}, 208, this);
            m_closeHolder->setObjectName(QStringLiteral("cash-close-page"));
            m_column->addWidget(m_closeHolder, 1);
        } else if (m_closeForm) {
            // The existing form is given the new amount instead of being rebuilt, since a new form
            // on each store change would lose what has been typed.
            m_closeForm->setExpected(expectedCash());
        }
        m_closeHolder->show();
        return;
    }
    // Dropped, not hidden, so the next closing starts with a fresh form.
    if (m_closeHolder) {
        ui::dropWidget(m_closeHolder);
        m_closeHolder = nullptr;
    }
    m_open->show();
    m_openedBy->setText(QStringLiteral("Kasa açık · ") + pos::posClockText(shift->openedAt) + QStringLiteral(" · ")
                        + staffNameOf(m_store, shift->openedByUserId));
    const pos::ShiftCashFigures figures = pos::ShiftCashFigures::of(*shift, m_cashSales);
    // An ellipsis while the sales are still awaited, a dash after a failed read. It stands in for
    // the sales and for the expected cash, which cannot be worked out without them; the other
    // three figures come from the shift itself.
    const QString unknown = m_figuresFailed ? QStringLiteral("—") : QStringLiteral("…");
    m_opening->setValue(core::formatKurus(figures.openingKurus));
    m_sales->setValue(figures.cashSalesKurus ? core::formatKurus(*figures.cashSalesKurus) : unknown);
    m_in->setValue(core::formatKurus(figures.payInKurus));
    m_out->setValue(core::formatKurus(figures.payOutKurus));
    m_expected->setValue(figures.expectedKurus() ? core::formatKurus(*figures.expectedKurus()) : unknown);

    // Without the right the whole row is hidden. With it the row stays, and updateActions()
    // settles which buttons are enabled and whether the drawer button shows.
    m_actions->setVisible(shiftAllowed());
    updateActions();
    showMovements(*shift);
}

pos::client::PosStore* ShiftView::store() const
{
    return m_store;
}

} // namespace features::cash
