#pragma once

// The waiter's side of the kitchen: the one rule that finds ready, unserved lines on open checks
// (for the ready page and the shell's ready badge), the watch that notices lines newly ready for
// the device user, and the toasts that announce them.

#include "pos/models/check.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace core {
class Preferences;
}

namespace pos::client {
class PosStore;
} // namespace pos::client

namespace features::ready {

struct ReadyLine {
    pos::PosCheck check;
    pos::PosCheckLine line;
};

/// The ready, unvoided lines of the store's open checks (of `user`'s checks only when `onlyMine`),
/// by `readyAt` as text (a missing one first).
[[nodiscard]] QList<ReadyLine> readyLines(const pos::client::PosStore* store, bool onlyMine, const std::optional<QString>& user);
/// The page's lines: every waiter's unless `waiterSeesAllTables` is off; the device user stands
/// for `user` whenever the store knows one.
[[nodiscard]] QList<ReadyLine> readyListLines(const pos::client::PosStore* store, const std::optional<QString>& user);
/// The number of ready lines on the waiter's own checks.
[[nodiscard]] int readyBadgeCount(const pos::client::PosStore* store, const std::optional<QString>& user);
/// The lines grouped by check, groups in the order of their first line.
[[nodiscard]] QList<QList<ReadyLine>> groupReadyLines(const QList<ReadyLine>& lines);
/// "<title>: <names> hazır", the distinct names in order.
[[nodiscard]] QString readyToastText(const QList<ReadyLine>& group);

/// One per store (a child of it): publishes, after each store change, the lines that became
/// ready on the device user's checks since the previous evaluation.
class ReadyWatch final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static ReadyWatch* of(pos::client::PosStore* store);
    [[nodiscard]] bool hasKnown() const { return m_known.has_value(); }

Q_SIGNALS:
    void newlyReady(const QList<features::ready::ReadyLine>& batch);

private:
    explicit ReadyWatch(pos::client::PosStore* store);
    void evaluate();

    QPointer<pos::client::PosStore> m_store;
    std::optional<QSet<QString>> m_known;
};

/// Turns batches of newly ready lines into toasts and one sound, for waiters only. The shell
/// attaches one to itself and hands it its store.
class ReadyToasts final : public QObject {
    Q_OBJECT
public:
    /// The sound hook; by default the notification sound.
    static std::function<void()>& readySoundPlayer();

    ReadyToasts(QWidget* host, pos::client::PosStore* store, core::Preferences* preferences);
    /// Follows another store (a new subscription only when it is another object).
    void setStore(pos::client::PosStore* store);
    [[nodiscard]] pos::client::PosStore* store() const;

private:
    void listen();
    void show(const QList<ReadyLine>& batch);

    QPointer<QWidget> m_host;
    QPointer<pos::client::PosStore> m_store;
    core::Preferences* m_preferences;
    QMetaObject::Connection m_subscription;
};

} // namespace features::ready
