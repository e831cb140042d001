// The reference for start-up and for resident memory: the least Qt Widgets program that shows
// one window and ends after its first painted frame. With VELMORA_PRINT_RESIDENT=1 it prints its
// resident megabytes once that frame is drawn ("resident <MiB>"), read as the memory benchmark
// reads the program's.
#include "support/resident_memory.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

#include <cstdio>

namespace {
class Quitter final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            // Queued: the frame is finished, and what it posted has run, before the reading.
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    if (qEnvironmentVariableIntValue("VELMORA_PRINT_RESIDENT") == 1) {
                        std::printf("resident %.3f\n", bench::residentMegabytes());
                        std::fflush(stdout);
                    }
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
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
