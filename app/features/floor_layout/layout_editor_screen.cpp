/*
 * Builds the floor layout editing page and keeps its widgets in step with one layout draft,
 * m_draft, which holds the areas, tables, floor items, selection and undo history. Buttons,
 * palette, canvas and keys call the draft; its changed signal then runs refresh(), which writes
 * the new state back into the area bar, the body, the toolbar, the save bar and an open sheet. The
 * body is a stack of an empty state, a table list for the compact width class and the canvas
 * editor. Operations that ask the user first run as coroutines holding a QPointer to the page,
 * tested again after the wait because the page may be gone by then. The widgets are made in
 * buildEditor(), and refresh() does nothing before that.
 */
#include "features/floor_layout/layout_editor_screen.h"

#include "base/async.h"
#include "features/floor_layout/layout_panels.h"
#include "pos/models/default_layout.h"
#include "pos/models/wire.h"
#include "pos/models/wire_enum.h"
#include "pos/widgets/pos_sheet.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/frame_dialog.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/keyboard_scroll.h"
#include "ui/navigator.h"
#include "ui/popup_menu.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace features::floor_layout {

namespace {

const QString kConflictText = QStringLiteral("Plan başka bir yerde değişti. Yeniden yükleyin.");
// Shared by the canvas editor's banner and the compact list's banner, so both widths say the same
// about a disabled area.
const QString kInactiveText = QStringLiteral("Bu bölüm devre dışı; masa planında görünmez.");

// The constructor installs the layout on the widget, which then owns it, so a caller must not give
// that widget a second layout. Margins start at zero; callers that need some set them on the
// returned layout.
QVBoxLayout* columnOf(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The key becomes the object name. The label is also stored as the accessible name, so code that
// changes the label later has to set the accessible name again, as refreshAreaBar() does for the
// enable/disable button.
ui::AppButton* barButton(const QString& label, const QString& key, ui::Icon icon, std::function<void()> onPressed,
                         ui::ButtonTone tone = ui::ButtonTone::secondary, ui::ButtonSize size = ui::ButtonSize::small)
{
    auto* button = new ui::AppButton(label, std::move(onPressed), tone);
    button->setButtonSize(size);
    button->setLeadingIcon(icon);
    button->setObjectName(key);
    button->setAccessibleName(label);
    return button;
}

// An icon button has no visible text, so the tooltip doubles as its accessible name. Whoever
// changes one has to change the other, as refreshToolbar() does for the snap button.
ui::AppIconButton* toolButton(ui::Icon icon, const QString& tooltip, const QString& key, std::function<void()> onPressed)
{
    auto* button = new ui::AppIconButton(icon, tooltip, std::move(onPressed));
    button->setObjectName(key);
    button->setAccessibleName(tooltip);
    return button;
}

QLabel* plainLabel(const QString& text, double size = 13, QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(text);
    // Table and area names are typed by users. With QLabel's default format a name such as
    // "<b>1</b>" would be rendered as markup; plain text shows it as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ui::appFont(size, weight));
    label->setWordWrap(true);
    return label;
}

} // namespace

/// A table of the compact list: "Masa …", seats and shape, and whether it is active; shown again
/// in place when the table changes.
class LayoutListRow final : public QPushButton {
public:
    // The row is a push button with labels laid out inside it. It starts without texts; setTable()
    // fills them, for a new row as well as for a kept one.
    explicit LayoutListRow(const QString& id)
    {
        setObjectName(QStringLiteral("layout-row-") + id);
        // A push button takes its size hint from its own text, which stays empty here, so the
        // height for the two lines of labels has to be given.
        setMinimumHeight(56);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px solid %2;border-radius:10px;text-align:left;}")
                          .arg(ui::css(ui::palette::surface), ui::css(ui::palette::hairline)));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        auto* texts = new QVBoxLayout();
        m_title = plainLabel(QString(), 15, QFont::DemiBold);
        m_title->setObjectName(QStringLiteral("layout-row-title"));
        // The labels and the pill let mouse events through to the button beneath. Without this a
        // click on a text would land on the label and not count as a click on the row.
        m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_subtitle = plainLabel(QString(), 12);
        m_subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        row->addLayout(texts, 1);
        m_pill = new ui::StatusPill(QString(), ui::StatusTone::neutral);
        m_pill->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_pill);
    }
    // Runs again as the draft changes, so each text is compared first and left alone when it is
    // the same.
    void setTable(const pos::PosTable& table)
    {
        const QString title = QStringLiteral("Masa ") + table.name;
        if (m_title->text() != title)
            m_title->setText(title);
        const QString subtitle = QStringLiteral("%1 kişi · %2").arg(table.seats).arg(pos::labelOf(table.shape));
        if (m_subtitle->text() != subtitle)
            m_subtitle->setText(subtitle);
        if (table.active)
            m_pill->setStatus(QStringLiteral("Aktif"), ui::StatusTone::success, ui::Icon::check);
        else
            m_pill->setStatus(QStringLiteral("Pasif"), ui::StatusTone::neutral, ui::Icon::pauseCircle);
        // The button has no text of its own, so this sentence is what a screen reader gets for the
        // row. The arguments go in with one call: a table name holding "%2" stays as typed instead
        // of swallowing the seat count.
        const QString accessible = QStringLiteral("Masa %1, %2 kişi, %3")
                                       .arg(table.name, QString::number(table.seats),
                                            table.active ? QStringLiteral("Aktif") : QStringLiteral("Pasif"));
        if (accessibleName() != accessible)
            setAccessibleName(accessible);
    }

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    ui::StatusPill* m_pill;
};

namespace {

} // namespace

// ----- canvas size dialog

QCoro::Task<std::optional<QSize>> askCanvasSize(QWidget* context, pos::PosArea area, QSize minimum)
{
    auto* frame = new ui::DialogFrame(QStringLiteral("Alan boyutu"));
    frame->setObjectName(QStringLiteral("layout-canvas-dialog"));
    // Becomes null when the dialog is destroyed. The submit function tests it, together with the
    // pointers to the fields and the error label, before touching any of them.
    const QPointer<ui::DialogFrame> guard(frame);
    auto* body = new QWidget();
    auto* column = columnOf(body, 12);
    column->addWidget(
        plainLabel(QStringLiteral("%1 bölümünün çizim alanı (birim). Standart: 1000 × 625. Büyük salonlar için artırın.").arg(area.name)));
    const QSize present = pos::layoutCanvasOf(area);
    // Made before the fields because the depth field's callback needs it, and filled further down
    // once the fields and the error label exist; hence the test for an empty function in that
    // callback. The function captures guarded pointers and not this shared pointer, so there is no
    // ownership cycle.
    auto submit = std::make_shared<std::function<void()>>();
    const auto field = [](const QString& label, const QString& key, int value, std::function<void(const QString&)> onSubmitted) {
        ui::AppTextField::Options options;
        options.label = label;
        options.initialValue = QString::number(value);
        options.maxLength = 4;
        options.numeric = true;
        options.fieldKey = key;
        options.onSubmitted = std::move(onSubmitted);
        auto* text = new ui::AppTextField(options);
        // Four digits are enough for the upper limit of 3000 that the error text names.
        pos::kit::digitsOnly(text->lineEdit(), 4);
        text->lineEdit()->setAccessibleName(label);
        return text;
    };
    // The width field gets no submit action. Submitting the depth field, the last one, does the
    // same as the apply button.
    auto* widthField = field(QStringLiteral("Genişlik"), QStringLiteral("layout-canvas-width"), present.width(), {});
    auto* heightField = field(QStringLiteral("Derinlik"), QStringLiteral("layout-canvas-height"), present.height(), [submit](const QString&) {
        if (*submit)
            (*submit)();
    });
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    row->addWidget(widthField);
    row->addWidget(heightField);
    column->addLayout(row);
    auto* error = new QLabel();
    error->setObjectName(QStringLiteral("layout-canvas-error"));
    error->setWordWrap(true);
    error->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::palette::danger)));
    error->hide();
    column->addWidget(error);
    frame->setContent(body);
    const QPointer<ui::AppTextField> w(widthField);
    const QPointer<ui::AppTextField> h(heightField);
    const QPointer<QLabel> e(error);
    *submit = [guard, w, h, e, minimum] {
        if (!guard || !w || !h || !e)
            return;
        // Gives nothing for text that is no whole number, empty text included, and for values
        // outside the limits. With the limits named in the message, "399" is refused and " 400 "
        // is read as 400.
        const auto read = [](const QString& text) -> std::optional<qint64> {
            bool ok = false;
            const qint64 value = text.trimmed().toLongLong(&ok);
            if (!ok || value < pos::kLayoutSmallestCanvas || value > pos::kLayoutLargestCanvas)
                return std::nullopt;
            return value;
        };
        const auto width = read(w->text());
        const auto height = read(h->text());
        if (!width || !height) {
            e->setText(QStringLiteral("Genişlik ve derinlik 400–3000 olmalı."));
            e->show();
            return;
        }
        // The second check compares with what the area's contents need. With a minimum of 700 ×
        // 500, an entry of 650 × 600 is inside the general limits but refused for its width, and
        // the dialog stays open with the message.
        if (*width < minimum.width() || *height < minimum.height()) {
            e->setText(QStringLiteral("En az %1 × %2 olmalı; masalar ve öğeler bu alanı kullanıyor.").arg(minimum.width()).arg(minimum.height()));
            e->show();
            return;
        }
        // The range check above makes the narrowing to int lossless. The size travels as the
        // route's result and is unpacked again by toSize() below.
        if (ui::Route* route = ui::enclosingRoute(guard))
            route->close(QVariant(QSize(int(*width), int(*height))));
    };
    auto* apply = new ui::AppButton(QStringLiteral("Uygula"), [submit] { (*submit)(); });
    apply->setObjectName(QStringLiteral("layout-canvas-save"));
    auto running = ui::runFrameDialog(context, frame, {QStringLiteral("layout-canvas-dialog"), 380, QString(), apply});
    const std::optional<QVariant> result = co_await std::move(running);
    // Without a result no size is returned, and runResizeArea() then leaves the area as it was.
    if (!result)
        co_return std::nullopt;
    co_return result->toSize();
}

// ----- the page

LayoutEditorScreen::LayoutEditorScreen(cloud::Workspace& workspace, QWidget* parent)
    : pos::kit::PosConfigPage(workspace, kConflictText, parent)
{
    setObjectName(QStringLiteral("layout-editor-screen"));
    // Every change of the draft refreshes the whole page. A change of zoom or pan touches the
    // toolbar alone here, because the canvas is given the same view controller.
    connect(&m_draft, &pos::LayoutDraft::changed, this, [this] { refresh(); });
    connect(&m_draft, &pos::LayoutDraft::fitRequested, &m_view, &LayoutViewController::fit);
    connect(&m_view, &LayoutViewController::changed, this, [this] { refreshToolbar(); });
    // The save bar shows saving(), which belongs to the base page and not to the draft, so a
    // change of the page's state needs a refresh too.
    connect(this, &PosConfigPage::stateChanged, this, [this] { refresh(); });
    // The guard gets a function rather than a value, so it learns whether there are unsaved
    // changes at the moment it asks.
    m_guard = new pos::kit::UnsavedChangesGuard(this, [this] { return m_draft.dirty(); });
}

// A widget can be shown many times; the flag makes the guard attach at the first show and not
// again.
void LayoutEditorScreen::showEvent(QShowEvent* event)
{
    PosConfigPage::showEvent(event);
    if (!m_guardAttached) {
        m_guardAttached = true;
        m_guard->attach();
    }
}

// Widths within one class need no rearranging. When the class changes, the grid is laid out anew
// and refresh() picks the page of the stack that fits, for instance the list once the width has
// become compact.
void LayoutEditorScreen::resizeEvent(QResizeEvent* event)
{
    PosConfigPage::resizeEvent(event);
    const ui::LayoutClass next = ui::layoutClassForWidth(width());
    if (next != m_class) {
        m_class = next;
        placeEditorParts();
        refresh();
    }
}

// discard() makes the same call with config(), so a fresh load and giving up edits go through one
// path in the draft.
void LayoutEditorScreen::configLoaded(const pos::PosRestaurantConfig& config)
{
    m_draft.takeIn(config);
}

QWidget* LayoutEditorScreen::buildEditor()
{
    // The button callbacks capture this guarded pointer instead of the raw page pointer and test
    // it, so a press that arrives after the page is gone does nothing.
    const QPointer<LayoutEditorScreen> self(this);
    auto* page = new QWidget();
    auto* column = columnOf(page, 12);
    column->setContentsMargins(0, 0, 0, 8);
    column->addWidget(buildAreaBar());

    m_body = new QStackedWidget();
    // Empty state
    m_empty = new QWidget();
    m_empty->setObjectName(QStringLiteral("layout-no-area"));
    auto* emptyColumn = columnOf(m_empty, 12);
    emptyColumn->addStretch(1);
    auto* emptyText = plainLabel(QStringLiteral("Henüz masa planı yok."), 16, QFont::DemiBold);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    auto* emptyRow = new QHBoxLayout();
    emptyRow->addStretch(1);
    emptyRow->addWidget(barButton(
        QStringLiteral("Hazır düzeni kullan"), QStringLiteral("layout-use-template"), ui::Icon::gridView,
        [self] {
            if (self)
                self->useTemplate();
        },
        ui::ButtonTone::primary, ui::ButtonSize::normal));
    emptyRow->addWidget(barButton(
        QStringLiteral("Boş başla"), QStringLiteral("layout-add-area-empty"), ui::Icon::add,
        [self] {
            if (self)
                self->addArea();
        },
        ui::ButtonTone::secondary, ui::ButtonSize::normal));
    emptyRow->addStretch(1);
    emptyColumn->addLayout(emptyRow);
    emptyColumn->addStretch(2);
    // refreshBody() selects the pages by widget pointer and not by index, so the order in which
    // they are added does not matter.
    m_body->addWidget(m_empty);
    m_body->addWidget(buildList());
    m_body->addWidget(buildCanvasEditor());
    column->addWidget(m_body, 1);

    // refresh() takes a set m_bar as the sign that the page is built. It therefore has to come
    // after the area bar and the three pages; set earlier, a change of the draft could reach
    // widgets that do not exist yet.
    m_bar = pos::kit::saveBarFor(this);
    // A width of 0 counts as 1100 pixels until the page has a real one. resizeEvent() then
    // corrects the class and the arrangement if they differ.
    m_class = ui::layoutClassForWidth(width() > 0 ? width() : 1100);
    placeEditorParts();
    return new pos::kit::SettingsFormFrame(page, m_bar);
}

// ----- areas bar

QWidget* LayoutEditorScreen::buildAreaBar()
{
    const QPointer<LayoutEditorScreen> self(this);
    auto* bar = new QWidget();
    bar->setObjectName(QStringLiteral("layout-area-bar"));
    auto* column = columnOf(bar, 8);
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rowWidget = new QWidget();
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_chips = new QWidget();
    auto* chipRow = new QHBoxLayout(m_chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    // Created here because it works on the chip row's layout. refreshAreaBar() uses it without a
    // test of its own, relying on m_chips being set in the same step.
    m_areaChips.emplace(chipRow);
    row->addWidget(m_chips);
    auto* addAreaButton = barButton(
        QStringLiteral("Bölüm ekle"), QStringLiteral("layout-add-area"), ui::Icon::add,
        [self] {
            if (self)
                self->addArea();
        },
        ui::ButtonTone::ghost, ui::ButtonSize::normal);
    row->addWidget(addAreaButton);
    m_loadTemplate = barButton(
        QStringLiteral("Hazır düzeni yükle"), QStringLiteral("layout-load-template"), ui::Icon::gridView,
        [self] {
            if (self)
                self->useTemplate();
        },
        ui::ButtonTone::ghost, ui::ButtonSize::normal);
    row->addWidget(m_loadTemplate);
    row->addStretch(1);
    // The row scrolls sideways instead of squeezing: its chips and buttons keep their whole
    // labels, and the row keeps room for its scroll bar under them.
    for (QWidget* part : {m_chips, static_cast<QWidget*>(addAreaButton), static_cast<QWidget*>(m_loadTemplate)})
        part->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The vertical scroll bar is off, so the fixed height has to hold the buttons and the
    // horizontal bar together. With a button hint of 36 and a scroll bar of 10 it comes to 50.
    scroll->setFixedHeight(m_loadTemplate->sizeHint().height() + ui::currentTheme().scrollbarThickness + 4);
    scroll->setWidget(rowWidget);
    column->addWidget(scroll);

    m_areaControls = new QWidget();
    auto* controls = new ui::FlowLayout(m_areaControls, 8, 8);
    controls->addWidget(barButton(QStringLiteral("Yeniden adlandır"), QStringLiteral("layout-rename-area"), ui::Icon::edit, [self] {
        if (self)
            self->renameArea();
    }));
    // The area is looked up when the button is pressed, so the one button serves whichever area is
    // current. The text shown here is a start value that refreshAreaBar() replaces.
    m_toggleArea = barButton(QStringLiteral("Devre dışı bırak"), QStringLiteral("layout-toggle-area"), ui::Icon::visibilityOff, [self] {
        if (self && self->m_draft.area())
            self->m_draft.toggleArea(self->m_draft.area()->id);
    });
    controls->addWidget(m_toggleArea);
    controls->addWidget(barButton(QStringLiteral("Bölümü sil"), QStringLiteral("layout-remove-area"), ui::Icon::trash, [self] {
        if (self)
            self->removeArea();
    }));
    m_areaSize = barButton(QStringLiteral("Alan boyutu"), QStringLiteral("layout-area-size"), ui::Icon::fitScreen, [self] {
        if (self)
            self->resizeArea();
    });
    controls->addWidget(m_areaSize);
    m_autoNumber = barButton(QStringLiteral("Otomatik numarala"), QStringLiteral("layout-auto-number"), ui::Icon::listView, [self] {
        if (self)
            self->autoNumber();
    });
    controls->addWidget(m_autoNumber);
    // The two arrow buttons move the current area by one place in the list. refreshAreaBar()
    // disables the one that has nowhere to go.
    m_areaLeft = toolButton(ui::Icon::chevronLeft, QStringLiteral("Bölümü sola al"), QStringLiteral("layout-area-left"), [self] {
        if (self)
            self->m_draft.moveArea(-1);
    });
    m_areaRight = toolButton(ui::Icon::chevronRight, QStringLiteral("Bölümü sağa al"), QStringLiteral("layout-area-right"), [self] {
        if (self)
            self->m_draft.moveArea(1);
    });
    controls->addWidget(m_areaLeft);
    controls->addWidget(m_areaRight);
    // The compact width has no palette, so there this button opens a menu of table shapes instead.
    // refreshAreaBar() hides it at the wider classes.
    m_addTable = barButton(
        QStringLiteral("Masa ekle"), QStringLiteral("layout-add-table"), ui::Icon::add,
        [self] {
            if (self)
                self->openAddTableMenu();
        },
        ui::ButtonTone::primary);
    m_addTable->setToolTip(QStringLiteral("Masa ekle"));
    controls->addWidget(m_addTable);
    column->addWidget(m_areaControls);
    return bar;
}

void LayoutEditorScreen::refreshAreaBar()
{
    if (!m_chips)
        return;
    // The area chips kept by area: a rename, a switch or another current area touch only texts and tones.
    const QPointer<LayoutEditorScreen> self(this);
    const std::optional<QString> currentId = m_draft.currentAreaId();
    // sync() is given three functions: one that names the key of an area, one that makes a chip
    // and one that fills it. A chip is made without a label, and the third function sets label,
    // tone and accessible texts, so new and kept chips are treated alike.
    m_areaChips->sync(
        m_draft.areas(), [](const pos::PosArea& area) { return area.id; },
        [self](const pos::PosArea& area) {
            auto* chip = new ui::AppButton(QString(), {}, ui::ButtonTone::secondary);
            chip->setObjectName(QStringLiteral("layout-area-") + area.id);
            chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            // The callback lives as long as the chip, while the area reference ends with this
            // call, so the id is copied.
            const QString id = area.id;
            chip->setOnPressed([self, id] {
                if (self)
                    self->m_draft.setCurrentArea(id);
            });
            return chip;
        },
        [&currentId](ui::AppButton& chip, const pos::PosArea& area) {
            // Comparing a string with an optional that is empty gives false, so without a current
            // area no chip is marked.
            const bool current = area.id == currentId;
            const QString label = area.active ? area.name : area.name + QStringLiteral(" (pasif)");
            chip.setLabel(label);
            if (chip.accessibleName() != label)
                chip.setAccessibleName(label);
            chip.setTone(current ? ui::ButtonTone::primary : ui::ButtonTone::secondary);
            // The tone shows the current area by colour alone; the description says the same to a
            // screen reader.
            const QString description = current ? QStringLiteral("Seçili") : QString();
            if (chip.accessibleDescription() != description)
                chip.setAccessibleDescription(description);
        });
    const auto area = m_draft.area();
    const bool wide = m_class != ui::LayoutClass::compact;
    m_loadTemplate->setVisible(!m_draft.areas().isEmpty());
    // Without a current area the controls have nothing to act on. They are hidden, and the return
    // below keeps the rest from reading an empty optional.
    m_areaControls->setVisible(area.has_value());
    if (!area)
        return;
    m_toggleArea->setLabel(area->active ? QStringLiteral("Devre dışı bırak") : QStringLiteral("Etkinleştir"));
    m_toggleArea->setLeadingIcon(area->active ? ui::Icon::visibilityOff : ui::Icon::eye);
    // Follows the new label, because barButton() had stored the first one as the accessible name.
    m_toggleArea->setAccessibleName(m_toggleArea->label());
    // Sizing, numbering and reordering are offered at the medium and expanded widths; the compact
    // bar keeps renaming, enabling, removing and adding tables.
    m_areaSize->setVisible(wide);
    m_autoNumber->setVisible(wide);
    m_autoNumber->setEnabled(!m_draft.areaTables().isEmpty());
    const bool many = m_draft.areas().size() > 1;
    // The index of the current area decides which arrows work. With three areas and the second one
    // current, position is 1 and both are enabled; at 0 the left one is disabled, at 2 the right
    // one.
    qsizetype position = 0;
    for (qsizetype i = 0; i < m_draft.areas().size(); ++i) {
        if (m_draft.areas()[i].id == area->id)
            position = i;
    }
    m_areaLeft->setVisible(wide && many);
    m_areaRight->setVisible(wide && many);
    m_areaLeft->setEnabled(position > 0);
    m_areaRight->setEnabled(position < m_draft.areas().size() - 1);
    m_addTable->setVisible(!wide);
}

// ----- canvas editor

QWidget* LayoutEditorScreen::buildToolbar()
{
    const QPointer<LayoutEditorScreen> self(this);
    auto* toolbar = new QWidget();
    toolbar->setObjectName(QStringLiteral("layout-toolbar"));
    auto* row = new ui::FlowLayout(toolbar, 4, 4);
    m_undo = toolButton(ui::Icon::undo, QStringLiteral("Geri al (Ctrl+Z)"), QStringLiteral("layout-undo"), [self] {
        if (self)
            self->m_draft.undo();
    });
    m_redo = toolButton(ui::Icon::redo, QStringLiteral("Yinele (Ctrl+Shift+Z)"), QStringLiteral("layout-redo"), [self] {
        if (self)
            self->m_draft.redo();
    });
    m_duplicate = toolButton(ui::Icon::copy, QStringLiteral("Çoğalt (Ctrl+D)"), QStringLiteral("layout-duplicate"), [self] {
        if (self)
            self->duplicate();
    });
    m_delete = toolButton(ui::Icon::trash, QStringLiteral("Sil (Del)"), QStringLiteral("layout-delete"), [self] {
        if (self)
            self->removeSelection();
    });
    m_snap = toolButton(ui::Icon::gridView, QStringLiteral("Izgaraya yasla: açık"), QStringLiteral("layout-snap"), [self] {
        if (self)
            self->m_draft.setSnap(!self->m_draft.snap());
    });
    auto* zoomOut = toolButton(ui::Icon::zoomOut, QStringLiteral("Uzaklaştır"), QStringLiteral("layout-zoom-out"), [self] {
        // The two steps are inverse: from 100% one step out gives 80%, and one step in from there
        // returns to 100%. The pan is passed on unchanged.
        if (self)
            self->m_view.set(self->m_view.pan(), self->m_view.zoom() / 1.25);
    });
    auto* zoomIn = toolButton(ui::Icon::zoomIn, QStringLiteral("Yakınlaştır"), QStringLiteral("layout-zoom-in"), [self] {
        if (self)
            self->m_view.set(self->m_view.pan(), self->m_view.zoom() * 1.25);
    });
    m_zoomText = new QLabel();
    m_zoomText->setObjectName(QStringLiteral("layout-zoom-level"));
    m_zoomText->setMinimumWidth(44);
    m_zoomText->setAlignment(Qt::AlignCenter);
    auto* fit = barButton(
        QStringLiteral("Sığdır"), QStringLiteral("layout-fit"), ui::Icon::fitScreen,
        [self] {
            if (self)
                self->m_view.fit();
        },
        ui::ButtonTone::ghost);
    m_sizeText = new QLabel();
    m_sizeText->setObjectName(QStringLiteral("layout-size-text"));
    // Makes a new spacer at each call, since one widget can take just one place in a layout.
    const auto gap = [] {
        auto* spacer = new QWidget();
        spacer->setFixedWidth(8);
        return spacer;
    };
    // The order of this list is the order on screen. The casts give the elements one common type,
    // which the loop needs to deduce the list.
    for (QWidget* w :
         {static_cast<QWidget*>(m_undo), static_cast<QWidget*>(m_redo), gap(), static_cast<QWidget*>(m_duplicate), static_cast<QWidget*>(m_delete),
          gap(), static_cast<QWidget*>(m_snap), gap(), static_cast<QWidget*>(zoomOut), static_cast<QWidget*>(m_zoomText),
          static_cast<QWidget*>(zoomIn), static_cast<QWidget*>(fit), static_cast<QWidget*>(m_sizeText)})
        row->addWidget(w);
    return toolbar;
}

// Runs from refresh() and also straight from the view controller's signal, which does not pass
// through refresh(), so it needs its own test that the toolbar exists.
void LayoutEditorScreen::refreshToolbar()
{
    if (!m_undo)
        return;
    m_undo->setEnabled(m_draft.undoDepth() > 0);
    m_redo->setEnabled(m_draft.redoDepth() > 0);
    m_duplicate->setEnabled(!m_draft.selection().isEmpty());
    m_delete->setEnabled(!m_draft.selection().isEmpty());
    m_snap->setSelected(m_draft.snap());
    const QString snapText = m_draft.snap() ? QStringLiteral("Izgaraya yasla: açık") : QStringLiteral("Izgaraya yasla: kapalı");
    m_snap->setToolTip(snapText);
    m_snap->setAccessibleName(snapText);
    // Turkish puts the percent sign in front: a zoom of 1.25 shows as "%125". The figure is
    // relative to the fitted scale, so 100% means that the area fits the canvas.
    m_zoomText->setText(QStringLiteral("%") + QString::number(pos::layoutRound(m_view.zoom() * 100)));
    const QSize canvas = m_draft.canvas();
    m_sizeText->setText(QStringLiteral("%1 × %2").arg(canvas.width()).arg(canvas.height()));
}

QWidget* LayoutEditorScreen::buildCanvasEditor()
{
    const QPointer<LayoutEditorScreen> self(this);
    m_editor = new QWidget();
    m_editor->setObjectName(QStringLiteral("layout-canvas-editor"));
    // The grid stays empty here. The palette, the canvas column and the property card are made
    // below and get their cells from placeEditorParts(), which buildEditor() calls afterwards.
    m_editorGrid = new QGridLayout(m_editor);
    m_editorGrid->setContentsMargins(0, 0, 0, 0);

    PaletteTile::Callbacks palette;
    palette.onAdd = [self](pos::LayoutPaletteEntry entry) {
        if (self)
            self->addEntry(entry);
    };
    // Called while a palette tile is dragged and when it is let go; answers whether the pointer is
    // over the canvas. A drag over it turns the highlight on, a drag or a drop outside turns it
    // off, and a drop inside hands the entry to the canvas at the local point.
    palette.onDrag = [self](pos::LayoutPaletteEntry entry, QPoint global, bool drop) {
        if (!self || !self->m_canvas)
            return false;
        const QPoint local = self->m_canvas->mapFromGlobal(global);
        // The canvas keeps its rectangle while another page of the stack is shown, so being inside
        // it counts only while the canvas is visible.
        const bool over = self->m_canvas->isVisible() && self->m_canvas->rect().contains(local);
        if (drop && over)
            self->m_canvas->dropEntryAt(entry, QPointF(local));
        else
            self->m_canvas->setDropHover(over && !drop);
        return over;
    };
    m_paletteHolder = new LayoutPalette(palette);

    m_canvasColumn = new QWidget();
    auto* canvasColumn = columnOf(m_canvasColumn, 8);
    m_inactiveBanner = new ui::InlineBanner(kInactiveText, ui::StatusTone::warning);
    canvasColumn->addWidget(m_inactiveBanner);
    canvasColumn->addWidget(buildToolbar());
    // The canvas does not change its elements itself. It reports selections and edits through
    // these callbacks, the draft takes them in, and refreshBody() hands the resulting state back
    // with setContent().
    LayoutCanvas::Callbacks callbacks;
    callbacks.onSelect = [self](QSet<QString> ids) {
        if (self)
            self->m_draft.select(std::move(ids));
    };
    callbacks.onBeginChange = [self] {
        if (self)
            self->m_draft.beginGesture();
    };
    callbacks.onReplace = [self](QList<pos::LayoutElement> elements) {
        if (self)
            self->m_draft.replaceElements(elements);
    };
    // The point arrives in the area's own units and not in pixels, so the draft needs to know
    // nothing of zoom or pan.
    callbacks.onDropEntry = [self](pos::LayoutPaletteEntry entry, QPointF unit) {
        if (self)
            self->addEntry(entry, unit);
    };
    // When the page is gone the key counts as not handled.
    callbacks.onKey = [self](QKeyEvent* event) { return self && self->onKey(event); };
    m_canvas = new LayoutCanvas(&m_view, callbacks);
    auto* frame = new QFrame();
    frame->setObjectName(QStringLiteral("layout-canvas-frame"));
    frame->setStyleSheet(QStringLiteral("QFrame#layout-canvas-frame{border:1px solid %1;border-radius:8px;}").arg(ui::css(ui::palette::hairline)));
    auto* frameLayout = new QVBoxLayout(frame);
    // One pixel on each side keeps the canvas from painting over the frame's border.
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->addWidget(m_canvas);
    canvasColumn->addWidget(frame, 1);

    m_propsCard = new QFrame();
    m_propsCard->setObjectName(QStringLiteral("layout-props"));
    // The selector names this one frame. QLabel is a QFrame too, so a plain QFrame rule would draw
    // the border and background around each label inside the card.
    m_propsCard->setStyleSheet(QStringLiteral("QFrame#layout-props{background:%1;border:1px solid %2;border-radius:12px;}")
                                   .arg(ui::css(ui::palette::surface), ui::css(ui::palette::hairline)));
    auto* propsOuter = new QVBoxLayout(m_propsCard);
    propsOuter->setContentsMargins(12, 12, 12, 12);
    auto* propsContent = new QWidget();
    // The panels go into this inner layout, inside the scroll area. refreshProperties() clears and
    // refills it while the card and the scroll area stay.
    m_props = columnOf(propsContent, 10);
    auto* propsScroll = new ui::KeyboardSafeScroll(propsContent, {}, 0);
    propsOuter->addWidget(propsScroll);
    return m_editor;
}

// Puts the same three widgets into one of two arrangements. It runs once after building and again
// when the width class changes, so each branch must also undo what the other one set.
void LayoutEditorScreen::placeEditorParts()
{
    if (!m_editorGrid)
        return;
    // Takes the widgets out of their cells without deleting them; they are added again below.
    for (QWidget* w : {m_paletteHolder, m_canvasColumn, m_propsCard})
        m_editorGrid->removeWidget(w);
    // A grid keeps stretches and minimum widths of columns even when they are empty. Five columns
    // cover the wider arrangement, which uses 0 to 4; without the reset, its 16-pixel gap in
    // column 3 would remain as empty space in the narrower one.
    for (int i = 0; i < 5; ++i) {
        m_editorGrid->setColumnStretch(i, 0);
        m_editorGrid->setRowStretch(i, 0);
        m_editorGrid->setColumnMinimumWidth(i, 0);
    }
    if (m_class == ui::LayoutClass::expanded) {
        // The two gaps differ (12 after the palette, 16 before the property card), so they are
        // empty columns of their own rather than the grid's one spacing.
        m_editorGrid->setHorizontalSpacing(0);
        m_paletteHolder->setFixedWidth(96);
        m_propsCard->setFixedWidth(300);
        // Lifts the height limit that the other arrangement puts on the card.
        m_propsCard->setMaximumHeight(QWIDGETSIZE_MAX);
        m_editorGrid->addWidget(m_paletteHolder, 0, 0);
        m_editorGrid->setColumnMinimumWidth(1, 12);
        m_editorGrid->addWidget(m_canvasColumn, 0, 2);
        m_editorGrid->setColumnMinimumWidth(3, 16);
        m_editorGrid->addWidget(m_propsCard, 0, 4);
        m_editorGrid->setColumnStretch(2, 1);
        m_editorGrid->setRowStretch(0, 1);
    } else {
        m_editorGrid->setHorizontalSpacing(8);
        m_editorGrid->setVerticalSpacing(8);
        m_paletteHolder->setFixedWidth(80);
        // The fixed width of the expanded arrangement is a minimum and a maximum of 300, so both
        // have to be released here for the card to follow its column.
        m_propsCard->setMinimumWidth(0);
        m_propsCard->setMaximumWidth(QWIDGETSIZE_MAX);
        // Below the canvas the card may take up to 42% of the page's height but gets a limit of at
        // least 120. A height of 810 gives 340; a height of 200 would give 84 and so becomes 120.
        m_propsCard->setMaximumHeight(std::max(120, int(height() * 0.42)));
        // The palette spans both rows, beside the canvas above and the card below.
        m_editorGrid->addWidget(m_paletteHolder, 0, 0, 2, 1);
        m_editorGrid->addWidget(m_canvasColumn, 0, 1);
        m_editorGrid->addWidget(m_propsCard, 1, 1);
        m_editorGrid->setColumnStretch(1, 1);
        m_editorGrid->setRowStretch(0, 1);
    }
}

// Decides by a key whether the panel shown can be kept. Rebuilding at each change would replace
// the text field being typed in and lose its focus and cursor, so a rebuild happens when the key
// differs: "empty", "selection", or "one:" with the element's id.
void LayoutEditorScreen::refreshProperties()
{
    if (!m_props)
        return;
    const QPointer<LayoutEditorScreen> self(this);
    const QList<pos::LayoutElement> selected = m_draft.selectedElements();
    QString key;
    if (selected.isEmpty())
        key = QStringLiteral("empty");
    else if (selected.size() > 1)
        key = QStringLiteral("selection");
    else
        key = QStringLiteral("one:") + pos::layoutIdOf(selected.first());
    // Going from two selected elements to three keeps the key "selection" and updates the count.
    // Going from one to two changes the key and builds the panel for several.
    if (key == m_propsKey) {
        // The same element stays selected alone, or a selection of several grows or shrinks:
        // update its panel in place.
        if (selected.size() > 1) {
            if (m_selectionPanel)
                showSelectionCount(m_selectionPanel, int(selected.size()));
        } else if (selected.size() == 1) {
            if (const auto* table = std::get_if<pos::PosTable>(&selected.first())) {
                if (m_tablePanel)
                    m_tablePanel->setTable(*table, m_draft.areas(), m_draft.nameErrorOf(*table));
                // The heading is not kept in a member. It is found by its object name under the
                // widget that carries the layout.
                if (auto* heading = m_props->parentWidget()->findChild<QLabel*>(QStringLiteral("layout-props-heading")))
                    heading->setText(QStringLiteral("Masa ") + table->name);
            } else if (m_refreshItemPanel) {
                m_refreshItemPanel();
            }
        }
        return;
    }
    m_propsKey = key;
    ui::clearLayout(m_props);
    // The panels these refer to have just been cleared. They are reset before anything new is
    // built, so that the in-place branch above cannot use a panel of the former selection.
    m_tablePanel = nullptr;
    m_selectionPanel = nullptr;
    m_refreshItemPanel = {};
    if (selected.isEmpty()) {
        auto* hint = plainLabel(
            QStringLiteral("Bir masa ya da öğe seçin. Soldan sürükleyerek ya da dokunarak ekleyin; boş alanda sürükleyerek birden çok öğe seçin."));
        hint->setObjectName(QStringLiteral("layout-props-empty"));
        m_props->addWidget(hint);
        m_props->addStretch(1);
        return;
    }
    if (selected.size() > 1) {
        m_selectionPanel = selectionProperties(
            int(selected.size()),
            [self](pos::LayoutAlign align) {
                if (self)
                    self->m_draft.align(align);
            },
            [self](bool horizontal) {
                if (self)
                    self->m_draft.distribute(horizontal);
            },
            [self] {
                if (self)
                    self->duplicate();
            },
            [self] {
                if (self)
                    self->removeSelection();
            });
        m_props->addWidget(m_selectionPanel);
        return;
    }
    auto* heading = plainLabel(QString(), 16, QFont::Bold);
    heading->setObjectName(QStringLiteral("layout-props-heading"));
    m_props->addWidget(heading);
    // Shared by the panel of a table and that of a floor item. Both callbacks act on the draft's
    // selection, which at this point is the one element shown.
    const auto rotate = [self](qint64 step) {
        if (self)
            self->m_draft.rotateSelection(step);
    };
    const auto remove = [self] {
        if (self)
            self->removeSelection();
    };
    if (const auto* table = std::get_if<pos::PosTable>(&selected.first())) {
        heading->setText(QStringLiteral("Masa ") + table->name);
        const QString id = table->id;
        TableProperties::Callbacks callbacks;
        callbacks.onChange = [self](pos::PosTable copy) {
            if (self)
                self->onTableChange(copy);
        };
        // Bound to the id rather than to the selection, so the answer is recorded for the table
        // the field belongs to.
        callbacks.onSeatValid = [self, id](bool valid) {
            if (self)
                self->m_draft.setSeatValid(id, valid);
        };
        callbacks.onRotate = rotate;
        callbacks.onRemove = remove;
        auto* panel = new TableProperties(*table, m_draft.areas(), callbacks, false, m_draft.nameErrorOf(*table));
        m_tablePanel = panel;
        m_props->addWidget(panel);
    } else {
        const auto& item = std::get<pos::PosFloorItem>(selected.first());
        heading->setText(pos::labelOf(item.kind));
        const QString id = item.id;
        // Lets the item's panel fetch the present record when m_refreshItemPanel runs later. It
        // gives nothing when the page or the item no longer exists.
        const auto current = [self, id]() -> std::optional<pos::PosFloorItem> { return self ? self->m_draft.item(id) : std::nullopt; };
        const auto change = [self](pos::PosFloorItem copy) {
            if (!self)
                return;
            // The draft's record has to be read before changeItem(), since afterwards both labels
            // would be equal. An edit of the label of item "i7" passes the key "label:i7"; other
            // edits pass none.
            const auto shown = self->m_draft.item(copy.id);
            const std::optional<QString> history = shown && shown->label != copy.label ? std::optional<QString>(QStringLiteral("label:") + copy.id)
                                                                                       : std::nullopt;
            self->m_draft.changeItem(copy, history);
        };
        m_props->addWidget(floorItemProperties(item, change, rotate, remove, &m_refreshItemPanel, current));
    }
    m_props->addStretch(1);
}

// Compares the edited copy with the draft's record to find which field was changed. For table "t1"
// a new name gives the key "name:t1", new seats give "seats:t1", and a change of anything else
// passes no key. The name wins if both differ. An edit of a table that no longer exists is
// dropped.
void LayoutEditorScreen::onTableChange(const pos::PosTable& copy)
{
    const auto shown = m_draft.table(copy.id);
    if (!shown)
        return;
    std::optional<QString> key;
    if (shown->name != copy.name)
        key = QStringLiteral("name:") + copy.id;
    else if (shown->seats != copy.seats)
        key = QStringLiteral("seats:") + copy.id;
    m_draft.changeTable(copy, key);
}

// ----- compact list

QWidget* LayoutEditorScreen::buildList()
{
    m_list = new QWidget();
    m_list->setObjectName(QStringLiteral("layout-list"));
    auto* content = new QWidget();
    m_listRows = columnOf(content, 8);
    m_listNote = new ui::InlineBanner(QStringLiteral("Sürükle-bırak düzenleme için tablet ya da bilgisayar kullanın."), ui::StatusTone::info);
    m_listNote->setObjectName(QStringLiteral("layout-list-note"));
    m_listRows->addWidget(m_listNote);
    m_listInactive = new ui::InlineBanner(kInactiveText, ui::StatusTone::warning);
    m_listRows->addWidget(m_listInactive);
    m_listEmpty = plainLabel(QStringLiteral("Bu bölümde masa yok."));
    m_listRows->addWidget(m_listEmpty);
    // The rows have a container of their own, so they stay between the empty text and the count
    // however many there are.
    auto* rows = new QWidget();
    auto* rowsColumn = columnOf(rows, 8);
    m_tableRows.emplace(rowsColumn);
    m_listRows->addWidget(rows);
    m_listCount = plainLabel(QString(), 12);
    m_listCount->setObjectName(QStringLiteral("layout-list-count"));
    m_listRows->addWidget(m_listCount);
    m_listRows->addStretch(1);
    auto* outer = columnOf(m_list, 0);
    outer->addWidget(new ui::KeyboardSafeScroll(content, {}, 0));
    return m_list;
}

void LayoutEditorScreen::refreshList()
{
    // The list is skipped while another width class is in use. resizeEvent() calls refresh() after
    // a change of class, which fills it when it comes into view.
    if (!m_listRows || m_class != ui::LayoutClass::compact)
        return;
    const auto area = m_draft.area();
    const QList<pos::PosTable> tables = m_draft.areaTables();
    // Every change of the area's tables shows in place: the rows are kept by table.
    for (QWidget* part : {static_cast<QWidget*>(m_listNote), static_cast<QWidget*>(m_listCount)})
        part->setVisible(area.has_value());
    m_listInactive->setVisible(area && !area->active);
    // The text for an area without tables needs an area; with none at all the empty page is shown
    // instead.
    m_listEmpty->setVisible(area && tables.isEmpty());
    const QPointer<LayoutEditorScreen> self(this);
    m_tableRows->sync(
        area ? tables : QList<pos::PosTable>(), [](const pos::PosTable& table) { return table.id; },
        [this, self](const pos::PosTable& table) {
            auto* card = new LayoutListRow(table.id);
            const QString id = table.id;
            // The page is the connection's context, so Qt drops the connection together with the
            // page. The id is copied because the table reference ends with this call.
            connect(card, &QPushButton::clicked, this, [self, id] {
                if (self)
                    self->editInSheet(id);
            });
            return card;
        },
        [](LayoutListRow& card, const pos::PosTable& table) { card.setTable(table); });
    const QString count = QStringLiteral("%1 masa").arg(tables.size());
    if (m_listCount->text() != count)
        m_listCount->setText(count);
}

void LayoutEditorScreen::editInSheet(const QString& tableId)
{
    // runSheet() reads the table without testing for it, so this check has to come first.
    if (!m_draft.table(tableId))
        return;
    // Removing from the sheet works on the draft's selection, so the table must be selected before
    // the sheet opens.
    m_draft.select({tableId});
    core::fireAndForget(runSheet(QPointer<LayoutEditorScreen>(this), tableId), QStringLiteral("layout sheet"));
}

QCoro::Task<void> LayoutEditorScreen::runSheet(QPointer<LayoutEditorScreen> self, QString tableId)
{
    // A copy for the case that the table disappears from the draft while the sheet is open:
    // record() below then falls back to it instead of reading nothing.
    const pos::PosTable given = *self->m_draft.table(tableId);
    const auto builder = [self, tableId, given]() -> QWidget* {
        auto* body = new QWidget();
        auto* column = columnOf(body, 12);
        column->setContentsMargins(16, 0, 16, 16);
        const auto record = [self, tableId, given] {
            const auto now = self ? self->m_draft.table(tableId) : std::nullopt;
            return now.value_or(given);
        };
        auto* heading = plainLabel(QStringLiteral("Masa ") + record().name, 17, QFont::Bold);
        heading->setObjectName(QStringLiteral("layout-sheet-heading"));
        column->addWidget(heading);
        // Unlike the side panel, the sheet sets no rotation callback.
        TableProperties::Callbacks callbacks;
        callbacks.onChange = [self, tableId](pos::PosTable copy) {
            if (!self)
                return;
            // Read before changeTable() for the comparison. A rename passes the same kind of
            // "name:" key as in onTableChange(); other changes in the sheet pass none.
            const auto shown = self->m_draft.table(tableId);
            const std::optional<QString> key = shown && shown->name != copy.name ? std::optional<QString>(QStringLiteral("name:") + tableId)
                                                                                 : std::nullopt;
            self->m_draft.changeTable(copy, key);
        };
        callbacks.onSeatValid = [self, tableId](bool valid) {
            if (self)
                self->m_draft.setSeatValid(tableId, valid);
        };
        callbacks.onRemove = [self, tableId] {
            // The id tells the removal which table this sheet belongs to, so that it can close the
            // sheet once that table is gone.
            if (self)
                core::fireAndForget(runRemoveSelection(self, tableId), QStringLiteral("layout remove"));
        };
        const pos::PosTable shown = record();
        auto* panel = new TableProperties(shown, self ? self->m_draft.areas() : QList<pos::PosArea>(), callbacks, true,
                                          self ? self->m_draft.nameErrorOf(shown) : std::nullopt);
        column->addWidget(panel);
        auto* done = new ui::AppButton(QStringLiteral("Tamam"), {}, ui::ButtonTone::primary);
        done->setObjectName(QStringLiteral("layout-sheet-done"));
        done->setFullWidth(true);
        // The button's callback holds a guarded pointer to the sheet's body, so a press after the
        // body has been destroyed does nothing.
        const QPointer<QWidget> bodyGuard(body);
        done->setOnPressed([bodyGuard] {
            if (bodyGuard)
                pos::kit::closePosSheet(bodyGuard);
        });
        column->addWidget(done);
        const QPointer<TableProperties> panelGuard(panel);
        const QPointer<QLabel> headingGuard(heading);
        if (self) {
            self->m_sheetContent = body;
            self->m_sheetTableId = tableId;
            // refresh() calls this after a change of the draft, for example an undo or a new name
            // error, and the open sheet follows in place. The guards cover the time in which the
            // sheet's widgets are already gone but the function is still set.
            self->m_refreshSheet = [self, record, panelGuard, headingGuard] {
                if (!self || !panelGuard || !headingGuard)
                    return;
                const pos::PosTable now = record();
                headingGuard->setText(QStringLiteral("Masa ") + now.name);
                panelGuard->setTable(now, self->m_draft.areas(), self->m_draft.nameErrorOf(now));
            };
        }
        return body;
    };
    auto opened = pos::kit::showPosSheet(self, builder);
    // Resumes when the sheet has closed. The body pointer and the refresh function are cleared
    // then, so later refreshes and removals no longer take the sheet for open.
    co_await std::move(opened);
    if (self) {
        self->m_sheetContent = nullptr;
        self->m_refreshSheet = {};
    }
}

void LayoutEditorScreen::openAddTableMenu()
{
    // An earlier menu is removed first. deleteLater() waits for the event loop, so a menu still
    // handling an event is not destroyed under it.
    if (m_addTableMenu)
        m_addTableMenu->deleteLater();
    // popup(), not exec(): the menu runs in the application's own event loop.
    auto* menu = new QMenu(m_addTable);
    menu->setObjectName(QStringLiteral("layout-add-table-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<LayoutEditorScreen> self(this);
    // Offers an entry for each table shape the model knows, so a new shape shows up here without a
    // change. The chosen entry is added without a point, which leaves the placing to the draft.
    for (pos::PosTableShape shape : pos::knownValues<pos::PosTableShape>()) {
        QAction* entry = menu->addAction(pos::labelOf(shape));
        entry->setObjectName(QStringLiteral("layout-add-") + pos::LayoutPaletteEntry::table(shape).wire());
        connect(entry, &QAction::triggered, this, [self, shape] {
            if (self)
                self->addEntry(pos::LayoutPaletteEntry::table(shape));
        });
    }
    m_addTableMenu = menu;
    ui::popupMenuBelow(menu, m_addTable);
}

// ----- refresh

void LayoutEditorScreen::refresh()
{
    // The draft can change before the page is built; there is nothing to update until the save bar
    // exists.
    if (!m_bar)
        return;
    refreshAreaBar();
    refreshBody();
    refreshToolbar();
    // The save bar is visible only while the draft differs from what was loaded. Its text comes
    // from the draft and its busy state from the base page.
    m_bar->setVisible(m_draft.dirty());
    m_bar->setMessage(m_draft.saveBarNotice());
    m_bar->setSaving(saving());
    // Set while a table's sheet is open and empty otherwise.
    if (m_refreshSheet)
        m_refreshSheet();
}

void LayoutEditorScreen::refreshBody()
{
    const auto area = m_draft.area();
    // The choice goes from no area to the compact width to the rest. The medium and expanded
    // classes share the canvas editor and differ in how placeEditorParts() arranges it.
    if (!area) {
        m_body->setCurrentWidget(m_empty);
        return;
    }
    if (m_class == ui::LayoutClass::compact) {
        m_body->setCurrentWidget(m_list);
        refreshList();
        return;
    }
    m_body->setCurrentWidget(m_editor);
    m_inactiveBanner->setVisible(!area->active);
    // The canvas gets the elements of the current area alone, together with the selection and the
    // snap setting, on each refresh of this page.
    m_canvas->setContent(*area, m_draft.areaTables(), m_draft.areaItems(), m_draft.selection(), m_draft.snap());
    refreshProperties();
}

// ----- operations

void LayoutEditorScreen::toast(const std::optional<QString>& refusal)
{
    // Draft operations that can be refused return the reason as text, or nothing on success, so
    // their result can be passed straight to this method.
    if (refusal)
        ui::showToast(this, *refusal, ui::StatusTone::danger);
}

void LayoutEditorScreen::addEntry(const pos::LayoutPaletteEntry& entry, std::optional<QPointF> point)
{
    // Without a point, as from a palette tap or the compact menu, the draft picks the place; a
    // drop on the canvas supplies one in area units.
    toast(m_draft.addEntry(entry, point));
}

void LayoutEditorScreen::duplicate()
{
    toast(m_draft.duplicate());
}

void LayoutEditorScreen::removeSelection()
{
    // No table id is given, as this call comes from the page itself and there is no sheet to close
    // afterwards.
    core::fireAndForget(runRemoveSelection(QPointer<LayoutEditorScreen>(this), QString()), QStringLiteral("layout remove"));
}

QCoro::Task<void> LayoutEditorScreen::runRemoveSelection(QPointer<LayoutEditorScreen> self, QString closeSheetOf)
{
    if (!self || self->m_draft.selection().isEmpty())
        co_return;
    // Only tables that are already saved lead to a question. Floor items and tables added since
    // the last save are removed at once.
    const QList<pos::PosTable> saved = self->m_draft.savedTablesInSelection();
    if (!saved.isEmpty()) {
        QStringList names;
        for (const pos::PosTable& table : saved)
            names.append(table.name);
        // One table is named in the title. For several the title is general and the body lists
        // them, for example "Masalar 3, 4, 5" followed by the explanation.
        const bool one = saved.size() == 1;
        const QString title = one ? QStringLiteral("Masa %1 silinsin mi?").arg(saved.first().name) : QStringLiteral("Masalar silinsin mi?");
        const QString body = (one ? QStringLiteral("Masa ") : QStringLiteral("Masalar ")) + names.join(QStringLiteral(", "))
                             + QStringLiteral(" kaydedildikten sonra plandan kalkar. Açık adisyonu olan masa silinemez; masayı yalnız gizlemek "
                                              "için \"Aktif\" anahtarını kapatın.");
        auto asking = ui::confirm(self, title, body, QStringLiteral("Sil"), true);
        const bool confirmed = co_await std::move(asking);
        if (!confirmed || !self)
            co_return;
    }
    self->m_draft.removeSelection();
    // The sheet closes only if its table has really left the draft and a sheet is still open.
    // m_sheetContent is null once runSheet() has seen it close.
    if (!closeSheetOf.isEmpty() && !self->m_draft.table(closeSheetOf) && self->m_sheetContent)
        pos::kit::closePosSheet(self->m_sheetContent);
}

void LayoutEditorScreen::useTemplate()
{
    core::fireAndForget(runUseTemplate(QPointer<LayoutEditorScreen>(this)), QStringLiteral("layout template"));
}

QCoro::Task<void> LayoutEditorScreen::runUseTemplate(QPointer<LayoutEditorScreen> self)
{
    // The template is made for the restaurant id, so a loaded configuration is needed.
    if (!self || !self->config())
        co_return;
    // This reference points into the page and may be used only up to the wait below. After it the
    // page could be gone, which is why the later lines go through the guarded pointer again.
    const pos::LayoutDraft& draft = self->m_draft;
    // A plan with nothing in it is filled without asking. A single area, table or item is enough
    // to bring up the question, since loading the template replaces all three lists.
    if (!draft.areas().isEmpty() || !draft.tables().isEmpty() || !draft.floorItems().isEmpty()) {
        auto asking = ui::confirm(
            self, QStringLiteral("Hazır düzen yüklensin mi?"),
            QStringLiteral("Şimdiki plan (bölümler, masalar ve öğeler) hazır Salon ve Bahçe düzeniyle değişir. Kaydetmeden önce dilediğiniz gibi "
                           "düzenleyebilir, \"Geri al\" ya da \"Vazgeç\" ile eski plana dönebilirsiniz. Açık adisyonu olan bir masa planından "
                           "kalkamaz: kaydederken uyarı alırsanız o adisyonu önce kapatın ya da başka masaya taşıyın."),
            QStringLiteral("Hazır düzeni yükle"), false);
        const bool confirmed = co_await std::move(asking);
        if (!confirmed || !self)
            co_return;
    }
    const pos::PosDefaultLayout layout = pos::posDefaultLayout(self->config()->restaurantId);
    self->m_draft.useLayout({layout.areas, layout.tables, layout.floorItems});
    // Zoom and pan belonged to the replaced plan, so the view goes back to showing the whole area.
    self->m_view.fit();
}

void LayoutEditorScreen::save()
{
    if (!config())
        return;
    // An invalid plan is not sent. The problem becomes the draft's notice, from which the save bar
    // takes its text.
    if (const auto problem = m_draft.validate()) {
        m_draft.setNotice(problem);
        return;
    }
    // The lists are copied into the write function, so edits made while the request is under way
    // do not alter what is sent. The base page supplies the revision when it calls the function.
    const pos::LayoutDraft::Entry lists = m_draft.requestLists();
    pos::kit::PosConfigPage::Write write = [lists](pos::client::PosCloudApi cloud, qint64 revision) {
        return cloud.putLayout(revision, lists.areas, lists.tables, lists.floorItems);
    };
    auto task = saveConfig(std::move(write), QStringLiteral("Masa planı kaydedildi."));
    core::fireAndForget(std::move(task), QStringLiteral("layout save"));
    // Shows the busy state right after the save has been started instead of waiting for the next
    // signal.
    refresh();
}

void LayoutEditorScreen::discard()
{
    if (config())
        m_draft.takeIn(*config());
}

void LayoutEditorScreen::addArea()
{
    // Checked before the name is asked for, so that nobody types a name that could not be used.
    if (m_draft.areas().size() >= pos::kLayoutMostAreas) {
        toast(QStringLiteral("En fazla 20 bölüm olabilir."));
        return;
    }
    core::fireAndForget(runAddArea(QPointer<LayoutEditorScreen>(this)), QStringLiteral("layout add area"));
}

QCoro::Task<void> LayoutEditorScreen::runAddArea(QPointer<LayoutEditorScreen> self)
{
    auto asking = pos::kit::askSettingsText(self, QStringLiteral("Bölüm adı"), QStringLiteral("Bölüm ekle"), QString(), QStringLiteral("Ekle"));
    const std::optional<QString> name = co_await std::move(asking);
    // No name means the question was given up. A name that is given can still be refused by the
    // draft, and the reason is then shown as a toast.
    if (!self || !name)
        co_return;
    self->toast(self->m_draft.addArea(*name));
}

void LayoutEditorScreen::renameArea()
{
    const auto area = m_draft.area();
    // The id and the name are fixed at this moment. If another area becomes current while the
    // dialog is open, the new name still goes to the area it was asked for.
    if (area)
        core::fireAndForget(runRenameArea(QPointer<LayoutEditorScreen>(this), area->id, area->name), QStringLiteral("layout rename area"));
}

QCoro::Task<void> LayoutEditorScreen::runRenameArea(QPointer<LayoutEditorScreen> self, QString areaId, QString name)
{
    auto asking = pos::kit::askSettingsText(self, QStringLiteral("Bölüm adı"), QStringLiteral("Bölümü yeniden adlandır"), name);
    const std::optional<QString> renamed = co_await std::move(asking);
    if (!self || !renamed)
        co_return;
    self->m_draft.renameArea(areaId, *renamed);
}

void LayoutEditorScreen::removeArea()
{
    const auto area = m_draft.area();
    if (area)
        core::fireAndForget(runRemoveArea(QPointer<LayoutEditorScreen>(this), area->id), QStringLiteral("layout remove area"));
}

QCoro::Task<void> LayoutEditorScreen::runRemoveArea(QPointer<LayoutEditorScreen> self, QString areaId)
{
    // A QCoro task runs at once up to its first wait, so this part is executed within the call
    // from removeArea(), where the page still exists. The test of the pointer follows after the
    // wait.
    qsizetype n = 0;
    QString name;
    for (const pos::PosArea& area : self->m_draft.areas()) {
        if (area.id == areaId)
            name = area.name;
    }
    // Counts the area's tables, inactive ones included. The number goes into the question, which
    // has a shorter text when it is 0.
    for (const pos::PosTable& table : self->m_draft.tables())
        n += table.areaId == areaId ? 1 : 0;
    const QString body = n > 0 ? QStringLiteral("Bölüm, içindeki %1 masa ve öğelerle birlikte kaydedildikten sonra plandan kalkar. Açık adisyonu "
                                                "olan masa silinemez; bölümü yalnız gizlemek için \"Devre dışı bırak\"ı kullanın.")
                                     .arg(n)
                               : QStringLiteral("Bölüm kaydedildikten sonra plandan kalkar.");
    auto asking = ui::confirm(self, QStringLiteral("%1 silinsin mi?").arg(name), body, QStringLiteral("Sil"), true);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self)
        co_return;
    self->m_draft.removeArea(areaId);
}

void LayoutEditorScreen::resizeArea()
{
    const auto area = m_draft.area();
    if (!area)
        return;
    // The smallest canvas that still holds the area's tables and floor items. The dialog refuses
    // smaller sizes, so shrinking cannot leave elements outside.
    const QSize minimum = pos::layoutMinimumCanvas(area->id, m_draft.tables(), m_draft.floorItems());
    core::fireAndForget(runResizeArea(QPointer<LayoutEditorScreen>(this), *area, minimum), QStringLiteral("layout area size"));
}

QCoro::Task<void> LayoutEditorScreen::runResizeArea(QPointer<LayoutEditorScreen> self, pos::PosArea area, QSize minimum)
{
    auto asking = askCanvasSize(self, area, minimum);
    const std::optional<QSize> size = co_await std::move(asking);
    if (!self || !size)
        co_return;
    // Applied by the id taken before the dialog opened, whichever area is current by now.
    self->m_draft.resizeArea(area.id, size->width(), size->height());
}

void LayoutEditorScreen::autoNumber()
{
    const auto area = m_draft.area();
    // Does nothing for an area without tables, matching the disabled button in the area bar.
    if (area && !m_draft.areaTables().isEmpty())
        core::fireAndForget(runAutoNumber(QPointer<LayoutEditorScreen>(this), area->id), QStringLiteral("layout auto number"));
}

QCoro::Task<void> LayoutEditorScreen::runAutoNumber(QPointer<LayoutEditorScreen> self, QString areaId)
{
    const auto area = self->m_draft.area();
    // The count and the start number only fill in the question. The numbering itself is worked out
    // by the draft from the area's id after the answer.
    const qsizetype n = self->m_draft.areaTables().size();
    const qint64 start = pos::layoutAutoNumberStart(self->m_draft.tables(), areaId);
    auto asking = ui::confirm(self, QStringLiteral("Otomatik numarala"),
                              QStringLiteral("%1 bölümündeki %2 masa soldan sağa, yukarıdan aşağıya %3'den başlayarak numaralanacak. Pasif masalar "
                                             "sona alınır.")
                                  // One pass: a name holding "%2" or "%3" is shown as typed.
                                  .arg(area ? area->name : QString(), QString::number(n), QString::number(start)),
                              QStringLiteral("Numarala"), false);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self)
        co_return;
    self->m_draft.autoNumber(areaId);
}

// Gets the canvas's key presses while it has the focus and answers whether the key was used.
// Combinations with a modifier are tested before the plain keys.
bool LayoutEditorScreen::onKey(QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // On macOS Qt reports the Command key as Control and the Control key as Meta; accepting both
    // lets either one work there.
    const bool mod = mods & (Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = mods & Qt::ShiftModifier;
    const int key = event->key();
    if (mod && key == Qt::Key_Z) {
        // With Shift held the same key repeats the undone step, as the tooltip of the redo button
        // says.
        shift ? m_draft.redo() : m_draft.undo();
        return true;
    }
    if (mod && key == Qt::Key_Y) {
        m_draft.redo();
        return true;
    }
    if (mod && key == Qt::Key_D) {
        duplicate();
        return true;
    }
    if (mod && key == Qt::Key_A) {
        m_draft.selectAll();
        return true;
    }
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        removeSelection();
        return true;
    }
    // With nothing selected Escape falls through to the switch below and is reported as not
    // handled, which leaves it free for other uses.
    if (key == Qt::Key_Escape && !m_draft.selection().isEmpty()) {
        m_draft.clearSelection();
        return true;
    }
    // The arrow keys move the selection by 1 unit of the area, or by 10 with Shift. The vertical
    // axis grows downwards, so Shift and Up give nudge(0, -10).
    const qint64 step = shift ? 10 : 1;
    switch (key) {
    case Qt::Key_Left:
        m_draft.nudge(-step, 0);
        return true;
    case Qt::Key_Right:
        m_draft.nudge(step, 0);
        return true;
    case Qt::Key_Up:
        m_draft.nudge(0, -step);
        return true;
    case Qt::Key_Down:
        m_draft.nudge(0, step);
        return true;
    default:
        return false;
    }
}

} // namespace features::floor_layout
