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

/// The answer to a channel call: a value, or an error code with a message.
struct MethodResult {
    QVariant value;
    QString errorCode; // empty on success
    QString errorMessage;

    [[nodiscard]] bool ok() const { return errorCode.isEmpty(); }
    static MethodResult success(QVariant v = {}) { return {std::move(v), {}, {}}; }
    static MethodResult error(QString code, QString message = {}) { return {{}, std::move(code), std::move(message)}; }
};

using MethodHandler = std::function<MethodResult(const QString& method, const QVariant& arguments)>;

/// Named method channels between the application and the native host.
class MethodChannels {
public:
    void setHandler(const QString& channel, MethodHandler handler);
    [[nodiscard]] bool hasHandler(const QString& channel) const;
    /// Calls `method` on `channel`; a channel without a handler answers "MISSING_PLUGIN".
    MethodResult invoke(const QString& channel, const QString& method, const QVariant& arguments) const;

private:
    QHash<QString, MethodHandler> m_handlers;
};

/// The standard value codec of the channels: null, bool, 64-bit integer, real, UTF-8 text,
/// bytes, lists and string-keyed maps, as a compact tagged binary form.
QByteArray encodeValue(const QVariant& value);
/// Decodes what `encodeValue` wrote; answers an invalid QVariant for malformed or truncated input.
QVariant decodeValue(const QByteArray& bytes);

/// What the program hands to the application's entry.
struct EntryContext {
    QStringList arguments;  // without the program's own graphics switches
    QWidget* mainWindow = nullptr;
    MethodChannels* channels = nullptr;
    QString dataFolder;
};

/// The application's entry, exported by libapp.so under `kAppEntrySymbol`.
using AppEntry = int (*)(EntryContext* context);
inline constexpr const char* kAppEntrySymbol = "velmora_app_entry";

} // namespace engine
