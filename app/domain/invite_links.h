#pragma once

// Sign-up links handed out by delivery centers: "velmora-restaurant://uye-ol?kod=1234" (or the
// same path and query as a bare route). The application receives them as an argument at start
// or forwarded by a second start while it runs; the sign-in screen takes the pending code.

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace domain {

inline const QString kInviteScheme = QStringLiteral("velmora-restaurant");

/// The valid center code of a sign-up link, or none for any other text.
[[nodiscard]] std::optional<QString> inviteCenterCode(const QString& link);

class InviteLinks final : public QObject {
    Q_OBJECT
public:
    explicit InviteLinks(QObject* parent = nullptr);

    /// The one instance of the application, made on first use.
    static InviteLinks& instance();

    /// Runs once (later calls do nothing): reads the start arguments, each but "/" passed to
    /// `receive` until one is taken as a link.
    void install(const QStringList& startArguments);
    [[nodiscard]] bool installed() const { return m_installed; }

    /// Arguments forwarded by a second start of the program; answers whether one was a link.
    bool receiveForwarded(const QStringList& arguments);

    /// Takes `text` when it is a link of the scheme or a sign-up route: keeps its code (when it
    /// has a valid one) as pending, replacing an untaken one, notifies, and answers true.
    /// Any other text changes nothing and answers false.
    bool receive(const QString& text);

    /// The pending code, cleared by taking it.
    [[nodiscard]] std::optional<QString> take();
    [[nodiscard]] const std::optional<QString>& pending() const { return m_pending; }

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> m_pending;
    bool m_installed = false;
};

} // namespace domain
