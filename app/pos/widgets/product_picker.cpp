/*
 * Builds the product picking surfaces of the point of sale: a page with a list of rows and a
 * browser with a grid of tiles, each with a search field, categories and a row of quick products.
 * A store signal, a typed search or a chosen category leads to the surface's refresh(), which
 * reads the cached catalogue, settles the category and hands the visible products to the list
 * model. The model compares before it resets, and a delegate paints from its roles. Taps go the
 * other way, from view or chip to the caller's ProductActions, and sold-out products are stopped
 * before they get there.
 */
#include "pos/widgets/product_picker.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/money.h"
#include "base/timer.h"
#include "pos/client/pos_store.h"
#include "pos/client/quick_sellers.h"
#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QCache>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

namespace pos::kit {

using ui::Icon;

namespace {

const QString kSoldOutText = QStringLiteral("Stokta yok");
constexpr int kLongPressMs = 500;
constexpr int kRowHeight = 64;
// The greatest width of a tile; resizeEvent narrows the cells from here so that the columns fill
// the viewport.
constexpr int kTileWidth = 184;
constexpr int kTileHeight = 88;
// The gap lies inside the grid cells: the delegate insets each tile by half of it, 4 on every
// side, so neighbours stand 8 apart.
constexpr int kTileGap = 8;

/// Up to a few lines of text laid out for one width: the lines that fit whole from the layout's
/// own shaping, the last one cut with an ellipsis in a one-line layout of its own. Drawing the
/// kept shaping again costs a fraction of laying the text out anew.
struct ShapedLines {
    QTextLayout whole;
    QTextLayout cut;
    // How many lines of `whole` are drawn. `whole` can hold one line more than this, the one that
    // `cut` replaces.
    int wholeLines = 0;
};

void shapeLines(ShapedLines& shaped, const QString& text, const QFont& font, qreal width, int lines)
{
    const QFontMetricsF metrics(font);
    shaped.whole.setText(text);
    shaped.whole.setFont(font);
    shaped.whole.beginLayout();
    QString cut;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = shaped.whole.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Lines are spaced by the font's height and not by their own, so the cut line can be
        // placed later from wholeLines alone.
        line.setPosition(QPointF(0, i * metrics.height()));
        // Only the last allowed line is cut, and only when text is left behind it; a text that
        // ends on that line stays whole.
        if (i == lines - 1 && line.textStart() + line.textLength() < text.size()) {
            cut = metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width).trimmed();
            break;
        }
        ++shaped.wholeLines;
    }
    shaped.whole.endLayout();
    // Without a cut the second layout keeps no line, and drawShaped skips it by its line count.
    if (cut.isEmpty())
        return;
    // Without wrapping the elided text stays on one line even if its shaping comes out a little
    // wider than measured. A wrapped rest would be lost, as only one line is created below.
    QTextOption oneLine;
    oneLine.setWrapMode(QTextOption::NoWrap);
    shaped.cut.setTextOption(oneLine);
    shaped.cut.setText(cut);
    shaped.cut.setFont(font);
    shaped.cut.beginLayout();
    QTextLine line = shaped.cut.createLine();
    line.setLineWidth(width);
    // Centred in its line's height as the text of a line box would be.
    line.setPosition(QPointF(0, shaped.wholeLines * metrics.height() + (metrics.height() - line.height()) / 2));
    shaped.cut.endLayout();
}

// The colour comes from the painter's pen at this moment and is not part of the shaping, so
// callers set the pen first and one shaping serves every colour.
void drawShaped(QPainter& p, const ShapedLines& shaped, const QPointF& topLeft)
{
    for (int i = 0; i < shaped.wholeLines; ++i)
        shaped.whole.lineAt(i).draw(&p, topLeft);
    if (shaped.cut.lineCount() > 0)
        shaped.cut.lineAt(0).draw(&p, topLeft);
}

/// Draws up to `lines` lines of `text` in `box`, the last one cut with an ellipsis.
void drawLines(QPainter& p, const QRectF& box, const QString& text, const QFont& font, int lines)
{
    // Shaped anew on each call and kept nowhere. The rail entries use this; product rows and tiles
    // go through ShapedTexts.
    ShapedLines shaped;
    shapeLines(shaped, text, font, box.width(), lines);
    drawShaped(p, shaped, box.topLeft());
}

/// The names and prices of the rows, shaped once for their width and font and drawn from then
/// on: every keystroke of the search repaints mostly the same rows, and shaping their text anew
/// was the largest part of a row's paint. Holds the texts of a few screens of rows; those not
/// drawn for longest go first.
class ShapedTexts {
public:
    void drawLines(QPainter& p, const QRectF& box, const QString& text, const QFont& font, int lines)
    {
        drawShaped(p, shaped(text, font, box.width(), lines), box.topLeft());
    }

    /// One line of `text` from the left of `box`, centred in its height.
    void drawLine(QPainter& p, const QRectF& box, const QString& text, const QFont& font)
    {
        const ShapedLines& line = shaped(text, font, box.width(), 1);
        drawShaped(p, line, QPointF(box.left(), box.top() + (box.height() - QFontMetricsF(font).height()) / 2));
    }

private:
    // The reference holds only until the next call, because an insertion may evict and delete an
    // older entry. Both callers draw with it at once.
    const ShapedLines& shaped(const QString& text, const QFont& font, qreal width, int lines)
    {
        // The key carries everything the shaping depends on: line limit, width, font and text. A
        // struck-out tile name gets its own entry through the font's key. The text stands last, so
        // a "|" inside it cannot blur the fields before it.
        const QString key = QString::number(lines) + QLatin1Char('|') + QString::number(width) + QLatin1Char('|') + font.key() + QLatin1Char('|')
                            + text;
        if (ShapedLines* kept = m_kept.object(key))
            return *kept;
        auto* made = new ShapedLines;
        shapeLines(*made, text, font, width, lines);
        // The cache owns the entry from here on. With a cost of 1 against a limit of 512 the
        // insertion does not turn it away, so `made` still exists when it is returned.
        m_kept.insert(key, made);
        return *made;
    }

    // Each entry costs 1, so up to 512 texts are kept. A row takes two, its name and its price,
    // which makes 256 rows when no texts are shared.
    QCache<QString, ShapedLines> m_kept {512};
};

// Paints a product in either look straight from the model's roles, without a widget per product.
// Qt declares paint() const, so the caches it fills are mutable; they belong to one delegate, and
// each view makes its own.
class ProductDelegate final : public QStyledItemDelegate {
public:
    ProductDelegate(ProductListView::Look look, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_look(look)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The size depends on the look and never on the product, as the view's uniform item sizes
        // require.
        return m_look == ProductListView::Look::rows ? QSize(320, kRowHeight) : QSize(kTileWidth, kTileHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QPainter& p = *painter;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QString name = index.data(Qt::DisplayRole).toString();
        const bool soldOut = index.data(ProductListModel::SoldOutRole).toBool();
        const qint64 count = index.data(ProductListModel::CountRole).toLongLong();
        const QString price = core::formatKurus(index.data(ProductListModel::PriceRole).toLongLong());
        const QFont nameFont = ui::appFont(14, QFont::DemiBold);
        const QFont priceFont = ui::appFont(12.5, QFont::Medium);
        const QColor nameColour = soldOut ? ui::palette::faint : ui::palette::ink;
        const bool hovered = option.state & QStyle::State_MouseOver;
        if (m_look == ProductListView::Look::rows) {
            const QRectF box = QRectF(option.rect).adjusted(0, 0, 0, -1);
            if (hovered && !soldOut)
                p.fillRect(box, ui::palette::hover);
            // A filled pixel row, not an antialiased line: crisp, and the stroker cost most of a row's paint.
            p.fillRect(QRectF(box.left(), box.bottom(), box.width(), 1), ui::palette::hairline);
            // The right edge of the free room, moved left by each mark, so the name gets what
            // remains. In a row 400 wide from 0 it starts at 388, falls to 358 after the add mark
            // and to 328 after a count dot of the least width 22, which leaves the name 312.
            double right = box.right() - 12;
            // The pill takes the place of both the add mark and the count, in step with the view,
            // which ignores taps on a sold-out row.
            if (soldOut) {
                const QSizeF pill = ui::StatusPill::pillSize(kSoldOutText);
                ui::StatusPill::paintPill(p, QRectF(right - pill.width(), box.top(), pill.width(), box.height()), kSoldOutText,
                                          ui::StatusTone::danger);
                right -= pill.width() + 8;
            } else {
                paintAddMark(p, QRectF(right - 22, box.center().y() - 11, 22, 22));
                right -= 22 + 8;
                if (count > 0)
                    right = paintCount(p, right, box.center().y(), count) - 8;
            }
            // Set after the marks, because paintCount leaves its own pen, brush and font on the
            // painter.
            p.setPen(nameColour);
            // Only the left, top and width of this box matter: drawLines neither clips nor looks
            // at the height, and the limit of two lines is what bounds the name.
            const QRectF nameBox(box.left() + 16, box.top() + 6, right - box.left() - 16, 36);
            m_texts.drawLines(p, nameBox, name, nameFont, 2);
            p.setPen(ui::palette::muted);
            m_texts.drawLine(p, QRectF(box.left() + 16, box.bottom() - 24, nameBox.width(), 20), price, priceFont);
        } else {
            const QRectF box = QRectF(option.rect).adjusted(kTileGap / 2.0, kTileGap / 2.0, -kTileGap / 2.0, -kTileGap / 2.0);
            // A sold-out tile shows neither the thick border nor the dot, even when its count is
            // above zero. CountKeyRole follows the same rule.
            const bool counted = count > 0 && !soldOut;
            p.setPen(QPen(counted ? ui::palette::brand : ui::palette::hairline, counted ? 2 : 1));
            p.setBrush(soldOut ? ui::palette::hover : (hovered ? ui::palette::hover : ui::palette::surface));
            p.drawRoundedRect(box, ui::currentTheme().radius, ui::currentTheme().radius);
            p.setPen(nameColour);
            QFont tileName = nameFont;
            tileName.setStrikeOut(soldOut);
            // A counted tile gives up 24 of the name's width to the dot in the corner. The name
            // then ends 34 from the right edge of the tile, and a dot of the least width begins 26
            // from it, so 8 stay free between them.
            m_texts.drawLines(p, QRectF(box.left() + 10, box.top() + 8, box.width() - 20 - (counted ? 24 : 0), 40), name, tileName, 2);
            if (soldOut) {
                ui::StatusPill::paintPill(p, QRectF(box.left() + 10, box.bottom() - 30, box.width() - 20, 24), kSoldOutText, ui::StatusTone::danger);
            } else {
                p.setPen(ui::palette::muted);
                m_texts.drawLine(p, QRectF(box.left() + 10, box.bottom() - 28, box.width() - 20, 20), price, priceFont);
            }
            if (counted)
                paintCount(p, box.right() - 4, box.top() + 15, count);
        }
        p.restore();
    }

private:
    /// The add mark of a row, stroked once into a pixmap at the row's offset within a device
    /// pixel and copied from then on: stroking the same antialiased lines again for every row of
    /// every keystroke cost an eighth of a search.
    void paintAddMark(QPainter& p, const QRectF& box) const
    {
        const QColor colour = ui::palette::brand;
        const QTransform& transform = p.deviceTransform();
        const qreal dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
        // QTransform's types rise from shift and scale to rotation, shear and projection, so the
        // first test turns away all that is more than a scale. The other two want the scale to be
        // exactly the device's own, since a copied pixmap would be resampled under any other.
        if (transform.type() > QTransform::TxScale || transform.m11() != dpr || transform.m22() != dpr) {
            ui::paintIcon(p, Icon::add, box, colour); // a painter that scales or turns: drawn as ever
            return;
        }
        // Where the box falls inside a device pixel, in logical units: the copy lands on whole pixels.
        const QPointF origin = transform.map(box.topLeft());
        // At a pixel ratio of 1.5 a box at 10.5 starts on device pixel 15.75. The fraction is 0.75
        // of a device pixel, or 0.5 in logical units; the mark is stroked 0.5 into the pixmap, and
        // the pixmap is drawn at 10, which is device pixel 15.
        const QPointF fraction = QPointF(origin.x() - std::floor(origin.x()), origin.y() - std::floor(origin.y())) / dpr;
        // One mark is kept, and a change of offset, pixel ratio, colour or size strokes it anew.
        // One is enough for a screen of rows: a step of 64 is 80 device pixels at 1.25 and 96 at
        // 1.5, both whole, so the rows share their offset.
        if (m_addMark.isNull() || fraction != m_addMarkFraction || dpr != m_addMark.devicePixelRatio() || colour != m_addMarkColour
            || box.size() != m_addMarkSize) {
            // One logical unit larger than the box each way, as the mark is drawn shifted by less
            // than one device pixel and would otherwise lose its right and lower edge.
            QPixmap mark(QSize(int(std::ceil((box.width() + 1) * dpr)), int(std::ceil((box.height() + 1) * dpr))));
            mark.setDevicePixelRatio(dpr);
            mark.fill(Qt::transparent);
            QPainter painter(&mark);
            ui::paintIcon(painter, Icon::add, QRectF(fraction, box.size()), colour);
            painter.end();
            m_addMark = mark;
            m_addMarkFraction = fraction;
            m_addMarkColour = colour;
            m_addMarkSize = box.size();
        }
        p.drawPixmap(box.topLeft() - fraction, m_addMark);
    }

    /// Draws the count dot ending at `right`, centred on `centreY`; answers its left edge.
    static double paintCount(QPainter& p, double right, double centreY, qint64 count)
    {
        const QString text = QString::number(count);
        const QFont font = ui::appFont(12, QFont::Bold);
        // The dot is never narrower than its height of 22, so a short number sits in a circle. A
        // longer one stretches it to a pill with 6 on each side of the text.
        const double w = std::max(22.0, QFontMetricsF(font).horizontalAdvance(text) + 12);
        const QRectF dot(right - w, centreY - 11, w, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::palette::brand);
        p.drawRoundedRect(dot, 11, 11);
        p.setPen(ui::palette::surface);
        p.setFont(font);
        p.drawText(dot, Qt::AlignCenter, text);
        return dot.left();
    }

    ProductListView::Look m_look;
    mutable ShapedTexts m_texts;
    mutable QPixmap m_addMark;
    mutable QPointF m_addMarkFraction;
    mutable QColor m_addMarkColour;
    mutable QSizeF m_addMarkSize;
};

// Builds the placeholder that takes the list's place when there is nothing to show, and hands its
// label out through `text`, which must not be null. The label starts empty and belongs to the
// returned box; the owner's refresh() writes the wording.
QWidget* emptyStateWithIcon(QLabel** text, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 32, 16, 32);
    column->setSpacing(8);
    column->addStretch();
    auto* icon = new ui::IconView(Icon::inbox, 40, ui::palette::faint, box);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    *text = ui::plainLabel(QString(), ui::appFont(ui::TextStyle::titleSmall), ui::palette::muted, box);
    (*text)->setAlignment(Qt::AlignCenter);
    (*text)->setWordWrap(true);
    column->addWidget(*text);
    column->addStretch();
    return box;
}

} // namespace

// ----- PosCatalogCache ---------------------------------------------------------------------

const PosCatalog& PosCatalogCache::of(const client::PosStore* store)
{
    // Without a store the catalogue is emptied once, and later calls return it as it is. Clearing
    // m_built makes the next store build afresh, whatever its addresses are.
    if (!store) {
        if (m_built || m_products) {
            m_catalog = PosCatalog();
            m_products = nullptr;
            m_built = false;
        }
        return m_catalog;
    }
    const auto& config = store->config();
    // Lists are compared by the address of their data and not by their contents, which is cheap
    // enough for a refresh on every keystroke. A list therefore counts as changed only when it
    // comes with other storage.
    const void* products = store->products().constData();
    const void* productSettings = config ? static_cast<const void*>(config->productSettings.constData()) : nullptr;
    const void* categorySettings = config ? static_cast<const void*>(config->categorySettings.constData()) : nullptr;
    // Whether there is a configuration is compared on its own, because an empty settings list can
    // have a null data address, just like a missing configuration.
    if (!m_built || products != m_products || productSettings != m_productSettings || categorySettings != m_categorySettings
        || config.has_value() != m_hadConfig) {
        m_catalog = PosCatalog::build(store->products(), config);
        m_products = products;
        m_productSettings = productSettings;
        m_categorySettings = categorySettings;
        m_hadConfig = config.has_value();
        m_built = true;
        ++m_builds;
    }
    return m_catalog;
}

// The text a screen reader gets: the name, then the price or "stokta yok", then for example ", 2
// adet". A missing count and a count of 0 read alike. The list model passes no count, the quick
// chips do.
QString productAccessibleText(const PosMenuProduct& product, bool soldOut, std::optional<qint64> count)
{
    QString text = soldOut ? product.name + QStringLiteral(", stokta yok")
                           : product.name + QStringLiteral(", ") + core::formatKurus(product.priceKurus);
    if (count && *count >= 1)
        text += QStringLiteral(", ") + QString::number(*count) + QStringLiteral(" adet");
    return text;
}

// ----- ProductListModel --------------------------------------------------------------------

ProductListModel::ProductListModel(QString keyPrefix, QString countKeyPrefix, QObject* parent)
    : QAbstractListModel(parent)
    , m_keyPrefix(std::move(keyPrefix))
    , m_countKeyPrefix(std::move(countKeyPrefix))
{
}

// Either function may be empty, which means that nothing is sold out or that the counts are 0. The
// same products in the same order are updated in place, so the view keeps its current index while
// only counts or stock change; any other list resets the model.
void ProductListModel::setProducts(QList<PosMenuProduct> products, std::function<bool(const QString&)> soldOut,
                                   std::function<qint64(const QString&)> count)
{
    bool same = products.size() == m_rows.size();
    for (qsizetype i = 0; same && i < products.size(); ++i)
        same = products[i] == m_rows[i].product;
    if (same) {
        // One signal covers all changes, from the first changed row to the last. Changes in rows 2
        // and 7 announce 2 to 7, and a pass without changes announces nothing.
        int first = -1;
        int last = -1;
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            Row& row = m_rows[i];
            const bool out = soldOut ? soldOut(row.product.id) : false;
            const qint64 n = count ? count(row.product.id) : 0;
            if (out != row.soldOut || n != row.count) {
                row.soldOut = out;
                row.count = n;
                if (first < 0)
                    first = int(i);
                last = int(i);
            }
        }
        if (first >= 0)
            Q_EMIT dataChanged(index(first), index(last));
        return;
    }
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(products.size());
    for (PosMenuProduct& product : products) {
        // Both answers are fetched before the product is moved into its row, since the move may
        // leave its id empty.
        const bool out = soldOut ? soldOut(product.id) : false;
        const qint64 n = count ? count(product.id) : 0;
        m_rows.append({std::move(product), out, n});
    }
    ++m_resets;
    endResetModel();
}

int ProductListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so an item has no children and a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProductListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return row.product.name;
    case Qt::AccessibleTextRole:
        return productAccessibleText(row.product, row.soldOut);
    case KeyRole:
        return m_keyPrefix + row.product.id;
    case CountKeyRole:
        // There is a key exactly where the delegate draws a count dot: a count above zero on a
        // product that is not sold out.
        return row.count > 0 && !row.soldOut ? QVariant(m_countKeyPrefix + row.product.id) : QVariant();
    case ProductIdRole:
        return row.product.id;
    case SoldOutRole:
        return row.soldOut;
    case CountRole:
        return row.count;
    case PriceRole:
        return row.product.priceKurus;
    default:
        return {};
    }
}

// Finds the row for a value of KeyRole by building each row's key in turn. With the prefix
// "product-" the key "product-42" gives the row of id 42; an unknown key gives -1.
int ProductListModel::rowOfKey(const QString& key) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_keyPrefix + m_rows[i].product.id == key)
            return int(i);
    }
    return -1;
}

// ----- ProductListView ---------------------------------------------------------------------

ProductListView::ProductListView(Look look, ProductListModel* model, QWidget* parent)
    : QListView(parent)
    , m_look(look)
    , m_model(model)
{
    setModel(model);
    // A view does not take ownership of its delegate, so the parent passed here is what deletes
    // it.
    setItemDelegate(new ProductDelegate(look, this));
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // Nothing gets selected in this view; the keyboard works on the current index, which exists
    // without a selection.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(true);
    if (look == Look::tiles) {
        setViewMode(QListView::IconMode);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        // Icon mode lets items be dragged about unless the movement is static. Adjust, set above,
        // lays the tiles out again on every resize.
        setMovement(QListView::Static);
        setGridSize(QSize(kTileWidth, kTileHeight));
    }
    auto* timer = new core::Timer(this);
    m_pressTimer = timer;
    // Fires when a left press has lasted 500 ms without a release or a context menu. If the
    // pressed item is no longer valid by then, nothing happens.
    connect(timer, &core::Timer::timeout, this, [this] {
        if (!m_pressed.isValid())
            return;
        // Set before the handler runs, so the release that follows is not taken for a tap as well,
        // even if the handler takes long.
        m_longPressed = true;
        longPressRow(m_pressed.row());
    });
}

// The mouse release and the keyboard both end here, so this one test refuses a row out of range
// and a sold-out product for either.
void ProductListView::tapRow(int row)
{
    if (row < 0 || row >= m_model->rowCount() || m_model->data(m_model->index(row), ProductListModel::SoldOutRole).toBool())
        return;
    if (m_onTap) {
        // Called through a copy, so the running function stays alive if the handler leads to
        // another one being set.
        auto tap = m_onTap;
        tap(m_model->productAt(row));
    }
}

// Reached from the press timer, the context menu and Shift with Enter or Space, with the same
// refusals as tapRow.
void ProductListView::longPressRow(int row)
{
    if (row < 0 || row >= m_model->rowCount() || m_model->data(m_model->index(row), ProductListModel::SoldOutRole).toBool())
        return;
    if (m_onLongPress) {
        auto press = m_onLongPress;
        press(m_model->productAt(row));
    }
}

void ProductListView::mousePressEvent(QMouseEvent* event)
{
    // Each press starts anew: clearing the long-press mark lets the next release count as a tap
    // again. A right press is recorded too but starts no timer; its long press arrives as a
    // context menu event.
    m_pressed = indexAt(event->position().toPoint());
    m_longPressed = false;
    // The cast relies on the constructor, which puts a core::Timer into m_pressTimer.
    if (event->button() == Qt::LeftButton && m_pressed.isValid())
        static_cast<core::Timer*>(m_pressTimer)->startOnce(kLongPressMs);
    QListView::mousePressEvent(event);
}

void ProductListView::mouseReleaseEvent(QMouseEvent* event)
{
    // Stopped first, so a short tap cannot still turn into a long press while its handler runs.
    static_cast<core::Timer*>(m_pressTimer)->stop();
    const QModelIndex released = indexAt(event->position().toPoint());
    // The member is cleared before the base class and the tap handler run. The local copy is
    // persistent: it follows its row if the model changes meanwhile and becomes invalid if the
    // model is reset.
    const QPersistentModelIndex pressed = m_pressed;
    m_pressed = QPersistentModelIndex();
    QListView::mouseReleaseEvent(event);
    // A tap needs the left button, no long press before it, and a release over the item that was
    // pressed, so sliding off an item cancels it.
    if (event->button() == Qt::LeftButton && !m_longPressed && pressed.isValid() && released == pressed)
        tapRow(pressed.row());
}

void ProductListView::contextMenuEvent(QContextMenuEvent* event)
{
    // The desktop's long press.
    const QModelIndex index = indexAt(event->pos());
    // Drops the pending press: the timer cannot fire a second long press, and the later release
    // finds no pressed item and does not tap.
    static_cast<core::Timer*>(m_pressTimer)->stop();
    m_pressed = QPersistentModelIndex();
    if (index.isValid())
        longPressRow(index.row());
    // Accepted over empty space too, so the event does not travel on to the parent widget.
    event->accept();
}

void ProductListView::keyPressEvent(QKeyEvent* event)
{
    // With a current item these keys are handled here and kept from the base class, so one key
    // press gives one action. Without one they take the ordinary way.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && currentIndex().isValid()) {
        if (event->modifiers() & Qt::ShiftModifier)
            longPressRow(currentIndex().row());
        else
            tapRow(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

void ProductListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    if (m_look == Look::tiles) {
        // Tiles share the width: as many columns as needed to keep each at most 184 wide.
        const int available = std::max(1, viewport()->width() - 1);
        // Division rounded up. A viewport 801 wide leaves 800, which gives (800 + 183) / 184 = 5
        // columns of 160. The one pixel taken off above keeps a full line of cells narrower than
        // the viewport.
        const int columns = std::max(1, (available + kTileWidth - 1) / kTileWidth);
        const int width = available / columns;
        // The floor matters for narrow views: a viewport 186 wide asks for 2 columns of 92, the
        // cells become 120, and only one fits in a line.
        setGridSize(QSize(std::max(120, width), kTileHeight));
    }
}

// ----- QuickProductsRow --------------------------------------------------------------------

namespace {

// A button for one quick product. The constructor builds the parts; colours, count, accessible
// name and whether it can be pressed come from setProduct, which also keeps the product that a
// click reports.
class QuickChip final : public QAbstractButton {
public:
    QuickChip(const PosMenuProduct& product, std::function<void(const PosMenuProduct&)> onTap)
        : m_product(product)
        , m_onTap(std::move(onTap))
    {
        // The object names hold the id and are set only once. That suffices because the row keys
        // its chips by product id, so a kept chip never changes to another product.
        setObjectName(QStringLiteral("quick-product-") + product.id);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(6);
        m_icon = new ui::IconView(Icon::add, 16, ui::palette::brand, this);
        row->addWidget(m_icon);
        m_name = new ui::ElidedLabel(product.name, this);
        m_name->setFont(ui::appFont(13, QFont::DemiBold));
        m_name->setMaximumWidth(180);
        row->addWidget(m_name);
        m_badge = new ui::CountBadge(0, ui::palette::brand, this);
        m_badge->setObjectName(QStringLiteral("quick-count-") + product.id);
        row->addWidget(m_badge);
        setMinimumHeight(40);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (m_onTap) {
                // The product as shown now (a kept chip follows its product's changes), from copies:
                // adding it may update this very chip.
                const auto tap = m_onTap;
                const PosMenuProduct shown = m_product;
                tap(shown);
            }
        });
    }

    void setProduct(const PosMenuProduct& product, bool soldOut, qint64 count)
    {
        m_product = product;
        m_soldOut = soldOut;
        m_name->setText(product.name);
        m_name->setColour(soldOut ? ui::palette::faint : ui::palette::ink);
        m_icon->setColour(soldOut ? ui::palette::faint : ui::palette::brand);
        // Capped before it is narrowed to int, so the badge gets at most 999; the accessible name
        // below still tells the full count.
        m_badge->setCount(int(std::min<qint64>(count, 999)));
        m_badge->setVisible(count > 0 && !soldOut);
        setEnabled(!soldOut);
        setAccessibleName(productAccessibleText(product, soldOut, count));
        QWidget::update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ui::palette::strongLine, 1));
        p.setBrush(m_soldOut ? ui::palette::hover : (underMouse() ? ui::palette::hover : ui::palette::surface));
        // The half-pixel inset puts the thin outline on whole pixels. At a height of 40 the box is
        // 39 high with a radius of 19, which makes the ends almost half circles.
        const double r = height() / 2.0 - 1;
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }

private:
    PosMenuProduct m_product;
    std::function<void(const PosMenuProduct&)> m_onTap;
    ui::IconView* m_icon;
    ui::ElidedLabel* m_name;
    ui::CountBadge* m_badge;
    bool m_soldOut = false;
};

// Takes guarded pointers by value, because the row or the store may be destroyed while the refresh
// is awaited. Afterwards the row is touched only if it still exists.
QCoro::Task<void> refreshSellers(QPointer<QuickProductsRow> row, QPointer<client::PosStore> store)
{
    auto refreshing = client::QuickSellers::refresh(store);
    co_await std::move(refreshing);
    if (row)
        row->refresh();
}

} // namespace

// The catalogue comes through a function so that the row reads its owner's cache instead of
// building a second catalogue. The function must stay callable for as long as the row lives.
QuickProductsRow::QuickProductsRow(client::PosStore* store, std::function<const PosCatalog&()> catalog, ProductActions actions, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_catalog(std::move(catalog))
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("quick-products"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    column->addWidget(ui::plainLabel(QStringLiteral("Sık satılanlar"), ui::appFont(12.5, QFont::DemiBold), ui::palette::muted, this));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(52);
    auto* strip = new QWidget(scroll);
    auto* chips = new QHBoxLayout(strip);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    chips->addStretch();
    // The chips go before the stretch.
    m_chips.emplace(chips);
    scroll->setWidget(strip);
    column->addWidget(scroll);
    // Shows the sellers known so far at once, and again when the fetch below has ended. This first
    // call already uses the catalogue function, so the owner must have its store and cache ready
    // before it creates the row.
    refresh();
    core::fireAndForget(refreshSellers(QPointer<QuickProductsRow>(this), m_store), QStringLiteral("quick sellers"));
}

void QuickProductsRow::refresh()
{
    // Without a store this stays empty, which clears the chips and hides the row.
    QList<PosMenuProduct> products;
    if (m_store) {
        const PosCatalog& catalog = m_catalog();
        const QStringList pinned = m_store->config() ? m_store->config()->settings.quickProductIds : QStringList();
        products = quickProductsOf(catalog, pinned, client::QuickSellers::of(m_store));
    }
    // Chips are matched by product id. The tap handler looks up m_actions when it is tapped, and
    // the cast in the updater holds because the maker creates nothing but QuickChips.
    m_chips->sync(
        products, [](const PosMenuProduct& product) { return product.id; },
        [this](const PosMenuProduct& product) {
            return new QuickChip(product, [this](const PosMenuProduct& tapped) {
                if (m_actions.addProduct)
                    m_actions.addProduct(tapped);
            });
        },
        [this](QAbstractButton& chip, const PosMenuProduct& product) {
            static_cast<QuickChip&>(chip).setProduct(product, m_store && m_store->isSoldOut(product.id),
                                                     m_actions.productCount ? m_actions.productCount(product.id) : 0);
        });
    setVisible(!products.isEmpty());
}

// ----- CategoryStrip ------------------------------------------------------------------------

namespace {

// One category of the side rail. A click does not select it but only reports to the owner, whose
// next setCategories marks the right entry through setSelected, the only place where m_selected
// changes.
class RailEntry final : public QAbstractButton {
public:
    RailEntry(const QString& name, std::function<void()> onTap, QWidget* parent)
        : QAbstractButton(parent)
        , m_onTap(std::move(onTap))
    {
        setText(name);
        setAccessibleName(name);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, [this] {
            // A checkable button has already toggled itself when `clicked` arrives. This puts the
            // checked state back in step with m_selected until the owner decides.
            setChecked(m_selected);
            if (m_onTap) {
                auto tap = m_onTap;
                tap();
            }
        });
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        setChecked(selected);
        update();
    }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {200, 52}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -2);
        if (m_selected || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_selected ? ui::palette::brandTint : ui::palette::hover);
            p.drawRoundedRect(box, ui::currentTheme().radius, ui::currentTheme().radius);
        }
        p.setPen(m_selected ? ui::palette::brand : ui::palette::ink);
        drawLines(p, box.adjusted(12, 6, -8, -6), text(), ui::appFont(13.5, m_selected ? QFont::Bold : QFont::Medium), 2);
    }

private:
    std::function<void()> m_onTap;
    bool m_selected = false;
};

} // namespace

// One scrolling line of category buttons: chips that scroll sideways at a fixed height of 56, or a
// rail 200 wide that scrolls up and down. The shape is chosen here and decides which button class
// makeEntry creates.
CategoryStrip::CategoryStrip(Shape shape, std::function<void(const QString&)> onChoose, QWidget* parent)
    : QWidget(parent)
    , m_shape(shape)
    , m_onChoose(std::move(onChoose))
{
    const bool chips = shape == Shape::chips;
    setObjectName(chips ? QStringLiteral("category-chips") : QStringLiteral("category-rail"));
    if (!chips)
        setFixedWidth(200);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    if (chips) {
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFixedHeight(56);
    } else {
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    auto* content = new QWidget(scroll);
    auto* line = chips ? static_cast<QBoxLayout*>(new QHBoxLayout(content)) : static_cast<QBoxLayout*>(new QVBoxLayout(content));
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(chips ? 8 : 2);
    // The stretch takes up the spare room behind the entries, so a few categories stay packed at
    // the left or the top.
    line->addStretch();
    m_entries.emplace(line);
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

void CategoryStrip::setCategories(const QStringList& names, const std::optional<QString>& selected)
{
    // The name is both key and label, so a renamed category counts as a new entry. With nothing
    // selected the comparison is false for each name, and no entry is marked.
    m_entries->sync(
        names, [](const QString& name) { return name; }, [this](const QString& name) { return makeEntry(name); },
        [this, &selected](QAbstractButton& entry, const QString& name) { mark(entry, selected == name); });
}

// Read back from the buttons, as the strip keeps no selection of its own; none when no entry is
// marked.
std::optional<QString> CategoryStrip::selected() const
{
    for (const QString& name : m_entries->keys()) {
        if (const QAbstractButton* entry = m_entries->row(name); entry && marked(*entry))
            return name;
    }
    return std::nullopt;
}

QAbstractButton* CategoryStrip::makeEntry(const QString& name)
{
    auto onTap = [this, name] {
        if (m_onChoose)
            m_onChoose(name);
    };
    // The strip's line takes the entry in (and parents it) as soon as it is placed.
    QAbstractButton* entry = nullptr;
    if (m_shape == Shape::chips) {
        entry = new PosChoiceChip(name, false, std::move(onTap));
        // The strip scrolls sideways: a chip keeps the room of its whole name.
        entry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        entry = new RailEntry(name, std::move(onTap), nullptr);
    }
    entry->setObjectName(QStringLiteral("category-") + name);
    return entry;
}

// The shape tells the class: makeEntry creates only PosChoiceChip for chips and only RailEntry
// otherwise. A new shape needs its own branch there, here and in marked().
void CategoryStrip::mark(QAbstractButton& entry, bool selected) const
{
    if (m_shape == Shape::chips)
        static_cast<PosChoiceChip&>(entry).setSelected(selected);
    else
        static_cast<RailEntry&>(entry).setSelected(selected);
}

bool CategoryStrip::marked(const QAbstractButton& entry) const
{
    if (m_shape == Shape::chips)
        return static_cast<const PosChoiceChip&>(entry).isSelected();
    return static_cast<const RailEntry&>(entry).isSelected();
}

// ----- PickerRow ---------------------------------------------------------------------------

PickerRow::PickerRow(const QString& title, const QString& subtitle, QWidget* trailing, Icon icon, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent)
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(12);
    row->addWidget(new ui::IconView(icon, 22, ui::palette::muted, this));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    m_title = new ui::ElidedLabel(QString(), this);
    m_title->setFont(ui::appFont(14, QFont::DemiBold));
    texts->addWidget(m_title);
    m_subtitle = new ui::ElidedLabel(QString(), this);
    m_subtitle->setFont(ui::appFont(ui::TextStyle::bodySmall));
    m_subtitle->setColour(ui::palette::muted);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    // The labels are created empty and filled here, so the constructor and later updates share one
    // way of setting the texts and the accessible name.
    setTexts(title, subtitle);
    // The trailing widget is optional; when given, the row becomes its parent and with that its
    // owner.
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing);
    }
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap) {
            auto tap = m_onTap;
            tap();
        }
    });
}

// The accessible name reads "title, subtitle", or the title alone. An empty subtitle is hidden and
// not just blank, so it takes no room and the title stands centred in the row.
void PickerRow::setTexts(const QString& title, const QString& subtitle)
{
    setAccessibleName(subtitle.isEmpty() ? title : title + QStringLiteral(", ") + subtitle);
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

// A button's own hint knows nothing of the layout inside it, so the height is taken from the
// layout, with 56 as the least. The vertical size policy is fixed, which makes this hint the row's
// height.
QSize PickerRow::sizeHint() const
{
    return QSize(QAbstractButton::sizeHint().width(), std::max(56, layout()->sizeHint().height()));
}

void PickerRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (underMouse() || hasFocus())
        p.fillRect(rect(), ui::palette::hover);
    p.setPen(ui::palette::hairline);
    // The bottom of a QRect is its last pixel row, so the line lies within the widget.
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
}

// ----- ProductFinder -----------------------------------------------------------------------

void ProductFinder::settle(const PosCatalog& catalog)
{
    // Keeps the chosen category as long as the catalogue still has it, else takes the first, or
    // none when the catalogue is empty. Run it before selected() or visible() are used with a new
    // catalogue, or they may work with a category that is gone.
    if (!m_selected || !catalog.categories().contains(*m_selected))
        m_selected = catalog.isEmpty() ? std::nullopt : std::optional<QString>(catalog.categories().first());
}

QList<PosMenuProduct> ProductFinder::visible(const PosCatalog& catalog) const
{
    // A search is not given the chosen category. The choice is kept meanwhile and applies again
    // once the search is cleared.
    return searching() ? catalog.search(m_search) : catalog.productsOf(m_selected);
}

QString ProductFinder::emptyText() const
{
    // Quotes the search without the spaces around it, so typing " su " shows "su".
    if (searching())
        return QLatin1Char('"') + m_search.trimmed() + QStringLiteral("\" ile eşleşen ürün yok.");
    return QStringLiteral("Bu kategoride ürün yok.");
}

// ----- ProductPickerPage -------------------------------------------------------------------

namespace {

// Holds a guarded pointer, so the function can outlive the store; without a store nothing is sold
// out.
std::function<bool(const QString&)> soldOutOf(const QPointer<client::PosStore>& store)
{
    return [store](const QString& id) { return store && store->isSoldOut(id); };
}

} // namespace

// Builds the page from top to bottom: header, searching and picking, then the bar with the two
// buttons. refresh() touches widgets from all parts, so the store's signal is connected and the
// first refresh made only when everything exists.
ProductPickerPage::ProductPickerPage(client::PosStore* store, QString title, ProductActions actions, std::function<qint64()> unsentCount,
                                     std::function<QCoro::Task<bool>()> fire, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_actions(std::move(actions))
    , m_unsentCount(std::move(unsentCount))
    , m_fire(std::move(fire))
{
    setObjectName(QStringLiteral("pos-product-picker"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 12, 16, 8);
    headerColumn->setSpacing(2);
    headerColumn->addWidget(ui::plainLabel(QStringLiteral("Ürün ekle"), ui::appFont(18, QFont::Bold), ui::palette::ink, header));
    auto* subtitle = new ui::ElidedLabel(title, header);
    subtitle->setFont(ui::appFont(ui::TextStyle::bodyMedium));
    subtitle->setColour(ui::palette::muted);
    headerColumn->addWidget(subtitle);
    column->addWidget(header);

    auto* body = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 0, 16, 0);
    bodyColumn->setSpacing(8);
    m_search = new ui::AppSearchField(QStringLiteral("Ürün ara"), {}, body);
    // Typed, cleared or set by code: every change of the text filters.
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        m_finder.setSearch(text);
        refresh();
    });
    m_search->setObjectName(QStringLiteral("picker-search"));
    m_search->lineEdit()->setObjectName(QStringLiteral("picker-search-input"));
    m_search->lineEdit()->setAccessibleName(QStringLiteral("Ürün ara"));
    bodyColumn->addWidget(m_search);
    // The row reads this page's cache, so both work from one catalogue that is built once per
    // change.
    m_quick = new QuickProductsRow(
        store, [this]() -> const PosCatalog& { return m_cache.of(m_store); }, m_actions, body);
    bodyColumn->addWidget(m_quick);
    m_chips = new CategoryStrip(
        CategoryStrip::Shape::chips,
        [this](const QString& name) {
            m_finder.select(name);
            refresh();
        },
        body);
    bodyColumn->addWidget(m_chips);
    m_model = new ProductListModel(QStringLiteral("picker-product-"), QStringLiteral("picker-count-"), this);
    m_list = new ProductListView(ProductListView::Look::rows, m_model, body);
    m_list->setObjectName(QStringLiteral("picker-list"));
    m_list->setAccessibleName(QStringLiteral("Ürünler"));
    m_list->setOnTap([this](const PosMenuProduct& product) {
        if (m_actions.addProduct)
            m_actions.addProduct(product);
    });
    m_list->setOnLongPress([this](const PosMenuProduct& product) {
        if (m_actions.addWithOptions)
            m_actions.addWithOptions(product);
    });
    bodyColumn->addWidget(m_list, 1);
    // The list and this placeholder have the same stretch in the column, and refresh() shows
    // exactly one of them, so the bar below stays in place.
    m_empty = emptyStateWithIcon(&m_emptyText, body);
    m_empty->setObjectName(QStringLiteral("picker-empty"));
    bodyColumn->addWidget(m_empty, 1);
    column->addWidget(body, 1);

    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 8, 16, 12);
    barRow->setSpacing(8);
    m_done = new ui::AppButton(
        QStringLiteral("Bitti"), [this] { close(); }, ui::ButtonTone::secondary, bar);
    m_done->setObjectName(QStringLiteral("picker-done"));
    m_done->setButtonSize(ui::ButtonSize::large);
    m_done->setFullWidth(true);
    barRow->addWidget(m_done, 1);
    m_send = new ui::AppButton(
        QString(), [this] { onFire(); }, ui::ButtonTone::primary, bar);
    m_send->setObjectName(QStringLiteral("picker-fire"));
    m_send->setLeadingIcon(Icon::send);
    m_send->setButtonSize(ui::ButtonSize::large);
    m_send->setFullWidth(true);
    barRow->addWidget(m_send, 2);
    column->addWidget(bar);

    // Without a store there is no signal to follow, and the page shows the empty catalogue.
    if (store)
        connect(store, &client::PosStore::changed, this, &ProductPickerPage::refresh);
    refresh();
}

ProductPickerPage::~ProductPickerPage() = default;

void ProductPickerPage::refresh()
{
    // The quick row's refresh below asks the same cache again. The reference names the cache's own
    // catalogue, so both see the same object.
    const PosCatalog& catalog = m_cache.of(m_store);
    m_finder.settle(catalog);
    const bool searching = m_finder.searching();
    // During a search the quick row and the chips are hidden and left as they were. Clearing the
    // search runs this method again, which brings them up to date.
    if (!searching)
        m_quick->refresh();
    // Asked after the row's own refresh, so that shownIds() already tells the current products.
    m_quick->setVisible(!searching && !m_quick->shownIds().isEmpty());
    m_chips->setVisible(!searching);
    if (!searching)
        m_chips->setCategories(catalog.categories(), m_finder.selected());
    m_model->setProducts(m_finder.visible(catalog), soldOutOf(m_store), m_actions.productCount);
    const bool empty = m_model->rowCount() == 0;
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
    if (empty)
        m_emptyText->setText(m_finder.emptyText());
    // Without a counting function the number is 0, and the send button below stays disabled.
    const qint64 unsent = m_unsentCount ? m_unsentCount() : 0;
    const QString sendLabel = QStringLiteral("Gönder (") + QString::number(unsent) + QLatin1Char(')');
    m_send->setLabel(sendLabel);
    m_send->setAccessibleName(sendLabel);
    m_send->setLoading(m_firing);
    m_send->setEnabled(unsent != 0 && !m_firing);
}

// Closes the route that holds the page, if there is one; otherwise asks the navigator around it to
// go back.
void ProductPickerPage::close()
{
    if (ui::Route* route = ui::enclosingRoute(this)) {
        route->close();
        return;
    }
    if (ui::Navigator* navigator = ui::Navigator::of(this))
        navigator->maybePop();
}

void ProductPickerPage::onFire()
{
    if (m_firing || !m_fire)
        return;
    // Set before the task starts, so a second press is ignored until runFire clears it. The
    // refresh that follows shows the button as loading.
    m_firing = true;
    refresh();
    core::fireAndForget(runFire(QPointer<ProductPickerPage>(this), m_fire), QStringLiteral("picker fire"));
}

// Works through `self` and never through `this`, since the page may be destroyed while the task
// runs. `fire` is taken by value, so the function lives in the coroutine as long as it is needed.
QCoro::Task<void> ProductPickerPage::runFire(QPointer<ProductPickerPage> self, std::function<QCoro::Task<bool>()> fire)
{
    bool ran = false;
    // The call itself stands inside the try as well, so a failure before the first wait is caught
    // too. Any failure is logged and counts as not run.
    try {
        auto firing = fire();
        ran = co_await std::move(firing);
    } catch (...) {
        core::logDroppedFailure(u"picker fire");
        ran = false;
    }
    if (!self)
        co_return;
    // Cleared before the refresh, which reads it to make the button usable again. The page closes
    // only when the task answered true; otherwise it stays open for another attempt.
    self->m_firing = false;
    self->refresh();
    if (ran)
        self->close();
}

// ----- ProductBrowser ----------------------------------------------------------------------

ProductBrowser::ProductBrowser(client::PosStore* store, bool wide, ProductActions actions, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_wide(wide)
    , m_actions(std::move(actions))
{
    // The same parts as the picker page, with tiles in place of rows. A wide browser has the rail
    // at its left, a narrow one the chips above the grid; only one of the two is made, which is
    // why refresh() tests for each.
    setObjectName(QStringLiteral("product-browser"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (wide) {
        m_rail = new CategoryStrip(
            CategoryStrip::Shape::rail, [this](const QString& name) { chooseFromRail(name); }, this);
        row->addWidget(m_rail);
    }
    auto* column = new QVBoxLayout();
    column->setSpacing(8);
    m_search = new ui::AppSearchField(QStringLiteral("Ürün ara"), {}, this);
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        m_finder.setSearch(text);
        refresh();
    });
    m_search->setObjectName(QStringLiteral("product-search"));
    m_search->lineEdit()->setAccessibleName(QStringLiteral("Ürün ara"));
    column->addWidget(m_search);
    m_quick = new QuickProductsRow(
        store, [this]() -> const PosCatalog& { return m_cache.of(m_store); }, m_actions, this);
    column->addWidget(m_quick);
    if (!wide) {
        m_chips = new CategoryStrip(
            CategoryStrip::Shape::chips,
            [this](const QString& name) {
                m_finder.select(name);
                refresh();
            },
            this);
        column->addWidget(m_chips);
    }
    m_model = new ProductListModel(QStringLiteral("product-"), QStringLiteral("product-count-"), this);
    m_grid = new ProductListView(ProductListView::Look::tiles, m_model, this);
    m_grid->setObjectName(QStringLiteral("product-grid"));
    m_grid->setAccessibleName(QStringLiteral("Ürünler"));
    m_grid->setOnTap([this](const PosMenuProduct& product) {
        if (m_actions.addProduct)
            m_actions.addProduct(product);
    });
    m_grid->setOnLongPress([this](const PosMenuProduct& product) {
        if (m_actions.addWithOptions)
            m_actions.addWithOptions(product);
    });
    column->addWidget(m_grid, 1);
    m_empty = emptyStateWithIcon(&m_emptyText, this);
    column->addWidget(m_empty, 1);
    row->addLayout(column, 1);
    if (store)
        connect(store, &client::PosStore::changed, this, &ProductBrowser::refresh);
    refresh();
}

// The rail stays usable during a search, so choosing a category there also ends the search.
void ProductBrowser::chooseFromRail(const QString& name)
{
    m_finder.select(name);
    m_finder.setSearch(QString());
    // Setting the text refreshes only if it changes, hence the direct call when the field is
    // already empty. The category is selected before this, because the refresh runs within
    // setText.
    if (!m_search->text().isEmpty())
        m_search->setText(QString()); // refreshes through the text's change
    else
        refresh();
}

// Must stay in step with the categories and the search together: settle() comes first, then the
// strips are marked, then the model gets the products of the settled category or of the search.
void ProductBrowser::refresh()
{
    const PosCatalog& catalog = m_cache.of(m_store);
    m_finder.settle(catalog);
    const bool searching = m_finder.searching();
    if (!searching)
        m_quick->refresh();
    m_quick->setVisible(!searching && !m_quick->shownIds().isEmpty());
    if (m_chips) {
        m_chips->setVisible(!searching);
        if (!searching)
            m_chips->setCategories(catalog.categories(), m_finder.selected());
    }
    // In a search the rail stays in sight with nothing marked, as the results do not follow a
    // category. The finder still holds the choice, and its mark returns when the search is
    // cleared.
    if (m_rail)
        m_rail->setCategories(catalog.categories(), searching ? std::nullopt : m_finder.selected());
    m_model->setProducts(m_finder.visible(catalog), soldOutOf(m_store), m_actions.productCount);
    // Counted after the model took the new products, so the grid and the placeholder change places
    // within the same refresh.
    const bool empty = m_model->rowCount() == 0;
    m_grid->setVisible(!empty);
    m_empty->setVisible(empty);
    if (empty)
        m_emptyText->setText(m_finder.emptyText());
}

} // namespace pos::kit
