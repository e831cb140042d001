#pragma once

// Makes a destination's page the way its feature registered it (`shell_destinations.cpp`), with
// what the shell hands pages: the counting context, the way to other pages, and the notices that
// stand in for a page (a removed or passive restaurant, a workspace still loading or failed).
// It exists so the shell keeps only its pages and the moves between them; how a page is made,
// and what surrounds it, is here. `ShellSidePage` holds one side's page and asks it for parts.

#include "base/json.h"
#include "domain/shell_destinations.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace core {
class Preferences;
} // namespace core

namespace cloud {
class Api;
class Workspace;
} // namespace cloud

namespace domain {
class DesktopUpdates;
} // namespace domain

namespace pos::client {
class PosStore;
} // namespace pos::client

namespace printing {
class ReceiptPrinting;
}

namespace widgets {
class ShellPages;
struct DestinationContext;
} // namespace widgets

namespace shell {

/// What stands on a side page in place of, or as, the destination's page.
enum class PageContent { page, removedNotice, passiveNotice, loading, failed };

class ShellPageFactory final {
public:
    struct Inputs {
        cloud::Api* api = nullptr;
        cloud::Workspace* workspace = nullptr;
        core::Preferences* preferences = nullptr;
        domain::DesktopUpdates* updates = nullptr;
        widgets::ShellPages* pages = nullptr;
        printing::ReceiptPrinting* receipts = nullptr;
        std::optional<QString> userId;
        std::shared_ptr<std::map<QString, QString>> messageDrafts;
        /// The store the pages read (one handed down above the shell, else the session's).
        std::function<pos::client::PosStore*()> posStore;
        std::function<void(domain::ShellDestination)> go;
        std::function<bool(domain::ShellDestination)> can;
        std::function<bool()> salonShown;
        std::function<bool()> compact;
        /// Reads the workspace again (the failed page's retry).
        std::function<void()> refresh;
        /// Opens the hub administration (the point-of-sale set-up banner).
        std::function<void()> openHubAdmin;
    };
    explicit ShellPageFactory(Inputs inputs);

    /// What a destination counts its badge from.
    [[nodiscard]] widgets::DestinationContext countingContext() const;
    /// What a destination makes its page from: the counting context and the way to other pages.
    [[nodiscard]] widgets::DestinationContext pageContext() const;

    /// What the side shows for `d` in the workspace's current state.
    [[nodiscard]] PageContent contentOf(domain::ShellDestination d) const;
    /// The page of `d`, or the notice that stands in for it, as `contentOf` says.
    [[nodiscard]] QWidget* makeContent(domain::ShellDestination d, PageContent content) const;
    /// The banners above a point-of-sale page; none above other pages.
    [[nodiscard]] QWidget* makePosBanners(domain::ShellDestination d, QWidget* parent) const;
    /// The update offer above every page; none where the host has no update checker.
    [[nodiscard]] QWidget* makeUpdateBanner(QWidget* parent) const;

    /// The center-setup notice's text while the center's set-up is pending, else none.
    [[nodiscard]] std::optional<QString> centerSetupText() const;
    /// Whether the passive restaurant's banner stands above `d`'s page.
    [[nodiscard]] bool passiveBanner(domain::ShellDestination d) const;

private:
    [[nodiscard]] QWidget* makePage(domain::ShellDestination d) const;

    Inputs m_inputs;
};

/// The full-page notice of a removed or passive restaurant.
class RestaurantAccessNotice final : public QWidget {
    Q_OBJECT
public:
    RestaurantAccessNotice(bool removed, std::function<void()> signOut, QWidget* parent = nullptr);
};

/// "<center> kurulumu sürüyor."
[[nodiscard]] QString centerSetupNotice(const QString& centerName);

} // namespace shell
