/*
 * Builds the widgets beside and around the layout canvas: a palette of tiles that can be clicked
 * or dragged, and property panels for one table, one floor item or a selection of several. None of
 * them touches the layout draft itself; each edit, gesture or button press leaves through a
 * callback that the owner supplies. State comes back the other way through `setTable`, the floor
 * item panel's refresher and `showSelectionCount`, which update a panel in place. Syncing flags
 * keep such an update from being reported as a user's edit, and a focused text field keeps what is
 * being typed.
 */
#include "features/floor_layout/layout_panels.h"

#include "pos/models/wire.h"
#include "pos/models/wire_enum.h"
#include "pos/widgets/floor_drawing.h"
#include "pos/widgets/pos_config_page.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/icons.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace features::floor_layout {

namespace {

// Travel in pixels before a press on a tile turns into a drag or a scroll; anything shorter stays
// a click.
constexpr int kDragStart = 8;

QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(ui::appFont(12, QFont::DemiBold));
    label->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::palette::muted)));
    return label;
}

// The button has no parent yet, so the caller must put it into a layout that belongs to a widget,
// which then owns it. The key becomes the object name, by which code such as `showSelectionCount`
// finds a control.
ui::AppButton* smallButton(const QString& label, const QString& key, ui::Icon icon, std::function<void()> onPressed,
                           ui::ButtonTone tone = ui::ButtonTone::secondary)
{
    auto* button = new ui::AppButton(label, std::move(onPressed), tone);
    button->setButtonSize(ui::ButtonSize::small);
    button->setLeadingIcon(icon);
    button->setObjectName(key);
    button->setAccessibleName(label);
    return button;
}

ui::AppIconButton* iconButton(ui::Icon icon, const QString& tooltip, const QString& key, std::function<void()> onPressed)
{
    auto* button = new ui::AppIconButton(icon, tooltip, std::move(onPressed));
    button->setObjectName(key);
    button->setAccessibleName(tooltip);
    return button;
}

// Reports signed degrees, -45 for left and 45 for right. Each lambda copies the function, because
// the reference parameter is gone by the time a button is pressed. The function must not be empty,
// since calling an empty `std::function` throws.
QWidget* rotateButtons(const std::function<void(qint64)>& onRotate)
{
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(
        smallButton(QStringLiteral("45° sola"), QStringLiteral("layout-rotate-left"), ui::Icon::refresh, [onRotate] { onRotate(-45); }));
    layout->addWidget(smallButton(QStringLiteral("45° sağa"), QStringLiteral("layout-rotate"), ui::Icon::refresh, [onRotate] { onRotate(45); }));
    layout->addStretch(1);
    return row;
}

ui::Icon entryIcon(const pos::LayoutPaletteEntry& entry)
{
    // Every entry of the palette has an icon of its own: the outline of a table's shape, a
    // picture of a floor item.
    if (entry.shape) {
        switch (*entry.shape) {
        case pos::PosTableShape::square:
            return ui::Icon::squareOutline;
        case pos::PosTableShape::round:
            return ui::Icon::circleOutline;
        case pos::PosTableShape::rect:
            return ui::Icon::rectangleOutline;
        default:
            return ui::Icon::table;
        }
    }
    // An entry without a shape must carry a kind, because the optional is dereferenced without a
    // check.
    switch (*entry.kind) {
    case pos::PosFloorItemKind::wall:
        return ui::Icon::horizontalRule;
    case pos::PosFloorItemKind::door:
        return ui::Icon::door;
    case pos::PosFloorItemKind::window:
        return ui::Icon::window;
    case pos::PosFloorItemKind::pillar:
        return ui::Icon::smallSquare;
    case pos::PosFloorItemKind::text:
        return ui::Icon::title;
    default:
        break;
    }
    // Kinds without a case above share the icon of the floor drawing; the grid icon steps in when
    // there is none, so the tile is not left blank.
    const ui::Icon icon = pos::kit::floorItemIcon(*entry.kind);
    return icon == ui::Icon::none ? ui::Icon::gridView : icon;
}

QFont tileFont(double size = 11.5)
{
    return ui::appFont(size, QFont::Medium);
}

/// The caption's font: the tile size, a little smaller when one of its words would not fit
/// the room otherwise (a word is never broken).
QFont captionFont(const QString& label, qreal room)
{
    QFont font = tileFont();
    // Tries 11.5, 11, 10.5, 10 and 9.5. Halves are exact in binary, so the comparison does reach
    // 9.5. When a word is too wide even there, the smallest font is returned and `labelLines` cuts
    // the text.
    for (double size = 11.5; size >= 9.5; size -= 0.5) {
        font = tileFont(size);
        const QFontMetricsF metrics(font);
        bool fits = true;
        // Measures single words, not the whole label, because lines may break at spaces.
        for (const QString& word : label.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            fits = fits && metrics.horizontalAdvance(word) <= room;
        if (fits)
            break;
    }
    return font;
}

// Tile geometry in pixels. The painted box is inset by 1 and the icon offset counts from the box,
// so the icon covers 9 to 31 of the tile's height, while the text starts at 34 from the tile's own
// top.
constexpr int kTileIconTop = 8;
constexpr int kTileIcon = 22;
constexpr int kTileTextTop = 34;
constexpr int kTileTextSide = 3;
constexpr int kTileBottom = 6;

} // namespace

// ----- palette

PaletteTile::PaletteTile(pos::LayoutPaletteEntry entry, const QString& label, Callbacks callbacks, QWidget* parent)
    : QAbstractButton(parent)
    , m_entry(entry)
    , m_label(label)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("layout-palette-") + entry.wire());
    setAccessibleName(label);
    setToolTip(label + QStringLiteral(" ekle"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(sizeHint().height());
    // A press that became a drag or a scroll does not arrive here: the move handler has lifted the
    // button by then, and a lifted button emits no click on release.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onAdd)
            m_callbacks.onAdd(m_entry);
    });
}

QSize PaletteTile::sizeHint() const
{
    // Room for the icon and two lines of label, so a tile never clips its words.
    const int lines = 2 * int(std::ceil(QFontMetricsF(tileFont()).lineSpacing()));
    return {80, kTileTextTop + lines + kTileBottom};
}

ui::Icon PaletteTile::icon() const
{
    return entryIcon(m_entry);
}

QStringList PaletteTile::labelLines() const
{
    // Must equal the room that `paintEvent` passes to `captionFont`, or the lines would be
    // measured in one font and drawn in another. A tile 80 wide leaves 80 - 2 - 6 = 72.
    const qreal room = width() - 2 - 2 * kTileTextSide;
    const QFontMetricsF metrics(captionFont(m_label, room));
    QStringList lines;
    QString line;
    const QStringList words = m_label.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < words.size(); ++i) {
        const QString tried = line.isEmpty() ? words[i] : line + QLatin1Char(' ') + words[i];
        // The first word of a line is taken even when it is too wide; otherwise an empty line
        // would be added before it. For words A B C where "A B" does not fit, the first line is
        // "A" and the second becomes "B C".
        if (line.isEmpty() || metrics.horizontalAdvance(tried) <= room) {
            line = tried;
            continue;
        }
        lines.append(line);
        if (lines.size() == 1) {
            // The second line takes the rest, cut when it is still too wide.
            line = QStringList(words.mid(i)).join(QLatin1Char(' '));
            break;
        }
        line = words[i];
    }
    if (!line.isEmpty())
        lines.append(line);
    // Elision comes last and leaves a line that fits unchanged, so it affects just an overlong
    // word or an overlong second line.
    for (QString& shown : lines)
        shown = metrics.elidedText(shown, Qt::ElideRight, room);
    return lines;
}

void PaletteTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the outline's 1-pixel pen inside the widget, where it would otherwise be
    // clipped at the edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(ui::palette::hairline, 1));
    // The tint follows the button's down state, so `setDown(false)` at the start of a drag or
    // scroll also removes the pressed look.
    painter.setBrush(isDown() ? ui::palette::brandTint : ui::palette::surface);
    painter.drawRoundedRect(box, 8, 8);
    ui::paintIcon(painter, entryIcon(m_entry), QRectF(box.center().x() - kTileIcon / 2.0, box.top() + kTileIconTop, kTileIcon, kTileIcon),
                  ui::palette::brand);
    painter.setFont(captionFont(m_label, box.width() - 2 * kTileTextSide));
    painter.setPen(ui::palette::ink);
    const QFontMetricsF metrics(painter.font());
    qreal y = box.top() + kTileTextTop - 1;
    for (const QString& line : labelLines()) {
        painter.drawText(QRectF(box.left() + kTileTextSide, y, box.width() - 2 * kTileTextSide, metrics.lineSpacing()),
                         Qt::AlignHCenter | Qt::AlignTop, line);
        y += metrics.lineSpacing();
    }
}

QScrollBar* PaletteTile::listScrollBar() const
{
    // Walks up to the nearest enclosing scroll area. A tile placed outside one yields null, which
    // the callers check for.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w))
            return area->verticalScrollBar();
    }
    return nullptr;
}

void PaletteTile::mousePressEvent(QMouseEvent* event)
{
    // Records the start of the press and clears both modes. The move handler then decides between
    // click, scroll and drag by comparing with these values.
    m_pressAt = event->position().toPoint();
    m_dragging = false;
    m_scrolling = false;
    const QPointingDevice* device = event->pointingDevice();
    // Any known device other than a mouse or touchpad counts as a finger, a pen included. With no
    // device the press is treated like a mouse press, so it cannot scroll the list.
    m_fingerPress = device && device->type() != QInputDevice::DeviceType::Mouse && device->type() != QInputDevice::DeviceType::TouchPad;
    m_pressGlobalY = event->globalPosition().toPoint().y();
    const QScrollBar* bar = listScrollBar();
    // Scrolling is computed from this starting value, not step by step, so rounding and missed
    // events do not add up.
    m_pressScroll = bar ? bar->value() : 0;
    QAbstractButton::mousePressEvent(event);
}

void PaletteTile::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // Once scrolling has begun, the press stays a scroll until release. Pressed at global y 500
    // with the bar at 100, a finger now at 470 gives 100 - (470 - 500) = 130; the bar itself
    // clamps values beyond its range.
    if (m_scrolling) {
        // The list moves under the finger (so positions are global).
        if (QScrollBar* bar = listScrollBar())
            bar->setValue(m_pressScroll - (event->globalPosition().toPoint().y() - m_pressGlobalY));
        return;
    }
    if (!m_dragging) {
        const QPoint travel = at - m_pressAt;
        // A finger travel of (3, -9) scrolls: 9 reaches the threshold and exceeds 3. The
        // comparison is strict, so an exact diagonal such as (8, 8) falls through and starts a
        // drag instead.
        if (m_fingerPress && std::abs(travel.y()) >= kDragStart && std::abs(travel.y()) > std::abs(travel.x())) {
            m_scrolling = true;
            // Lifts the button so that the release makes no click. The base move handler must not
            // run after this, because it would press the button again while the pointer is over
            // the tile.
            setDown(false);
            if (QScrollBar* bar = listScrollBar())
                bar->setValue(m_pressScroll - (event->globalPosition().toPoint().y() - m_pressGlobalY));
            return;
        }
        // Only a sideways movement starts a drag; an up or down movement belongs to the list.
        if (std::abs(travel.x()) < kDragStart || std::abs(travel.x()) < std::abs(travel.y())) {
            // Still undecided, so the base class goes on tracking whether the pointer is over the
            // button, and a short or vertical mouse movement can still end as a click.
            QAbstractButton::mouseMoveEvent(event);
            return;
        }
        // There is no return after this: the event that starts the drag also places the card and
        // sends the first report.
        m_dragging = true;
        setDown(false);
        if (QWidget* top = window()) {
            // The card is a child of the top-level window, not of the tile, so the scroll area
            // does not clip it and it can travel over the canvas.
            auto* card = new QWidget(top);
            card->setObjectName(QStringLiteral("layout-drag-card"));
            // The card sits right under the pointer, so it must let mouse events through to what
            // lies below.
            card->setAttribute(Qt::WA_TransparentForMouseEvents);
            card->setFixedSize(72, 56);
            card->setStyleSheet(QStringLiteral("QWidget#layout-drag-card{background:%1;border:2px solid %2;border-radius:8px;}")
                                    .arg(ui::css(ui::palette::surface), ui::css(ui::palette::brand)));
            auto* icon = new ui::IconView(entryIcon(m_entry), 24, ui::palette::brand, card);
            // Centres the 24-pixel icon in the 72 by 56 card: (72 - 24) / 2 = 24 and (56 - 24) / 2
            // = 16.
            icon->move(24, 16);
            auto* shadow = new QGraphicsDropShadowEffect(card);
            shadow->setBlurRadius(12);
            shadow->setColor(ui::palette::shadow());
            card->setGraphicsEffect(shadow);
            card->show();
            card->raise();
            m_card = card;
        }
    }
    // Drag positions are reported in global coordinates, since the receiver's own coordinates
    // differ from the tile's. Subtracting (36, 28), half the card's size, centres the card on the
    // pointer.
    const QPoint global = mapToGlobal(at);
    if (m_card)
        m_card->move(m_card->parentWidget()->mapFromGlobal(global) - QPoint(36, 28));
    if (m_callbacks.onDrag)
        m_callbacks.onDrag(m_entry, global, false);
}

void PaletteTile::mouseReleaseEvent(QMouseEvent* event)
{
    // A release ends exactly one of three modes: a scroll ends silently, an undecided press goes
    // to the base class and may click, and a drag ends with a final report.
    if (m_scrolling) {
        m_scrolling = false;
        setDown(false);
        QAbstractButton::mouseReleaseEvent(event); // ends the press without a click
        return;
    }
    if (!m_dragging) {
        QAbstractButton::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    if (m_card)
        m_card->deleteLater();
    setDown(false);
    QAbstractButton::mouseReleaseEvent(event); // ends the press without a click
    // True marks the drop, at the release position. It is sent last, when the tile's own drag
    // state is already reset and the card is due for deletion.
    if (m_callbacks.onDrag)
        m_callbacks.onDrag(m_entry, mapToGlobal(event->position().toPoint()), true);
}

LayoutPalette::LayoutPalette(PaletteTile::Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("layout-palette"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is resized to the viewport's width, so the list scrolls vertically alone, which
    // is the direction the tiles' finger scrolling drives.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(6);
    column->addWidget(caption(QStringLiteral("Masa")));
    // Tiles are generated from the known enum values, so a new shape or kind appears here without
    // a change to this constructor. Each tile keeps its own copy of the callbacks.
    for (pos::PosTableShape shape : pos::knownValues<pos::PosTableShape>())
        column->addWidget(new PaletteTile(pos::LayoutPaletteEntry::table(shape), pos::labelOf(shape), callbacks));
    column->addSpacing(10);
    column->addWidget(caption(QStringLiteral("Alan")));
    for (pos::PosFloorItemKind kind : pos::knownValues<pos::PosFloorItemKind>())
        column->addWidget(new PaletteTile(pos::LayoutPaletteEntry::item(kind), pos::labelOf(kind), callbacks));
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

// ----- table panel

TableProperties::TableProperties(pos::PosTable table, QList<pos::PosArea> areas, Callbacks callbacks, bool sheet, std::optional<QString> nameError,
                                 QWidget* parent)
    : QWidget(parent)
    , m_table(std::move(table))
    , m_areas(std::move(areas))
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("layout-props-") + m_table.id);
    // The lambdas hold a guarded pointer, because a callback to the owner may destroy this panel
    // while a handler is still running.
    const QPointer<TableProperties> self(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    ui::AppTextField::Options nameOptions;
    nameOptions.label = QStringLiteral("Ad");
    nameOptions.initialValue = m_table.name;
    nameOptions.maxLength = 12;
    nameOptions.fieldKey = QStringLiteral("layout-table-name");
    nameOptions.errorText = nameError.value_or(QString());
    // Each handler follows the same path: copy the panel's table, change one field and pass the
    // whole table to `edit`. Text set by `setTable` is ignored here through the syncing flag.
    nameOptions.onChanged = [self](const QString& text) {
        if (!self || self->m_syncing)
            return;
        pos::PosTable copy = self->m_table;
        copy.name = text;
        self->edit(copy);
    };
    m_name = new ui::AppTextField(nameOptions);
    m_name->lineEdit()->setAccessibleName(QStringLiteral("Ad"));

    ui::AppTextField::Options seatOptions;
    seatOptions.label = QStringLiteral("Kişi");
    seatOptions.initialValue = QString::number(m_table.seats);
    seatOptions.maxLength = 2;
    seatOptions.numeric = true;
    seatOptions.fieldKey = QStringLiteral("layout-table-seats");
    // Accepts 1 to 40. For an empty field, "0" or "41" the error shows, the owner is told through
    // `onSeatValid`, and the table keeps its last valid seat count; "40" passes and is sent on as
    // an edit.
    seatOptions.onChanged = [self](const QString& text) {
        if (!self || self->m_syncing)
            return;
        bool ok = false;
        const QString trimmed = text.trimmed();
        const qint64 seats = trimmed.toLongLong(&ok);
        const bool valid = ok && !trimmed.isEmpty() && seats >= 1 && seats <= 40;
        // Remembered so that `setTable` does not replace the rejected text while its error is
        // showing.
        self->m_seatError = !valid;
        self->m_seats->setErrorText(valid ? QString() : QStringLiteral("1–40 arası"));
        if (self->m_callbacks.onSeatValid)
            self->m_callbacks.onSeatValid(valid);
        // The pointer is checked a second time because `onSeatValid` has just run the owner's
        // code, which may have removed the panel.
        if (!self || !valid)
            return;
        pos::PosTable copy = self->m_table;
        copy.seats = seats;
        self->edit(copy);
    };
    m_seats = new ui::AppTextField(seatOptions);
    pos::kit::digitsOnly(m_seats->lineEdit(), 2);
    m_seats->lineEdit()->setAccessibleName(QStringLiteral("Kişi"));

    auto* shapes = new QWidget();
    auto* shapeColumn = new QVBoxLayout(shapes);
    shapeColumn->setContentsMargins(0, 0, 0, 0);
    shapeColumn->setSpacing(4);
    shapeColumn->addWidget(caption(QStringLiteral("Şekil")));
    auto* chipRow = new QHBoxLayout();
    chipRow->setSpacing(6);
    for (pos::PosTableShape shape : pos::knownValues<pos::PosTableShape>()) {
        auto* chip = new ui::AppButton(pos::labelOf(shape), {}, ui::ButtonTone::secondary);
        chip->setButtonSize(ui::ButtonSize::small);
        chip->setObjectName(QStringLiteral("layout-shape-") + pos::LayoutPaletteEntry::table(shape).wire());
        chip->setAccessibleName(pos::labelOf(shape));
        // A square needs equal sides, so the height takes the width: a table of 120 by 80 becomes
        // 120 by 120. The other shapes keep both measures, so going back to a rectangle does not
        // restore the 80.
        connect(chip, &QAbstractButton::clicked, this, [self, shape] {
            if (!self)
                return;
            pos::PosTable copy = self->m_table;
            copy.shape = shape;
            if (shape == pos::PosTableShape::square)
                copy.h = copy.w;
            self->edit(copy);
        });
        chipRow->addWidget(chip);
        m_shapes.append({shape, chip});
    }
    chipRow->addStretch(1);
    shapeColumn->addLayout(chipRow);

    ui::AppSelect::Options areaOptions;
    areaOptions.label = QStringLiteral("Bölüm");
    areaOptions.key = QStringLiteral("layout-table-area");
    for (const pos::PosArea& area : m_areas)
        areaOptions.options.push_back({area.id, area.name});
    areaOptions.value = m_table.areaId;
    // Choosing the area the table is already in is dropped, so it makes no empty edit.
    areaOptions.onChanged = [self](const std::optional<QString>& value) {
        if (!self || self->m_syncing || !value || *value == self->m_table.areaId)
            return;
        pos::PosTable copy = self->m_table;
        copy.areaId = *value;
        self->edit(copy);
    };
    m_area = new ui::AppSelect(areaOptions);

    m_active = new pos::kit::SettingsSwitch(
        QStringLiteral("Aktif"), std::nullopt, m_table.active,
        [self](bool on) {
            if (!self || self->m_syncing)
                return;
            pos::PosTable copy = self->m_table;
            copy.active = on;
            self->edit(copy);
        },
        QStringLiteral("layout-table-active"));
    m_activeNote = new QLabel(QStringLiteral("Pasif masa planda görünmez; adisyonları silinmez."));
    m_activeNote->setWordWrap(true);
    m_activeNote->setFont(ui::appFont(12, QFont::Normal));
    m_activeNote->setVisible(!m_table.active);

    auto* remove = smallButton(
        QStringLiteral("Masayı sil"), QStringLiteral("layout-remove-table"), ui::Icon::trash,
        [self] {
            if (self && self->m_callbacks.onRemove)
                self->m_callbacks.onRemove();
        },
        ui::ButtonTone::dangerGhost);

    QWidget* rotate = m_callbacks.onRotate ? rotateButtons(m_callbacks.onRotate) : nullptr;
    if (sheet) {
        column->addWidget(shapes);
        column->addWidget(m_area);
        column->addWidget(m_active);
        column->addWidget(m_activeNote);
        column->addWidget(remove, 0, Qt::AlignLeft);
        column->addWidget(m_name);
        column->addWidget(m_seats);
    } else {
        column->addWidget(m_name);
        column->addWidget(m_seats);
        column->addWidget(shapes);
        column->addWidget(m_area);
        column->addWidget(m_active);
        column->addWidget(m_activeNote);
        if (rotate)
            column->addWidget(rotate);
        column->addWidget(remove, 0, Qt::AlignLeft);
    }
    refreshShape();
}

void TableProperties::edit(const pos::PosTable& copy)
{
    // The panel's copy is updated before the owner hears of the edit, so the next change builds on
    // this one even if the owner has not called `setTable` yet. `onChange` comes last, with no
    // member used after it, since it may destroy the panel.
    m_table = copy;
    refreshShape();
    if (m_callbacks.onChange)
        m_callbacks.onChange(copy);
}

void TableProperties::refreshShape()
{
    // Highlights the chip of the table's current shape and states the selection in words for
    // screen readers. A shape without a chip leaves them all unselected.
    for (const auto& [shape, chip] : m_shapes) {
        chip->setTone(shape == m_table.shape ? ui::ButtonTone::primary : ui::ButtonTone::secondary);
        chip->setAccessibleDescription(shape == m_table.shape ? QStringLiteral("Seçili") : QString());
    }
    m_activeNote->setVisible(!m_table.active);
}

void TableProperties::setTable(const pos::PosTable& table, const QList<pos::PosArea>& areas, const std::optional<QString>& nameError)
{
    // Filling the fields can trigger their change handlers, which would send the owner's state
    // back as a new edit. The flag must stay set until the last field is written, so an early
    // return in between would leave the panel deaf to input.
    m_syncing = true;
    m_table = table;
    // A focused field is left alone, so an update that arrives while the user types does not
    // overwrite the text or move the cursor. The error below is set in either case.
    if (!m_name->lineEdit()->hasFocus() && m_name->text() != table.name)
        m_name->setText(table.name);
    m_name->setErrorText(nameError.value_or(QString()));
    // Rejected input stays visible together with its message. With "0" typed and 4 still stored in
    // the table, the field keeps showing "0" rather than jumping back.
    if (!m_seatError && !m_seats->lineEdit()->hasFocus() && m_seats->text() != QString::number(table.seats))
        m_seats->setText(QString::number(table.seats));
    // The list is rebuilt just when the areas differ. Clearing and refilling changes the combo's
    // current index, and the blocker keeps those signals from being taken for a choice.
    if (areas != m_areas) {
        m_areas = areas;
        QComboBox* combo = m_area->comboBox();
        const QSignalBlocker blocker(combo);
        combo->clear();
        for (const pos::PosArea& area : m_areas)
            combo->addItem(area.name, area.id);
    }
    // Has to follow the refill, because clearing the combo also dropped its selection.
    m_area->setValue(table.areaId);
    m_active->setValue(table.active);
    refreshShape();
    m_syncing = false;
}

// ----- floor item panel

QWidget* floorItemProperties(const pos::PosFloorItem& item, std::function<void(pos::PosFloorItem)> onChange, std::function<void(qint64)> onRotate,
                             std::function<void()> onRemove, std::function<void()>* refresher,
                             std::function<std::optional<pos::PosFloorItem>()> current)
{
    // This panel has no class of its own; its state lives in the closures. Handlers ask `current`
    // for the item at the moment of the edit instead of using the `item` it was built from, so a
    // move or rotation made meanwhile is not undone. `refresher` must point to a function object,
    // which is filled in below.
    auto* panel = new QWidget();
    panel->setObjectName(QStringLiteral("layout-props-") + item.id);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Shared by the kind handler and the refresher, both of which outlive this call, so a local
    // variable would not do.
    auto syncing = std::make_shared<bool>(false);

    ui::AppSelect::Options kindOptions;
    kindOptions.label = QStringLiteral("Tür");
    kindOptions.key = QStringLiteral("layout-item-kind");
    for (pos::PosFloorItemKind kind : pos::knownValues<pos::PosFloorItemKind>())
        kindOptions.options.push_back({pos::LayoutPaletteEntry::item(kind).wire(), pos::labelOf(kind)});
    // An unknown kind has no entry in the list, so the selector starts without a value.
    if (item.kind != pos::PosFloorItemKind::unknown)
        kindOptions.value = pos::LayoutPaletteEntry::item(item.kind).wire();
    kindOptions.onChanged = [current, onChange, syncing](const std::optional<QString>& value) {
        if (*syncing || !value)
            return;
        // Nothing is sent when the value cannot be read as a kind, when the item no longer exists,
        // or when it already has that kind.
        const auto entry = pos::LayoutPaletteEntry::fromWire(*value);
        const auto now = current();
        if (!entry || !entry->kind || !now || now->kind == *entry->kind)
            return;
        pos::PosFloorItem::Changes changes;
        changes.kind = *entry->kind;
        onChange(now->copyWith(changes));
    };
    auto* kind = new ui::AppSelect(kindOptions);

    ui::AppTextField::Options labelOptions;
    labelOptions.label = QStringLiteral("Yazı");
    labelOptions.initialValue = item.label.value_or(QString());
    labelOptions.maxLength = 24;
    labelOptions.fieldKey = QStringLiteral("layout-item-label");
    labelOptions.hint = item.kind == pos::PosFloorItemKind::text ? QStringLiteral("Ör. Teras girişi") : QStringLiteral("İsteğe bağlı");
    auto* labelField = new ui::AppTextField(labelOptions);
    labelField->lineEdit()->setAccessibleName(QStringLiteral("Yazı"));
    // The refresher is held by the caller and may run after the panel is gone, hence the guarded
    // pointers.
    const QPointer<ui::AppTextField> fieldGuard(labelField);
    // Just a text item needs a label; for any other kind an empty field is fine and an earlier
    // error is cleared.
    const auto showError = [fieldGuard](const pos::PosFloorItem& shown, const QString& text) {
        if (fieldGuard)
            fieldGuard->setErrorText(
                shown.kind == pos::PosFloorItemKind::text && pos::jsTrim(text).isEmpty() ? QStringLiteral("Yazı öğesinin metni olmalı.") : QString());
    };
    // `textEdited` fires for typing but not for `setText`, so this handler needs no syncing check.
    // Using the panel as context ends the connection when the panel is destroyed.
    QObject::connect(labelField->lineEdit(), &QLineEdit::textEdited, panel, [current, onChange, showError](const QString& text) {
        const auto now = current();
        if (!now)
            return;
        pos::PosFloorItem::Changes changes;
        // A blank entry removes the label instead of storing spaces. Other text is kept as typed:
        // "  " clears it, while " Bar" keeps its leading space.
        if (pos::jsTrim(text).isEmpty())
            changes.clearLabel = true;
        else
            changes.label = text;
        // The error is judged on the changed copy, and the edit is sent even when the error shows,
        // so the owner also learns of an emptied text item.
        const pos::PosFloorItem copy = now->copyWith(changes);
        showError(copy, text);
        onChange(copy);
    });
    showError(item, labelField->text());

    column->addWidget(kind);
    column->addWidget(labelField);
    column->addWidget(rotateButtons(onRotate));
    column->addWidget(
        smallButton(QStringLiteral("Sil"), QStringLiteral("layout-remove-item"), ui::Icon::trash, std::move(onRemove), ui::ButtonTone::dangerGhost),
        0, Qt::AlignLeft);
    const QPointer<ui::AppSelect> kindGuard(kind);
    *refresher = [current, fieldGuard, kindGuard, syncing, showError] {
        // Does nothing once the item has been deleted or the panel destroyed.
        const auto now = current();
        if (!now || !fieldGuard || !kindGuard)
            return;
        *syncing = true;
        const QString text = now->label.value_or(QString());
        if (!fieldGuard->lineEdit()->hasFocus() && fieldGuard->text() != text)
            fieldGuard->setText(text);
        kindGuard->setValue(now->kind == pos::PosFloorItemKind::unknown ? std::nullopt
                                                                        : std::optional<QString>(pos::LayoutPaletteEntry::item(now->kind).wire()));
        // Judged on the text in the field, which can differ from the stored label while the field
        // has focus. The kind may have changed too, so a blank label can become an error here
        // without any typing.
        showError(*now, fieldGuard->text());
        *syncing = false;
    };
    return panel;
}

// ----- selection panel

QWidget* selectionProperties(int count, std::function<void(pos::LayoutAlign)> onAlign, std::function<void(bool)> onDistribute,
                             std::function<void()> onDuplicate, std::function<void()> onRemove)
{
    auto* panel = new QWidget();
    panel->setObjectName(QStringLiteral("layout-props-selection"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QLabel();
    heading->setObjectName(QStringLiteral("layout-selection-count"));
    heading->setFont(ui::appFont(15, QFont::Bold));
    column->addWidget(heading);
    column->addWidget(caption(QStringLiteral("Hizala")));
    auto* alignRow = new QHBoxLayout();
    // The tooltips are plain `char` literals with Turkish letters, which is why they are converted
    // with `fromUtf8` below.
    const struct {
        pos::LayoutAlign align;
        const char* tooltip;
        ui::Icon icon;
    } aligns[] = {
        {pos::LayoutAlign::left, "Sola hizala", ui::Icon::chevronLeft},        {pos::LayoutAlign::centerX, "Yatayda ortala", ui::Icon::more},
        {pos::LayoutAlign::right, "Sağa hizala", ui::Icon::chevronRight},      {pos::LayoutAlign::top, "Üste hizala", ui::Icon::arrowUp},
        {pos::LayoutAlign::centerY, "Dikeyde ortala", ui::Icon::moreVertical}, {pos::LayoutAlign::bottom, "Alta hizala", ui::Icon::arrowDown}};
    for (const auto& a : aligns) {
        // A copy for the lambda to capture, since the array and the loop's reference into it end
        // with this function.
        const pos::LayoutAlign align = a.align;
        alignRow->addWidget(iconButton(a.icon, QString::fromUtf8(a.tooltip), QStringLiteral("layout-align-") + pos::layoutAlignName(align),
                                       [onAlign, align] { onAlign(align); }));
    }
    alignRow->addStretch(1);
    column->addLayout(alignRow);
    column->addWidget(caption(QStringLiteral("Eşit aralıkla dağıt")));
    auto* distributeRow = new QHBoxLayout();
    // The flag passed to `onDistribute` is true for horizontal spacing and false for vertical.
    auto* horizontal = iconButton(ui::Icon::more, QStringLiteral("Yatay dağıt (en az 3 öğe)"), QStringLiteral("layout-distribute-x"),
                                  [onDistribute] { onDistribute(true); });
    auto* vertical = iconButton(ui::Icon::moreVertical, QStringLiteral("Dikey dağıt (en az 3 öğe)"), QStringLiteral("layout-distribute-y"),
                                [onDistribute] { onDistribute(false); });
    distributeRow->addWidget(horizontal);
    distributeRow->addWidget(vertical);
    distributeRow->addStretch(1);
    column->addLayout(distributeRow);
    auto* actions = new QHBoxLayout();
    actions->addWidget(smallButton(QStringLiteral("Çoğalt"), QStringLiteral("layout-selection-duplicate"), ui::Icon::copy, std::move(onDuplicate)));
    actions->addWidget(smallButton(QStringLiteral("Sil"), QStringLiteral("layout-selection-remove"), ui::Icon::trash, std::move(onRemove),
                                   ui::ButtonTone::dangerGhost));
    actions->addStretch(1);
    column->addLayout(actions);
    column->addStretch(1);
    // Must come after the rows are added to the panel's layout: that step makes the heading and
    // buttons its children, and the count is applied by searching among them.
    showSelectionCount(panel, count);
    return panel;
}

void showSelectionCount(QWidget* panel, int count)
{
    // The parts are found by object name, so renaming one where it is built, without changing it
    // here, would stop its updates without an error.
    if (auto* heading = panel->findChild<QLabel*>(QStringLiteral("layout-selection-count")))
        heading->setText(QStringLiteral("%1 öğe seçili").arg(count));
    // Spacing evenly needs a third element between two.
    for (const char* key : {"layout-distribute-x", "layout-distribute-y"}) {
        if (auto* button = panel->findChild<QWidget*>(QString::fromLatin1(key)))
            button->setEnabled(count >= 3);
    }
}

} // namespace features::floor_layout
