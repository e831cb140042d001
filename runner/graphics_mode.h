#pragma once

#include "runner/platform/user_registry.h"

#include <QString>

#include <functional>
#include <optional>

namespace runner {

enum class GraphicsMode { hardware = 0, software = 1, softwareJustSet = 2 };
enum class Direct3DEntry { noEntry = 0, ownEntry = 1, foreignEntry = 2 };

inline constexpr char kDirect3DKey[] = "Software/Microsoft/Direct3D";
inline constexpr char kSoftwareMarker[] = "VelmoraSoftwareRendering";
inline constexpr int kLowestHardwareLevel = 0xa100; // feature level 10_1
inline constexpr int kEntrySlots = 1000;

struct EntryLookup {
    Direct3DEntry entry = Direct3DEntry::noEntry;
    std::optional<int> firstFree;
};

/// Where the graphics decision reads and writes: the user registry, the log, the probe and the
/// environment. Tests give their own.
struct GraphicsEnvironment {
    UserRegistry* registry = nullptr;
    std::function<void(const QString& message)> log;
    std::function<int()> probeFeatureLevel; // 0 when no device could be made
    std::function<std::optional<QString>()> assumedLevel; // the override variable, when set
};

[[nodiscard]] EntryLookup findDirect3DEntry(const UserRegistry& registry, const QString& fileName);
bool writeSoftwareRenderingEntry(UserRegistry& registry, const QString& fileName, int number);
/// Reads the override the way the program always has: hexadecimal with an optional "0x",
/// stopping at the first other character; unreadable text gives 0.
[[nodiscard]] int parseAssumedLevel(const QString& text);
[[nodiscard]] GraphicsMode chooseGraphicsMode(const QString& executableFileName, const GraphicsEnvironment& env);
/// A process that was already restarted to switch to software rendering never restarts for it
/// again: a store that does not keep the entry would otherwise restart the program forever.
[[nodiscard]] GraphicsMode settleAfterRestart(GraphicsMode mode, bool restartedForSoftware, const GraphicsEnvironment& env);

/// The log line's text without its trailing line feed: "YYYY-MM-DD hh:mm:ss exe: message".
[[nodiscard]] QString graphicsLogLine(const QDateTime& localTime, const QString& executableFileName, const QString& message);
/// Appends one line to "Velmora/graphics.log" in the user's local data folder; failures are silent.
void appendGraphicsLog(const QString& message);
[[nodiscard]] QString graphicsLogPath();
[[nodiscard]] QString executableFileName();

/// The real environment: the INI registry, the log file, an OpenGL probe through an offscreen
/// context (needs the application object) and the "VELMORA_GRAPHICS_ASSUME_LEVEL" variable.
[[nodiscard]] GraphicsEnvironment systemGraphicsEnvironment(UserRegistry& registry);
/// The feature level the OpenGL driver offers, expressed on the Direct3D scale the decision uses.
[[nodiscard]] int probeOpenGlFeatureLevel();
[[nodiscard]] int featureLevelForOpenGl(int major, int minor, bool gles);

/// Software rendering for this process: must run before the application object exists.
void enableSoftwareRendering();
[[nodiscard]] bool softwareRendererLoaded();

} // namespace runner
