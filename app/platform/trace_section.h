#pragma once

// Named synchronous sections on the system's tracing timeline, so a profile taken with the
// kernel's tracer (trace-cmd, perfetto) shows where a frame's time went. On Linux the sections
// are ftrace "trace_marker" slices ("B|pid|name" opens one, "E|pid" closes it on the same
// thread). They are written only when VELMORA_TRACE_SECTIONS=1 is set and the marker file can be
// opened (it usually needs the tracing group or root); otherwise a section costs one relaxed load.

namespace platform {

class TraceSection {
public:
    /// `name` must outlive the section (a string literal).
    explicit TraceSection(const char* name);
    ~TraceSection();
    TraceSection(const TraceSection&) = delete;
    TraceSection& operator=(const TraceSection&) = delete;

private:
    bool m_open = false;
};

/// Tests: write the sections to `fd` (an open file of the test's) instead of the kernel's marker;
/// -1 turns them off again. Returns the previous descriptor.
int setTraceMarkerForTesting(int fd);

} // namespace platform
