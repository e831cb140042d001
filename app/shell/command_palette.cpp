/*
 * Shows a search field over a list of result rows and turns the chosen row into an action that
 * runs once the dialog has closed. Typing, workspace changes and the constructor all lead into
 * `refresh`, which asks the domain for matching rows, clamps the selection and writes the rows
 * into reusable views. Keyboard and mouse share one selected index: keys arrive through an event
 * filter on the text field, the mouse through callbacks held by each view. Picking writes the
 * row's action into a slot shared with the opener and closes the route; `showCommandPalette` waits
 * for that close and then runs the slot.
 */
#include "shell/command_palette.h"
#include "cloud/workspace.h"

#include "ui/clear_layout.h"
#include "ui/fields.h"
#include "ui/navigator.h"
#include "ui/shortcuts.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace shell {

namespace {

// The fixed height of the row views, the wanted list height in `refresh` and the scrolling in
// `move` all rest on this one number, so a row of another height would break the scroll position.
constexpr int kRowHeight = 44;
constexpr int kPaletteWidth = 580;
const QColor kSelectedRow {0xE6, 0xF3, 0xEE};

/// One result row; made once per position and filled in place as the results change.
class PaletteRowView final : public QWidget {
public:
    PaletteRowView(int index, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("palette-row-") + QString::number(index));
        setFixedHeight(kRowHeight);
        setMouseTracking(true);
        m_row = new QHBoxLayout(this);
        // The left margin keeps the first 40 pixels free of labels; `paintEvent` draws the glyph
        // there by hand, from x 12 to 30.
        m_row->setContentsMargins(40, 0, 10, 0);
        m_row->setSpacing(8);
        m_title = new ui::ElidedLabel(QString(), this);
        m_title->setFont(ui::appFont(13, QFont::Bold));
        m_title->setObjectName(QStringLiteral("palette-row-label"));
        // The labels let the mouse through, so that moves and releases over the text reach the row
        // itself, which has the tracking and the handlers.
        m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_row->addWidget(m_title, 0);
        // Without a subtitle the empty line still takes the free space, pushing the key right.
        m_subtitle = new ui::ElidedLabel(QString(), this);
        m_subtitle->setFont(ui::appFont(11.5, QFont::Medium));
        m_subtitle->setColour(ui::palette::muted);
        m_subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_row->addWidget(m_subtitle, 1);
    }
    void setContents(widgets::ShellGlyph glyph, const QString& label, const QString& subtitle, const std::optional<QString>& shortcut, bool selected)
    {
        m_glyph = glyph;
        m_title->setText(label);
        m_subtitle->setText(subtitle);
        // The key hint is made the first time a result with a shortcut lands on this position.
        // After that it stays and is only relabelled or hidden, because later results at the same
        // position may or may not have a key.
        if (shortcut && !m_hint) {
            m_hint = new ui::KeyHint(*shortcut, false, this);
            m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_row->addWidget(m_hint);
        }
        if (m_hint) {
            m_hint->setLabel(shortcut.value_or(QString()));
            m_hint->setVisible(shortcut.has_value());
        }
        setSelected(selected);
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    // Set once, when `refresh` makes the view. They carry the position and not the result, so they
    // stay right when another result is filled in here.
    std::function<void()> onHover;
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kSelectedRow);
            painter.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), ui::currentTheme().radius, ui::currentTheme().radius);
        }
        widgets::paintShellGlyph(painter, m_glyph, QRectF(12, (height() - 18) / 2.0, 18, 18), m_selected ? ui::palette::brand : ui::palette::faint);
    }
    void mouseMoveEvent(QMouseEvent*) override
    {
        // A row that is already selected reports nothing, so moving within it does not select it
        // again at each mouse event.
        if (!m_selected && onHover)
            onHover();
    }
    void enterEvent(QEnterEvent*) override
    {
        if (!m_selected && onHover)
            onHover();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A click counts on release and only inside the row: pressing, dragging off and letting go
        // picks nothing. The callback comes last, as it may close the route this row belongs to.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }

private:
    QHBoxLayout* m_row;
    ui::ElidedLabel* m_title;
    ui::ElidedLabel* m_subtitle;
    ui::KeyHint* m_hint = nullptr;
    widgets::ShellGlyph m_glyph = widgets::ShellGlyph::receipt;
    bool m_selected = false;
};

} // namespace

CommandPalette::CommandPalette(std::vector<PaletteCommand> commands, PaletteContext context, QWidget* parent)
    : QWidget(parent)
    , m_commands(std::move(commands))
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("command-palette"));
    setFixedWidth(kPaletteWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The callback reads the field instead of its argument. In `setQuery` the texts are then
    // equal, so typing goes straight on to the refresh and does not write to the field again.
    m_search = new ui::AppSearchField(
        QStringLiteral("Sipariş kodu, müşteri, telefon veya komut yazın"), [this](const QString&) { setQuery(m_search->text()); }, this);
    m_search->setObjectName(QStringLiteral("palette-search"));
    // The filter sees the keys before the line edit does, which lets the arrows, Enter and Esc
    // work the list while the cursor stays in the text.
    m_search->lineEdit()->installEventFilter(this);
    column->addWidget(m_search);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::palette::hairline)));
    column->addSpacing(8);
    column->addWidget(divider);
    column->addSpacing(4);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("palette-results"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent: `setWidget` below hands it to the scroll area, which owns it from
    // then on.
    m_list = new QWidget();
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    m_empty = ui::plainLabel(QStringLiteral("Sonuç yok"), ui::appFont(13, QFont::Medium), ui::palette::muted, m_list);
    m_empty->setObjectName(QStringLiteral("palette-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(120);
    // The empty line must stay at index 0 and the stretch last, since `refresh` inserts row i at
    // index 1 + i.
    m_listLayout->addWidget(m_empty);
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    column->addWidget(m_scroll);

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(4, 8, 4, 0);
    footerRow->setSpacing(6);
    const std::pair<const char*, const char*> hints[] = {{"↑↓", "seç"}, {"Enter", "aç"}, {"Esc", "kapat"}};
    for (const auto& [key, text] : hints) {
        footerRow->addWidget(new ui::KeyHint(QString::fromUtf8(key), false, footer));
        footerRow->addWidget(ui::plainLabel(QString::fromUtf8(text), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted, footer));
        footerRow->addSpacing(8);
    }
    footerRow->addStretch(1);
    column->addWidget(footer);

    // Without a workspace to listen to, the results change only with the query.
    if (m_context.changes) {
        // The rows read the orders and the saved customers.
        connect(m_context.changes, &cloud::Workspace::ordersChanged, this, &CommandPalette::refresh);
        connect(m_context.changes, &cloud::Workspace::lookupsChanged, this, &CommandPalette::refresh);
    }
    refresh();
    m_search->lineEdit()->setFocus();
}

void CommandPalette::setQuery(const QString& text)
{
    if (m_search->text() != text)
        m_search->setText(text); // comes back here through the field's callback
    // A new query starts again at its first result. A refresh caused by the workspace does not
    // pass here, so it keeps the selected position.
    m_selected = 0;
    refresh();
}

void CommandPalette::refresh()
{
    std::vector<QString> labels;
    // The labels go in without skipping any, because a command row's `index` is used below as a
    // position in `m_commands`.
    for (const PaletteCommand& command : m_commands)
        labels.push_back(command.label);
    const domain::PaletteSources sources = m_context.sources ? m_context.sources() : domain::PaletteSources {};
    m_rows = domain::paletteResults(m_search->text(), labels, sources);
    // Fewer results may leave the old index past the end, so it is clamped before the views are
    // filled.
    m_selected = domain::paletteClamp(m_selected, static_cast<int>(m_rows.size()));

    // Rows are made once per position and filled in place; only a change in their number adds
    // or removes rows (between the empty line and the closing stretch).
    const int count = static_cast<int>(m_rows.size());
    // Surplus views go from the back, so the positions captured by the remaining callbacks stay
    // valid: going from 5 results to 3 drops views 4 and 3 and leaves 0 to 2.
    while (static_cast<int>(m_rowViews.size()) > count) {
        QPointer<QWidget> view = m_rowViews.back();
        m_rowViews.pop_back();
        if (view) {
            m_listLayout->removeWidget(view);
            ui::dropWidget(view);
        }
    }
    while (static_cast<int>(m_rowViews.size()) < count) {
        const int i = static_cast<int>(m_rowViews.size());
        auto* view = new PaletteRowView(i, m_list);
        view->onHover = [this, i] { select(i); };
        view->onClick = [this, i] { pickAt(i); };
        m_listLayout->insertWidget(1 + i, view);
        view->show();
        m_rowViews.emplace_back(view);
    }
    m_empty->setVisible(m_rows.empty());
    for (int i = 0; i < count; ++i) {
        const domain::PaletteRow& row = m_rows[i];
        widgets::ShellGlyph glyph = widgets::ShellGlyph::receipt;
        std::optional<QString> shortcut;
        QString subtitle = row.subtitle;
        if (row.kind == domain::PaletteRowKind::command) {
            const PaletteCommand& command = m_commands[row.index];
            glyph = command.icon;
            shortcut = command.shortcut;
            subtitle = command.subtitle.value_or(QString());
        } else if (row.kind == domain::PaletteRowKind::customer) {
            glyph = widgets::ShellGlyph::person;
        }
        if (auto* view = static_cast<PaletteRowView*>(m_rowViews[i].data()))
            view->setContents(glyph, row.label, subtitle, shortcut, i == m_selected);
    }
    // At most half the window's height, between 160 and 420.
    const int windowHeight = window() && window() != this ? window()->height() : 800;
    // With 20 rows, 880 is wanted; a window 900 high allows 450, and the upper limit makes that
    // 420. In a window 300 high the half is 150, but the lower limit wins and gives 160. A palette
    // that is its own window counts with a height of 800.
    const int wanted = std::max(160, static_cast<int>(m_rows.size()) * kRowHeight);
    m_scroll->setFixedHeight(std::clamp(std::min(wanted, windowHeight / 2), 160, 420));
}

void CommandPalette::select(int index)
{
    if (index < 0 || index >= static_cast<int>(m_rowViews.size()))
        return;
    // Only the old and the new row are touched, so hovering needs no new search. The old index is
    // checked too, as it may have no view when there were no results.
    if (m_selected < static_cast<int>(m_rowViews.size()) && m_rowViews[m_selected])
        static_cast<PaletteRowView*>(m_rowViews[m_selected].data())->setSelected(false);
    m_selected = index;
    if (m_rowViews[index])
        static_cast<PaletteRowView*>(m_rowViews[index].data())->setSelected(true);
}

void CommandPalette::move(int step)
{
    const int rows = static_cast<int>(m_rows.size());
    if (rows == 0)
        return;
    select(domain::paletteMove(m_selected, step, rows));
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // While there are results the empty line is hidden, so row i starts at i * 44 (row 5 at 220)
    // and the scroll position can be worked out from the index alone.
    bar->setValue(domain::paletteScrollFor(m_selected, kRowHeight, bar->value(), m_scroll->viewport()->height()));
}

std::function<void()> CommandPalette::actionOf(const domain::PaletteRow& row) const
{
    switch (row.kind) {
    case domain::PaletteRowKind::command:
        return m_commands[row.index].run;
    case domain::PaletteRowKind::order:
        // The callback and the order are copied into the action, which runs when the palette that
        // made it may already be deleted.
        return [open = m_context.openOrder, order = row.record] {
            if (open)
                open(order);
        };
    case domain::PaletteRowKind::customer:
        return [call = m_context.callCourier, id = row.recordId] {
            if (call)
                call(id);
        };
    }
    return {};
}

void CommandPalette::pick()
{
    pickAt(m_selected);
}

void CommandPalette::pickAt(int index)
{
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return;
    // The slot is filled before the route closes, because closing ends the opener's wait and the
    // opener then looks only at the slot.
    if (m_picked)
        *m_picked = actionOf(m_rows[index]);
    if (ui::Route* route = ui::enclosingRoute(this))
        route->close(QVariant(index));
}

bool CommandPalette::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search->lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Down:
            move(1);
            return true;
        case Qt::Key_Up:
            move(-1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            pick();
            return true;
        case Qt::Key_Escape:
            // Closing without a value leaves the slot empty, so the opener runs nothing.
            if (ui::Route* route = ui::enclosingRoute(this))
                route->close(std::nullopt);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> showCommandPalette(QWidget* context, std::vector<PaletteCommand> commands, PaletteContext paletteContext)
{
    auto* palette = new CommandPalette(std::move(commands), std::move(paletteContext));
    QPointer<CommandPalette> guard(palette);
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("command-palette");
    options.maxWidth = kPaletteWidth + 2 * 24;
    // Above the middle of the window, where the eye goes first, over a lighter veil than a
    // question's: the palette is a quick look, not a decision.
    options.verticalAlignment = -0.55;
    options.barrierOpacity = 0.25;
    ui::Route* route = ui::openModal(context, palette, std::move(options));
    // Asked for again here, since the constructor's request came before the palette had been
    // placed in a window.
    palette->searchField()->lineEdit()->setFocus();
    // The palette is deleted with its route: it hands the picked action over before closing.
    auto picked = std::make_shared<std::function<void()>>();
    palette->setPickedSlot(picked);
    co_await route->result();
    // Still empty when the palette was closed without a pick.
    if (*picked)
        (*picked)();
}

} // namespace shell
