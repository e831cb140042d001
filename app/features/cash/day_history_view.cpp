/*
 * Lists the closed business days as cards, newest date first, and opens one day's summary in a
 * dialog that can also send the day report to the printer. The days come from the store's own
 * closures and from a list read from the hub, merged by id. A store change and the start and end
 * of a read lead to the same redraw, which turns the current state into keyed rows. The coroutines
 * keep guarded pointers and test them after waiting, because the view or dialog can be destroyed
 * while a request runs.
 */
#include "features/cash/day_history_view.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/money.h"
#include "base/reported_failure.h"
#include "base/staff_access.h"
#include "features/cash/day_end_view.h"
#include "pos/client/pos_store.h"
#include "pos/models/display_texts.h"
#include "pos/widgets/figure_tiles.h"
#include "pos/widgets/pos_kit.h"
#include "pos/widgets/pos_sheet.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/keyboard_scroll.h"
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace features::cash {

namespace {

/// A closed day's card, made once per closure and updated in place; a tap opens the closure
/// as the card shows it now.
class DayCard final : public QAbstractButton {
public:
    // The labels start empty and get their texts from setClosure(), so a card can be built before
    // its day is put in. The stretch on the texts pushes the total to the right edge.
    explicit DayCard(std::function<void(const pos::PosDayClosure&)> onTap)
        : m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        m_title = ui::plainLabel(QString(), ui::appFont(15, QFont::Bold), ui::palette::ink, this);
        texts->addWidget(m_title);
        m_facts = ui::plainLabel(QString(), ui::appFont(13, QFont::Normal), ui::palette::muted, this);
        texts->addWidget(m_facts);
        row->addLayout(texts, 1);
        m_total = ui::plainLabel(QString(), ui::appFont(15, QFont::Bold), ui::palette::ink, this);
        row->addWidget(m_total);
        connect(this, &QAbstractButton::clicked, this, [this] {
            // From copies: what the tap opens may update this very card.
            const auto tap = m_onTap;
            const pos::PosDayClosure closure = m_closure;
            if (tap)
                tap(closure);
        });
    }

    // Replaces the stored copy along with the texts, so that the next tap hands over the record
    // now on show. The object name follows the business date, not the closure id.
    void setClosure(const pos::PosDayClosure& closure)
    {
        m_closure = closure;
        setObjectName(QStringLiteral("day-history-") + closure.businessDate);
        const QString title = pos::posBusinessDateText(closure.businessDate);
        m_title->setText(title);
        m_facts->setText(QString::number(closure.summary.checkCount) + QStringLiteral(" adisyon · kapanış ") + pos::posClockText(closure.closedAt));
        m_total->setText(core::formatKurus(closure.summary.totalKurus));
        // Skipped when the title is the same, so an ordinary redraw does not announce a name
        // change to assistive tools.
        if (accessibleName() != title)
            setAccessibleName(title);
    }

protected:
    // QAbstractButton leaves painting to its subclasses. This draws just the card's background and
    // border; the labels are child widgets and paint themselves on top.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui::palette::hairline, 1));
        painter.setBrush(underMouse() ? ui::palette::hover : ui::palette::surface);
        // The inset of half a pixel centres the 1-pixel pen on whole pixels and keeps the border
        // inside the widget: on a card 200 wide the outline runs from 0.5 to 199.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    [[nodiscard]] QSize sizeHint() const override { return layout()->sizeHint(); }

private:
    std::function<void(const pos::PosDayClosure&)> m_onTap;
    // An own copy, because the list that redraw() passes in ends with that call while the card
    // lives on.
    pos::PosDayClosure m_closure;
    QLabel* m_title;
    QLabel* m_facts;
    QLabel* m_total;
};

// A free coroutine that takes its arguments by value, so its frame owns the handle and the date
// for as long as the print request runs. The dialog is just the place for the toast; closing it
// does not stop the request.
QCoro::Task<> printDay(QPointer<QWidget> dialog, pos::client::PosStore::HubApiPtr api, QString businessDate)
{
    try {
        auto print = api->printDay(businessDate);
        co_await std::move(print);
        if (dialog)
            ui::showToast(dialog, QStringLiteral("Gün sonu raporu yazıcıya gönderildi."), ui::StatusTone::success);
    } catch (...) {
        // The failure is reported even when the dialog is gone; the toast alone depends on it.
        const QString message = core::reportFailure(u"day report print");
        if (dialog)
            ui::showToast(dialog, message, ui::StatusTone::danger);
    }
}

} // namespace

// A view built with a store keeps to it. One built without a store looks for one in event(), once
// it has a parent or is shown.
DayHistoryView::DayHistoryView(pos::client::PosStore* store, QWidget* parent)
    : QWidget(parent)
    , m_storeGiven(store != nullptr)
{
    setObjectName(QStringLiteral("cash-history"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("day-history"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(0, 0, 0, 16);
    m_list->setSpacing(10);
    // The stretch takes up the spare height, so a short list stays at the top instead of spreading
    // out.
    m_list->addStretch(1);
    // The failure line, the loading or empty state and the day cards go before the stretch.
    m_rows.emplace(m_list);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    if (store) {
        setStore(store);
        m_storeGiven = true;
    }
    // Without a store nothing has been drawn yet, and this call puts up the empty state.
    redraw();
}

bool DayHistoryView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The store is looked up from the widget's place among its parents, so the lookup is repeated
    // when the parent changes or the view is shown. Acting on a different result alone avoids
    // needless reconnects.
    if (!m_storeGiven && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        if (pos::client::PosStore* store = pos::kit::posStoreOf(this); store != m_store)
            setStore(store);
    }
    return handled;
}

void DayHistoryView::setStore(pos::client::PosStore* store)
{
    // Passing the same store again does nothing once a read was started for it. The flag marks the
    // start of a read, not its success, so a failed read is repeated from the failure line and not
    // from here.
    if (store == m_store && m_loadedOnce)
        return;
    // Without this the former store would go on redrawing the view.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (store)
        connect(store, &pos::client::PosStore::changed, this, &DayHistoryView::redraw);
    if (store) {
        m_loadedOnce = true;
        // A QCoro task runs at once up to its first wait, so the loading flag may already be set
        // when the redraw below happens.
        core::fireAndForget(load(), QStringLiteral("day history"));
    }
    redraw();
}

QList<pos::PosDayClosure> DayHistoryView::shownDays() const
{
    QList<pos::PosDayClosure> days;
    // Maps a closure id to its position in the merged list, so a loaded record replaces the
    // store's in place. With A and B from the store and B and C loaded, B's slot 1 is overwritten
    // and C is appended at 2, giving three days, not four.
    QHash<QString, qsizetype> index;
    if (m_store) {
        for (const pos::PosDayClosure& closure : m_store->dayClosures()) {
            index.insert(closure.id, days.size());
            days.append(closure);
        }
    }
    for (const pos::PosDayClosure& closure : m_loaded) {
        const auto it = index.constFind(closure.id);
        if (it != index.constEnd()) {
            days[*it] = closure;
        } else {
            index.insert(closure.id, days.size());
            days.append(closure);
        }
    }
    // The dates are compared as text, which gives calendar order for a fixed year-first form. The
    // stable sort keeps closures of the same date in their merged order, so they do not swap
    // places between redraws.
    std::stable_sort(days.begin(), days.end(),
                     [](const pos::PosDayClosure& a, const pos::PosDayClosure& b) { return a.businessDate > b.businessDate; });
    return days;
}

QCoro::Task<> DayHistoryView::load()
{
    return runLoad(QPointer<DayHistoryView>(this), m_store);
}

// Static, with guarded pointers instead of this, so nothing reaches into a destroyed view after
// the wait. It ends quietly, leaving loading and error state alone, when there is no hub handle or
// the store's data did not come from the hub.
QCoro::Task<> DayHistoryView::runLoad(QPointer<DayHistoryView> self, QPointer<pos::client::PosStore> store)
{
    if (!self || !store || !store->hubApi() || store->dataSource() != pos::client::PosDataSource::hub)
        co_return;
    const pos::client::PosStore::HubApiPtr api = store->hubApi();
    // Shows as a loader just while there are no days; otherwise the cards stay as they are. An
    // earlier failure line also stays until a read succeeds.
    self->m_loading = true;
    self->redraw();
    // After the try block exactly one of these two is set, and that decides the branch below.
    std::optional<QList<pos::PosDayClosure>> loaded;
    std::optional<QString> error;
    try {
        auto task = api->dayClosures();
        loaded = co_await std::move(task);
    } catch (const core::ApiException& failure) {
        error = failure.message();
    } catch (...) {
        error = core::reportFailure(u"day closures read");
    }
    if (!self)
        co_return;
    if (loaded) {
        self->m_loaded = *loaded;
        self->m_error.reset();
    } else {
        // The days from the last good read are kept, so a failed refresh puts the failure line
        // above the cards instead of emptying the list.
        self->m_error = error;
    }
    self->m_loading = false;
    self->redraw();
}

void DayHistoryView::redraw()
{
    const QList<pos::PosDayClosure> days = shownDays();
    // Kept by key (the failure line by its text, the loading and empty states, a card per
    // closure): a store change that keeps the days touches no widget but the cards' texts.
    struct Item {
        QString key;
        const pos::PosDayClosure* day = nullptr;
    };
    std::vector<Item> items;
    if (m_error)
        items.push_back({QStringLiteral("error:") + *m_error});
    // Can stand together with the failure line: when the first read fails and the store has no
    // days, the rows are the error followed by the empty state.
    if (days.isEmpty())
        items.push_back({m_loading ? QStringLiteral("loading") : QStringLiteral("empty")});
    // The items point into the local list of days, which must stay alive and unchanged until
    // sync() has returned.
    for (const pos::PosDayClosure& day : days)
        items.push_back({QStringLiteral("day:") + day.id, &day});
    const QPointer<DayHistoryView> self(this);
    const std::optional<QString> error = m_error;
    m_rows->sync(
        items, [](const Item& item) { return item.key; },
        [self, error](const Item& item) -> QWidget* {
            if (item.day) {
                // The new card is still blank; its texts come from the update function at the end
                // of this call.
                return new DayCard([self](const pos::PosDayClosure& closure) {
                    if (self)
                        self->openDetail(closure);
                });
            }
            if (item.key == QLatin1String("loading")) {
                auto* loading = new ui::VelmoraLoadingView(40);
                loading->setContentsMargins(20, 20, 20, 20);
                return loading;
            }
            if (item.key == QLatin1String("empty")) {
                auto* empty = new ui::EmptyState(ui::Icon::inbox, QStringLiteral("Henüz gün sonu alınmadı."));
                empty->setObjectName(QStringLiteral("day-history-empty"));
                return empty;
            }
            // The remaining kind of row is the failure line. Its text is fixed at construction,
            // which is why the text is part of the key, and its action starts a new read.
            return new ui::ErrorLine(error.value_or(QString()), [self] {
                if (self)
                    core::fireAndForget(self->load(), QStringLiteral("day history"));
            });
        },
        [](QWidget& row, const Item& item) {
            // The cast holds because a day is set just for the "day:" keys, and for those the
            // factory makes a DayCard.
            if (item.day)
                static_cast<DayCard&>(row).setClosure(*item.day);
        });
    // Set on each redraw, so a changed bottom padding is taken up by the next one.
    m_list->setContentsMargins(0, 0, 0, 16 + ui::viewPaddingBottom(this));
}

void DayHistoryView::openDetail(const pos::PosDayClosure& closure)
{
    const core::StaffAccess access = ui::StaffAccessScope::of(this);
    // Decided once, when the dialog opens: printing needs the day-end right, write access and a
    // hub handle. Later changes neither add nor remove the button.
    const bool canPrint = access.can(core::RestaurantPermission::dayEnd) && pos::kit::posCanWrite(this) && m_store && m_store->hubApi();
    // Taken now and copied into the print action, so that printing does not go back to the view or
    // its store.
    const pos::client::PosStore::HubApiPtr api = m_store ? m_store->hubApi() : nullptr;

    auto* frame = new ui::DialogFrame(QStringLiteral("Gün sonu · ") + pos::posBusinessDateText(closure.businessDate));
    frame->setObjectName(QStringLiteral("day-history-detail"));
    const QPointer<ui::DialogFrame> guard(frame);
    auto* close = new ui::AppButton(
        QStringLiteral("Kapat"),
        [guard] {
            if (guard)
                pos::kit::closePosSheet(guard);
        },
        ui::ButtonTone::ghost);
    close->setObjectName(QStringLiteral("day-history-close"));
    frame->setTitleTrailing(close);

    auto* inner = new QWidget();
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(
        ui::plainLabel(QStringLiteral("Kapanış: ") + pos::posClockText(closure.closedAt) + QStringLiteral(" · ")
                           + (m_store ? m_store->staffName(closure.closedByUserId).value_or(QStringLiteral("Personel")) : QStringLiteral("Personel")),
                       ui::appFont(13, QFont::Medium), ui::palette::muted, inner));
    // The register's total is optional, and both rows are left out without it. The difference is
    // that total minus the fiscal amount issued: 125000 against 130000 kurus gives -5000, shown in
    // red.
    if (closure.fiscalZTotalKurus) {
        column->addWidget(new pos::kit::PosAmountRow(QStringLiteral("Yazarkasa Z toplamı"), *closure.fiscalZTotalKurus, inner));
        pos::kit::PosAmountRow::Options red;
        red.redWhenNegative = true;
        column->addWidget(new pos::kit::PosAmountRow(QStringLiteral("Fark (Yazarkasa fişi kesilen tutara göre)"),
                                                     *closure.fiscalZTotalKurus - closure.summary.fiscalIssuedKurus, red, inner));
    }
    column->addWidget(new PosDaySummaryView(closure.summary, inner));
    auto* scroll = new ui::KeyboardSafeScroll(inner, {}, 208);
    scroll->setMinimumHeight(360);
    frame->setContent(scroll);
    if (canPrint) {
        // The button's action can run long after this call, when the closure reference may no
        // longer be valid, so it gets its own copy of the date.
        const QString date = closure.businessDate;
        auto* print = new ui::AppButton(
            QStringLiteral("Yazdır"),
            [guard, api, date] {
                if (guard && api)
                    core::fireAndForget(printDay(QPointer<QWidget>(guard.data()), api, date), QStringLiteral("day print"));
            },
            ui::ButtonTone::secondary);
        print->setObjectName(QStringLiteral("day-history-print"));
        print->setLeadingIcon(ui::Icon::print);
        frame->addAction(print);
    }
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("day-history-detail");
    options.maxWidth = 720;
    ui::openModal(this, frame, std::move(options));
}

} // namespace features::cash
