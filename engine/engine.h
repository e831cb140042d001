#pragma once

// The small host layer shared by the program and the application library: named method channels
// with a standard value codec, the plug-in registrar and the application's entry signature.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QWidget;

namespace engine {

/// The one answer to a channel call: success with a value, an error with a code and message, or
/// "not implemented" for a method the handler does not know.
struct MethodResult {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::Success;
    QVariant value;
    QString errorCode;
    QString errorMessage;

    [[nodiscard]] bool ok() const { return kind == Kind::Success; }
    [[nodiscard]] bool notImplemented() const { return kind == Kind::NotImplemented; }
    static MethodResult success(QVariant v = {}) { return {Kind::Success, std::move(v), {}, {}}; }
    static MethodResult error(QString code, QString message = {}) { return {Kind::Error, {}, std::move(code), std::move(message)}; }
    static MethodResult notImplementedResult() { return {Kind::NotImplemented, {}, {}, {}}; }
};

using MethodHandler = std::function<MethodResult(const QString& method, const QVariant& arguments)>;

/// Named method channels between the application and the native host.
class MethodChannels {
public:
    void setHandler(const QString& channel, MethodHandler handler);
    [[nodiscard]] bool hasHandler(const QString& channel) const;
    /// Calls `method` on `channel`; a channel without a handler answers the error "MISSING_PLUGIN".
    MethodResult invoke(const QString& channel, const QString& method, const QVariant& arguments) const;

private:
    QHash<QString, MethodHandler> m_handlers;
};

/// The standard value codec of the channels: null, bool, 64-bit integer, real, UTF-8 text,
/// bytes, lists and string-keyed maps, as a compact tagged binary form.
QByteArray encodeValue(const QVariant& value);
/// Decodes what `encodeValue` wrote; answers an invalid QVariant for malformed or truncated input.
QVariant decodeValue(const QByteArray& bytes);

/// The native plug-ins the program hosts, registered by name in the program's order. Each
/// registration may install channel handlers; the application can ask which plug-ins exist.
class PluginRegistrar {
public:
    explicit PluginRegistrar(MethodChannels& channels)
        : m_channels(channels)
    {
    }
    void registerPlugin(const QString& name, const std::function<void(MethodChannels&)>& install = {});
    [[nodiscard]] const QStringList& plugins() const { return m_plugins; }
    [[nodiscard]] bool has(const QString& name) const { return m_plugins.contains(name); }

private:
    MethodChannels& m_channels;
    QStringList m_plugins;
};

/// What the program hands to the application's entry.
struct EntryContext {
    QStringList arguments; // without the program's own graphics switches
    QWidget* mainWindow = nullptr;
    MethodChannels* channels = nullptr;
    const PluginRegistrar* plugins = nullptr;
    QString dataFolder;
};

/// The main window's fixed identity, shared by the program that creates it and the application's
/// window-attention code that looks for it.
inline constexpr char kMainWindowTitle[] = "Velmora Divavuda";
inline constexpr char kMainWindowObjectName[] = "VelmoraDivavudaMainWindow";

/// The application's entry, exported by libapp.so under `kAppEntrySymbol`.
using AppEntry = int (*)(EntryContext* context);
inline constexpr const char* kAppEntrySymbol = "velmora_app_entry";

} // namespace engine
