/*
 * Writes begin and end marks for scoped sections to the kernel's trace marker. The first section
 * opens the marker and caches the descriptor, or the fact that there is none, in g_marker for all
 * threads. A constructor writes the begin mark and the destructor the matching end.
 */
#include "platform/trace_section.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTrace, "velmora.trace")

namespace platform {

namespace {

// g_marker has three states: -2 not tried yet, -1 off, 0 or more an open descriptor. Caching -1
// means the environment and the paths are tried once, not per section.
constexpr int kUnopened = -2;
std::atomic<int> g_marker {kUnopened};

int openMarker()
{
    const char* wanted = std::getenv("VELMORA_TRACE_SECTIONS");
    if (!wanted || std::strcmp(wanted, "1") != 0)
        return -1;
    for (const char* path : {"/sys/kernel/tracing/trace_marker", "/sys/kernel/debug/tracing/trace_marker"}) {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            return fd;
    }
    qCWarning(lcTrace) << "trace sections are off: the kernel's trace_marker cannot be opened";
    return -1;
}

int marker()
{
    int fd = g_marker.load(std::memory_order_relaxed);
    if (fd != kUnopened)
        return fd;
    const int opened = openMarker();
    // Two threads may both get here. The loser's exchange fails and puts the winner's descriptor
    // into expected, so it closes its own and uses that one.
    int expected = kUnopened;
    if (g_marker.compare_exchange_strong(expected, opened))
        return opened;
    if (opened >= 0)
        ::close(opened); // another thread opened it first
    return expected;
}

void writeMarker(int fd, const char* text, int length)
{
    // One write per marker: the kernel keeps each write whole, whichever thread it comes from.
    if (length > 0 && ::write(fd, text, size_t(length)) < 0) {
        // A tracer that went away is not the program's failure; the section is simply lost.
    }
}

} // namespace

TraceSection::TraceSection(const char* name)
{
    const int fd = marker();
    if (fd < 0)
        return;
    char text[160];
    const int length = std::snprintf(text, sizeof text, "B|%d|%s", int(::getpid()), name);
    // snprintf returns the length the full text would need. A 200-character name gives more than
    // 160, so the write is capped at the 159 characters really in the buffer.
    writeMarker(fd, text, std::min(length, int(sizeof text) - 1));
    m_open = true;
}

TraceSection::~TraceSection()
{
    // Without a begin mark there must be no end mark, or it would close an enclosing section on
    // this thread.
    if (!m_open)
        return;
    const int fd = marker();
    if (fd < 0)
        return;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "E|%d", int(::getpid()));
    writeMarker(fd, text, std::min(length, int(sizeof text) - 1));
}

int setTraceMarkerForTesting(int fd)
{
    const int previous = g_marker.exchange(fd);
    // The not-tried state is reported as -1; passing that back leaves sections off instead of
    // triggering a new open.
    return previous == kUnopened ? -1 : previous;
}

} // namespace platform
