#include "shell/broadcast_popup.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "cloud/workspace.h"
#include "domain/messages/conversation_feed.h"
#include "domain/order_facts.h"
#include "shell/desktop_shell.h"
#include "ui/buttons.h"
#include "ui/center_brand.h"
#include "ui/clear_layout.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace shell {

namespace {

constexpr int kRadius = 16;
constexpr int kPadding = 16;
constexpr int kElevationBlur = 16;
constexpr int kElevationOffset = 4;
constexpr int kLogoSize = 22;

/// The announcement's center name when it carries one, else the workspace center's display name.
Json brandCenter(const cloud::Center& center, const cloud::Announcement& announcement)
{
    Json copy = center.raw;
    const QString named = announcement.centerName.simplified();
    copy["name"] = core::toStd(named.isEmpty() ? center.displayName() : named);
    return copy;
}

} // namespace

// --- CenterBrandRow ------------------------------------------------------------------------

CenterBrandRow::CenterBrandRow(const Json& center, const QString& apiBase, int logoSize, const QFont& font, const QColor& colour, QWidget* parent)
    : QWidget(parent)
    , m_name(ui::centerDisplayName(center))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new ui::CenterLogo(center, apiBase, logoSize, this), 0, Qt::AlignVCenter);
    auto* name = new ui::ElidedLabel(m_name, this);
    name->setObjectName(QStringLiteral("center-brand-name"));
    name->setFont(font);
    name->setColour(colour);
    row->addWidget(name, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// --- BroadcastPopup ------------------------------------------------------------------------

BroadcastPopup::BroadcastPopup(cloud::Workspace& workspace, QWidget* parent, std::function<bool()> compact)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_compact(std::move(compact))
{
    setObjectName(QStringLiteral("broadcast-popup"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(kElevationBlur);
    shadow->setOffset(0, kElevationOffset);
    shadow->setColor(ui::palette::shadow());
    setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);
    hide();
    installEventFilter(this);
    if (parent)
        parent->installEventFilter(this);
    buildContent();
    // The unread announcements, the restaurant's access (none shows for a closed one) and the
    // center whose brand heads the popup.
    cloud::connectParts(workspace, {&cloud::Workspace::unreadChanged, &cloud::Workspace::loadStateChanged, &cloud::Workspace::restaurantChanged},
                        this, &BroadcastPopup::refresh);
    refresh();
}

BroadcastPopup::~BroadcastPopup()
{
    if (QWidget* area = parentWidget())
        area->removeEventFilter(this);
}

std::optional<cloud::Announcement> BroadcastPopup::pick() const
{
    if (!m_workspace || m_workspace->disposed() || m_workspace->accessState())
        return std::nullopt;
    for (const cloud::Announcement& announcement : m_workspace->unreadBroadcasts()) {
        if (!m_dismissed.count(announcement.id))
            return announcement;
    }
    return std::nullopt;
}

void BroadcastPopup::buildContent()
{
    // Made once; `refresh` fills it from the announcement shown.
    auto* content = new QWidget(this);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The brand row (index 0) is made for its center; the rest stays for the popup's life.
    m_column->addSpacing(4);

    m_title = new ui::WrappedText(QString(), 0, content);
    m_title->setObjectName(QStringLiteral("broadcast-popup-title"));
    m_title->setFont(ui::appFont(15, QFont::Bold));
    m_title->setColour(ui::palette::ink);
    m_column->addWidget(m_title);
    m_column->addSpacing(6);

    m_body = ui::plainLabel(QString(), ui::appFont(13, QFont::Medium), ui::palette::ink, content);
    m_body->setObjectName(QStringLiteral("broadcast-popup-body"));
    m_body->setWordWrap(true);
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_body->setCursor(Qt::IBeamCursor);
    m_column->addWidget(m_body);
    m_column->addSpacing(10);

    const QPointer<BroadcastPopup> self(this);
    auto* ok = new ui::AppButton(
        QStringLiteral("Tamam"),
        [self] {
            if (self)
                self->acknowledge();
        },
        ui::ButtonTone::primary, content);
    ok->setObjectName(QStringLiteral("broadcast-popup-ok"));
    m_column->addWidget(ok, 0, Qt::AlignRight);

    layout()->addWidget(content);
}

void BroadcastPopup::refresh()
{
    const std::optional<cloud::Announcement> next = pick();
    if (!next) {
        m_shown.reset();
        hide();
        return;
    }
    const Json center = brandCenter(m_workspace->center(), *next);
    const QString apiBase = m_workspace->api().baseUrl();
    const std::string brandKey = center.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n' + apiBase.toStdString();
    m_shown = next;
    // Assistive tools hear what this is and its title.
    setAccessibleName(next->title);
    setAccessibleDescription(QStringLiteral("Duyuru"));
    if (brandKey != m_brandKey || !m_brand) {
        // The logo is loaded for its center: a new center gets a new row.
        m_brandKey = brandKey;
        if (m_brand) {
            m_column->removeWidget(m_brand);
            ui::dropWidget(m_brand);
        }
        m_brand = new CenterBrandRow(center, apiBase, kLogoSize, ui::appFont(11.5, QFont::Bold), ui::toneColours(ui::StatusTone::warning).foreground,
                                     m_title->parentWidget());
        m_brand->setObjectName(QStringLiteral("broadcast-popup-center"));
        m_column->insertWidget(0, m_brand, 0, Qt::AlignLeft);
    }
    // Unchanged texts are left alone: a poll that brings the same announcement back keeps a
    // selection in its body.
    const QString& title = next->title;
    if (m_title->text() != title)
        m_title->setText(title);
    const QString& body = next->body;
    if (m_body->text() != body)
        m_body->setText(body);
    show();
    place();
    raise();
}

void BroadcastPopup::acknowledge()
{
    if (!m_shown)
        return;
    const QString id = m_shown->id;
    // Hidden before the write starts, so a second press acts on the next announcement.
    m_dismissed.insert(id);
    refresh();
    core::fireAndForget(markRead(m_workspace, id), QStringLiteral("announcement read mark"));
}

QCoro::Task<void> BroadcastPopup::markRead(QPointer<cloud::Workspace> workspace, QString id)
{
    // The read mark of the announcements (also while the workspace is offline), then the unread
    // counts.
    bool failed = false;
    try {
        auto mark = domain::markAnnouncementRead(workspace, id);
        co_await std::move(mark);
    } catch (...) {
        // Not shown: the cloud still counts it unread, so a later shell shows it again.
        core::logDroppedFailure(u"announcement read mark");
        failed = true;
    }
    // Whatever the outcome, the unread state is read again.
    if (failed && workspace && !workspace->disposed()) {
        auto unread = workspace->refreshUnread();
        co_await std::move(unread);
    }
}

int BroadcastPopup::heightForWidth(int width) const
{
    QLayout* column = layout();
    return column->hasHeightForWidth() ? column->totalHeightForWidth(width) : column->totalSizeHint().height();
}

void BroadcastPopup::reposition()
{
    if (!m_shown)
        return;
    place();
    raise();
}

void BroadcastPopup::place()
{
    QWidget* area = parentWidget();
    if (!area || !m_shown)
        return;
    const int w = std::max(0, std::min(kMaxWidth, area->width() - 2 * kSideMargin));
    const int x = (area->width() - w) / 2;
    const int y = m_compact && m_compact() ? kCompactTopMargin : kTopMargin;
    const QRect target(x, y, w, heightForWidth(w));
    if (geometry() != target)
        setGeometry(target);
}

bool BroadcastPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            place();
        else if (event->type() == QEvent::ChildAdded)
            QMetaObject::invokeMethod(
                this, [this] { raise(); }, Qt::QueuedConnection);
    }
    if (watched == this && event->type() == QEvent::LayoutRequest)
        place();
    return false;
}

void BroadcastPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::toneColours(ui::StatusTone::warning).background);
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

BroadcastPopup* attachBroadcastPopup(DesktopShell& shell)
{
    auto* area = shell.findChild<QWidget*>(QStringLiteral("shell-sides"));
    const QPointer<DesktopShell> guard(&shell);
    auto* popup = new BroadcastPopup(shell.workspace(), area ? area : static_cast<QWidget*>(&shell), [guard] { return guard && guard->compact(); });
    // A rebuilt frame may stack a new page above the popup or move the page area.
    QObject::connect(&shell, &DesktopShell::rebuilt, popup, [popup] {
        QMetaObject::invokeMethod(
            popup, [popup] { popup->reposition(); }, Qt::QueuedConnection);
    });
    return popup;
}

} // namespace shell
