// The reference for start-up: the least Qt Widgets program that shows one window and ends after
// its first painted frame.
#include <QApplication>
#include <QEvent>
#include <QLabel>

namespace {
class Quitter final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QLabel window(QStringLiteral("Velmora Divavuda"));
    window.resize(1280, 720);
    Quitter quitter;
    window.installEventFilter(&quitter);
    window.show();
    return QApplication::exec();
}
