#include "ui/pull_to_refresh.h"

#include "base/async.h"
#include "ui/loader.h"
#include "ui/theme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScrollEvent>
#include <QScroller>
#include <QScrollerProperties>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

constexpr int kIndicatorSize = 40;
constexpr int kIndicatorRest = 8; // its place below the list's top edge while refreshing

/// A round white chip holding the spinner.
class PullIndicator final : public QWidget {
public:
    explicit PullIndicator(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("pull-to-refresh"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kIndicatorSize, kIndicatorSize);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->addWidget(new VelmoraLoader(24, this, QStringLiteral("Yenileniyor")));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette::hairline, 1));
        painter.setBrush(palette::surface);
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

} // namespace

PullToRefresh::PullToRefresh(QAbstractScrollArea* area, Refresh onRefresh)
    : QObject(area)
    , m_area(area)
    , m_onRefresh(std::move(onRefresh))
    , m_indicator(new PullIndicator(area))
{
    m_indicator->hide();
    // The touch scrolling of the application reads this and leaves the pull past the top to us.
    area->viewport()->setProperty("velmoraPullToRefresh", true);
    prepareScroller();
    // The scroller's events go to the viewport; ours comes before the area's own handling.
    area->viewport()->installEventFilter(this);
    area->installEventFilter(this);
    connect(QScroller::scroller(area->viewport()), &QScroller::stateChanged, this, [this](QScroller::State state) {
        if (state == QScroller::Dragging)
            return;
        // The finger let go (or the pull was cancelled): far enough, the list refreshes.
        const bool armed = m_armed;
        m_armed = false;
        m_pulled = 0;
        placeIndicator();
        if (armed && !m_refreshing)
            core::fireAndForget(run(QPointer<PullToRefresh>(this)), QStringLiteral("pull to refresh"));
    });
}

void PullToRefresh::prepareScroller()
{
    // The list may be pulled past its top even when it is short; the pull moves the spinner, not
    // the rows (see the scroll events below).
    QScroller* scroller = QScroller::scroller(m_area->viewport());
    QScrollerProperties properties = scroller->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, QVariant::fromValue(QScrollerProperties::OvershootAlwaysOn));
    scroller->setScrollerProperties(properties);
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event)
{
    // Only these two concern us. The rest pass untouched, also those the area gets while it is
    // being destroyed, when it is no longer a scroll area to look at.
    if (event->type() != QEvent::Resize && event->type() != QEvent::Scroll)
        return false;
    if (!m_area)
        return false;
    if (watched == m_area) {
        if (event->type() == QEvent::Resize)
            placeIndicator();
        return false;
    }
    if (watched != m_area->viewport())
        return false;
    switch (event->type()) {
    case QEvent::Scroll: {
        // The rows follow the content position and never move past the list's ends: the pull past
        // the top shows as the spinner coming down instead.
        const auto* scroll = static_cast<QScrollEvent*>(event);
        const QPointF position = scroll->contentPos();
        m_area->horizontalScrollBar()->setValue(qRound(position.x()));
        m_area->verticalScrollBar()->setValue(qRound(position.y()));
        const qreal past = -scroll->overshootDistance().y();
        m_pulled = position.y() <= m_area->verticalScrollBar()->minimum() && past > 0 ? int(past) : 0;
        if (QScroller::scroller(m_area->viewport())->state() == QScroller::Dragging)
            m_armed = m_pulled >= kTrigger;
        placeIndicator();
        return true;
    }
    default:
        return false;
    }
}

void PullToRefresh::placeIndicator()
{
    if (!m_area)
        return;
    const bool shown = m_refreshing || m_pulled > 0;
    const int y = m_refreshing ? kIndicatorRest : std::min(m_pulled, kTrigger) - kIndicatorSize + kIndicatorRest;
    m_indicator->move((m_area->width() - kIndicatorSize) / 2, y);
    m_indicator->setVisible(shown);
    if (shown)
        m_indicator->raise();
}

QCoro::Task<void> PullToRefresh::run(QPointer<PullToRefresh> self)
{
    if (!self || !self->m_onRefresh)
        co_return;
    self->m_refreshing = true;
    self->placeIndicator();
    std::exception_ptr failure;
    try {
        auto refreshing = self->m_onRefresh();
        co_await std::move(refreshing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    self->m_refreshing = false;
    self->placeIndicator();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace ui
