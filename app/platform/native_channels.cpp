/*
 * Holds the process-wide method channels; until some are installed, callers share one
 * default-constructed object.
 */
#include "platform/native_channels.h"

namespace platform {

namespace {
engine::MethodChannels* g_channels = nullptr;
}

engine::MethodChannels& nativeChannels()
{
    static engine::MethodChannels none;
    return g_channels ? *g_channels : none;
}

engine::MethodChannels* setNativeChannels(engine::MethodChannels* channels)
{
    // Handed back undeleted, so the caller can reinstall it later.
    engine::MethodChannels* previous = g_channels;
    g_channels = channels;
    return previous;
}

} // namespace platform
