/*
 * Builds the small widgets that a fee statement page is put together from. The functions keep no
 * state: texts, amounts and keys go in, and a widget under the given parent comes out. Keys become
 * object names, so styles and lookups can find a widget later, and tiles and amount rows also get
 * one accessible name that joins their main texts. Rows take amounts as integers and format them
 * here, while tiles take a value that is already text.
 */
#include "features/service_fees/service_fees_parts.h"

#include "domain/order_site.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace features::service_fees::fees {

namespace {

// The key is both the object name and the #id selector in the style sheet, so the border applies
// to this frame and not to the labels inside it. Renaming the frame afterwards would lose the
// style. The first arg call fills %1 to %3 in one pass and the second fills %4 with the radius.
QFrame* framed(const QString& key, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(key);
    frame->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:%4px;}")
                             .arg(key, ui::css(ui::palette::surface), ui::css(ui::palette::hairline))
                             .arg(ui::currentTheme().radiusCard));
    return frame;
}

QWidget* tileView(const Tile& tile, QWidget* parent)
{
    auto* frame = framed(tile.key, parent);
    frame->setAccessibleName(tile.title + QStringLiteral(": ") + tile.value);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    auto* title = new ui::ElidedLabel(tile.title, frame);
    title->setFont(ui::appFont(ui::TextStyle::bodySmall));
    title->setColour(ui::palette::muted);
    column->addWidget(title);
    auto* value = new ui::ElidedLabel(tile.value, frame);
    value->setObjectName(QStringLiteral("value"));
    value->setFont(ui::appFont(20, QFont::ExtraBold));
    column->addWidget(value);
    // An empty caption adds no label at all, so it takes up no height or spacing.
    if (!tile.caption.isEmpty()) {
        auto* caption = new ui::WrappedText(tile.caption, 2, frame);
        caption->setObjectName(QStringLiteral("caption"));
        caption->setFont(ui::appFont(ui::TextStyle::bodySmall));
        caption->setColour(ui::palette::muted);
        column->addWidget(caption);
    }
    // Keeps the texts at the top when a neighbour in the same grid row is taller, for instance
    // because it has a caption.
    column->addStretch(1);
    return frame;
}

} // namespace

QWidget* tiles(const std::vector<Tile>& items, bool compact, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("fees-tiles"));
    auto* grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    // In the wide form the tiles share one row, so their count is the column count; the lower
    // bound of 1 covers an empty list. With four compact tiles, index 3 goes to row 3 / 2 = 1 and
    // column 3 % 2 = 1.
    const int perRow = compact ? 2 : std::max<int>(1, int(items.size()));
    grid->setHorizontalSpacing(compact ? 8 : 12);
    grid->setVerticalSpacing(8);
    for (int i = 0; i < int(items.size()); ++i)
        grid->addWidget(tileView(items[std::size_t(i)], holder), i / perRow, i % perRow);
    for (int c = 0; c < perRow; ++c)
        grid->setColumnStretch(c, 1);
    return holder;
}

QWidget* amountLine(const QString& key, const QString& label, qint64 amountKurus, const QString& detail, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setObjectName(key);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    // Created without a parent because row->addLayout() takes it over below; the labels name the
    // line as their parent themselves.
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* labelText = new ui::WrappedText(label, 0, line);
    labelText->setObjectName(QStringLiteral("label"));
    labelText->setFont(ui::appFont(13));
    texts->addWidget(labelText);
    if (!detail.isEmpty()) {
        auto* detailText = ui::plainLabel(detail, ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted, line);
        detailText->setObjectName(QStringLiteral("detail"));
        texts->addWidget(detailText);
    }
    row->addLayout(texts, 1);
    const QString money = domain::formatOrderSiteMoney(amountKurus);
    auto* amount = ui::plainLabel(money, ui::appFont(13, QFont::DemiBold), ui::palette::ink, line);
    amount->setObjectName(QStringLiteral("amount"));
    // Top alignment keeps the amount beside the first line of the label when the label wraps or a
    // detail sits under it.
    amount->setAlignment(Qt::AlignRight | Qt::AlignTop);
    row->addWidget(amount, 0, Qt::AlignTop);
    line->setAccessibleName(label + QStringLiteral(": ") + money);
    return line;
}

// The title gets the spare width through its stretch of 1, which leaves the amount at its own size
// at the end of the line. The accessible name reads as "title · subtitle: amount".
QWidget* twoLineRow(const QString& key, const QString& title, const QString& subtitle, qint64 amountKurus, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(key);
    row->setMinimumHeight(48);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(2);
    auto* first = new QHBoxLayout();
    auto* titleText = new ui::ElidedLabel(title, row);
    titleText->setObjectName(QStringLiteral("title"));
    titleText->setFont(ui::appFont(13, QFont::Bold));
    first->addWidget(titleText, 1);
    const QString money = domain::formatOrderSiteMoney(amountKurus);
    auto* amount = ui::plainLabel(money, ui::appFont(13, QFont::Bold), ui::palette::ink, row);
    amount->setObjectName(QStringLiteral("amount"));
    first->addWidget(amount);
    column->addLayout(first);
    auto* subtitleText = new ui::ElidedLabel(subtitle, row);
    subtitleText->setObjectName(QStringLiteral("subtitle"));
    subtitleText->setFont(ui::appFont(ui::TextStyle::bodySmall));
    subtitleText->setColour(ui::palette::muted);
    column->addWidget(subtitleText);
    row->setAccessibleName(title + QStringLiteral(" · ") + subtitle + QStringLiteral(": ") + money);
    return row;
}

// The list is taken by value so that each callback can be moved into its entry; label and icon are
// copied. An action with id "excel" gets the entry key "statement-more-excel".
QWidget* overflowMenu(const QString& key, std::vector<MenuAction> actions, QWidget* parent)
{
    std::vector<ui::RowAction> entries;
    for (MenuAction& action : actions)
        entries.push_back({action.label, action.icon, std::move(action.action), false, QStringLiteral("statement-more-") + action.id});
    auto* menu = new ui::RowMenuButton(std::move(entries), QStringLiteral("Diğer işlemler"), parent);
    menu->setObjectName(key);
    return menu;
}

QWidget* card(const QString& key, const QString& title, QWidget* body, QWidget* parent)
{
    ui::SectionCard::Options options;
    options.title = title;
    auto* sectionCard = new ui::SectionCard(body, options, parent);
    sectionCard->setObjectName(key);
    sectionCard->setAccessibleName(title);
    return sectionCard;
}

// Returns the QLabel itself so that callers can adjust it further, as the view does to make the
// tariff text selectable. An empty key leaves the object name unset.
QLabel* mutedText(const QString& text, const QString& key, QWidget* parent)
{
    auto* label = ui::plainLabel(text, ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted, parent);
    label->setWordWrap(true);
    if (!key.isEmpty())
        label->setObjectName(key);
    return label;
}

} // namespace features::service_fees::fees
