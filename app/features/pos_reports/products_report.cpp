/*
 * Filters and ranks the products of a sales report and shows them as a top-ten chart above a
 * sortable table. ProductsReport holds the report, category, sort key and direction; a header tap,
 * a selector change or a reloaded report alters that state and then runs refresh. From it, refresh
 * derives the sorted rows, cuts the chart rows from them and pushes both into the widgets. The
 * header cells and the painted rows are separate widgets that line up only because they share the
 * same widths, gap and stretch ratio.
 */
#include "features/pos_reports/products_report.h"

#include "base/money.h"
#include "features/pos_reports/report_views.h"
#include "pos/widgets/pos_kit.h"
#include "ui/clear_layout.h"
#include "ui/fields.h"
#include "ui/figures.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/status.h"
#include "ui/theme.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace features::pos_reports {

namespace {

// The header layout and columnsFor both use these three values, so a change here moves the
// headings and the painted figures together.
constexpr int kQuantityWidth = 72;
constexpr int kNetWidth = 112;
constexpr int kGap = 12;

struct Columns {
    QRect name;
    QRect category;
    QRect quantity;
    QRect net;
};

// Works from the right edge inwards: net and quantity have fixed widths, and name and category
// share what is left at 3 to 2. At width 800 net starts at 688, quantity at 604, and 592 pixels
// remain; name gets (592 - 12) * 3 / 5 = 348 and category 232 from x = 360. The clamps to 0 keep a
// very narrow widget from producing negative widths. Without a category its rectangle stays null
// and must not be drawn into.
Columns columnsFor(int width, bool showCategory, int top, int height)
{
    Columns c;
    const int net = width - kNetWidth;
    const int quantity = net - kGap - kQuantityWidth;
    const int flexible = std::max(0, quantity - kGap);
    if (showCategory) {
        const int nameWidth = std::max(0, (flexible - kGap) * 3 / 5);
        c.name = QRect(0, top, nameWidth, height);
        c.category = QRect(nameWidth + kGap, top, std::max(0, flexible - nameWidth - kGap), height);
    } else {
        c.name = QRect(0, top, flexible, height);
    }
    c.quantity = QRect(quantity, top, kQuantityWidth, height);
    c.net = QRect(net, top, kNetWidth, height);
    return c;
}

// Up to two lines of `text` in `box`, the second cut with an ellipsis; vertically centred.
void drawTwoLines(QPainter& p, const QRect& box, const QString& text)
{
    const QFontMetrics metrics(p.font());
    // Text that fits is drawn as one centred line. An empty text ends here too, since its advance
    // is 0 and the box is never narrower than that.
    if (metrics.horizontalAdvance(text) <= box.width()) {
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
        return;
    }
    // The layout is used only to learn where the first line breaks; the drawing is done by hand so
    // that the whole remainder can be elided into the second line.
    QTextLayout layout(text, p.font());
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(box.width());
    const int firstLength = first.textLength();
    layout.endLayout();
    // Trimming drops the space at the break, which would otherwise indent the second line.
    const QString head = text.left(firstLength).trimmed();
    const QString tail = metrics.elidedText(text.mid(firstLength).trimmed(), Qt::ElideRight, box.width());
    const int lineHeight = metrics.height();
    const int top = box.top() + (box.height() - 2 * lineHeight) / 2;
    p.drawText(QRect(box.left(), top, box.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, head);
    p.drawText(QRect(box.left(), top + lineHeight, box.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, tail);
}

// The card of the product table. A report may hold thousands of rows, so the card can be tens of
// thousands of pixels tall: it draws only the band that is exposed (an antialiased rounded
// rectangle of the whole card costs its full height in the rasterizer), with the rounded corners
// only where the card's own top or bottom lies in that band.
class ProductTableCard final : public QWidget {
public:
    // The body becomes a child of the card through the layout, so it is destroyed with the card.
    ProductTableCard(const QString& title, QWidget* body)
    {
        setObjectName(QStringLiteral("reports-product-card"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(12);
        auto* heading = new QLabel(title);
        heading->setFont(ui::appFont(ui::TextStyle::titleMedium));
        layout->addWidget(heading);
        layout->addWidget(body);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(event->rect());
        const double radius = ui::currentTheme().radiusCard;
        // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps it sharp
        // and inside the widget.
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // How far past the exposed band the rectangle reaches. It must exceed the corner radius,
        // or a curved corner could show up in the middle of the card when only a strip is
        // repainted.
        const double reach = 2 * radius + 2;
        // With a radius of 12 the reach is 26. A band starting at 1000 gives 974, then 960 after
        // the step below, so the false corner spans 960 to 972 and is clipped away. A band
        // starting at 20 is clamped to the card's real top, and its true corners are drawn.
        double top = std::max(card.top(), event->rect().top() - reach);
        double bottom = std::min(card.bottom(), event->rect().bottom() + reach);
        if (top > card.top())
            top -= radius + 2; // this corner lies outside the exposed band
        if (bottom < card.bottom())
            bottom += radius + 2;
        p.setPen(QPen(ui::palette::hairline, 1));
        p.setBrush(ui::palette::surface);
        p.drawRoundedRect(QRectF(card.left(), top, card.width(), bottom - top), radius, radius);
    }
};

} // namespace

// The name also ends the object name of each header cell, such as reports-sort-net, so changing a
// string here renames that widget.
QString productSortName(ProductSort sort)
{
    switch (sort) {
    case ProductSort::net:
        return QStringLiteral("net");
    case ProductSort::quantity:
        return QStringLiteral("quantity");
    case ProductSort::name:
        break;
    }
    return QStringLiteral("name");
}

// Filtering comes first, so only the wanted rows are sorted. The product id as last key matters
// because std::sort is not stable: without it, rows with equal figures could change places between
// refreshes.
QList<pos::PosSalesProduct> sortedProducts(const QList<pos::PosSalesProduct>& products, const QString& category, ProductSort sort, bool ascending)
{
    QList<pos::PosSalesProduct> rows;
    rows.reserve(products.size());
    for (const pos::PosSalesProduct& product : products) {
        if (category.isEmpty() || product.category == category)
            rows.append(product);
    }
    if (sort == ProductSort::name) {
        // Lower-cased once; compared by character codes (no collation).
        QList<QPair<QString, int>> keys;
        // Each key pairs the lower-cased name with its index in rows. The comparator and the final
        // copy both look rows up by that index, so rows must stay in its filtered order until
        // ordered is filled.
        keys.reserve(rows.size());
        for (int i = 0; i < rows.size(); ++i)
            keys.append({rows[i].name.toLower(), i});
        std::sort(keys.begin(), keys.end(), [&](const QPair<QString, int>& a, const QPair<QString, int>& b) {
            // Character codes put accented letters after z: "çay" comes after "zeytin" when
            // ascending, because ç has the higher code.
            const int order = QString::compare(a.first, b.first, Qt::CaseSensitive);
            if (order != 0)
                return ascending ? order < 0 : order > 0;
            // The direction is left out on purpose: with equal names, id "a" comes before "b" both
            // ascending and descending.
            return rows[a.second].productId < rows[b.second].productId;
        });
        QList<pos::PosSalesProduct> ordered;
        ordered.reserve(rows.size());
        for (const auto& key : keys)
            ordered.append(rows[key.second]);
        return ordered;
    }
    std::sort(rows.begin(), rows.end(), [sort, ascending](const pos::PosSalesProduct& a, const pos::PosSalesProduct& b) {
        // Any key other than quantity compares net here; name has already returned above.
        const qint64 x = sort == ProductSort::quantity ? a.quantity : a.netKurus;
        const qint64 y = sort == ProductSort::quantity ? b.quantity : b.netKurus;
        if (x != y)
            return ascending ? x < y : x > y;
        return a.productId < b.productId;
    });
    return rows;
}

// Always ranks from the largest figure down, even when the table is ascending, and by net when the
// table is sorted by name. The sort is stable, so equal products keep their table order, which
// also decides the cut: if the ninth to eleventh are equal, the eleventh is dropped.
QList<pos::PosSalesProduct> topProducts(const QList<pos::PosSalesProduct>& rows, ProductSort sort)
{
    const bool byQuantity = sort == ProductSort::quantity;
    QList<pos::PosSalesProduct> top = rows;
    std::stable_sort(top.begin(), top.end(), [byQuantity](const pos::PosSalesProduct& a, const pos::PosSalesProduct& b) {
        return byQuantity ? a.quantity > b.quantity : a.netKurus > b.netKurus;
    });
    // The check is needed because resize also lengthens: a list of 4 would be padded with 6
    // default products.
    if (top.size() > 10)
        top.resize(10);
    return top;
}

// ----- ProductSortCell

ProductSortCell::ProductSortCell(const QString& label, Qt::Alignment alignment, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_alignment(alignment)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The density is read once here, while sizeHint reads it on each call with the same two
    // heights; keep both in step.
    setMinimumHeight(ui::isTouchDensity() ? 48 : 34);
    setAccessibleName(label);
}

// Only records how the cell should look; the sorting is done by ProductsReport, which calls this
// after each refresh. The accessible name carries the direction as a word, "Ciro, azalan" for
// instance, because the arrow exists only as painted pixels.
void ProductSortCell::setState(bool current, bool ascending)
{
    m_current = current;
    m_ascending = ascending;
    setAccessibleName(current ? m_label + QStringLiteral(", ") + (ascending ? QStringLiteral("artan") : QStringLiteral("azalan")) : m_label);
    update();
}

QSize ProductSortCell::sizeHint() const
{
    const QFontMetrics metrics(ui::appFont(ui::TextStyle::labelMedium));
    // The 22 extra pixels cover the 16 of the arrow whether or not it is shown, so the hint does
    // not change when the cell becomes the current one.
    return {metrics.horizontalAdvance(m_label) + 22, ui::isTouchDensity() ? 48 : 34};
}

void ProductSortCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = m_current ? ui::palette::ink : ui::palette::muted;
    p.setFont(ui::appFont(ui::TextStyle::labelMedium));
    p.setPen(colour);
    const QFontMetrics metrics(p.font());
    const int textWidth = metrics.horizontalAdvance(m_label);
    const int arrow = m_current ? 16 : 0;
    const int total = textWidth + arrow;
    // The arrow counts as part of the text when aligning right. In a cell 112 wide with a 40-pixel
    // label, left is 112 - 56 = 56, the text ends at 96 and the arrow fills 98 to 112. Without the
    // arrow the label itself ends at the right edge.
    const int left = (m_alignment & Qt::AlignRight) ? width() - total : 0;
    p.drawText(QRect(left, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    if (m_current)
        ui::paintIcon(p, m_ascending ? ui::Icon::arrowUp : ui::Icon::arrowDown, QRectF(left + textWidth + 2, (height() - 14) / 2.0, 14, 14), colour);
    // The cell paints itself completely, so keyboard focus would be invisible without this
    // outline.
    if (hasFocus()) {
        p.setPen(QPen(ui::palette::brand, 1));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// ----- ProductRows

ProductRows::ProductRows(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The rows paint only text and hairlines, so Qt has to fill in what lies behind them, here the
    // surface of the card.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAccessibleName(QStringLiteral("Ürünler"));
}

void ProductRows::setRows(QList<pos::PosSalesProduct> rows, bool showCategory)
{
    // True for any change in the count, a shorter list included. It must be worked out before the
    // move below replaces m_rows.
    const bool grew = rows.size() != m_rows.size();
    m_rows = std::move(rows);
    m_showCategory = showCategory;
    setAccessibleDescription(QString::number(m_rows.size()) + QStringLiteral(" ürün"));
    // The height depends on the number of rows alone, so a mere re-sort skips the new layout and
    // only repaints.
    if (grew)
        updateGeometry();
    update();
}

QStringList ProductRows::rowIds() const
{
    QStringList ids;
    ids.reserve(m_rows.size());
    for (const pos::PosSalesProduct& product : m_rows)
        ids.append(product.productId);
    return ids;
}

// An index outside the list, such as -1 or the row count, gives an empty list. Order and
// formatting repeat those of paintEvent, so a change to the drawn texts has to be made in both.
QStringList ProductRows::rowTexts(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const pos::PosSalesProduct& product = m_rows[row];
    QStringList texts {product.name};
    if (m_showCategory)
        texts.append(product.category);
    texts.append(QString::number(product.quantity));
    texts.append(core::formatKurus(product.netKurus));
    return texts;
}

// The width plays no part, because long texts are cut to two lines instead of making a row taller:
// 1000 rows are 48000 pixels at any width.
int ProductRows::heightForWidth(int) const
{
    return int(m_rows.size()) * kRowHeight;
}

QSize ProductRows::sizeHint() const
{
    return {480, heightForWidth(480)};
}

void ProductRows::paintEvent(QPaintEvent* event)
{
    if (m_rows.isEmpty())
        return;
    QPainter p(this);
    const QRect exposed = event->rect();
    // Only rows touching the exposed band are drawn, which keeps scrolling cheap in a long table.
    // A band from 100 to 499 gives rows 100 / 48 = 2 to 499 / 48 = 10, and the clamps keep both
    // within the list.
    const int first = std::max(0, exposed.top() / kRowHeight);
    const int last = std::min(int(m_rows.size()) - 1, exposed.bottom() / kRowHeight);
    const QFont nameFont = ui::appFont(ui::TextStyle::bodyMedium);
    const QFont categoryFont = ui::appFont(ui::TextStyle::bodySmall);
    const QFont netFont = ui::tabularFigures(ui::appFont(13, QFont::Bold));
    const QFont quantityFont = ui::tabularFigures(nameFont);
    for (int i = first; i <= last; ++i) {
        const pos::PosSalesProduct& product = m_rows[i];
        const int top = i * kRowHeight;
        // One pixel less than the row height, so that centred text stays clear of the hairline
        // drawn in the row's last pixel.
        const Columns c = columnsFor(width(), m_showCategory, top, kRowHeight - 1);
        p.setPen(ui::palette::ink);
        p.setFont(nameFont);
        drawTwoLines(p, c.name, product.name);
        if (m_showCategory) {
            p.setFont(categoryFont);
            p.setPen(ui::palette::muted);
            drawTwoLines(p, c.category, product.category);
            // Restores the ink colour for the two figures, which do not set a pen of their own.
            p.setPen(ui::palette::ink);
        }
        p.setFont(quantityFont);
        p.drawText(c.quantity, Qt::AlignRight | Qt::AlignVCenter, QString::number(product.quantity));
        p.setFont(netFont);
        p.drawText(c.net, Qt::AlignRight | Qt::AlignVCenter, core::formatKurus(product.netKurus));
        p.fillRect(QRect(0, top + kRowHeight - 1, width(), 1), ui::palette::hairline);
    }
}

// ----- ProductsReport

ProductsReport::ProductsReport(const pos::PosSalesReport& report, bool showCategory, QWidget* parent)
    : QWidget(parent)
    , m_report(report)
    , m_showCategory(showCategory)
{
    setObjectName(QStringLiteral("reports-products"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // Holds the selector's place at the top; the first syncSelector call below fills it.
    m_selectorSlot = new QWidget();
    auto* selectorLayout = new QHBoxLayout(m_selectorSlot);
    selectorLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_selectorSlot);

    m_topHolder = new QWidget();
    auto* topSlot = new QVBoxLayout(m_topHolder);
    topSlot->setContentsMargins(0, 0, 0, 0);
    m_topCard.emplace(topSlot);
    layout->addWidget(m_topHolder);

    // The product table: header, divider, painted rows.
    auto* tableBody = new QWidget();
    auto* tableLayout = new QVBoxLayout(tableBody);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->setSpacing(0);
    auto* header = new QWidget();
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(kGap);
    // Guarded pointer for the click handlers: it turns null once this widget is destroyed, and a
    // late click then does nothing.
    const QPointer<ProductsReport> self(this);
    auto makeCell = [&](const QString& label, ProductSort sort, Qt::Alignment alignment) {
        auto* cell = new ProductSortCell(label, alignment);
        cell->setObjectName(QStringLiteral("reports-sort-") + productSortName(sort));
        connect(cell, &QAbstractButton::clicked, this, [self, sort] {
            if (self)
                self->tapSort(sort);
        });
        return cell;
    };
    m_sortName = makeCell(QStringLiteral("Ürün"), ProductSort::name, Qt::AlignLeft);
    // Stretch 3 here and 2 for the category mirror the 3 / 5 split in columnsFor; changing one
    // alone would shift the headings away from their columns.
    headerLayout->addWidget(m_sortName, 3);
    if (showCategory) {
        auto* category = new QLabel(QStringLiteral("Kategori"));
        category->setFont(ui::appFont(ui::TextStyle::labelMedium));
        category->setStyleSheet(QStringLiteral("color: %1;").arg(ui::css(ui::palette::muted)));
        headerLayout->addWidget(category, 2);
    }
    m_sortQuantity = makeCell(QStringLiteral("Adet"), ProductSort::quantity, Qt::AlignRight);
    m_sortQuantity->setFixedWidth(kQuantityWidth);
    headerLayout->addWidget(m_sortQuantity);
    m_sortNet = makeCell(QStringLiteral("Ciro"), ProductSort::net, Qt::AlignRight);
    m_sortNet->setFixedWidth(kNetWidth);
    headerLayout->addWidget(m_sortNet);
    tableLayout->addWidget(header);
    auto* divider = new QFrame();
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(ui::css(ui::palette::hairline)));
    tableLayout->addWidget(divider);
    m_table = new ProductRows();
    m_table->setObjectName(QStringLiteral("reports-product-table"));
    tableLayout->addWidget(m_table);
    layout->addWidget(new ProductTableCard(QStringLiteral("Ürünler"), tableBody));

    // These two come last because refresh uses the top-card holder, the three header cells and the
    // table, all of which must exist by then.
    syncSelector();
    refresh();
}

void ProductsReport::setReport(const pos::PosSalesReport& report)
{
    m_report = report;
    // Runs before refresh because it may clear the category. Otherwise a category missing from the
    // new report would filter out every product.
    syncSelector();
    refresh();
}

void ProductsReport::syncSelector()
{
    // An empty category means all products and therefore counts as known in every report.
    bool known = m_category.isEmpty();
    std::vector<ui::AppSelect::Option> options {{QString(), QStringLiteral("Tüm kategoriler")}};
    for (const pos::PosSalesCategory& category : m_report.categories) {
        options.push_back({category.category, category.category});
        known = known || category.category == m_category;
    }
    if (!known)
        m_category.clear();
    // One selector for every report: another set of categories becomes its options, so its focus
    // stays while the report is read again.
    if (m_selector) {
        m_selector->setOptions(std::move(options), m_category);
        return;
    }
    ui::AppSelect::Options select;
    select.label = QStringLiteral("Kategori");
    select.options = std::move(options);
    select.value = m_category;
    select.key = QStringLiteral("reports-category");
    const QPointer<ProductsReport> self(this);
    select.onChanged = [self](const std::optional<QString>& value) {
        // A selection without a value becomes the empty string, which stands for all categories.
        if (self)
            self->setCategory(value.value_or(QString()));
    };
    m_selector = new ui::AppSelect(std::move(select));
    m_selector->setFixedWidth(280);
    // The cast holds because the constructor gave the slot a QHBoxLayout. This part runs once;
    // later calls return after updating the options.
    static_cast<QHBoxLayout*>(m_selectorSlot->layout())->addWidget(m_selector, 0, Qt::AlignLeft);
    static_cast<QHBoxLayout*>(m_selectorSlot->layout())->addStretch(1);
}

void ProductsReport::setCategory(const QString& category)
{
    if (category == m_category)
        return;
    m_category = category;
    refresh();
}

// A second tap on the same column flips the direction, while a new column starts in its own
// default: name ascending, the figures descending. From the initial net descending, tapping net
// gives net ascending, then name gives name ascending, then quantity gives quantity descending.
void ProductsReport::tapSort(ProductSort sort)
{
    if (sort == m_sort) {
        m_ascending = !m_ascending;
    } else {
        m_sort = sort;
        m_ascending = sort == ProductSort::name;
    }
    refresh();
}

// Rebuilds everything shown from the report and the current state, so each change of that state
// has to end here. The chart is cut from the filtered rows and therefore follows the chosen
// category as well.
void ProductsReport::refresh()
{
    const QList<pos::PosSalesProduct> rows = sortedProducts(m_report.products, m_category, m_sort, m_ascending);
    m_top = topProducts(rows, m_sort);

    const bool byQuantity = m_sort == ProductSort::quantity;
    const QString title = byQuantity ? QStringLiteral("En çok satan 10 ürün (adet)") : QStringLiteral("En çok kazandıran 10 ürün");
    // The title is the card's key; sorting by net and by name share one title. The builder also
    // binds m_topRows to the new card's layout, so this call must precede the sync below, which on
    // the first run would otherwise find an empty optional.
    m_topCard->syncText(title, [this](const QString& text) -> QWidget* {
        auto* topBody = new QWidget();
        auto* topLayout = new QVBoxLayout(topBody);
        topLayout->setContentsMargins(0, 0, 0, 0);
        topLayout->setSpacing(2);
        m_topRows.emplace(topLayout);
        ui::SectionCard::Options options;
        options.title = text;
        auto* card = new ui::SectionCard(topBody, options);
        card->setObjectName(QStringLiteral("reports-top-chart"));
        return card;
    });
    // The list is in descending order, so its first entry holds the largest figure; an empty list
    // gives 0.
    const qint64 max = m_top.isEmpty() ? 0 : (byQuantity ? m_top.first().quantity : m_top.first().netKurus);
    const auto valueOf = [byQuantity](const pos::PosSalesProduct& product) { return byQuantity ? product.quantity : product.netKurus; };
    const auto textOf = [byQuantity](const pos::PosSalesProduct& product) {
        return byQuantity ? QString::number(product.quantity) + QStringLiteral(" adet") : core::formatKurus(product.netKurus);
    };
    QHash<QString, int> seen; // a product listed twice still gets a row of its own
    // New and kept rows receive the same four values. A kept row needs max again too, since the
    // leading figure can change while its own stays the same.
    m_topRows->sync(
        m_top,
        [&seen](const pos::PosSalesProduct& product) {
            // The first occurrence keeps the plain id and repeats get a suffix: "p1" listed three
            // times yields "p1", "p1#1" and "p1#2". The counter starts afresh on each refresh, so
            // the same list yields the same keys.
            const int before = seen[product.productId]++;
            return before == 0 ? product.productId : product.productId + u'#' + QString::number(before);
        },
        [&](const pos::PosSalesProduct& product) { return new ReportBarRow(product.name, textOf(product), valueOf(product), max); },
        [&](ReportBarRow& row, const pos::PosSalesProduct& product) { row.setValues(product.name, textOf(product), valueOf(product), max); });

    // All three cells are updated each time, so the column that was current before loses its
    // arrow.
    m_sortName->setState(m_sort == ProductSort::name, m_ascending);
    m_sortQuantity->setState(m_sort == ProductSort::quantity, m_ascending);
    m_sortNet->setState(m_sort == ProductSort::net, m_ascending);
    m_table->setRows(rows, m_showCategory);
}

} // namespace features::pos_reports
