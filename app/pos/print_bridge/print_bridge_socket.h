#pragma once

// The print-agent socket: one WebSocket to the hub, opened the way every hub socket is opened
// (same message limits), carrying text frames both ways.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <optional>

class QWebSocket;

namespace pos::print_bridge {

/// One open print-agent socket. Frames arrive as signals once `startDelivery` has been called
/// (frames that came earlier wait for it); `ended` is the last signal.
class PrintBridgeSocket : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /// Sends one text frame.
    virtual void add(const QString& text) = 0;
    /// Closes the socket without waiting; never fails.
    virtual void close() = 0;
    /// The close code once the socket has closed.
    [[nodiscard]] virtual std::optional<int> closeCode() const = 0;
    virtual void startDelivery() = 0;

Q_SIGNALS:
    void textFrame(const QString& text);
    void binaryFrame(const QByteArray& bytes);
    void ended();
};

/// Over a hub WebSocket.
class HubChannelSocket final : public PrintBridgeSocket {
    Q_OBJECT
public:
    explicit HubChannelSocket(QObject* parent = nullptr);
    ~HubChannelSocket() override;

    void add(const QString& text) override;
    void close() override;
    [[nodiscard]] std::optional<int> closeCode() const override { return m_closeCode; }
    void startDelivery() override;

    /// Starts opening; `settled` follows once, when the handshake is done or opening failed.
    void open(const QUrl& uri);
    [[nodiscard]] bool isOpen() const { return m_open; }

Q_SIGNALS:
    void settled(bool opened);

private:
    void queue(int kind, const QVariant& value);
    void flush();
    void onDisconnected();

    QPointer<QWebSocket> m_socket;
    QList<QPair<int, QVariant>> m_pending;
    bool m_open = false;
    bool m_settled = false;
    bool m_delivering = false;
    bool m_ended = false;
    std::optional<int> m_closeCode;
};

/// The failure of opening a print-agent socket. Its text never carries the address (the
/// address holds the device token).
class PrintBridgeSocketError final : public std::exception {
public:
    explicit PrintBridgeSocketError(const char* what)
        : m_what(what)
    {
    }
    [[nodiscard]] const char* what() const noexcept override { return m_what; }

private:
    const char* m_what;
};

inline constexpr qint64 kPrintBridgeOpenTimeoutMs = 10000;

/// Opens the socket and waits at most `timeoutMs` for the handshake. The caller owns the
/// result. On failure or time-out the half-open socket is closed and PrintBridgeSocketError thrown.
QCoro::Task<HubChannelSocket*> connectPrintBridgeSocket(QUrl uri, qint64 timeoutMs = kPrintBridgeOpenTimeoutMs);

} // namespace pos::print_bridge
