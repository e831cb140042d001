/*
 * Shows one restaurant check as a page: its lines, totals and notes, with buttons to add products,
 * send to the kitchen and take payment. bind() follows the store, and refresh() reads the check by
 * m_checkId and hands that one copy to the update methods, which alter the widgets in place. User
 * actions start coroutines that hold the page by QPointer and write through m_runner, so each must
 * test the page again after a wait. The page can change to another check through switchTo(), which
 * makes m_checkId the shared state that callbacks read when they run. Once a check seen open is no
 * longer open, watchStatus() follows a merge or closes the route. CheckLineRow paints a single
 * line and sets its own height from the wrapped text.
 */
#include "features/check/check_screen.h"

#include "base/async.h"
#include "base/money.h"
#include "base/text.h"
#include "features/check/line_sheet.h"
#include "pos/client/pos_store.h"
#include "pos/models/check_lists.h"
#include "pos/models/commands.h"
#include "pos/models/display_texts.h"
#include "pos/models/option_rules.h"
#include "pos/widgets/check_sheets.h"
#include "pos/widgets/figure_tiles.h"
#include "pos/widgets/hub_state_texts.h"
#include "pos/widgets/money_widgets.h"
#include "pos/widgets/options_sheet.h"
#include "pos/widgets/payment_view.h"
#include "pos/widgets/pos_banners.h"
#include "pos/widgets/pos_connection_chip.h"
#include "pos/widgets/pos_feedback.h"
#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/figures.h"
#include "ui/flow_layout.h"
#include "ui/followed_source.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/pos_scopes.h"

#include <QKeyEvent>

#include <algorithm>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace features::check {

using namespace pos;
using namespace pos::client;
using namespace pos::kit;
using ui::AppButton;
using ui::ButtonTone;
using ui::Icon;

namespace {

// Falls back to the default settings while there is no store or its config hasn't arrived, so
// callers may pass null and needn't test for either.
const PosSettings& settingsOf(const PosStore* store)
{
    if (store && store->config())
        return store->config()->settings;
    return PosSettings::defaults();
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(ui::css(ui::palette::hairline)));
    return line;
}

} // namespace

// ----- CheckLineRow -------------------------------------------------------------------------

namespace {

// The prefix keeps the two kinds of row apart in one keyed list, so a group and a line with the
// same id don't clash. It also fixes the widget type behind a key, which the casts in rowOf() and
// updateLines() rely on: "group:" is a QLabel, "line:" a CheckLineRow.
const QString kGroupKey = QStringLiteral("group:");
const QString kLineKey = QStringLiteral("line:");
// A row is laid out by hand as pad, quantity, middle text, amount, pad. middleWidthAt() and
// paintEvent() both use these widths, so a change here moves the wrapping and the drawing
// together.
constexpr int kQuantityColumn = 44;
constexpr int kAmountColumn = 96;
constexpr int kPad = 12;

// The small text under the name, also used as the row's accessible description. A course is named
// when the line is held or its course is above 1: a held line in course 1 shows "Kurs 1", while a
// fired line in course 1 shows no course.
QString rowDetail(const PosCheckLine& line)
{
    QStringList parts;
    const QString options = posLineOptionsText(line);
    if (!options.isEmpty())
        parts.append(options);
    if (line.note && !line.note->isEmpty())
        parts.append(QStringLiteral("Not: ") + *line.note);
    if (line.sendState == PosSendState::held || line.course > 1)
        parts.append(QStringLiteral("Kurs ") + QString::number(line.course));
    if (line.voidStamp)
        parts.append(QStringLiteral("İptal: ") + line.voidStamp->reason);
    return parts.join(QStringLiteral(" · "));
}

// Gives at most one pill, since a complimentary line leaves its discount out. paintEvent() counts
// on the complimentary pill being at index 0 when it picks the icon.
QStringList rowPills(const PosCheckLine& line)
{
    QStringList pills;
    if (line.complimentary)
        pills.append(QStringLiteral("İkram"));
    if (line.discount && !line.complimentary && !line.isVoided())
        pills.append(posDiscountLabel(*line.discount));
    return pills;
}

// True implies that kitchenStatus has a value, which is what lets updateChips() dereference it. A
// voided line drops its kitchen state even if it had been fired.
bool showsKitchen(const PosCheckLine& line)
{
    return line.sendState == PosSendState::fired && line.kitchenStatus && !line.isVoided();
}

constexpr int kLonePanelWidth = 560;
// Line heights and line limits shared by heightForWidth() and paintEvent(). Both must count with
// the same numbers, or the last text line or the pills would be cut off at the row's bottom.
constexpr int kNameLine = 20;
constexpr int kDetailLine = 18;
constexpr int kNameLines = 2;
constexpr int kDetailLines = 3;

// The struck font is used for measuring as well as for painting, so the wrapped lines match what
// is drawn.
QFont nameFontOf(bool struck)
{
    QFont font = ui::appFont(14, QFont::DemiBold);
    font.setStrikeOut(struck);
    return font;
}

// Room left for the name and detail between the fixed columns. A row 320 wide gives 320 - 12 - 44
// - 96 - 12 = 156; the floor of 40 keeps the wrapping width positive in very narrow rows.
int middleWidthAt(int width)
{
    return std::max(40, width - kPad - kQuantityColumn - kAmountColumn - kPad);
}

} // namespace

CheckLineRow::CheckLineRow(const PosCheckLine& line, std::function<void(const QString&)> onTap, QWidget* parent)
    : QWidget(parent)
    , m_line(line)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("check-line-") + line.id);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Qt doesn't clear the background for an opaque widget, so paintEvent() has to fill the whole
    // rectangle itself, and it does so first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    updateChips();
    updateAccessibleText();
    setFixedHeight(sizeHint().height());
}

// Called for every row on each refresh, so an equal line returns early without a repaint or a new
// chip.
void CheckLineRow::setLine(const PosCheckLine& line)
{
    if (line == m_line)
        return;
    // Compared before m_line is replaced, as the old values are gone afterwards. The chip is a
    // real child widget and is made again just when one of these differs, while the text is simply
    // repainted.
    const bool chipsChanged = showsKitchen(line) != showsKitchen(m_line) || line.kitchenStatus != m_line.kitchenStatus
                              || rowPills(line) != rowPills(m_line);
    m_line = line;
    if (chipsChanged)
        updateChips();
    updateAccessibleText();
    // The new name, detail or pills may need another number of lines, so the height is set before
    // the repaint is asked for.
    fitHeight();
    update();
}

// Drops the old kitchen chip and makes a new one if the line still shows it. m_kitchenChip stays
// null otherwise, and paintEvent() tests for that before placing it.
void CheckLineRow::updateChips()
{
    ui::dropWidget(m_kitchenChip);
    m_kitchenChip = nullptr;
    if (showsKitchen(m_line)) {
        m_kitchenChip = posKitchenChip(*m_line.kitchenStatus, QStringLiteral("line-kitchen-") + m_line.id, this);
        // A child added to a parent that is already visible stays hidden in Qt until it is shown
        // explicitly.
        m_kitchenChip->show();
    }
}

// The row paints its text itself, so a screen reader would find nothing to read without these.
// Each is set when it differs, so a refresh with the same content announces nothing new.
void CheckLineRow::updateAccessibleText()
{
    const QString name = QString::number(m_line.quantity) + QStringLiteral(" × ") + m_line.name + QStringLiteral(", ") + amountText();
    if (accessibleName() != name)
        setAccessibleName(name);
    const QString detail = detailText();
    if (accessibleDescription() != detail)
        setAccessibleDescription(detail);
}

QString CheckLineRow::quantityText() const
{
    return QString::number(m_line.quantity) + QStringLiteral("×");
}

QString CheckLineRow::detailText() const
{
    return rowDetail(m_line);
}

// A voided or complimentary line shows its full gross price, which paintEvent() strikes out in
// grey. Other lines show the price after their own discount: 5000 gross with 500 off gives 4500
// kuruş. A discount on the whole check isn't spread here; it appears in the totals.
QString CheckLineRow::amountText() const
{
    if (m_line.isVoided() || m_line.complimentary)
        return core::formatKurus(m_line.grossKurus);
    return core::formatKurus(m_line.grossKurus - m_line.lineDiscountKurus);
}

QStringList CheckLineRow::nameLinesAt(int width) const
{
    return ui::wrappedLines(m_line.name, nameFontOf(m_line.isVoided()), middleWidthAt(width), kNameLines);
}

QStringList CheckLineRow::detailLinesAt(int width) const
{
    return ui::wrappedLines(rowDetail(m_line), ui::appFont(ui::TextStyle::bodySmall), middleWidthAt(width), kDetailLines);
}

// Mirrors the vertical steps of paintEvent(): 10 above, 20 for each name line, 18 for each detail
// line, 28 for the pills or kitchen chip, 10 below. Two name lines, one detail line and a pill
// give 10 + 40 + 18 + 28 + 10 = 106. A plain one-line row comes to 40 and is raised to the minimum
// of 56.
int CheckLineRow::heightForWidth(int width) const
{
    // An empty name still counts as one line, because the quantity and the amount are drawn at
    // that height.
    int height = 10 + kNameLine * std::max<int>(1, static_cast<int>(nameLinesAt(width).size()));
    height += kDetailLine * static_cast<int>(detailLinesAt(width).size());
    if (!rowPills(m_line).isEmpty() || showsKitchen(m_line))
        height += 28;
    return std::max(56, height + 10);
}

QSize CheckLineRow::sizeHint() const
{
    // Before the row has a width, 320 stands in, so that the first height is reasonable;
    // resizeEvent() corrects it once the layout gives the real width.
    const int w = width() > 0 ? width() : 320;
    return {320, heightForWidth(w)};
}

// Setting the height causes a resize, which calls this again. That ends at once, because the
// wanted height depends on the width alone and then equals the current one. The minimum height is
// compared too, so that the fixed height is in force even when the row happens to have the right
// size already.
void CheckLineRow::fitHeight()
{
    const int height = heightForWidth(width() > 0 ? width() : 320);
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

void CheckLineRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The name and the detail wrap at the row's width: a new width may take more or fewer lines.
    fitHeight();
}

// Draws from top to bottom with y as the running position: name lines, detail lines, then the chip
// and pills. Any change in the steps has to be made in heightForWidth() as well.
void CheckLineRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ui::palette::surface);
    p.setRenderHint(QPainter::Antialiasing);
    const bool struck = m_line.isVoided();
    // Complimentary lines have just the amount greyed and struck out, while voided ones have the
    // quantity and name struck too.
    const bool greyAmount = m_line.isVoided() || m_line.complimentary;
    QFont quantityFont = ui::tabularFigures(ui::appFont(14, QFont::Bold));
    quantityFont.setStrikeOut(struck);
    p.setFont(quantityFont);
    p.setPen(struck ? ui::palette::faint : ui::palette::ink);
    p.drawText(QRect(kPad, 10, kQuantityColumn - 4, kNameLine), Qt::AlignLeft | Qt::AlignVCenter, quantityText());

    const int middleLeft = kPad + kQuantityColumn;
    const int middleWidth = middleWidthAt(width());
    p.setFont(nameFontOf(struck));
    int y = 10;
    const QStringList nameLines = nameLinesAt(width());
    for (const QString& line : nameLines) {
        p.drawText(QRect(middleLeft, y, middleWidth, kNameLine), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += kNameLine;
    }
    // Keeps the detail text one line down when the name is empty, matching the one line that
    // heightForWidth() reserves.
    if (nameLines.isEmpty())
        y += kNameLine;
    const QStringList detailLines = detailLinesAt(width());
    if (!detailLines.isEmpty()) {
        p.setFont(ui::appFont(ui::TextStyle::bodySmall));
        // On a voided line the detail holds the reason for the void, so it is drawn in the danger
        // colour instead of the muted one.
        p.setPen(struck ? ui::palette::danger : ui::palette::muted);
        for (const QString& line : detailLines) {
            p.drawText(QRect(middleLeft, y, middleWidth, kDetailLine), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += kDetailLine;
        }
    }
    const QStringList pills = rowPills(m_line);
    if (!pills.isEmpty() || showsKitchen(m_line)) {
        qreal x = middleLeft;
        if (m_kitchenChip) {
            // The chip is a child widget, but its place depends on how many text lines were drawn
            // above, which is known here. The pills then start 4 pixels to its right.
            m_kitchenChip->move(int(x), y + 3);
            m_kitchenChip->resize(m_kitchenChip->sizeHint());
            x += m_kitchenChip->sizeHint().width() + 4;
        }
        for (int i = 0; i < pills.size(); ++i) {
            const bool comp = m_line.complimentary && i == 0;
            const Icon icon = comp ? Icon::gift : Icon::sell;
            const QSizeF size = ui::StatusPill::pillSize(pills[i], icon);
            ui::StatusPill::paintPill(p, QRectF(x, y + 3, size.width(), size.height()), pills[i], ui::StatusTone::brand, icon);
            x += size.width() + 4;
        }
    }
    QFont amountFont = ui::tabularFigures(ui::appFont(14, QFont::Bold));
    amountFont.setStrikeOut(greyAmount);
    p.setFont(amountFont);
    p.setPen(greyAmount ? ui::palette::faint : ui::palette::ink);
    p.drawText(QRect(width() - kPad - kAmountColumn, 10, kAmountColumn, kNameLine), Qt::AlignRight | Qt::AlignVCenter, amountText());
    p.fillRect(QRect(0, height() - 1, width(), 1), ui::palette::hairline);
}

// Acts on release and only inside the row, so pressing a row and dragging off it cancels the tap.
void CheckLineRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap(m_line.id);
}

// The row takes focus by keyboard, so Enter and Space do what a tap does. Other keys go to the
// base class, which lets them travel on to the parent widgets.
void CheckLineRow::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
        m_onTap(m_line.id);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ----- CheckScreen --------------------------------------------------------------------------

CheckScreen::CheckScreen(QString checkId, bool askPicker, QWidget* parent)
    : QWidget(parent)
    , m_checkId(std::move(checkId))
    , m_askPicker(askPicker)
{
    // The widget tree is built once, with no check data in it. refresh() fills it later, so
    // everything the update methods touch must exist by the end of the constructor.
    setObjectName(QStringLiteral("check-screen-page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // App bar.
    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 8, 8);
    auto* back = new ui::AppIconButton(
        Icon::arrowBack, QStringLiteral("Geri"),
        [this] {
            // Asks the navigator to pop instead of closing the page directly, so the navigator
            // decides whether the page goes.
            if (ui::Navigator* navigator = ui::Navigator::of(this))
                navigator->maybePop();
        },
        bar);
    back->setObjectName(QStringLiteral("check-back"));
    back->setAccessibleName(QStringLiteral("Geri"));
    barRow->addWidget(back);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(0);
    m_title = new ui::ElidedLabel(QStringLiteral("Adisyon"), bar);
    m_title->setObjectName(QStringLiteral("check-title"));
    m_title->setFont(ui::appFont(ui::TextStyle::titleLarge));
    titles->addWidget(m_title);
    m_subtitle = new ui::ElidedLabel(QString(), bar);
    m_subtitle->setFont(ui::appFont(ui::TextStyle::bodySmall));
    m_subtitle->setColour(ui::palette::muted);
    titles->addWidget(m_subtitle);
    barRow->addLayout(titles, 1);
    m_menuButton = new ui::AppIconButton(
        Icon::moreVertical, QStringLiteral("Diğer işlemler"), [this] { openMenu(); }, bar);
    m_menuButton->setObjectName(QStringLiteral("check-menu"));
    m_menuButton->setAccessibleName(QStringLiteral("Diğer işlemler"));
    m_menuButton->setMinimumSize(44, 44);
    barRow->addWidget(m_menuButton);
    outer->addWidget(bar);

    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack, 1);
    // The message page is added first and so has index 0; the check page is added last and has
    // index 1. showMissing() and refresh() switch by these numbers.
    auto* empty = new QWidget(m_stack);
    auto* emptyColumn = new QVBoxLayout(empty);
    m_emptyText = new QLabel(empty);
    m_emptyText->setObjectName(QStringLiteral("check-empty"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_emptyText->setFont(ui::appFont(ui::TextStyle::bodyLarge));
    emptyColumn->addWidget(m_emptyText, 1);
    m_stack->addWidget(empty);

    m_page = new QWidget(m_stack);
    m_page->setObjectName(QStringLiteral("check-screen"));
    auto* pageColumn = new QVBoxLayout(m_page);
    pageColumn->setContentsMargins(12, 0, 12, 12);
    pageColumn->setSpacing(8);
    // The connection's own banners (with their "Yeniden dene"), while the check can't be written.
    m_connectionBanner = new PosBanners({}, m_page);
    m_connectionBanner->setObjectName(QStringLiteral("check-connection-banner"));
    m_connectionBanner->hide();
    pageColumn->addWidget(m_connectionBanner);
    m_statusStrip = new QWidget(m_page);
    new QVBoxLayout(m_statusStrip);
    m_statusStrip->layout()->setContentsMargins(0, 0, 0, 0);
    m_statusText.emplace(static_cast<QVBoxLayout*>(m_statusStrip->layout()));
    m_statusStrip->hide();
    pageColumn->addWidget(m_statusStrip);
    auto* stripScroll = new QScrollArea(m_page);
    stripScroll->setObjectName(QStringLiteral("table-checks-strip"));
    stripScroll->setFrameShape(QFrame::NoFrame);
    stripScroll->setFixedHeight(60);
    stripScroll->setWidgetResizable(true);
    stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* stripInner = new QWidget();
    auto* stripRow = new QHBoxLayout(stripInner);
    stripRow->setContentsMargins(0, 4, 0, 4);
    stripRow->setSpacing(8);
    m_stripAdd = new AppButton(
        QStringLiteral("Ayrı hesap"), [this] { openSeparateCheck(); }, ButtonTone::secondary);
    m_stripAdd->setObjectName(QStringLiteral("table-checks-strip-new"));
    m_stripAdd->setAccessibleName(QStringLiteral("Ayrı hesap"));
    m_stripAdd->setLeadingIcon(Icon::personAdd);
    m_stripAdd->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    stripRow->addWidget(m_stripAdd);
    stripRow->addStretch(1);
    m_stripChips.emplace(stripRow);
    stripScroll->setWidget(stripInner);
    m_strip = stripScroll;
    pageColumn->addWidget(m_strip);

    auto* body = new QWidget(m_page);
    body->setObjectName(QStringLiteral("check-body"));
    m_bodyRow = new QHBoxLayout(body);
    // The panel is centred by margins worked out from the body's width, so each resize of the body
    // has to reach centrePanel() through eventFilter().
    body->installEventFilter(this);
    m_bodyRow->setContentsMargins(0, 0, 0, 0);
    m_bodyRow->setSpacing(12);
    m_browserSlot = new QWidget(body);
    new QVBoxLayout(m_browserSlot);
    m_browserSlot->layout()->setContentsMargins(0, 0, 0, 0);
    m_bodyRow->addWidget(m_browserSlot, 1);

    m_panel = new QFrame(body);
    m_panel->setObjectName(QStringLiteral("check-panel"));
    m_panel->setStyleSheet(QStringLiteral("QFrame#check-panel { background: %1; border: 1px solid %2; border-radius: 12px; }")
                               .arg(ui::css(ui::palette::surface), ui::css(ui::palette::hairline)));
    auto* panelColumn = new QVBoxLayout(m_panel);
    panelColumn->setContentsMargins(0, 8, 0, 8);
    panelColumn->setSpacing(0);
    auto* header = new QWidget(m_panel);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(12, 4, 12, 8);
    auto* headerChips = new QWidget(header);
    m_headerChips.emplace(new ui::FlowLayout(headerChips, 8, 8, ui::FlowLayout::SizeHint::widestItem));
    headerColumn->addWidget(headerChips);
    m_noteLine = new QLabel(header);
    // The note is typed text, and plain format keeps Qt from reading characters such as "<" in it
    // as markup.
    m_noteLine->setTextFormat(Qt::PlainText);
    m_noteLine->setWordWrap(true);
    QFont italic = ui::appFont(ui::TextStyle::bodyMedium);
    italic.setItalic(true);
    m_noteLine->setFont(italic);
    headerColumn->addWidget(m_noteLine);
    panelColumn->addWidget(header);
    panelColumn->addWidget(divider(m_panel));
    m_linesScroll = new QScrollArea(m_panel);
    m_linesScroll->setObjectName(QStringLiteral("check-lines"));
    m_linesScroll->setFrameShape(QFrame::NoFrame);
    m_linesScroll->setWidgetResizable(true);
    m_linesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lines = new QWidget();
    m_lines->setObjectName(QStringLiteral("check-lines-content"));
    m_linesLayout = new QVBoxLayout(m_lines);
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    m_linesLayout->setSpacing(0);
    m_emptyHint = new QLabel(QStringLiteral("Ürün eklemek için soldan dokunun."), m_lines);
    m_emptyHint->setObjectName(QStringLiteral("check-lines-hint"));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setWordWrap(true);
    m_emptyHint->setMargin(24);
    m_linesLayout->addWidget(m_emptyHint);
    m_linesLayout->addStretch(1);
    // The headings and line rows go between the hint and the stretch.
    m_lineRows.emplace(m_linesLayout, 1);
    m_linesScroll->setWidget(m_lines);
    panelColumn->addWidget(m_linesScroll, 1);
    panelColumn->addWidget(divider(m_panel));

    auto* totals = new QWidget(m_panel);
    totals->setObjectName(QStringLiteral("check-totals"));
    auto* totalsColumn = new QVBoxLayout(totals);
    totalsColumn->setContentsMargins(12, 4, 12, 4);
    totalsColumn->setSpacing(0);
    // The amounts start at 0 and the returned rows are kept in members, so updateTotals() can
    // change them in place. The rows appear in the order of the calls below.
    auto makeRow = [totals, totalsColumn](const QString& label, const QString& key, bool strong) {
        PosAmountRow::Options options;
        options.strong = strong;
        auto* row = new PosAmountRow(label, 0, options, totals);
        row->setObjectName(key);
        totalsColumn->addWidget(row);
        return row;
    };
    m_subtotal = makeRow(QStringLiteral("Ara toplam"), QStringLiteral("check-subtotal"), false);
    m_complimentary = makeRow(QStringLiteral("İkram"), QStringLiteral("check-complimentary"), false);
    m_discount = makeRow(QStringLiteral("İndirim"), QStringLiteral("check-discount"), false);
    m_total = makeRow(QStringLiteral("Toplam"), QStringLiteral("check-total"), true);
    m_paid = makeRow(QStringLiteral("Ödenen"), QStringLiteral("check-paid"), false);
    m_balance = makeRow(QStringLiteral("Kalan"), QStringLiteral("check-balance"), true);
    panelColumn->addWidget(totals);

    m_buttons = new QWidget(m_panel);
    m_buttons->setObjectName(QStringLiteral("check-action-bar"));
    auto* buttonRow = new QHBoxLayout(m_buttons);
    buttonRow->setContentsMargins(12, 8, 12, 0);
    buttonRow->setSpacing(8);
    m_addButton = new AppButton(
        QStringLiteral("Ürün ekle"), [this] { openPicker(); }, ButtonTone::secondary, m_buttons);
    m_addButton->setObjectName(QStringLiteral("check-add-products"));
    m_addButton->setAccessibleName(QStringLiteral("Ürün ekle"));
    m_addButton->setLeadingIcon(Icon::add);
    m_fireButton = new AppButton(
        QStringLiteral("Gönder (0)"),
        [this] {
            // fire() is a coroutine and the click handler can't wait for it, so the task is handed
            // off; m_firing keeps a second tap from sending again meanwhile.
            auto task = fire();
            core::fireAndForget(std::move(task), QStringLiteral("check fire"));
        },
        ButtonTone::primary, m_buttons);
    m_fireButton->setObjectName(QStringLiteral("check-fire"));
    m_fireButton->setLeadingIcon(Icon::send);
    m_payButton = new AppButton(
        QStringLiteral("Ödeme"), [this] { openPayment(); }, ButtonTone::secondary, m_buttons);
    m_payButton->setObjectName(QStringLiteral("check-pay"));
    m_payButton->setAccessibleName(QStringLiteral("Ödeme"));
    m_payButton->setLeadingIcon(Icon::payments);
    for (AppButton* button : {m_addButton, m_fireButton, m_payButton}) {
        button->setFixedHeight(52);
        // Ignored makes the layout disregard the label widths, so the stretch factors alone share
        // out the row and a longer "Gönder (12)" doesn't push the others.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    m_buttonRow = buttonRow;
    buttonRow->addWidget(m_addButton, 1);
    buttonRow->addWidget(m_fireButton, 3);
    buttonRow->addWidget(m_payButton, 2);
    m_buttons->installEventFilter(this);
    panelColumn->addWidget(m_buttons);
    m_bodyRow->addWidget(m_panel, 0);
    pageColumn->addWidget(body, 1);
    m_stack->addWidget(m_page);
}

CheckScreen::~CheckScreen() = default;

// Called after the page has been pushed. The route is what watchStatus() closes, and the navigator
// is looked up again here in case it couldn't be found when the page was first shown.
void CheckScreen::setRoute(ui::Route* route)
{
    m_route = route;
    watchNavigator();
}

// May be called any number of times: the same navigator is left alone, and a different one
// replaces the old connection, so refresh() isn't run twice for one change.
void CheckScreen::watchNavigator()
{
    ui::Navigator* navigator = ui::Navigator::of(this);
    if (!navigator || navigator == m_navigator)
        return;
    if (m_navigator)
        disconnect(m_navigator, nullptr, this, nullptr);
    m_navigator = navigator;
    // The page closes (or follows a merge) once its route is on top again.
    connect(navigator, &ui::Navigator::changed, this, [this] { refresh(); });
}

// bind() has to come before refresh(), which reads m_store. It happens here and not in the
// constructor, because the store and connection are looked up from the page's place among its
// parents.
void CheckScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    bind();
    refresh();
    watchNavigator();
}

bool CheckScreen::compact() const
{
    return ui::layoutClassOf(this) == ui::LayoutClass::compact;
}

// Connects the page to the connection and store found for it. It runs on every show and again when
// the connection reports a change, so the parts below must cope with repeated calls.
void CheckScreen::bind()
{
    ui::followSource(this, m_connection, widgets::PosConnectionScope::maybeOf(this), [this] {
        bind();
        refresh();
    });
    if (ui::followSource(this, m_store, posStoreOf(this), &CheckScreen::refresh)) {
        // The runner and the browser were both built with the former store, so neither can be
        // kept. The browser is made again by updateButtons() when it is wanted; the runner stays
        // null without a store, and each action tests for that.
        m_runner.reset();
        if (m_browser) {
            m_browser->deleteLater();
            m_browser = nullptr;
        }
        // Rows made for another store's lines are made again from this one's.
        m_lineRows->clear();
        if (m_store)
            m_runner = std::make_unique<CheckCommands>(m_store, m_checkId, PosFeedback(this));
    }
    // The picker is offered once in the page's life, at the first bind that has a store. The flag
    // is set before the conditions are tested, so a check that fails them now isn't offered the
    // picker later.
    if (m_askPicker && !m_pickerOffered && m_store) {
        m_pickerOffered = true;
        const QPointer<CheckScreen> self(this);
        // Waits for the next turn of the event loop, so the push isn't made in the middle of
        // showEvent(). The tests are made then: a compact layout, since wider ones have the
        // browser beside the panel, and an open check with no lines that this user may order on.
        QTimer::singleShot(0, this, [self] {
            if (!self || !self->m_store)
                return;
            const std::optional<PosCheck> check = self->m_store->check(self->m_checkId);
            if (self->compact() && check && check->status == PosCheckStatus::open && check->lines.isEmpty() && self->canOrder(*check))
                self->openPicker();
        });
    }
}

PosActor CheckScreen::actor() const
{
    return posActorOf(this, m_store);
}

bool CheckScreen::writable() const
{
    return posWritable(this, m_store);
}

// Needs three things: the store can be written, the check is open and the actor may order. They
// are asked afresh on each call, so a lost connection takes the order buttons away at the next
// refresh.
bool CheckScreen::canOrder(const PosCheck& check) const
{
    return writable() && check.status == PosCheckStatus::open && actor().canOrder();
}

bool CheckScreen::canPay(const PosCheck& check) const
{
    return writable() && check.status == PosCheckStatus::open && actor().canPay();
}

// Leaves out groups with no active option. Otherwise a mandatory group whose options are all
// inactive would make addProduct() open a sheet in which nothing can be chosen. Without a store or
// config the list is empty.
QList<PosOptionGroup> CheckScreen::groupsOf(const QString& productId) const
{
    QList<PosOptionGroup> groups;
    if (!m_store || !m_store->config())
        return groups;
    for (const PosOptionGroup& group : m_store->config()->optionGroupsOf(productId)) {
        if (!activeOptions(group).isEmpty())
            groups.append(group);
    }
    return groups;
}

// Resets the title and hides the menu as well as switching page, because the app bar lies outside
// the stack and would keep showing the last check's details.
void CheckScreen::showMissing(const QString& text)
{
    m_title->setText(QStringLiteral("Adisyon"));
    m_subtitle->setText(QString());
    m_menuButton->hide();
    m_emptyText->setText(text);
    m_stack->setCurrentIndex(0);
}

// The one way from data to widgets: changes in the store, connection or navigator, and the actions
// that alter the page's own flags, all end here. It can be called at any time, as it reads the
// current check and sets every part again.
void CheckScreen::refresh()
{
    // A hidden page without a store has nothing to show, and showEvent() refreshes it later. With
    // a store it goes on even while hidden, so the status is still watched behind another page.
    if (!isVisible() && !m_store)
        return;
    if (!m_store) {
        // The object name tells the two messages apart: "check-empty" when there is no store,
        // "check-missing" when the store has no such check.
        m_emptyText->setObjectName(QStringLiteral("check-empty"));
        showMissing(posHubStateTitle(posStateOf(this)));
        return;
    }
    const std::optional<PosCheck> found = m_store->check(m_checkId);
    if (!found) {
        m_emptyText->setObjectName(QStringLiteral("check-missing"));
        showMissing(QStringLiteral("Adisyon bulunamadı."));
        return;
    }
    const PosCheck& check = *found;
    // Comes before the updates but leaves the page alone: switching or closing is put off to the
    // next event loop turn, so the calls below still work on a living page and the same check.
    watchStatus(check);
    m_stack->setCurrentIndex(1);
    updateHeader(check);
    updateStrip(check);
    updateLines(check);
    updateTotals(check);
    updateButtons(check);
}

// Decides what happens when the check stops being open. A page that was opened on an already
// closed check stays, so it can be read; one that was seen open leaves or follows the merge.
void CheckScreen::watchStatus(const PosCheck& check)
{
    if (check.status == PosCheckStatus::open) {
        m_seenOpen = true;
        return;
    }
    if (!m_seenOpen || m_leaving)
        return;
    if (check.status == PosCheckStatus::merged && check.mergedIntoCheckId) {
        const std::optional<PosCheck> target = m_store->check(*check.mergedIntoCheckId);
        // Only an open target is followed. If the target is absent or itself no longer open, the
        // page goes on to close like any other finished check.
        if (target && target->status == PosCheckStatus::open) {
            const QPointer<CheckScreen> self(this);
            const QString from = m_checkId;
            const QString to = target->id;
            QTimer::singleShot(0, this, [self, from, to] {
                // Several refreshes may each queue this before the first one runs. After the first
                // switch m_checkId differs from the old id, so the rest do nothing.
                if (self && self->m_checkId == from)
                    self->switchTo(to);
            });
            return;
        }
    }
    ui::Navigator* navigator = ui::Navigator::of(this);
    // While another page or sheet lies on top, closing waits; the navigator's change signal runs
    // refresh() again when that one is gone. A page without a route counts as current, though
    // there is then nothing to close.
    const bool current = !m_route || (navigator && navigator->top() == m_route);
    if (!current)
        return;
    // Set before the timer, so further refreshes in the meantime don't ask for the close again.
    m_leaving = true;
    const QPointer<CheckScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (self->m_route)
            self->m_route->close();
    });
}

// Shows one warning line, or none when the text is empty. The slot is hidden too, so that an empty
// strip doesn't take up layout spacing.
void CheckScreen::setBanner(QWidget* slot, ui::KeyedRows<ui::InlineBanner>& banner, const QString& text, const QString& key)
{
    slot->setVisible(!text.isEmpty());
    banner.syncText(text.isEmpty() ? std::nullopt : std::optional<QString>(text), [slot, key](const QString& shown) {
        auto* line = new ui::InlineBanner(shown, ui::StatusTone::warning, slot);
        line->setObjectName(key);
        return line;
    });
}

// Turns the same page to another check, used by the strip, by a merge and after a separate check
// is opened. The runner must learn the new id as well, or commands would still go to the former
// check.
void CheckScreen::switchTo(const QString& checkId)
{
    m_checkId = checkId;
    if (m_runner)
        m_runner->setCheckId(checkId);
    // The page counts as having seen this check open, so if it has been closed in the meantime the
    // refresh makes the page leave instead of staying on it.
    m_seenOpen = true;
    refresh();
}

// Fills the app bar, the banners and the row of chips. A compact title carries the guest count,
// while wider layouts name the area there instead.
void CheckScreen::updateHeader(const PosCheck& check)
{
    QStringList titleParts {posCheckTitle(check)};
    if (compact()) {
        if (check.guestCount > 0)
            titleParts.append(QString::number(check.guestCount) + QStringLiteral(" kişi"));
    } else if (check.areaName && !check.areaName->isEmpty()) {
        titleParts.append(*check.areaName);
    }
    m_title->setText(titleParts.join(QStringLiteral(" · ")));
    QStringList second {QStringLiteral("Adisyon ") + QString::number(check.number)};
    if (check.waiterName && !check.waiterName->isEmpty())
        second.append(QStringLiteral("Garson: ") + *check.waiterName);
    m_subtitle->setText(second.join(QStringLiteral(" · ")));
    m_menuButton->setVisible(!menuFor(check).isEmpty());

    m_connectionBanner->setVisible(!writable());
    if (!writable())
        m_connectionBanner->follow();
    QString status;
    switch (check.status) {
    case PosCheckStatus::open:
        break;
    case PosCheckStatus::closed:
        status = QStringLiteral("Bu adisyon kapandı.");
        break;
    case PosCheckStatus::voided:
        status = QStringLiteral("Bu adisyon iptal edildi")
                 + (check.voidReason && !check.voidReason->isEmpty() ? QStringLiteral(": ") + *check.voidReason : QString()) + QStringLiteral(".");
        break;
    case PosCheckStatus::merged:
        status = QStringLiteral("Bu adisyon başka bir adisyonla birleştirildi.");
        break;
    case PosCheckStatus::unknown:
        status = QStringLiteral("Bu adisyon açık değil.");
        break;
    }
    setBanner(m_statusStrip, *m_statusText, status, QStringLiteral("check-status-strip"));

    const bool order = canOrder(check);
    const QString guests = check.guestCount < 1 ? QStringLiteral("Kişi ekle") : QString::number(check.guestCount) + QStringLiteral(" kişi");
    // A chip is described by its key, how to make it and how to update it, so the guests chip and
    // the status chips can be synced in one list though their widget types differ. Each show casts
    // to the type that its own make creates.
    struct Chip {
        QString key;
        std::function<QWidget*()> make;
        std::function<void(QWidget&)> show;
    };
    std::vector<Chip> chips;
    chips.push_back({QStringLiteral("guests"),
                     [] {
                         auto* chip = new PosChoiceChip(QString(), false, {});
                         chip->setObjectName(QStringLiteral("check-guests"));
                         chip->setLeadingIcon(Icon::people);
                         return static_cast<QWidget*>(chip);
                     },
                     [this, order, &guests](QWidget& shown) {
                         auto& chip = static_cast<PosChoiceChip&>(shown);
                         // The pencil marks that the count can be edited and is kept out of the
                         // accessible name. Without the right to order, the chip gets an empty
                         // handler.
                         chip.setLabel(order ? guests + QStringLiteral(" ✎") : guests);
                         chip.setAccessibleName(guests);
                         chip.setOnTap(order ? std::function<void()>([this] { editGuests(); }) : std::function<void()>());
                     }});
    const auto mark = [&chips](const QString& key, const QString& label, ui::StatusTone tone, Icon icon) {
        chips.push_back({key,
                         [key, tone, icon] {
                             auto* chip = new StatusChip(QString(), tone, icon);
                             chip->setObjectName(key);
                             return static_cast<QWidget*>(chip);
                         },
                         [label, tone, icon](QWidget& shown) { static_cast<StatusChip&>(shown).setStatus(label, tone, icon); }});
    };
    if (check.billRequestedAt)
        mark(QStringLiteral("check-bill-requested"), QStringLiteral("Hesap istendi"), ui::StatusTone::warning, Icon::receipt);
    if (check.discount)
        mark(QStringLiteral("check-discount-chip"), QStringLiteral("Adisyon ") + posDiscountLabel(*check.discount), ui::StatusTone::brand,
             Icon::sell);
    if (check.equalSplit) {
        mark(QStringLiteral("check-equal-split"),
             QString::number(check.equalSplit->parts) + QStringLiteral(" kişiden ") + QString::number(check.equalSplit->paidParts)
                 + QStringLiteral(" pay ödendi"),
             ui::StatusTone::info, Icon::payments);
    }
    m_headerChips->sync(
        chips, [](const Chip& chip) { return chip.key; }, [](const Chip& chip) { return chip.make(); },
        [](QWidget& row, const Chip& chip) { chip.show(row); });
    const QString note = check.note.value_or(QString());
    m_noteLine->setText(QStringLiteral("Not: ") + note);
    m_noteLine->setVisible(!note.isEmpty());
}

// Shows the open checks of the same table side by side, sorted by check number so that the chips
// keep their order between refreshes.
void CheckScreen::updateStrip(const PosCheck& check)
{
    const bool order = canOrder(check);
    QList<PosCheck> checks;
    if (check.tableId && check.status == PosCheckStatus::open)
        checks = m_store->checksOfTable(*check.tableId);
    std::stable_sort(checks.begin(), checks.end(), [](const PosCheck& a, const PosCheck& b) { return a.number < b.number; });
    // Needs an open check at a table. A single check still shows the strip if the user may order,
    // because the button for a separate check is in it; without that right, two checks are needed
    // to make it useful.
    const bool shown = check.tableId && check.status == PosCheckStatus::open && (checks.size() >= 2 || order);
    m_strip->setVisible(shown);
    if (!shown)
        return;
    m_stripChips->sync(
        checks, [](const PosCheck& other) { return other.id; },
        [](const PosCheck& other) {
            auto* chip = new PosChoiceChip(QString(), false, {});
            // The strip scrolls sideways: each chip keeps the room of its whole label.
            chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            chip->setObjectName(QStringLiteral("table-checks-strip-") + other.id);
            return chip;
        },
        [this](PosChoiceChip& chip, const PosCheck& other) {
            const QString id = other.id;
            const bool selected = id == m_checkId;
            chip.setLabel(posSeparateCheckChipText(other));
            chip.setAccessibleName(posSeparateCheckChipText(other));
            chip.setSelected(selected);
            // Handlers are set again on each refresh, since switching changes which chip is
            // selected. The selected one has none, so tapping it doesn't reload the page.
            chip.setOnTap(selected ? std::function<void()>() : std::function<void()>([this, id] { switchTo(id); }));
        });
    m_stripAdd->setVisible(order);
    // Disabled while a separate check is being opened; runSeparateCheck() tests the same flag, so
    // a quick second tap can't open two.
    m_stripAdd->setEnabled(!m_openingSeparate);
}

// The cast holds because keys with the line prefix are given to CheckLineRow widgets alone.
// Headings use the other prefix.
CheckLineRow* CheckScreen::rowOf(const QString& lineId) const
{
    return static_cast<CheckLineRow*>(m_lineRows->row(kLineKey + lineId));
}

void CheckScreen::updateLines(const PosCheck& check)
{
    const QList<PosLineGroup> groups = posLineGroups(check);
    // Group headings and line rows kept by key: a line added, sent or voided moves or adds only
    // its own row, and the rows the user scrolled to or holds the focus on stay.
    struct Item {
        QString key;
        const PosLineGroup* group = nullptr; // a heading
        const PosCheckLine* line = nullptr; // a line row
    };
    // The items point into groups, so that list has to stay alive and unchanged until the sync is
    // done. Exactly one of the two pointers is set, and it decides which widget is made.
    std::vector<Item> items;
    for (const PosLineGroup& group : groups) {
        items.push_back({kGroupKey + group.key, &group, nullptr});
        for (const PosCheckLine& line : group.lines)
            items.push_back({kLineKey + line.id, nullptr, &line});
    }
    const QPointer<CheckScreen> self(this);
    m_lineRows->sync(
        items, [](const Item& item) { return item.key; },
        [self](const Item& item) -> QWidget* {
            if (item.line) {
                // The tap handler is given once, when the row is made, and setLine() leaves it as
                // it is. It therefore takes the line id as an argument and reaches the page
                // through a QPointer.
                return new CheckLineRow(*item.line, [self](const QString& id) {
                    if (self)
                        self->openLine(id);
                });
            }
            auto* heading = new QLabel();
            heading->setObjectName(QStringLiteral("check-group-") + item.group->key);
            heading->setFont(ui::appFont(ui::TextStyle::labelMedium));
            heading->setContentsMargins(12, 10, 12, 4);
            heading->setStyleSheet(QStringLiteral("color: %1;").arg(ui::css(ui::palette::muted)));
            return heading;
        },
        [](QWidget& row, const Item& item) {
            if (item.line) {
                static_cast<CheckLineRow&>(row).setLine(*item.line);
                return;
            }
            auto& heading = static_cast<QLabel&>(row);
            const QString text = core::trUpper(item.group->heading) + QStringLiteral(" · ") + QString::number(item.group->lines.size());
            if (heading.text() != text)
                heading.setText(text);
        });
    m_emptyHint->setVisible(check.lines.isEmpty());
}

void CheckScreen::updateTotals(const PosCheck& check)
{
    const PosCheckTotals& t = check.totals;
    m_subtotal->amount()->setAmount(t.grossKurus);
    m_complimentary->setVisible(t.complimentaryKurus > 0);
    m_complimentary->amount()->label()->setText(QStringLiteral("−") + core::formatKurus(t.complimentaryKurus));
    // Line discounts and the check's own discount are shown as one sum: 500 and 1000 kuruş appear
    // as a single discount of 1500.
    const qint64 discount = t.lineDiscountKurus + t.checkDiscountKurus;
    m_discount->setVisible(discount > 0);
    m_discount->amount()->label()->setText(QStringLiteral("−") + core::formatKurus(discount));
    m_total->amount()->setAmount(t.totalKurus);
    // Paid and balance appear together and only after something has been paid; before that the
    // balance would just repeat the total.
    m_paid->setVisible(t.paidKurus > 0);
    m_balance->setVisible(t.paidKurus > 0);
    m_paid->amount()->setAmount(t.paidKurus);
    m_balance->amount()->setAmount(t.balanceKurus);
}

// Only watches for resizes and passes every event on, so the watched widgets still handle them as
// usual.
bool CheckScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == m_buttons)
        fitButtons();
    else if (event->type() == QEvent::Resize && m_bodyRow && watched == m_bodyRow->parentWidget())
        centrePanel();
    return QWidget::eventFilter(watched, event);
}

void CheckScreen::fitButtons()
{
    // Buttons narrower than 150 drop their icons and use the narrow side padding, so that
    // their labels keep the room.
    QList<AppButton*> shown;
    for (AppButton* button : {m_addButton, m_fireButton, m_payButton}) {
        // isHidden() tells whether the button itself was hidden. isVisible() would also be false
        // while the page isn't shown yet, and the widths would then be worked out for no buttons.
        if (!button->isHidden())
            shown.append(button);
    }
    if (shown.isEmpty())
        return;
    // The average width: the bar less its side margins of 12 each and the gaps of 8 between
    // buttons. Two buttons in a bar 320 wide get (320 - 24 - 8) / 2 = 144 and turn narrow; at 380
    // they get 174 and keep their icons.
    const int each = (m_buttons->width() - 24 - 8 * int(shown.size() - 1)) / int(shown.size());
    const bool narrow = each < 150;
    const std::pair<AppButton*, Icon> icons[] = {{m_addButton, Icon::add}, {m_fireButton, Icon::send}, {m_payButton, Icon::payments}};
    for (const auto& [button, icon] : icons) {
        // The setters re-derive the enabled state from the handler; the send button's own
        // state (nothing unsent, a send under way) is kept.
        const bool enabled = button->isEnabled();
        button->setLeadingIcon(narrow ? Icon::none : icon);
        button->setCompact(narrow);
        button->setEnabled(enabled);
    }
}

// Sets which buttons show, then whether the browser stands beside the panel, then the panel's
// width. Visibility has to be set before fitButtons(), which counts the buttons that aren't
// hidden.
void CheckScreen::updateButtons(const PosCheck& check)
{
    const bool order = canOrder(check);
    const bool pay = canPay(check);
    const bool isCompact = compact();
    m_buttons->setVisible(order || pay);
    m_addButton->setVisible(order && isCompact);
    m_fireButton->setVisible(order);
    m_payButton->setVisible(pay);
    // The compact bar gives every button the same width; the panel's row gives the send
    // button three fifths beside the payment button.
    m_buttonRow->setStretchFactor(m_addButton, 1);
    m_buttonRow->setStretchFactor(m_fireButton, isCompact ? 1 : 3);
    m_buttonRow->setStretchFactor(m_payButton, isCompact ? 1 : 2);
    fitButtons();
    const qint64 unsent = posUnsentCount(&check);
    const QString fireLabel = QStringLiteral("Gönder (") + QString::number(unsent) + QLatin1Char(')');
    m_fireButton->setLabel(fireLabel);
    m_fireButton->setAccessibleName(fireLabel);
    m_fireButton->setLoading(m_firing);
    // Comes after the label and loading state, so that this is the last word on whether the button
    // can be pressed: there must be something unsent and no send under way.
    m_fireButton->setEnabled(unsent > 0 && !m_firing);

    // The product browser beside the panel on wider layouts.
    const bool wantBrowser = order && !isCompact;
    const bool wide = ui::layoutClassOf(this) == ui::LayoutClass::expanded;
    // The browser is built for one width class, so crossing between medium and expanded makes a
    // new one. Otherwise it is kept through refreshes, which saves whatever state it holds for the
    // user.
    if (wantBrowser && (!m_browser || m_browserWide != wide)) {
        if (m_browser)
            m_browser->deleteLater();
        m_browserWide = wide;
        m_browser = new ProductBrowser(m_store, wide, productActions(), m_browserSlot);
        m_browser->setObjectName(QStringLiteral("check-product-browser"));
        m_browserSlot->layout()->addWidget(m_browser);
    } else if (!wantBrowser && m_browser) {
        m_browser->deleteLater();
        m_browser = nullptr;
    }
    m_browserSlot->setVisible(wantBrowser);
    if (wantBrowser) {
        // Equal minimum and maximum fix the panel's width, and the browser takes the rest. Without
        // a browser the minimum is lifted, and the maximum is open on compact layouts and 560 on
        // others.
        m_panel->setMaximumWidth(wide ? 380 : 320);
        m_panel->setMinimumWidth(wide ? 380 : 320);
    } else {
        m_panel->setMinimumWidth(0);
        m_panel->setMaximumWidth(isCompact ? QWIDGETSIZE_MAX : kLonePanelWidth);
    }
    m_panelAlone = !wantBrowser && !isCompact;
    centrePanel();
}

void CheckScreen::centrePanel()
{
    // Alone (nothing to order beside it), the panel takes the width it is allowed and stands in
    // the middle: an alignment would shrink it to its size hint, cutting names and amounts.
    const int side = m_panelAlone ? std::max(0, (m_bodyRow->parentWidget()->width() - kLonePanelWidth) / 2) : 0;
    if (m_bodyRow->contentsMargins().left() != side)
        m_bodyRow->setContentsMargins(side, 0, side, 0);
}

// The handlers are given to the browser and to the picker page, either of which may still be there
// when this page is gone, so each tests the QPointer. The count looks up m_checkId when asked, so
// after switchTo() it is that of the new check.
ProductActions CheckScreen::productActions()
{
    const QPointer<CheckScreen> self(this);
    ProductActions actions;
    actions.productCount = [self](const QString& productId) -> qint64 {
        if (!self || !self->m_store)
            return 0;
        const std::optional<PosCheck> check = self->m_store->check(self->m_checkId);
        return check ? posProductCount(&*check, productId) : 0;
    };
    actions.addProduct = [self](const PosMenuProduct& product) {
        if (self)
            self->addProduct(product);
    };
    actions.addWithOptions = [self](const PosMenuProduct& product) {
        if (self)
            self->addWithOptions(product);
    };
    return actions;
}

// ----- adding and sending -------------------------------------------------------------------

void CheckScreen::addProduct(const PosMenuProduct& product)
{
    if (!m_runner)
        return;
    const QList<PosOptionGroup> groups = groupsOf(product.id);
    if (hasMandatoryOptions(groups)) {
        addWithOptions(product, groups);
        return;
    }
    core::fireAndForget(runAdd(QPointer<CheckScreen>(this), product), QStringLiteral("add product"));
}

// The page and the product are taken by value, so the coroutine has its own copies and doesn't
// depend on the caller's reference after its first wait.
QCoro::Task<void> CheckScreen::runAdd(QPointer<CheckScreen> self, PosMenuProduct product)
{
    if (!self || !self->m_runner)
        co_return;
    const QString productId = product.id;
    CheckCommands::Build build = [productId](const PosCheck& check) -> std::optional<PosCommand> {
        // Only the last line is considered for merging: tapping a product whose mergeable line
        // stands at 2 sets it to 3, and anything else adds a new line. The quantity comes from the
        // check passed to the build function, not from one captured at the tap.
        const PosCheckLine* last = check.lines.isEmpty() ? nullptr : &check.lines.last();
        if (posLineMergeable(last, productId))
            return checkLineUpdated(check.id, last->id, last->quantity + 1);
        return checkLinesAdded(check.id, {newLine(productId)});
    };
    auto task = self->m_runner->run(build);
    co_await std::move(task);
}

// Without groups they are looked up here, which is how the browser and the picker call it.
void CheckScreen::addWithOptions(const PosMenuProduct& product, std::optional<QList<PosOptionGroup>> groups)
{
    if (!m_runner)
        return;
    core::fireAndForget(runAddWithOptions(QPointer<CheckScreen>(this), product, groups.value_or(groupsOf(product.id))),
                        QStringLiteral("add with options"));
}

QCoro::Task<void> CheckScreen::runAddWithOptions(QPointer<CheckScreen> self, PosMenuProduct product, QList<PosOptionGroup> groups)
{
    if (!self)
        co_return;
    auto sheet = showOptionsSheet(self, groups, product);
    const std::optional<PosLineChoice> choice = co_await std::move(sheet);
    // The sheet may have been open for long: the page may be gone, the user may have dismissed it,
    // or the store may have changed and taken the runner away. Nothing is sent in these cases.
    if (!self || !choice || !self->m_runner)
        co_return;
    const QString productId = product.id;
    const PosLineChoice chosen = *choice;
    CheckCommands::Build build = [productId, chosen](const PosCheck& check) -> std::optional<PosCommand> {
        return checkLinesAdded(check.id, {newLine(productId, chosen.quantity, chosen.course, chosen.hold, chosen.note, chosen.optionIds)});
    };
    auto task = self->m_runner->run(build);
    co_await std::move(task);
}

QCoro::Task<bool> CheckScreen::fire()
{
    return runFire(QPointer<CheckScreen>(this));
}

// Shared by the page's send button and the product picker. Returns true when the runner gives a
// result, and false when it gives none, when a send is already under way or when there is no
// runner.
QCoro::Task<bool> CheckScreen::runFire(QPointer<CheckScreen> self)
{
    if (!self || !self->m_runner || self->m_firing)
        co_return false;
    // Set before the refresh, so that the button shows its loading state and is disabled before
    // the command is sent. The refresh after the wait brings the button back with the new unsent
    // count.
    self->m_firing = true;
    self->refresh();
    CheckCommands::Build build = [](const PosCheck& check) -> std::optional<PosCommand> {
        // Checked again at build time, since the lines may have been sent from elsewhere after the
        // button was drawn; no command is made then.
        if (!check.hasUnsentLines())
            return std::nullopt;
        return checkLinesFired(check.id);
    };
    auto task = self->m_runner->run(build, QStringLiteral("Mutfağa gönderildi."));
    const std::optional<PosCommandResult> result = co_await std::move(task);
    if (self) {
        self->m_firing = false;
        self->refresh();
    }
    co_return result.has_value();
}

void CheckScreen::openPicker()
{
    core::fireAndForget(runOpenPicker(QPointer<CheckScreen>(this)), QStringLiteral("product picker"));
}

QCoro::Task<void> CheckScreen::runOpenPicker(QPointer<CheckScreen> self)
{
    if (!self || !self->m_store)
        co_return;
    const std::optional<PosCheck> check = self->m_store->check(self->m_checkId);
    if (!check)
        co_return;
    // Read each time the picker asks, so the number follows the lines added while the picker is
    // open, and it is 0 once this page or its store is gone.
    auto unsent = [self]() -> qint64 {
        if (!self || !self->m_store)
            return 0;
        const std::optional<PosCheck> now = self->m_store->check(self->m_checkId);
        return now ? posUnsentCount(&*now) : 0;
    };
    auto fire = [self]() -> QCoro::Task<bool> { return runFire(self); };
    auto* page = new ProductPickerPage(self->m_store, posCheckTitle(*check), self->productActions(), unsent, fire);
    page->setObjectName(QStringLiteral("pos-product-picker"));
    ui::Navigator* navigator = ui::Navigator::of(self);
    if (!navigator) {
        // Nothing has taken the page over yet when there is no navigator, so it has to be dropped
        // here.
        ui::dropWidget(page);
        co_return;
    }
    ui::RouteOptions options;
    options.kind = ui::RouteKind::page;
    options.name = QStringLiteral("pos-product-picker");
    ui::Route* route = navigator->push(page, options);
    co_await route->result();
}

// ----- guests, separate check, payment ------------------------------------------------------

void CheckScreen::editGuests()
{
    core::fireAndForget(runEditGuests(QPointer<CheckScreen>(this)), QStringLiteral("guests"));
}

QCoro::Task<void> CheckScreen::runEditGuests(QPointer<CheckScreen> self)
{
    if (!self || !self->m_runner || !self->m_store)
        co_return;
    const std::optional<PosCheck> check = self->m_store->check(self->m_checkId);
    if (!check)
        co_return;
    const qint64 was = check->guestCount;
    auto sheet = showGuestCountSheet(self, was, settingsOf(self->m_store).requireGuestCount,
                                     posCheckTitle(*check) + QStringLiteral(" · Adisyon ") + QString::number(check->number));
    const std::optional<qint64> count = co_await std::move(sheet);
    // The old count is brought into 0 to 99 before comparing, so an unchanged answer sends
    // nothing. With 120 stored, an answer of 99 counts as no change.
    if (!self || !self->m_runner || !count || *count == std::clamp<qint64>(was, 0, 99))
        co_return;
    const qint64 guests = *count;
    CheckCommands::Build build = [guests](const PosCheck& c) -> std::optional<PosCommand> { return checkDetailsUpdated(c.id, guests); };
    auto task = self->m_runner->run(build);
    co_await std::move(task);
}

void CheckScreen::openSeparateCheck()
{
    core::fireAndForget(runSeparateCheck(QPointer<CheckScreen>(this)), QStringLiteral("separate check"));
}

// Opens another check at the same table and moves the page to it. It sends through the store
// directly, because the runner works on the check already shown and this one doesn't exist yet.
QCoro::Task<void> CheckScreen::runSeparateCheck(QPointer<CheckScreen> self)
{
    if (!self || !self->m_store || self->m_openingSeparate)
        co_return;
    const std::optional<PosCheck> check = self->m_store->check(self->m_checkId);
    if (!check || !check->tableId)
        co_return;
    const qint64 shown = self->m_store->checksOfTable(*check->tableId).size();
    // The label counts on from the checks now at the table: with two of them, the new one gets the
    // label for 3.
    const QString label = posSeparateCheckLabel(shown + 1);
    // When the settings require a guest count, the check opens with 1 guest, otherwise with 0. The
    // subject id is read from the command before sending, so the new check can be found
    // afterwards.
    const PosCommand command = checkOpened(PosOrderType::dineIn, check->tableId, settingsOf(self->m_store).requireGuestCount ? 1 : 0, label);
    const QString subject = command.subjectId().value_or(QString());
    // Made while the page is surely there, because it is needed after the wait, even in the error
    // path where the page may be gone.
    const PosFeedback feedback(self);
    QPointer<PosStore> store = self->m_store;
    self->m_openingSeparate = true;
    self->refresh();
    try {
        auto sending = store->sendCommand(command);
        co_await std::move(sending);
    } catch (...) {
        // The failure is reported whether or not the page still exists, but the flag and the
        // button are reset only if it does.
        feedback.error(u"opening a separate check", std::current_exception());
        if (self) {
            self->m_openingSeparate = false;
            self->refresh();
        }
        co_return;
    }
    if (!self)
        co_return;
    self->m_openingSeparate = false;
    // The store is asked for the id that the command's subject now has. If the store is gone, the
    // id from the command is used as it is.
    self->switchTo(store ? store->resolveId(subject) : subject);
    feedback.show(QStringLiteral("Ayrı hesap açıldı: ") + label + QStringLiteral("."), ui::StatusTone::success);
    // A new check has no lines, so the picker opens straight away on compact layouts; wider ones
    // already have the browser beside the panel.
    if (self->compact())
        self->openPicker();
}

void CheckScreen::openPayment()
{
    core::fireAndForget(runPayment(QPointer<CheckScreen>(this)), QStringLiteral("payment"));
}

// The payment view is given the id of the check shown when it opens. The refresh afterwards lets
// watchStatus() close the page if the check was paid off.
QCoro::Task<void> CheckScreen::runPayment(QPointer<CheckScreen> self)
{
    if (!self)
        co_return;
    auto task = showPaymentView(self, self->m_checkId);
    co_await std::move(task);
    if (self)
        self->refresh();
}

// ----- opening ------------------------------------------------------------------------------

QCoro::Task<void> openCheckScreen(QWidget* context, QString checkId, bool openPicker)
{
    auto* screen = new CheckScreen(checkId, openPicker);
    ui::Route* route = pushPosPage(context, screen, QStringLiteral("pos-check"));
    if (!route)
        co_return;
    // The route exists only after the push, so it is handed over here. Until then the page has
    // none, and watchStatus() would have nothing to close.
    screen->setRoute(route);
    co_await route->result();
}

pos::client::PosStore* CheckScreen::store() const
{
    return m_store;
}

} // namespace features::check
