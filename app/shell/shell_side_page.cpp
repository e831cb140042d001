/*
 * Asks the page factory what stands at a destination, brings the notice banners up to date, and
 * replaces the page only when the destination or its content differs from what was last shown. One
 * column holds everything in a fixed order: update offer, setup notice, passive notice,
 * point-of-sale banners, page. The notices are inserted by index, so that order is a rule the two
 * methods share.
 */
#include "shell/shell_side_page.h"

#include "ui/clear_layout.h"
#include "ui/status.h"
#include "widgets/shell_icons.h"

#include <QVBoxLayout>

namespace shell {

using domain::ShellDestination;

namespace {

const QString kPassiveText = QStringLiteral("Divavudaınız pasife alındı. Yeni paket gelmez; masa, kasa ve mutfak ekranları "
                                            "çalışmaya devam eder.");

} // namespace

ShellSidePage::ShellSidePage(domain::ShellSide side, const ShellPageFactory& factory, QWidget* parent)
    : QWidget(parent)
    , m_factory(factory)
{
    setObjectName(QStringLiteral("side-page-") + domain::sideName(side));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The body: the banners above the page, then the page.
    auto* body = new QWidget(this);
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The factory may offer no update banner. The flag then stays false and the notices start at
    // index 0 instead of 1.
    if (QWidget* updates = m_factory.makeUpdateBanner(body)) {
        m_column->addWidget(updates);
        m_hasUpdateBanner = true;
    }
    outer->addWidget(body);
}

bool ShellSidePage::showDestination(ShellDestination d)
{
    const PageContent content = m_factory.contentOf(d);
    // Runs before the early return, so a notice appears or goes even when the page itself is kept.
    syncBanners(d);
    if (m_shown && m_shown->first == d && m_shown->second == content)
        return false;
    m_shown = std::pair(d, content);
    ++m_builds;
    // Either pointer may be null, as both are on the first call. The old widgets leave the column
    // before their successors are appended.
    for (QWidget* gone : {m_posBanners.data(), m_content.data()}) {
        if (gone) {
            m_column->removeWidget(gone);
            ui::dropWidget(gone);
        }
    }
    QWidget* body = m_column->parentWidget();
    m_posBanners = m_factory.makePosBanners(d, body);
    if (m_posBanners)
        m_column->addWidget(m_posBanners);
    m_content = m_factory.makeContent(d, content);
    // The stretch of 1 gives the page the height that the banners leave.
    m_column->addWidget(m_content, 1);
    // Shown now, not on a later turn of the event loop: what the user sees is the new page.
    if (m_posBanners)
        m_posBanners->show();
    m_content->show();
    return true;
}

void ShellSidePage::syncBanners(ShellDestination d)
{
    // Both banners stand right below the update offer, in this order, above the page.
    QWidget* body = m_column->parentWidget();
    const int first = m_hasUpdateBanner ? 1 : 0;
    if (const std::optional<QString> setup = m_factory.centerSetupText()) {
        if (!m_centerSetup) {
            m_centerSetup = new ui::InlineBanner(*setup, ui::StatusTone::warning, body);
            m_centerSetup->setObjectName(QStringLiteral("center-setup-notice"));
            m_centerSetup->setIcon(ui::Icon::construction);
            m_centerSetup->setFlat(true);
            m_column->insertWidget(first, m_centerSetup);
            m_centerSetup->show();
        } else if (m_centerSetup->text() != *setup) {
            m_centerSetup->setText(*setup);
        }
    } else if (m_centerSetup) {
        m_column->removeWidget(m_centerSetup);
        ui::dropWidget(m_centerSetup);
        // Cleared at once, so the next call that needs the notice makes a new one instead of
        // writing to the dropped one.
        m_centerSetup = nullptr;
    }
    if (m_factory.passiveBanner(d)) {
        if (!m_passive) {
            m_passive = new ui::InlineBanner(kPassiveText, ui::StatusTone::danger, body);
            m_passive->setObjectName(QStringLiteral("restaurant-passive-banner"));
            m_passive->setIcon(ui::Icon::pauseCircle);
            m_passive->setFlat(true);
            // Counts the banners above: with the update offer and the setup notice the index is 1
            // + 1 = 2, with neither it is 0.
            m_column->insertWidget(first + (m_centerSetup ? 1 : 0), m_passive);
            m_passive->show();
        }
    } else if (m_passive) {
        m_column->removeWidget(m_passive);
        ui::dropWidget(m_passive);
        m_passive = nullptr;
    }
}

} // namespace shell
