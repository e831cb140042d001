#pragma once

// Keeping the display on while a screen that people watch from a distance is open (the kitchen
// display). On the Linux desktop the freedesktop screen saver service is asked to hold off;
// where there is none, nothing happens. Every failure is ignored: a display that dims is not
// worth an error.

#include <QDBusConnection>
#include <QList>
#include <QString>

#include <QObject>

#include <memory>
#include <optional>

namespace platform {

class ScreenAwake {
public:
    virtual ~ScreenAwake() = default;
    /// Keeps the display on (true) or lets it sleep again (false). Repeating a value is harmless.
    virtual void setAwake(bool awake) = 0;

    /// The service in use: the session bus's screen saver unless a test installed its own.
    static ScreenAwake& current();
    /// Installs `service` (nullptr restores the default); returns the previous one.
    static ScreenAwake* setCurrent(ScreenAwake* service);
};

/// Over "org.freedesktop.ScreenSaver" (Inhibit / UnInhibit) on the given bus. The calls do not
/// block: the answer to Inhibit arrives later, and a release asked for meanwhile is done then.
class DbusScreenAwake final : public ScreenAwake {
public:
    explicit DbusScreenAwake(QDBusConnection bus = QDBusConnection::sessionBus());
    ~DbusScreenAwake() override;
    void setAwake(bool awake) override;

    [[nodiscard]] std::optional<quint32> cookie() const { return m_cookie; }

private:
    void inhibit();
    void release();

    QDBusConnection m_bus;
    std::unique_ptr<QObject> m_context;
    bool m_wanted = false;
    bool m_pending = false;
    std::optional<quint32> m_cookie;
    bool m_warned = false;
};

} // namespace platform
