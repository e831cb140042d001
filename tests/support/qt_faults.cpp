#include "support/qt_faults.h"

#include <mutex>
#include <utility>

namespace testing_support {

namespace {

struct FaultPattern {
    const char* text; // a part of the message
    const char* why;
};

// Short on purpose: only messages that are a fault wherever they come from.
constexpr FaultPattern kFaults[] = {
    {"QObject::connect: No such signal", "a connection by name to a signal that does not exist never fires"},
    {"QObject::connect: No such slot", "a connection by name to a slot that does not exist never runs"},
    {"QObject::connect: Cannot connect", "a connection with a null sender or receiver was never made"},
    {"invalid nullptr parameter", "a connection with a null sender or receiver was never made"},
    {"QObject::connect: Cannot queue arguments", "a queued connection whose argument type is not registered never delivers"},
    {"QMetaObject::invokeMethod: No such method", "a call by name to a method that does not exist never runs"},
    {"cannot be started from another thread", "a timer started off its object's thread never fires"},
    {"cannot be stopped from another thread", "a timer stopped off its object's thread keeps running"},
    {"Cannot create children for a parent that is in a different thread", "the child was made without its parent and is never freed with it"},
    {"new parent is in a different thread", "the object kept its old parent: work reached it from the wrong thread"},
    {"Socket notifiers cannot be enabled or disabled from another thread", "a socket notifier used off its thread misses its events"},
    {"QWidget::setLayout: Attempting to set QLayout", "the widget already had a layout: the second one is dropped and its widgets float"},
    {"QLayout: Attempting to add QLayout", "the widget already had a layout: the second one is dropped and its widgets float"},
    {"QIODevice::write (", "the bytes were written to a device that is closed or not writable and are lost"},
    {"QNativeSocketEngine::write() was not called in", "the bytes were written to a socket that is not connected and are lost"},
    {"QLayout::addChildLayout:", "a layout that already has a parent was added again and is not shown where it was put"},
};

// What the offscreen platform the tests draw on cannot do and says so on every window; a desktop
// session's platform does it, so the line says nothing about the program.
constexpr const char* kPlatformLimits[] = {
    "This plugin does not support propagateSizeHints()",
    // Said by every popup menu.
    "This plugin does not support raise()",
    "This plugin does not support grabbing the keyboard",
    // Said by a window clipped to its rounded shape (the PIN picker).
    "This plugin does not support setting window masks",
};

std::mutex g_mutex;
QStringList g_faults;
QtMessageHandler g_previous = nullptr;

void checkAndPass(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    for (const char* limit : kPlatformLimits) {
        if (message == QLatin1String(limit))
            return;
    }
    noteQtMessage(type, message);
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

void installQtFaultCheck()
{
    g_previous = qInstallMessageHandler(&checkAndPass);
}

void noteQtMessage(QtMsgType type, const QString& message)
{
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return;
    for (const FaultPattern& fault : kFaults) {
        if (message.contains(QLatin1String(fault.text))) {
            std::lock_guard lock(g_mutex);
            g_faults.append(message + QStringLiteral("\n  (a fault: ") + QLatin1String(fault.why) + QLatin1Char(')'));
            return;
        }
    }
}

QStringList takeQtFaults()
{
    std::lock_guard lock(g_mutex);
    return std::exchange(g_faults, {});
}

} // namespace testing_support
