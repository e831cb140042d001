/*
 * Shows cash that couriers still have to hand back and records the restaurant's answer about it.
 * The strip polls a list and shows one chip per order; the section shows a single order's record
 * and sends whether the money was received. In both, load() starts a numbered request, the newest
 * answer is stored, and rebuild() updates the existing widgets from it. After a decision is sent,
 * a signal on an object shared through the workspace makes the strip read its list again, while
 * the section reloads its own record.
 */
#include "features/orders/cash_return_views.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/money.h"
#include "base/reported_failure.h"
#include "base/timer.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/cash_returns.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/keyed_rows.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/restaurant_help_view.h"

#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace features::orders {

namespace {

// Also serves as the index of the first column after the chips, which rebuild() stretches.
constexpr int kChipsPerRow = 4;

// The typed text is shown as it stands, trimmed but not parsed, so the label follows the field
// even while the amount is not valid. " 12,50 " gives "12,50 TL iade alındı" and a blank field
// gives "0 TL iade alındı".
QString receivedLabel(const QString& text)
{
    const QString trimmed = text.trimmed();
    return (trimmed.isEmpty() ? QStringLiteral("0") : trimmed) + QStringLiteral(" TL iade alındı");
}

} // namespace

// ---------------------------------------------------------------- decisions

CashReturnDecisions::CashReturnDecisions(QObject* parent)
    : QObject(parent)
{
    // of() finds the object by this name, so the two literals must stay the same; otherwise each
    // call would create another object and listeners would miss the signal.
    setObjectName(QStringLiteral("cash-return-decisions"));
}

// Gives each workspace one shared object, created on first use as its direct child and destroyed
// with it. The strip and the section meet here without knowing each other.
CashReturnDecisions& CashReturnDecisions::of(cloud::Workspace& workspace)
{
    auto* decisions = workspace.findChild<CashReturnDecisions*>(QStringLiteral("cash-return-decisions"), Qt::FindDirectChildrenOnly);
    return decisions ? *decisions : *new CashReturnDecisions(&workspace);
}

// ---------------------------------------------------------------- strip

CashReturnStrip::CashReturnStrip(cloud::Workspace& workspace, std::function<void(const QString&)> openOrder, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_openOrder(std::move(openOrder))
    , m_poll(new core::Timer(this))
    , m_settle(new core::Timer(this))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(m_poll, &core::Timer::timeout, this, &CashReturnStrip::load);
    // An order change only starts this timer, and the list is read when it fires. A decision, by
    // contrast, calls load() directly.
    connect(m_settle, &core::Timer::timeout, this, &CashReturnStrip::load);
    // A delivered or cancelled order may leave cash with its courier.
    connect(&m_workspace, &cloud::Workspace::ordersChanged, this, [this] { m_settle->startOnce(kSettleMs); });
    // A decision answers the question the strip asks: the list is read again at once, so the
    // same question is not offered a second time.
    connect(&CashReturnDecisions::of(m_workspace), &CashReturnDecisions::decided, this, &CashReturnStrip::load);
    m_poll->startPeriodic(kPollMs);
    // The order matters: rebuild() writes to the label and the grid that build() creates. load()
    // then asks for the first answer without waiting for the poll.
    build();
    rebuild();
    load();
}

// Without a restaurant id there is no path to read, so nothing is sent and the last answer stays.
// The running poll will try again.
void CashReturnStrip::load()
{
    const QString restaurantId = m_workspace.restaurantId();
    if (restaurantId.isEmpty())
        return;
    // Loads may overlap (the poll, a burst of workspace changes): only the newest may apply.
    (void)runLoad(QPointer<CashReturnStrip>(this), ++m_generation, domain::restaurantCashReturnsPath(restaurantId));
}

// The caller must pass a live strip, since it is used before the first suspension. After the await
// it may be gone, which is why the guarded pointer is tested again.
QCoro::Task<> CashReturnStrip::runLoad(QPointer<CashReturnStrip> self, quint64 generation, QString path)
{
    try {
        auto task = self->m_workspace.api().get(path);
        Json answer = co_await std::move(task);
        // The pointer is tested before the generation is read from it. If loads 4 and 5 are both
        // running and 4 answers last, its number no longer matches and the answer is dropped.
        if (!self || generation != self->m_generation)
            co_return;
        self->m_answer = core::obj(answer);
        self->rebuild();
    } catch (...) {
        // A failed list load keeps the last answer on screen.
        core::logDroppedFailure(u"cash return list read");
    }
}

void CashReturnStrip::build()
{
    // The card has no parent yet; adding it to the strip's layout at the end of build() makes the
    // strip its owner.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("cash-return-strip"));
    // The rule is bound to the card's object name, so the labels and the icon inside do not get a
    // border of their own.
    card->setStyleSheet(QStringLiteral("#cash-return-strip { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(ui::css(ui::palette::surface), ui::css(ui::toneColours(core::StatusTone::warning).foreground)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    auto* heading = new QHBoxLayout;
    heading->addWidget(new ui::IconView(ui::Icon::payments, 18, ui::palette::muted, card));
    heading->addWidget(ui::plainLabel(QStringLiteral("Nakit İadesi Bekleyenler"), ui::appFont(ui::TextStyle::titleSmall), ui::palette::ink));
    heading->addStretch(1);
    m_pending = ui::plainLabel(QString(), ui::appFont(ui::TextStyle::titleSmall), ui::palette::ink);
    heading->addWidget(m_pending);
    column->addLayout(heading);
    m_chips = new QGridLayout;
    m_chips->setHorizontalSpacing(8);
    m_chips->setVerticalSpacing(6);
    column->addLayout(m_chips);
    m_layout->addWidget(card);
}

void CashReturnStrip::rebuild()
{
    // Every answer of the poll is shown in place: the total, and a chip per order kept by order.
    const auto items = core::rowsAt(m_answer, "items");
    // An empty list hides the whole strip, but the code goes on so that chips of orders no longer
    // listed are still removed.
    setVisible(!items.empty());
    const QString pending = core::moneyOf(core::integerAt(m_answer, "pendingKurus"));
    if (m_pending->text() != pending)
        m_pending->setText(pending);
    QStringList order;
    QHash<QString, QPointer<ui::AppButton>> kept;
    for (const auto& item : items) {
        const QString orderId = core::textAt(item, "orderId");
        if (kept.contains(orderId))
            continue; // an order listed twice keeps its one chip
        // The pointer is null for an order not seen before, and also for a chip that was destroyed
        // elsewhere; a new chip is made in both cases.
        QPointer<ui::AppButton> chip = m_chipOf.value(orderId);
        if (!chip) {
            chip = new ui::AppButton(
                QString(),
                [this, orderId] {
                    if (m_openOrder)
                        m_openOrder(orderId);
                },
                ui::ButtonTone::secondary);
            chip->setButtonSize(ui::ButtonSize::small);
            chip->setObjectName(QStringLiteral("cash-return-") + orderId);
        }
        // Kept chips are relabelled too, because an order can stay in the list while its amount or
        // status changes.
        chip->setLabel(domain::cashReturnChipLabel(item));
        chip->setProperty("tone", static_cast<int>(domain::cashReturnListStatus(item).second));
        kept.insert(orderId, chip);
        order.append(orderId);
    }
    // Must run before m_chipOf is replaced, as the old map is the only place that still knows the
    // chips to be dropped.
    for (auto it = m_chipOf.cbegin(); it != m_chipOf.cend(); ++it) {
        if (!kept.contains(it.key()))
            ui::dropWidget(it.value());
    }
    m_chipOf = kept;
    // With the same orders in the same sequence every chip already sits in its cell, so a usual
    // poll ends here without touching the grid.
    if (order == m_chipOrder)
        return;
    // Another set or order of chips: the kept ones are laid out again in the grid's cells.
    m_chipOrder = order;
    ui::detachItems(m_chips);
    // Cells fill row by row: the sixth chip has index 5 and lands in row 1, column 1.
    for (int index = 0; index < order.size(); ++index)
        m_chips->addWidget(m_chipOf.value(order[index]), index / kChipsPerRow, index % kChipsPerRow, Qt::AlignLeft);
    // The empty column after the last chip takes the spare width, which keeps the chips packed to
    // the left.
    m_chips->setColumnStretch(kChipsPerRow, 1);
}

// ---------------------------------------------------------------- section

CashReturnSection::CashReturnSection(cloud::Workspace& workspace, const cloud::Order& order, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_order(order)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    setObjectName(QStringLiteral("cash-return-") + order.id);
    build();
    // Online and offline change what is enabled; the center's name is in the lead.
    cloud::connectParts(m_workspace, {&cloud::Workspace::onlineChanged, &cloud::Workspace::restaurantChanged}, this, [this] {
        // Nothing is redrawn before the first record, since runLoad() does that when it arrives.
        // While a decision is being sent it is skipped too, because runDecision() rebuilds at its
        // end.
        if (m_record && !m_sending)
            rebuild();
    });
    rebuild();
    load();
}

// The versions are compared before the stored order is overwritten, and the order is stored before
// load(), which builds its path from it. A missing version counts as 0, so going from missing to 0
// does not reload.
void CashReturnSection::setOrder(const cloud::Order& order)
{
    const bool changed = order.version.value_or(0) != m_order.version.value_or(0);
    m_order = order;
    if (changed)
        load();
}

QString CashReturnSection::path() const
{
    return domain::restaurantOrderCashReturnPath(m_workspace.restaurantId(), m_order.id);
}

void CashReturnSection::load()
{
    (void)runLoad(QPointer<CashReturnSection>(this), ++m_generation, path());
}

// Needs a live section at the start. On success the record, the suggested amount and the widgets
// are updated together; a failure is carried out of the catch block and judged afterwards.
QCoro::Task<> CashReturnSection::runLoad(QPointer<CashReturnSection> self, quint64 generation, QString path)
{
    std::exception_ptr failure;
    try {
        auto task = self->m_workspace.api().get(path);
        Json answer = co_await std::move(task);
        // An older load that answers late must not replace a newer record.
        if (!self || generation != self->m_generation)
            co_return;
        self->m_record = core::obj(answer);
        self->m_error.reset();
        const auto question = domain::cashReturnQuestion(*self->m_record);
        // Each applied answer refills the amount field: with the amount of the open question if
        // there is one, otherwise with everything still pending.
        self->m_amountText = domain::cashAmountInput(question ? core::integerAt(*question, "amountKurus")
                                                              : core::integerAt(*self->m_record, "pendingKurus"));
        self->rebuild();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the first load reports its failure. Once a record exists, a failed reload leaves it on
    // screen and says nothing; a failure overtaken by a newer load is ignored as well.
    if (!self || generation != self->m_generation || self->m_record)
        co_return;
    self->m_error = core::reportFailure(u"cash return read", failure);
    self->rebuild();
}

// Sending counts as disabled, so this one test blocks a second decision while the first is on its
// way. The three action methods ask it again instead of relying on the buttons.
bool CashReturnSection::enabled() const
{
    return m_workspace.online() && !m_sending;
}

// Creates every widget once; rebuild() later only changes texts, visibility and enabled states.
void CashReturnSection::build()
{
    // The slot for load errors lies outside m_box, because the box is hidden as long as there is
    // no record.
    auto* loadError = new QVBoxLayout();
    loadError->setContentsMargins(0, 0, 0, 0);
    m_layout->addLayout(loadError);
    m_loadError.emplace(loadError);

    m_box = new QWidget;
    m_box->setObjectName(QStringLiteral("cash-return-section"));
    auto* column = new QVBoxLayout(m_box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(widgets::withRestaurantHelp(
        ui::plainLabel(QStringLiteral("NAKİT TESLİMİ"), ui::appFont(ui::TextStyle::labelSmall), ui::palette::muted), QStringLiteral("cashReturn")));
    m_lead = new ui::WrappedText(QString());
    m_lead->setObjectName(QStringLiteral("cash-return-lead"));
    column->addWidget(m_lead);
    m_overdue = new ui::InlineBanner(QStringLiteral("Nakit 24 saattir kuryede."), core::StatusTone::danger);
    column->addWidget(m_overdue);

    m_receiveRow = new QWidget;
    auto* row = new QHBoxLayout(m_receiveRow);
    row->setContentsMargins(0, 0, 0, 0);
    ui::AppTextField::Options options;
    options.label = QStringLiteral("Aldığınız Tutar (TL)");
    options.fieldKey = QStringLiteral("cash-return-amount");
    options.onChanged = [this](const QString& text) {
        // rebuild() sets m_filling around its own setText(). Without this test that write could
        // pass for typing and clear an error that should stay visible.
        if (m_filling)
            return;
        m_amountText = text;
        m_receive->setLabel(receivedLabel(text));
        // An error about the previous amount no longer fits once the user types, so it goes at the
        // first change.
        if (m_error) {
            m_error.reset();
            m_errorRow->clear();
        }
    };
    m_amount = new ui::AppTextField(std::move(options));
    m_receive = new ui::AppButton({}, [this] { receive(); });
    m_receive->setObjectName(QStringLiteral("cash-return-receive"));
    row->addWidget(m_amount, 1);
    row->addWidget(m_receive, 0, Qt::AlignBottom);
    column->addWidget(m_receiveRow);
    m_confirm = new ui::AppButton(QString(), [this] { confirm(); });
    m_confirm->setObjectName(QStringLiteral("cash-return-confirm"));
    column->addWidget(m_confirm);
    m_refuse = new ui::AppButton(
        QString(), [this] { notReceived(); }, ui::ButtonTone::secondary);
    m_refuse->setObjectName(QStringLiteral("cash-return-not-received"));
    column->addWidget(m_refuse);
    // The history lines go after the buttons, the error after them.
    m_history.emplace(column, column->count());
    auto* errorSlot = new QVBoxLayout();
    errorSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(errorSlot);
    m_errorRow.emplace(errorSlot);
    m_layout->addWidget(m_box);
}

// One m_error feeds two places: without a record it appears as a load error with a retry, and with
// a record it appears as a banner under the buttons. The optional texts passed to the two rows
// make sure it is not shown twice.
void CashReturnSection::rebuild()
{
    m_loadError->syncText(m_record ? std::nullopt : m_error,
                          [this](const QString& message) { return new ui::ErrorLine(message, [this] { load(); }); });
    // An order with no cash collected and no returns has nothing to settle, so its box stays
    // hidden and the rest is skipped.
    const bool shown = m_record && (core::integerAt(*m_record, "collectedKurus") > 0 || !core::rowsAt(*m_record, "returns").empty());
    m_box->setVisible(shown);
    if (!shown)
        return;
    const Json& record = *m_record;
    m_lead->setText(domain::cashReturnLead(record, m_workspace.centerName()));
    // Comparing with Json(true) accepts only a real boolean true. A missing field or a text such
    // as "true" leaves the banner hidden, and the same holds for the two rows tested this way
    // below.
    m_overdue->setVisible(core::field(record, "overdue") == Json(true));
    const bool on = enabled();
    const auto question = domain::cashReturnQuestion(record);
    const auto returns = core::rowsAt(record, "returns");

    m_receiveRow->setVisible(core::field(record, "restaurantCanReceive") == Json(true));
    // The field is written only when its text differs, so a redraw does not disturb a field that
    // already holds what the user typed.
    if (m_amount->text() != m_amountText) {
        m_filling = true;
        m_amount->setText(m_amountText);
        m_filling = false;
    }
    m_amount->setFieldEnabled(on);
    m_receive->setLabel(receivedLabel(m_amountText));
    m_receive->setEnabled(on);

    m_confirm->setVisible(core::field(record, "restaurantCanConfirm") == Json(true));
    // The newest return is the last in the list. confirm() works out the amount in the same way,
    // so the sum on the button is the sum that is sent.
    const qint64 applied = returns.empty() ? 0 : core::integerAt(returns.back(), "appliedKurus");
    m_confirm->setLabel(core::moneyOf(applied) + QStringLiteral(" Aldım"));
    m_confirm->setEnabled(on);

    m_refuse->setVisible(domain::cashReturnOffersNotReceived(record));
    // With an open question the button answers it with a "no"; otherwise it contests a hand-over
    // on its own, which needs the fuller wording.
    m_refuse->setLabel(question ? QStringLiteral("Hayır, almadım") : QStringLiteral("Bu nakdi almadım"));
    m_refuse->setEnabled(on);

    std::vector<QString> lines;
    for (const auto& ret : returns)
        lines.push_back(domain::cashReturnHistoryLine(ret));
    int index = 0;
    // The position is part of the key, so two identical lines stay apart as "0|x" and "1|x". A
    // changed line gets a new key and thus a new label, which is why the update callback has
    // nothing to do.
    m_history->sync(
        lines, [&index](const QString& line) { return QString::number(index++) + QLatin1Char('|') + line; },
        [](const QString& line) { return ui::plainLabel(line, ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted); },
        [](QLabel&, const QString&) {});

    m_errorRow->syncText(m_error, [](const QString& message) {
        auto* banner = new ui::InlineBanner(message, core::StatusTone::danger);
        banner->setObjectName(QStringLiteral("cash-return-error"));
        return banner;
    });
}

// Sends the amount typed by the user, which may be just part of what is pending.
void CashReturnSection::receive()
{
    if (!m_record || !enabled())
        return;
    const qint64 limit = core::integerAt(*m_record, "pendingKurus");
    const auto amount = core::parseMoney(m_amountText);
    // With 5000 kuruş pending, 1 to 5000 is accepted, while 0, 5001 and text that does not parse
    // are refused. The message goes into m_error, and rebuild() displays it without a request
    // being made.
    if (!amount || *amount <= 0 || *amount > limit) {
        m_error = QStringLiteral("0,01 TL ile %1 arasında bir tutar girin.").arg(core::moneyOf(limit));
        rebuild();
        return;
    }
    Json body = Json::object();
    body["decision"] = "RECEIVED";
    body["amountKurus"] = *amount;
    (void)runDecision(QPointer<CashReturnSection>(this), QStringLiteral("RECEIVED"), std::move(body),
                      QStringLiteral("%1 iade alındı olarak kaydedildi.").arg(core::moneyOf(*amount)));
}

// Agrees to the newest return exactly as recorded; the text in the amount field plays no part
// here.
void CashReturnSection::confirm()
{
    if (!m_record || !enabled())
        return;
    const auto returns = core::rowsAt(*m_record, "returns");
    Json body = Json::object();
    body["decision"] = "RECEIVED";
    body["amountKurus"] = returns.empty() ? 0 : core::integerAt(returns.back(), "appliedKurus");
    (void)runDecision(QPointer<CashReturnSection>(this), QStringLiteral("RECEIVED"), std::move(body),
                      QStringLiteral("Kuryenin nakit teslimini onayladınız."));
}

void CashReturnSection::notReceived()
{
    if (!m_record || !enabled())
        return;
    (void)askNotReceived(QPointer<CashReturnSection>(this));
}

// Relies on notReceived() having checked that a record exists, as it is read before the first
// suspension. The center's name is read once, so the dialog and the later success message name the
// same one.
QCoro::Task<> CashReturnSection::askNotReceived(QPointer<CashReturnSection> self)
{
    const bool question = domain::cashReturnQuestion(*self->m_record).has_value();
    const QString center = self->m_workspace.centerName();
    ui::ConfirmRequest request;
    request.title = question ? QStringLiteral("Nakdi almadınız mı?") : QStringLiteral("Bu nakdi almadınız mı?");
    request.body = QStringLiteral("Tutar yeniden kuryede görünür; %1 bilgilendirilir.").arg(center);
    request.action = QStringLiteral("Almadım");
    request.danger = true;
    auto task = ui::DialogService::current().confirm(self, request);
    const bool agreed = co_await std::move(task);
    // The section can be closed while the dialog is open. In that case, as with a refusal, nothing
    // is sent.
    if (!agreed || !self)
        co_return;
    Json body = Json::object();
    body["decision"] = "NOT_RECEIVED";
    QString success = QStringLiteral("Almadığınız kaydedildi; %1 bilgilendirildi.").arg(center);
    QString decision = QStringLiteral("NOT_RECEIVED");
    auto send = runDecision(self, std::move(decision), std::move(body), std::move(success));
    co_await std::move(send);
}

// The common path for all three answers: lock the controls, send, announce the decision, reload
// the record, unlock. The section must be alive on entry but may vanish at either await, so it is
// tested after each one.
QCoro::Task<> CashReturnSection::runDecision(QPointer<CashReturnSection> self, QString decision, Json body, QString success)
{
    // Setting m_sending before the redraw is what disables the field and the buttons while the
    // request runs.
    self->m_sending = decision;
    self->m_error.reset();
    self->rebuild();
    // The strip hears of the decision even when the dialog was closed meanwhile.
    const QPointer<cloud::Workspace> workspace(&self->m_workspace);
    try {
        auto task = self->m_workspace.api().mutate(self->path(), std::move(body));
        co_await std::move(task);
        if (workspace)
            Q_EMIT CashReturnDecisions::of(*workspace).decided();
        if (self) {
            ui::notice(self, success);
            // A new number makes any load already running out of date, since its answer may
            // describe the record from before the decision. The reload is awaited while m_sending
            // is still set, so the buttons stay locked until it has finished.
            self->m_generation++;
            const quint64 generation = self->m_generation;
            QString path = self->path();
            auto reload = runLoad(self, generation, std::move(path));
            co_await std::move(reload);
        }
    } catch (...) {
        // The record and the typed amount are left as they were, so the user can try again after
        // reading the error.
        if (self)
            self->m_error = core::reportFailure(u"cash return answer");
    }
    // Reached after success and failure alike. Clearing m_sending before the redraw is what makes
    // the controls usable again.
    if (self) {
        self->m_sending.reset();
        self->rebuild();
    }
}

} // namespace features::orders
