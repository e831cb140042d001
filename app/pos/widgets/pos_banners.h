#pragma once

// What the connection to the hub allows at the moment, for every point-of-sale screen: the
// connection text of a state, the banner lines that explain a degraded connection (with a retry
// or the hub setup), the strip of banners the shell mounts above every point-of-sale page, the
// gate that lets a view drop its write controls while the hub is away (the cloud's read-only
// view), and the stand-in for screens that only work with the hub.
//
// All three views follow the connection view of the nearest `PosConnectionScope` (and the staff
// access scope) from the moment they are first shown, and update in place on every change.

#include "pos/client/pos_connection.h"
#include "ui/keyed_rows.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace pos::kit {

/// The scopes a view follows (it follows the nearest ones each time it is shown or asked to).
struct FollowedScopes {
    QPointer<ui::CarriedScope> connection;
    QPointer<ui::CarriedScope> access;
};

namespace PosBannerText {
[[nodiscard]] QString hubWithoutInternet(qint64 pendingOps);
[[nodiscard]] QString hostedSyncDelayed(qint64 pendingOps);
} // namespace PosBannerText

/// One banner: `key` is also its control key (its action button's is key + "-action").
struct PosBannerLine {
    QString key;
    QString text;
    ui::StatusTone tone = ui::StatusTone::info;
    std::optional<QString> actionLabel;
    std::function<void()> onAction;
};

/// The banners of a connection, in order: at most one for the state (read-only, offline, hub
/// without internet, setup, pairing), then, unless point of sale does not apply, push blocked
/// and a suspect hub clock. The setup banner offers `onSetup` only to those who may manage the hub.
[[nodiscard]] QList<PosBannerLine> posBannerLines(client::PosConnectionView& view, bool canManageHub, std::function<void()> onSetup = {});

/// The strip of banners for the connection in scope (nothing without one, or without lines):
/// edge-to-edge kit banners keyed by their lines, with a small secondary action button.
class PosBanners final : public QWidget {
    Q_OBJECT
public:
    explicit PosBanners(std::function<void()> onSetup = {}, QWidget* parent = nullptr);
    /// The keys of the banners shown now, top to bottom.
    [[nodiscard]] QStringList shownKeys() const { return m_banners.keys(); }
    /// Follows the nearest scopes and refreshes now (also done by every show).
    void follow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    std::function<void()> m_onSetup;
    ui::KeyedRows<ui::InlineBanner> m_banners;
    FollowedScopes m_scopes;
};

/// Shows what `builder` makes for the current `posCanWrite` of its place, and builds it again
/// whenever that flag changes (so write controls appear and disappear with the hub).
class ReadOnlyGate final : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* context, bool canWrite)>;
    explicit ReadOnlyGate(Builder builder, QWidget* parent = nullptr);
    [[nodiscard]] std::optional<bool> shownCanWrite() const { return m_canWrite; }
    [[nodiscard]] QWidget* content() const { return m_content; }
    void follow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    Builder m_builder;
    QVBoxLayout* m_column;
    QPointer<QWidget> m_content;
    std::optional<bool> m_canWrite;
    FollowedScopes m_scopes;
};

/// `child` while the connection in scope is the hub; otherwise an empty state with the state's
/// connection text, keyed "hub-required". The child is kept (hidden) while the hub is away.
class HubRequired final : public QWidget {
    Q_OBJECT
public:
    explicit HubRequired(QWidget* child, QWidget* parent = nullptr);
    [[nodiscard]] QWidget* child() const { return m_child; }
    [[nodiscard]] ui::EmptyState* placeholder() const { return m_placeholder; }
    void follow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QPointer<QWidget> m_child;
    QVBoxLayout* m_column;
    QPointer<ui::EmptyState> m_placeholder;
    std::optional<client::PosConnectionState> m_state;
    FollowedScopes m_scopes;
};

} // namespace pos::kit
