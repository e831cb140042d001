#include "ui/first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace ui {

namespace {

bool g_framePainted = false;

// Two queued hops: the first is delivered with the events the frame itself posted (layout
// requests, the program's own first-frame hook), the work only after them.
void runAfterPosted(QObject* context, std::function<void()> work)
{
    QMetaObject::invokeMethod(
        context, [context, work = std::move(work)]() mutable { QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection); },
        Qt::QueuedConnection);
}

// Sees every event of the application until the first paint, then lets go; a child of the
// context, so it goes with it.
class FirstFrameWatch final : public QObject {
public:
    FirstFrameWatch(QObject* context, std::function<void()> work)
        : QObject(context)
        , m_work(std::move(work))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_work) {
            g_framePainted = true;
            QCoreApplication::instance()->removeEventFilter(this);
            runAfterPosted(parent(), std::exchange(m_work, {}));
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_work;
};

} // namespace

void afterFirstFrame(QObject* context, std::function<void()> work)
{
    if (!context || !work)
        return;
    if (g_framePainted)
        runAfterPosted(context, std::move(work));
    else
        new FirstFrameWatch(context, std::move(work));
}

} // namespace ui
