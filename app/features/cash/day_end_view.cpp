/*
 * Shows the open business day's figures and closes that day. DayEndView reads the summary through
 * the store's hub API in a coroutine, keeps result, error and progress in members, and lets
 * redraw() derive the visible widgets from them, so code that changes this state calls redraw()
 * afterwards. Store changes lead to a delayed reload once the cursor or the open date has moved.
 * Closing checks the Z text, asks for confirmation and then sends the command. Both coroutines
 * hold QPointers, because the view or the store may be gone when an await returns.
 * PosDaySummaryView only displays what it is handed and updates its rows in place.
 */
#include "features/cash/day_end_view.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/money.h"
#include "base/reported_failure.h"
#include "base/staff_access.h"
#include "base/timer.h"
#include "features/cash/cash_forms.h"
#include "pos/client/pos_store.h"
#include "pos/models/commands.h"
#include "pos/models/display_texts.h"
#include "pos/models/ids.h"
#include "pos/models/shift_cash.h"
#include "pos/widgets/figure_tiles.h"
#include "pos/widgets/hub_state_texts.h"
#include "pos/widgets/pos_banners.h"
#include "pos/widgets/pos_kit.h"
#include "pos/widgets/pos_routes.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/flow_layout.h"
#include "ui/followed_source.h"
#include "ui/keyboard_scroll.h"
#include "ui/loader.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/pos_scopes.h"

#include <QEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace features::cash {

namespace {

QWidget* cardOf(const QString& title, QWidget* body, QWidget* parent = nullptr)
{
    ui::SectionCard::Options options;
    options.title = title;
    return new ui::SectionCard(body, options, parent);
}

QLabel* quiet(const QString& text, QWidget* parent)
{
    return ui::plainLabel(text, ui::appFont(13, QFont::Normal), ui::palette::muted, parent);
}

// The row is created without a parent; addWidget gives it to the widget that owns the layout. The
// returned pointer is therefore only for later setAmount or setTexts calls and must not be deleted
// by the caller.
pos::kit::PosAmountRow* row(QVBoxLayout* column, const QString& label, qint64 amount, std::optional<QString> detail = std::nullopt,
                            bool strong = false)
{
    pos::kit::PosAmountRow::Options options;
    options.detail = std::move(detail);
    options.strong = strong;
    auto* widget = new pos::kit::PosAmountRow(label, amount, options);
    column->addWidget(widget);
    return widget;
}

} // namespace

// ----- summary -----------------------------------------------------------------------------------

PosDaySummaryView::PosDaySummaryView(const pos::PosDaySummary& summary, QWidget* parent)
    : QWidget(parent)
{
    // The fixed widgets are built once, with blank texts and zero amounts; the amounts written
    // here are placeholders until setSummary() runs at the end.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_total = new pos::kit::PosFigure(QStringLiteral("Ciro"), QString());
    m_total->setObjectName(QStringLiteral("day-summary-total"));
    m_checks = new pos::kit::PosFigure(QStringLiteral("Adisyon"), QString());
    m_checks->setObjectName(QStringLiteral("day-summary-checks"));
    m_guests = new pos::kit::PosFigure(QStringLiteral("Kişi"), QString());
    m_guests->setObjectName(QStringLiteral("day-summary-guests"));
    column->addWidget(new pos::kit::PosFigureGrid({m_total, m_checks, m_guests}, this));

    auto* payments = new QWidget();
    auto* paymentRows = new QVBoxLayout(payments);
    paymentRows->setContentsMargins(0, 0, 0, 0);
    paymentRows->setSpacing(0);
    m_noPayments = quiet(QStringLiteral("Ödeme yok."), payments);
    paymentRows->addWidget(m_noPayments);
    // The keyed rows share the layout with the "no payments" label, so the card shows either the
    // rows or the label; setSummary() switches the label.
    m_payments.emplace(paymentRows);
    QWidget* paymentCard = cardOf(QStringLiteral("Ödeme yöntemleri"), payments, this);
    paymentCard->setObjectName(QStringLiteral("day-summary-payments"));
    column->addWidget(paymentCard);

    auto* vat = new QWidget();
    auto* vatRows = new QVBoxLayout(vat);
    vatRows->setContentsMargins(0, 0, 0, 0);
    vatRows->setSpacing(0);
    m_noVat = quiet(QStringLiteral("KDV yok."), vat);
    vatRows->addWidget(m_noVat);
    m_vat.emplace(vatRows);
    QWidget* vatCard = cardOf(QStringLiteral("KDV"), vat, this);
    vatCard->setObjectName(QStringLiteral("day-summary-vat"));
    column->addWidget(vatCard);

    auto* adjustments = new QWidget();
    auto* adjustmentRows = new QVBoxLayout(adjustments);
    adjustmentRows->setContentsMargins(0, 0, 0, 0);
    adjustmentRows->setSpacing(0);
    m_gross = row(adjustmentRows, QStringLiteral("Brüt satış"), 0);
    m_complimentary = row(adjustmentRows, QStringLiteral("İkram"), 0);
    m_discount = row(adjustmentRows, QStringLiteral("İndirim"), 0);
    m_void = row(adjustmentRows, QStringLiteral("Ürün iptali"), 0);
    // Unlike the rows above, this one is built with a detail, which setSummary() later fills with
    // the number of voided checks.
    m_voidedChecks = row(adjustmentRows, QStringLiteral("Adisyon iptali"), 0, QString());
    auto* line = new QFrame(adjustments);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(ui::css(ui::palette::hairline)));
    adjustmentRows->addWidget(line);
    m_fiscal = row(adjustmentRows, QStringLiteral("Yazarkasa fişi kesilen"), 0);
    m_fiscal->setObjectName(QStringLiteral("day-summary-fiscal"));
    m_notFiscal = row(adjustmentRows, QStringLiteral("Yazarkasa fişi kesilmeyen"), 0);
    m_notFiscal->setObjectName(QStringLiteral("day-summary-not-fiscal"));
    QWidget* adjustmentCard = cardOf(QStringLiteral("İkram, indirim ve iptal"), adjustments, this);
    adjustmentCard->setObjectName(QStringLiteral("day-summary-adjustments"));
    column->addWidget(adjustmentCard);

    auto* cash = new QWidget();
    auto* cashRows = new QVBoxLayout(cash);
    cashRows->setContentsMargins(0, 0, 0, 0);
    cashRows->setSpacing(0);
    m_opening = row(cashRows, QStringLiteral("Açılış"), 0);
    m_cashSales = row(cashRows, QStringLiteral("Nakit satış"), 0);
    m_payIn = row(cashRows, QStringLiteral("Para girişi"), 0);
    m_payOut = row(cashRows, QStringLiteral("Para çıkışı"), 0);
    m_expected = row(cashRows, QStringLiteral("Beklenen nakit"), 0, std::nullopt, true);
    m_counted = row(cashRows, QStringLiteral("Sayılan"), 0);
    m_difference = new CashDifference(0, cash);
    cashRows->addWidget(m_difference, 0, Qt::AlignRight);
    // Cash taken while no shift was open stands apart, below the drawers' difference: no shift
    // counted it, so it is neither expected in a drawer nor a shortage of one.
    m_outsideShift = row(cashRows, QStringLiteral("Kasa kapalıyken alınan nakit"), 0, QStringLiteral("Beklenen nakde ve farka katılmaz"));
    m_outsideShift->setObjectName(QStringLiteral("day-summary-outside-shift"));
    QWidget* cashCard = cardOf(QStringLiteral("Kasa"), cash, this);
    cashCard->setObjectName(QStringLiteral("day-summary-cash"));
    column->addWidget(cashCard);
    // Has to stay last: setSummary() uses every row pointer and both keyed row sets, which are
    // unset before this point.
    setSummary(summary);
}

// Writes one summary into the existing widgets. Fixed rows are overwritten, payment and VAT rows
// are matched by key, and optional cash values hide their row when they are absent.
void PosDaySummaryView::setSummary(const pos::PosDaySummary& summary)
{
    // This copy is what summary() returns, and DayEndView::redraw() compares against it to decide
    // whether an update is needed.
    m_summary = summary;
    const auto setValue = [](pos::kit::PosFigure* figure, const QString& value) {
        if (figure->value() != value)
            figure->setValue(value);
    };
    setValue(m_total, core::formatKurus(summary.totalKurus));
    setValue(m_checks, QString::number(summary.checkCount));
    setValue(m_guests, QString::number(summary.guestCount));

    // Rows kept by payment method (and meal voucher brand) and by VAT rate.
    QHash<QString, int> seen;
    // Makes keys unique when the summary lists the same method or rate twice: the first "vat/10"
    // stays as it is, the second becomes "vat/10#1", the third "vat/10#2". Each call counts, so
    // asking twice for the same entry gives two different keys. The prefixes keep payments and VAT
    // apart in the shared hash.
    const auto once = [&seen](const QString& key) {
        const int before = seen[key]++;
        return before == 0 ? key : key + u'#' + QString::number(before);
    };
    m_payments->sync(
        summary.byPayment,
        [&once](const pos::PosPaymentSummary& entry) {
            // The key uses the wire text of the method plus the voucher brand, so two brands paid
            // by the same method get a row each. Display text plays no part in the key.
            const std::string_view method = pos::wireText(entry.method);
            return once(QStringLiteral("payment/") + QString::fromLatin1(method.data(), qsizetype(method.size())) + u'/'
                        + entry.mealVoucherBrand.value_or(QString()));
        },
        [](const pos::PosPaymentSummary&) {
            // A new row starts blank; its texts and amount come from the next function, which also
            // refreshes rows that were kept.
            return new pos::kit::PosAmountRow(QString(), 0, pos::kit::PosAmountRow::Options {QString(), false, false});
        },
        [](pos::kit::PosAmountRow& shown, const pos::PosPaymentSummary& entry) {
            shown.setTexts(pos::posPaymentMethodText(entry.method, entry.mealVoucherBrand), QString::number(entry.count) + QStringLiteral(" ödeme"));
            shown.setAmount(entry.amountKurus);
        });
    m_noPayments->setVisible(summary.byPayment.isEmpty());
    m_vat->sync(
        summary.vat, [&once](const pos::PosVatGroup& group) { return once(QStringLiteral("vat/") + QString::number(group.ratePercent)); },
        [](const pos::PosVatGroup&) {
            return new pos::kit::PosAmountRow(QString(), 0, pos::kit::PosAmountRow::Options {QString(), false, false});
        },
        [](pos::kit::PosAmountRow& shown, const pos::PosVatGroup& group) {
            // The title carries the rate and the taxable base, the detail carries the group's
            // amount, and the row's own amount is the VAT. A rate of 10 gives a title that begins
            // with "%10 · matrah".
            shown.setTexts(QStringLiteral("%") + QString::number(group.ratePercent) + QStringLiteral(" · matrah ")
                               + core::formatKurus(group.baseKurus),
                           core::formatKurus(group.amountKurus));
            shown.setAmount(group.vatKurus);
        });
    m_noVat->setVisible(summary.vat.isEmpty());

    m_gross->setAmount(summary.grossKurus);
    m_complimentary->setAmount(summary.complimentaryKurus);
    // One row covers both kinds of discount: 500 kurus off lines and 1000 off whole checks show as
    // 1500.
    m_discount->setAmount(summary.lineDiscountKurus + summary.checkDiscountKurus);
    m_void->setAmount(summary.voidKurus);
    m_voidedChecks->setTexts(QStringLiteral("Adisyon iptali"), QString::number(summary.voidedCheckCount) + QStringLiteral(" adisyon"));
    m_voidedChecks->setAmount(summary.voidedChecksKurus);
    m_fiscal->setAmount(summary.fiscalIssuedKurus);
    m_notFiscal->setAmount(summary.notFiscalKurus);

    m_opening->setAmount(summary.cash.openingKurus);
    m_cashSales->setAmount(summary.cash.cashSalesKurus);
    m_payIn->setAmount(summary.cash.payInKurus);
    m_payOut->setAmount(summary.cash.payOutKurus);
    m_expected->setAmount(summary.cash.expectedKurus);
    // Without a counted amount the row is hidden instead of showing 0, which would read as an
    // empty drawer. The difference below follows the same rule.
    m_counted->setVisible(summary.cash.countedKurus.has_value());
    if (summary.cash.countedKurus)
        m_counted->setAmount(*summary.cash.countedKurus);
    m_difference->setVisible(summary.cash.differenceKurus.has_value());
    if (summary.cash.differenceKurus)
        m_difference->setDifference(*summary.cash.differenceKurus);
    // A missing value counts as 0, and 0 hides the row, so it appears only on days that really had
    // such cash.
    const qint64 outside = summary.cash.outsideShiftKurus.value_or(0);
    m_outsideShift->setVisible(outside != 0);
    m_outsideShift->setAmount(outside);
}

// ----- view --------------------------------------------------------------------------------------

DayEndView::DayEndView(pos::client::PosStore* store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_storeGiven(store != nullptr)
    , m_reload(new core::Timer(this))
{
    setObjectName(QStringLiteral("cash-day"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget();
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(12);
    outer->addWidget(new ui::KeyboardSafeScroll(inner, {}, 208, this));

    m_overdue = new ui::InlineBanner(QStringLiteral("Gün sonu alınmadı. Önceki günü kapatmak için gün sonunu alın."), ui::StatusTone::warning, inner);
    m_overdue->setObjectName(QStringLiteral("day-end-overdue"));
    column->addWidget(m_overdue);

    m_content = new QWidget(inner);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(12);
    auto* header = new QHBoxLayout();
    m_date = ui::plainLabel(QString(), ui::appFont(16, QFont::Bold), ui::palette::ink, m_content);
    m_date->setObjectName(QStringLiteral("day-end-date"));
    // Callbacks capture this guarded pointer and test it before use, so a call that comes after
    // the view is destroyed does nothing.
    const QPointer<DayEndView> self(this);
    m_refresh = new ui::AppIconButton(
        ui::Icon::refresh, QStringLiteral("Yenile"),
        [self] {
            if (!self)
                return;
            auto task = self->load();
            core::fireAndForget(std::move(task), QStringLiteral("day summary"));
        },
        m_content);
    m_refresh->setObjectName(QStringLiteral("day-end-refresh"));
    header->addWidget(m_date, 1);
    header->addWidget(m_refresh);
    content->addLayout(header);
    auto* summaryHolder = new QWidget(m_content);
    m_summaryArea = new QVBoxLayout(summaryHolder);
    m_summaryArea->setContentsMargins(0, 0, 0, 0);
    content->addWidget(summaryHolder);

    auto* closure = new QWidget();
    auto* closureColumn = new QVBoxLayout(closure);
    closureColumn->setContentsMargins(0, 0, 0, 0);
    closureColumn->setSpacing(10);
    m_checksBanner = new ui::InlineBanner(QString(), ui::StatusTone::warning, closure);
    m_checksBanner->setObjectName(QStringLiteral("day-end-blocker-checks"));
    closureColumn->addWidget(m_checksBanner);
    m_chips = new QWidget(closure);
    m_chipRows.emplace(new ui::FlowLayout(m_chips, 8, 8, ui::FlowLayout::SizeHint::widestItem));
    closureColumn->addWidget(m_chips);
    m_shiftBanner = new ui::InlineBanner(QStringLiteral("Kasa açık. Gün sonundan önce kasayı kapatın."), ui::StatusTone::warning, closure);
    m_shiftBanner->setObjectName(QStringLiteral("day-end-blocker-shift"));
    closureColumn->addWidget(m_shiftBanner);
    closureColumn->addWidget(
        ui::plainLabel(QStringLiteral("Yazarkasa Z toplamı (isteğe bağlı)"), ui::appFont(12, QFont::Medium), ui::palette::muted, closure));
    m_z = new QLineEdit(closure);
    m_z->setObjectName(QStringLiteral("day-end-z-total"));
    m_z->setAccessibleName(QStringLiteral("Yazarkasa Z toplamı"));
    m_z->setPlaceholderText(QStringLiteral("0,00"));
    m_z->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Typing is limited to digits, dots and commas, so no minus sign can be entered. Text of these
    // characters may still fail to parse as an amount; zInvalid() catches that at closing time.
    m_z->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), m_z));
    m_z->setMinimumHeight(40);
    // Every edit redraws, which keeps the difference row in step with the text.
    connect(m_z, &QLineEdit::textChanged, this, &DayEndView::redraw);
    closureColumn->addWidget(m_z);
    pos::kit::PosAmountRow::Options differenceOptions;
    // The row shows the Z total minus the issued receipts, so a negative amount means the Z total
    // is the lower of the two.
    differenceOptions.redWhenNegative = true;
    m_zDifference = new pos::kit::PosAmountRow(QStringLiteral("Fark (Yazarkasa fişi kesilen tutara göre)"), 0, differenceOptions, closure);
    m_zDifference->setObjectName(QStringLiteral("day-end-z-difference"));
    closureColumn->addWidget(m_zDifference);
    // The day's close stands behind the write gate: it follows the hub connection.
    closureColumn->addWidget(new pos::kit::ReadOnlyGate(
        [self](QWidget*, bool) -> QWidget* {
            if (!self)
                return nullptr;
            auto* close = new ui::AppButton(
                QStringLiteral("Gün sonunu al"),
                [self] {
                    if (!self)
                        return;
                    auto task = self->closeDay();
                    core::fireAndForget(std::move(task), QStringLiteral("day close"));
                },
                ui::ButtonTone::primary);
            close->setObjectName(QStringLiteral("day-end-close"));
            close->setLeadingIcon(ui::Icon::nightlight);
            close->setFullWidth(true);
            // The gate owns the button and may build it more than once. The member is a QPointer,
            // so it turns null when a button is deleted and updateClose() then leaves it alone.
            self->m_close = close;
            // A fresh button knows nothing of open checks, the shift or a running close, so its
            // state is set before it is handed over.
            self->updateClose();
            return close;
        },
        closure));
    m_closure = cardOf(QStringLiteral("Gün sonu"), closure, m_content);
    m_closure->setObjectName(QStringLiteral("day-end-closure"));
    content->addWidget(m_closure);
    column->addWidget(m_content);
    column->addStretch(1);

    m_reload->setObjectName(QStringLiteral("day-end-reload"));
    // Fires after storeChanged() has armed the timer, and reads the summary anew.
    connect(m_reload, &core::Timer::timeout, this, [self] {
        if (!self)
            return;
        auto task = self->load();
        core::fireAndForget(std::move(task), QStringLiteral("day summary"));
    });
    // A store passed in is followed from the start; otherwise attach() finds one later. load()
    // must come after all widgets are built, because it runs at once up to its first suspension
    // and calls redraw() on the way.
    if (m_store) {
        connect(m_store, &pos::client::PosStore::changed, this, &DayEndView::storeChanged);
        auto task = load();
        core::fireAndForget(std::move(task), QStringLiteral("day summary"));
    }
    redraw();
}

DayEndView::~DayEndView()
{
    // A reload still waiting is dropped together with the view.
    m_reload->stop();
}

bool DayEndView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The connection and the store are looked up starting from this widget, so the lookup is
    // repeated when its parent changes or it is shown, the moments at which the answer can differ.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        attach();
    return handled;
}

void DayEndView::attach()
{
    // m_connection is what redraw() asks about an overdue day end; redraw() is the slot for its
    // changes.
    ui::followSource(this, m_connection, widgets::PosConnectionScope::maybeOf(this), &DayEndView::redraw);
    // A store given explicitly wins over the one found from the surroundings, so the lookup is
    // skipped in that case.
    if (!m_storeGiven) {
        pos::client::PosStore* store = pos::kit::posStoreOf(this);
        if (store != m_store) {
            setStore(store);
            // setStore() marks the store as given. The mark is taken back here because this store
            // was found by lookup, and a later attach() must be free to replace it.
            m_storeGiven = false;
            // setStore() has already redrawn, so the redraw below is only for an unchanged store.
            return;
        }
    }
    redraw();
}

void DayEndView::setStore(pos::client::PosStore* store)
{
    m_storeGiven = true;
    if (store == m_store)
        return;
    // Cuts every connection from the old store to this view; otherwise its changes would go on
    // scheduling reloads here.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    // Figures and errors belong to the old store and must not appear under the new one. With both
    // cleared, the summary area falls back to its loading state.
    m_summary.reset();
    m_error.reset();
    if (store)
        connect(store, &pos::client::PosStore::changed, this, &DayEndView::storeChanged);
    // Also called for a null store: the load then finds nothing to read and clears the cursor and
    // the date.
    auto task = load();
    core::fireAndForget(std::move(task), QStringLiteral("day summary"));
    redraw();
}

// Empty text and text that is no valid amount both give no value, and a negative amount is refused
// as well. Zero is a valid total. Use zInvalid() to tell an empty field from a wrong one.
std::optional<qint64> DayEndView::zTotal() const
{
    const QString text = m_z->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<qint64> value = core::parseKurus(text);
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

// True only when something was typed that zTotal() cannot use. Blank or all-space text is valid,
// since the Z total is optional.
bool DayEndView::zInvalid() const
{
    return !m_z->text().trimmed().isEmpty() && !zTotal();
}

// Decides whether a store change can affect the summary. Only a moved cursor or another open date
// leads to a reload; other changes just redraw.
void DayEndView::storeChanged()
{
    if (!m_store)
        return;
    // A store without a cursor gives no value, and two missing values compare equal, so such a
    // store does not reload on cursor grounds.
    const std::optional<qint64> seq = m_store->cursor() ? std::optional<qint64>(m_store->cursor()->seq) : std::nullopt;
    if (seq == m_cursorSeq && m_store->openBusinessDate() == m_summaryDate) {
        redraw();
        return;
    }
    // Stopping and starting again restarts the wait, so a burst of changes ends in one load after
    // the last of them instead of one per change.
    m_reload->stop();
    m_reload->startOnce(1000);
    redraw();
}

// Passes guarded pointers by value; they live in the coroutine's frame and stay usable even if the
// view is destroyed during the request.
QCoro::Task<> DayEndView::load()
{
    return runLoad(QPointer<DayEndView>(this), m_store);
}

QCoro::Task<> DayEndView::runLoad(QPointer<DayEndView> self, QPointer<pos::client::PosStore> store)
{
    if (!self)
        co_return;
    // Recorded before the request goes out. If the store moves on from 7 to 8 while the answer is
    // awaited, storeChanged() still sees a difference and schedules another load.
    self->m_cursorSeq = store && store->cursor() ? std::optional<qint64>(store->cursor()->seq) : std::nullopt;
    // A read needs a store, its hub API, the hub as data source and an open day. If one is
    // missing, no request is made and m_loads does not count it.
    if (!store || !store->hubApi() || store->dataSource() != pos::client::PosDataSource::hub || !store->openBusinessDate()) {
        self->m_summaryDate = store ? store->openBusinessDate() : std::nullopt;
        // With no open day there is nothing to show, so the summary goes. While a day is open but
        // the hub cannot be asked, the last figures are kept.
        if (!self->m_summaryDate)
            self->m_summary.reset();
        self->redraw();
        co_return;
    }
    // Date and API are copied out first, so the request keeps its own date even if the store opens
    // another day meanwhile.
    const QString date = *store->openBusinessDate();
    const pos::client::PosStore::HubApiPtr api = store->hubApi();
    // Set before the redraw so that the refresh button is disabled while the request runs.
    self->m_loading = true;
    ++self->m_loads;
    self->redraw();
    std::optional<pos::PosDaySummary> summary;
    std::optional<QString> error;
    try {
        auto task = api->daySummary(date);
        summary = co_await std::move(task);
    } catch (const core::ApiException& failure) {
        error = failure.message();
    } catch (...) {
        error = core::reportFailure(u"day summary read");
    }
    // The view may have been destroyed during the await, so nothing of it may be touched before
    // this test.
    if (!self)
        co_return;
    if (summary) {
        self->m_summary = std::move(summary);
        // Takes the date that was asked for, not the store's present one. If the day has changed
        // in between, storeChanged() finds the two unequal and loads again.
        self->m_summaryDate = date;
        self->m_error.reset();
    } else {
        // An earlier summary is left in place, and redraw() shows the error only when there is no
        // summary.
        self->m_error = error;
    }
    self->m_loading = false;
    self->redraw();
}

QCoro::Task<> DayEndView::closeDay()
{
    return runClose(QPointer<DayEndView>(this), m_store);
}

QCoro::Task<> DayEndView::runClose(QPointer<DayEndView> self, QPointer<pos::client::PosStore> store)
{
    // A close that is already being sent, or a missing open day, ends the call without a message.
    if (!self || !store || self->m_closing || !store->openBusinessDate())
        co_return;
    // A mistyped Z total stops the close here with a message; the button itself stays enabled for
    // it.
    if (self->zInvalid()) {
        ui::showToast(self, QStringLiteral("Yazarkasa Z toplamını tutar olarak yazın."), ui::StatusTone::danger);
        co_return;
    }
    // Date and Z total are fixed before the question is asked, so the command carries the day
    // named in the dialog even if the store or the field changes while it is open.
    const QString date = *store->openBusinessDate();
    const std::optional<qint64> z = self->zTotal();
    ui::ConfirmRequest request;
    request.title = pos::posBusinessDateText(date) + QStringLiteral(" günü kapatılsın mı?");
    // The report is promised only where a printer could take it.
    const bool printable = !store->config()
                           || std::any_of(store->config()->printers.cbegin(), store->config()->printers.cend(),
                                          [](const pos::PosPrinter& printer) { return printer.active; });
    request.body = printable
                       ? QStringLiteral("Gün sonu alınınca bu güne ait adisyon açılamaz ve gün sonu raporu yazdırılır.")
                       : QStringLiteral("Gün sonu alınınca bu güne ait adisyon açılamaz. Etkin yazıcı olmadığından gün sonu raporu yazdırılmaz.");
    request.action = QStringLiteral("Gün sonunu al");
    auto ask = ui::DialogService::current().confirm(self, std::move(request));
    const bool confirmed = co_await std::move(ask);
    // The dialog can stay open for long, so besides the answer both pointers are tested again
    // before anything is sent.
    if (!confirmed || !self || !store)
        co_return;
    // Turns the button to its loading state and makes a second runClose() return early.
    self->m_closing = true;
    self->redraw();
    pos::DayClosedPayload payload;
    payload.dayClosureId = pos::newPosId();
    payload.businessDate = date;
    // An empty field leaves the payload's Z total unset, which is different from sending 0.
    if (z)
        payload.fiscalZTotalKurus = *z;
    std::exception_ptr failure;
    try {
        auto send = store->sendCommand(payload.command());
        co_await std::move(send);
    } catch (...) {
        // The exception is only stored here and reported after the test below, because the message
        // needs a living view.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        ui::showToast(self, core::reportFailure(u"day closure", failure), ui::StatusTone::danger);
    } else {
        // Clearing emits textChanged and so runs redraw() while m_closing is still set; the redraw
        // at the end then shows the final state. After a failure the typed total is kept for
        // another try.
        self->m_z->clear();
        ui::showToast(self, QStringLiteral("Gün sonu alındı."), ui::StatusTone::success);
    }
    self->m_closing = false;
    self->redraw();
}

// Brings all widgets in line with the members, the store and the connection; safe to repeat, as
// existing widgets are reused where possible. Either the state notice or the content is shown,
// never both.
void DayEndView::redraw()
{
    m_overdue->setVisible(m_connection && m_connection->dayEndOverdue());
    const pos::client::PosConnectionState state = pos::kit::posStateOf(this);
    QString stateText;
    bool showState = false;
    // Also covers a missing store, so the next branch and everything after the early return may
    // use m_store and its open date without testing them.
    if (state != pos::client::PosConnectionState::hub || !m_store) {
        showState = true;
        stateText = pos::kit::posHubStateTitle(state);
    } else if (!m_store->openBusinessDate()) {
        showState = true;
        stateText = QStringLiteral("Açık iş günü yok. İlk adisyonla yeni gün başlar.");
    }
    if (showState) {
        if (!m_state) {
            m_state = new ui::EmptyState(ui::Icon::inbox, stateText, QString(), nullptr, m_content->parentWidget());
            // Index 1 puts the notice between the overdue banner at 0 and the content. It is
            // created once, on first need, and later only hidden or shown.
            static_cast<QVBoxLayout*>(m_content->parentWidget()->layout())->insertWidget(1, m_state);
        }
        m_state->setTitle(stateText);
        // The object name tells the two causes apart: connected but no day open, or no hub
        // connection.
        m_state->setObjectName(m_store && state == pos::client::PosConnectionState::hub ? QStringLiteral("day-end-no-day")
                                                                                        : QStringLiteral("day-end-hub-required"));
        m_state->show();
        m_content->hide();
        return;
    }
    if (m_state)
        m_state->hide();
    m_content->show();
    m_date->setText(QStringLiteral("İş günü: ") + pos::posBusinessDateText(m_store->openBusinessDate()));
    m_refresh->setEnabled(!m_loading);

    // Summary area: error (without a summary), loading, or the summary itself; a new summary is
    // shown in place.
    const SummaryShown shown = m_error && !m_summary ? SummaryShown::error : !m_summary ? SummaryShown::loading : SummaryShown::summary;
    // The message counts only while it is shown. An error that arrives behind a visible summary
    // therefore does not rebuild the area.
    const std::optional<QString> error = shown == SummaryShown::error ? m_error : std::nullopt;
    // The area is rebuilt only when its kind or the shown message changes. The kind starts as
    // none, so the first pass always builds.
    if (shown != m_summaryShown || error != m_summaryError) {
        m_summaryShown = shown;
        m_summaryError = error;
        ui::clearLayout(m_summaryArea);
        // The old view has just been cleared from the layout, so the pointer must not outlive it.
        // It is set again only in the summary branch.
        m_summaryView = nullptr;
        if (shown == SummaryShown::error) {
            const QPointer<DayEndView> self(this);
            m_summaryArea->addWidget(new ui::ErrorLine(*m_error, [self] {
                if (!self)
                    return;
                auto task = self->load();
                core::fireAndForget(std::move(task), QStringLiteral("day summary"));
            }));
        } else if (shown == SummaryShown::loading) {
            auto* loading = new ui::VelmoraLoadingView(40);
            loading->setContentsMargins(20, 20, 20, 20);
            m_summaryArea->addWidget(loading);
        } else {
            m_summaryView = new PosDaySummaryView(*m_summary);
            m_summaryView->setObjectName(QStringLiteral("day-end-summary"));
            m_summaryArea->addWidget(m_summaryView);
        }
    } else if (m_summaryView && !(m_summaryView->summary() == *m_summary)) {
        // The same kind is still shown, so new figures go into the existing view, and equal
        // figures cause no work.
        m_summaryView->setSummary(*m_summary);
    }

    const core::StaffAccess access = ui::StaffAccessScope::of(this);
    // Staff without the day end permission see the figures but not the closing card.
    m_closure->setVisible(access.can(core::RestaurantPermission::dayEnd));
    const QList<pos::PosCheck> open = m_store->openChecks();
    m_checksBanner->setVisible(!open.isEmpty());
    m_chips->setVisible(!open.isEmpty());
    if (!open.isEmpty()) {
        m_checksBanner->setText(pos::openChecksBlockerText(open));
    }
    // Either source of the payment right is enough: the actor at this point of sale or the
    // signed-in staff access.
    const bool canPay = pos::kit::posActorOf(this, m_store).canPay() || access.can(core::RestaurantPermission::posPayment);
    const QPointer<DayEndView> self(this);
    m_chipRows->sync(
        open, [](const pos::PosCheck& check) { return check.id; },
        [](const pos::PosCheck& check) {
            // Label and press action are left out here, since the next function sets them on every
            // redraw as balance and rights change.
            auto* chip = new ui::AppButton(QString(), {}, ui::ButtonTone::secondary);
            chip->setObjectName(QStringLiteral("day-end-open-check-") + check.id);
            chip->setLeadingIcon(ui::Icon::receipt);
            return chip;
        },
        [self, canPay](ui::AppButton& chip, const pos::PosCheck& check) {
            chip.setLabel(pos::posNumberedCheckTitle(check) + QStringLiteral(" · ") + core::formatKurus(check.totals.balanceKurus));
            // The press handler outlives this call, so it keeps its own copy of the id instead of
            // a reference to the check.
            const QString id = check.id;
            // Without the right to take payments the chip gets an empty action: it still names the
            // open check and its balance.
            chip.setOnPressed(canPay ? std::function<void()>([self, id] {
                if (!self)
                    return;
                // The chip takes the payment, never the check screen.
                const pos::kit::PosRouteTable& routes = pos::kit::PosRoutes::of(self);
                if (routes.openPayment)
                    routes.openPayment(self, id);
            })
                                     : std::function<void()>());
        });
    m_shiftBanner->setVisible(m_store->openShift().has_value());
    const std::optional<qint64> z = zTotal();
    // A difference needs both a valid Z total and a loaded summary; otherwise the row is hidden.
    m_zDifference->setVisible(z && m_summary);
    // Z total minus issued receipts: 125000 kurus against 120000 gives 5000, and 115000 gives
    // -5000, the case drawn in red.
    if (z && m_summary)
        m_zDifference->setAmount(*z - m_summary->fiscalIssuedKurus);
    updateClose();
}

void DayEndView::updateClose()
{
    // The gate may not have built the button yet, or may have removed it.
    if (!m_close)
        return;
    // Tests the store first; the line that enables the button relies on this to use m_store.
    const bool writable = m_store && pos::kit::posWritable(this, m_store);
    m_close->setLoading(m_closing);
    // All blockers must be gone at once: the hub must accept writes, no check and no shift may be
    // open, and no close may be running. These match the banners above the button.
    m_close->setEnabled(writable && m_store->openChecks().isEmpty() && !m_store->openShift() && !m_closing);
}

pos::client::PosStore* DayEndView::store() const
{
    return m_store;
}

} // namespace features::cash
