/*
 * Shows the open checks as a list of rows and starts new counter checks. Being shown binds the
 * view to the connection and the store, and their changes lead back to refresh, the one place that
 * sets the button, the empty text and the rows. Opening a counter check sends a command, with
 * m_opening holding the button disabled until the send ends, and then goes on to the check screen.
 */
#include "features/check/open_checks_view.h"

#include "base/async.h"
#include "features/check/check_screen.h"
#include "pos/client/pos_store.h"
#include "pos/models/check_lists.h"
#include "pos/models/commands.h"
#include "pos/widgets/hub_state_texts.h"
#include "pos/widgets/payment_view.h"
#include "pos/widgets/pos_feedback.h"
#include "pos/widgets/pos_kit.h"
#include "pos/widgets/product_picker.h"
#include "ui/buttons.h"
#include "ui/followed_source.h"
#include "ui/status.h"
#include "ui/theme.h"
#include "widgets/pos_scopes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace features::check {

using namespace pos;
using namespace pos::client;
using namespace pos::kit;

OpenChecksView::OpenChecksView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("open-checks"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* top = new QHBoxLayout();
    top->addWidget(new ui::PageHeading(QStringLiteral("Açık adisyonlar")), 1);
    const QPointer<OpenChecksView> self(this);
    m_counter = new ui::AppButton(
        QStringLiteral("Hızlı satış"),
        [self] {
            if (self)
                core::fireAndForget(openCounterCheck(self), QStringLiteral("counter check"));
        },
        ui::ButtonTone::primary, this);
    m_counter->setObjectName(QStringLiteral("open-checks-counter"));
    m_counter->setAccessibleName(QStringLiteral("Hızlı satış"));
    m_counter->setLeadingIcon(ui::Icon::add);
    top->addWidget(m_counter);
    column->addLayout(top);
    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("open-checks-empty"));
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(ui::appFont(ui::TextStyle::bodyLarge));
    column->addWidget(m_empty);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_list = new QWidget();
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    // The stretch takes the height the rows leave over, so a short list is not spread down the
    // view.
    m_rows->addStretch(1);
    m_checkRows.emplace(m_rows);
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);
}

// The connection and the store are looked up from where the view lies, so binding waits until it
// is shown instead of happening in the constructor.
void OpenChecksView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    bind();
    refresh();
}

// A change of the connection binds again, because the store to follow may then be another one; a
// change of the store only needs a redraw.
void OpenChecksView::bind()
{
    ui::followSource(this, m_connection, widgets::PosConnectionScope::maybeOf(this), [this] {
        bind();
        refresh();
    });
    ui::followSource(this, m_store, posStoreOf(this), &OpenChecksView::refresh);
}

void OpenChecksView::refresh()
{
    // Without the right to order the button is hidden; while a check is being opened it stays
    // visible but disabled.
    const bool writable = posWritable(this, m_store) && posActorOf(this, m_store).canOrder();
    m_counter->setVisible(writable);
    m_counter->setEnabled(!m_opening);
    // With no store the empty label carries the connection state's title instead, and the return
    // keeps the code below from reading a null store.
    if (!m_store) {
        m_empty->setText(posHubStateTitle(posStateOf(this)));
        m_empty->show();
        m_checkRows->clear();
        return;
    }
    QList<PosCheck> checks = m_store->openChecks();
    // Checks numbered 7, 3 and 5 are listed as 3, 5, 7; checks with equal numbers keep the order
    // the store gave them.
    std::stable_sort(checks.begin(), checks.end(), [](const PosCheck& a, const PosCheck& b) { return a.number < b.number; });
    m_empty->setText(QStringLiteral("Açık adisyon yok."));
    m_empty->setVisible(checks.isEmpty());
    const QPointer<OpenChecksView> self(this);
    m_checkRows->sync(
        checks, [](const PosCheck& check) { return check.id; },
        [self](const PosCheck& check) {
            const QString id = check.id;
            auto* row = new PickerRow(QString(), QString(), new ui::IconView(ui::Icon::chevronRight, 20, ui::palette::faint), ui::Icon::receipt,
                                      [self, id] {
                                          if (self)
                                              core::fireAndForget(openCheckScreen(self, id), QStringLiteral("check screen"));
                                      });
            row->setObjectName(QStringLiteral("open-check-") + id);
            return row;
        },
        [](PickerRow& row, const PosCheck& check) {
            row.setTexts(posCheckSummary(check, true), check.waiterName ? QStringLiteral("Garson: ") + *check.waiterName : QString());
        });
}

QCoro::Task<void> OpenChecksView::openCounterCheck(QPointer<OpenChecksView> self)
{
    // A second call while one is under way ends here, since m_opening is set before the first
    // wait.
    if (!self || !self->m_store || self->m_opening)
        co_return;
    const PosCommand command = checkOpened(PosOrderType::takeaway, std::nullopt, 0);
    // The subject's id is taken before sending and resolved through the store afterwards, so the
    // screen opens with the id the store then knows the check by.
    const QString subject = command.subjectId().value_or(QString());
    QPointer<PosStore> store = self->m_store;
    const PosFeedback feedback(self);
    self->m_opening = true;
    self->refresh();
    bool sent = false;
    try {
        auto sending = store->sendCommand(command);
        co_await std::move(sending);
        sent = true;
    } catch (...) {
        feedback.error(u"opening a takeaway check", std::current_exception());
    }
    // The view can be destroyed during the send, so it is tested before its flag is cleared. A
    // failed send also gets here, which makes the button usable again.
    if (!self)
        co_return;
    self->m_opening = false;
    self->refresh();
    if (sent && store) {
        auto opening = openCheckScreen(self, store->resolveId(subject), true);
        co_await std::move(opening);
    }
}

} // namespace features::check
