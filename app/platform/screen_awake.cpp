/*
 * Asks the desktop's screen saver over D-Bus to hold off and withdraws that request later.
 * setAwake records the wish in m_wanted and then sends Inhibit or UnInhibit; the cookie from the
 * Inhibit answer ties the two together. Since that answer comes asynchronously, its handler
 * compares the cookie with the latest wish.
 */
#include "platform/screen_awake.h"

#include "base/current.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcScreenAwake, "velmora.platform.screenawake")

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

core::CurrentSlot<ScreenAwake> g_current;

} // namespace

ScreenAwake& ScreenAwake::current()
{
    static DbusScreenAwake session;
    return g_current.get(session);
}

ScreenAwake* ScreenAwake::setCurrent(ScreenAwake* service)
{
    return g_current.install(service);
}

DbusScreenAwake::DbusScreenAwake(QDBusConnection bus)
    : m_bus(std::move(bus))
    , m_context(std::make_unique<QObject>())
{
}

DbusScreenAwake::~DbusScreenAwake()
{
    m_wanted = false;
    release();
}

void DbusScreenAwake::setAwake(bool awake)
{
    m_wanted = awake;
    if (awake)
        inhibit();
    else
        release();
}

void DbusScreenAwake::inhibit()
{
    // A cookie in hand or on its way already covers the wish. A second Inhibit would bring a
    // second cookie, and m_cookie has room for one.
    if (m_cookie || m_pending)
        return;
    if (!m_bus.isConnected()) {
        // Both failure messages share m_warned, so one service logs at most one of them.
        if (!m_warned) {
            m_warned = true;
            qCInfo(lcScreenAwake) << "no session bus: the display may sleep";
        }
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("Velmora") << QStringLiteral("Mutfak ekranı açık");
    m_pending = true;
    // The watcher belongs to this service's context: an answer after the service went is dropped.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), m_context.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_context.get(), [this, watcher](QDBusPendingCallWatcher*) {
        watcher->deleteLater();
        m_pending = false;
        const QDBusPendingReply<quint32> reply = *watcher;
        if (reply.isError()) {
            if (!m_warned) {
                m_warned = true;
                qCInfo(lcScreenAwake) << "the screen saver service refused:" << reply.error().name();
            }
            return;
        }
        m_cookie = reply.value();
        // If setAwake(false) came while the call was pending, release had no cookie to send. Say
        // cookie 7 arrives now: m_wanted is false, so UnInhibit 7 goes out at once.
        if (!m_wanted)
            release();
    });
}

void DbusScreenAwake::release()
{
    if (!m_cookie || !m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << *m_cookie;
    // Cleared without waiting for an answer, so a repeated release sends nothing and the next
    // inhibit starts afresh.
    m_cookie.reset();
    m_bus.asyncCall(call);
}

} // namespace platform
