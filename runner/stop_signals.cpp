#include "runner/stop_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace runner {

namespace {

// The write end of the pair the handler writes to: the only thing a signal handler may touch
// here is write(2) on it.
int g_signalWrite = -1;
int g_signalRead = -1;

void onSignal(int number)
{
    const char byte = char(number);
    if (g_signalWrite >= 0)
        (void)!::write(g_signalWrite, &byte, 1);
}

} // namespace

StopSignals::StopSignals(std::function<void()> stop, QObject* parent)
    : QObject(parent)
    , m_stop(std::move(stop))
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0)
        return;
    g_signalWrite = pair[0];
    g_signalRead = pair[1];
    m_notifier = new QSocketNotifier(g_signalRead, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(g_signalRead, bytes, sizeof bytes) > 0) { }
        if (m_stop)
            m_stop();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

StopSignals::~StopSignals()
{
    // Back to the default: a signal after this point ends the process as usual.
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (g_signalWrite >= 0)
        ::close(g_signalWrite);
    if (g_signalRead >= 0)
        ::close(g_signalRead);
    g_signalWrite = g_signalRead = -1;
}

} // namespace runner
