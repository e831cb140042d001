#pragma once

// One side's page holder (salon or paket): the banners above the page and the page itself. It
// exists so that a change which keeps the page keeps its widgets: the page (with its typed text,
// focus and scroll position) is made again only when the destination or what stands in its place
// changes; the banners come, go and take their texts in place.

#include "domain/shell_destinations.h"
#include "shell/shell_page_factory.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace ui {
class InlineBanner;
}

namespace shell {

class ShellSidePage final : public QWidget {
    Q_OBJECT
public:
    ShellSidePage(domain::ShellSide side, const ShellPageFactory& factory, QWidget* parent = nullptr);

    /// Shows `d` in the workspace's current state; true when the page was made again.
    bool showDestination(domain::ShellDestination d);
    /// How often the page was made.
    [[nodiscard]] int builds() const { return m_builds; }

private:
    void syncBanners(domain::ShellDestination d);

    const ShellPageFactory& m_factory;
    QVBoxLayout* m_column = nullptr;
    std::optional<std::pair<domain::ShellDestination, PageContent>> m_shown;
    int m_builds = 0;
    bool m_hasUpdateBanner = false;
    QPointer<ui::InlineBanner> m_centerSetup;
    QPointer<ui::InlineBanner> m_passive;
    QPointer<QWidget> m_posBanners;
    QPointer<QWidget> m_content;
};

} // namespace shell
