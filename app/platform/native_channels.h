#pragma once

#include "engine/engine.h"

namespace platform {

/// The program's method channels, handed over at the application's entry. Without a program
/// (tests, tools) there are none, and every call answers "MISSING_PLUGIN".
engine::MethodChannels& nativeChannels();
/// Installs the channels to use (nullptr goes back to an empty set); returns the previous ones.
engine::MethodChannels* setNativeChannels(engine::MethodChannels* channels);

} // namespace platform
