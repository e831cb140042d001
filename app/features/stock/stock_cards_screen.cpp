/*
 * Edits the stock cards and recipes of a restaurant's configuration. StockCardsScreen shows both
 * lists from config() and opens a dialog for a tapped row; the dialogs check the input and hand
 * the result to callbacks set by the screen. Those callbacks build the full new lists from the
 * configuration of that moment and send them through write() and saveConfig(). Pickers and dialogs
 * run as coroutines that wait for their route to close, so code after such a wait first checks
 * that its owner still exists.
 */
#include "features/stock/stock_cards_screen.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/json.h"
#include "base/text.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/menu/menu_catalog.h"
#include "pos/client/pos_store.h"
#include "pos/models/ids.h"
#include "pos/models/wire.h"
#include "pos/widgets/pos_feedback.h"
#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace features::stock {

using pos::PosStockUnit;

/// A row of the card or recipe list (and of the product picker): title, subtitle, an optional
/// pill, a chevron; shown again in place when what it shows changes.
class StockCardRow final : public QWidget {
public:
    // Title and subtitle start empty and are filled through setContent(), so the first display and
    // later updates take the same path.
    StockCardRow(const QString& key, const QString& title, const QString& subtitle, std::optional<QString> pill, std::function<void()> onTap)
    {
        setObjectName(key);
        setMinimumHeight(56);
        setCursor(Qt::PointingHandCursor);
        m_line = new QHBoxLayout(this);
        m_line->setContentsMargins(14, 8, 10, 8);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        m_title = new ui::ElidedLabel(QString());
        m_title->setFont(ui::appFont(14, QFont::Bold));
        texts->addWidget(m_title);
        m_subtitle = new ui::WrappedText(QString(), 2);
        m_subtitle->setObjectName(key + QStringLiteral("-subtitle"));
        m_subtitle->setFont(ui::appFont(12, QFont::Normal));
        m_subtitle->setColour(ui::palette::muted);
        texts->addWidget(m_subtitle);
        m_line->addLayout(texts, 1);
        m_line->addWidget(new ui::IconView(ui::Icon::chevronRight, 18, ui::palette::faint));
        setContent(title, subtitle, std::move(pill), std::move(onTap));
    }
    // The tap handler is replaced each time, because it carries a copy of the card or product it
    // opens; an old handler would open old data. The texts are set only when they differ, which
    // spares the labels needless work.
    void setContent(const QString& title, const QString& subtitle, const std::optional<QString>& pill, std::function<void()> onTap)
    {
        m_onTap = std::move(onTap);
        if (m_title->text() != title)
            m_title->setText(title);
        if (accessibleName() != title)
            setAccessibleName(title);
        if (m_subtitle->text() != subtitle)
            m_subtitle->setText(subtitle);
        if (pill && !m_pill) {
            m_pill = new ui::StatusPill(*pill, ui::StatusTone::neutral);
            // The chevron is the last item, so count() - 1 places the pill just before it: with
            // texts and chevron in the line the count is 2 and the pill goes to index 1.
            m_line->insertWidget(m_line->count() - 1, m_pill);
        } else if (pill && m_pill->label() != *pill) {
            // m_pill is not null here: a wanted pill without a widget was handled by the branch
            // above.
            m_pill->setStatus(*pill, ui::StatusTone::neutral);
        } else if (!pill && m_pill) {
            ui::dropWidget(m_pill);
            // Cleared so that a later pill is created anew and the dropped widget is not touched.
            m_pill = nullptr;
        }
    }
    // Blocks the tap without changing the look of the row, which would otherwise flicker during
    // each write.
    void setTappable(bool on) { m_tappable = on; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release has to happen inside the row, so a press can be called off by dragging away.
        // The handler comes last because it may close the dialog that holds this row.
        if (m_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ui::palette::surface);
        // One pixel at the bottom of each row serves as the divider, so the list needs no
        // separator widgets.
        painter.fillRect(QRect(0, height() - 1, width(), 1), ui::palette::hairline);
    }

private:
    std::function<void()> m_onTap;
    bool m_tappable = true;
    QHBoxLayout* m_line;
    ui::ElidedLabel* m_title;
    ui::WrappedText* m_subtitle;
    ui::StatusPill* m_pill = nullptr;
};

namespace {

const QString kConflictText = QStringLiteral("Ayarlar başka bir yerde değişti. Yeniden yükleyin.");

QWidget* dialogOf(QWidget* content, const QString& key, const QString& title)
{
    auto* frame = new ui::DialogFrame(title);
    frame->setObjectName(key);
    frame->setContent(content);
    return frame;
}

// Does nothing for a null widget or one outside a route, so guarded pointers can be passed as they
// are. Closing without a value is how the pickers signal that nothing was chosen.
void closeEnclosing(QWidget* widget, std::optional<QVariant> value = std::nullopt)
{
    if (ui::Route* route = widget ? ui::enclosingRoute(widget) : nullptr)
        route->close(std::move(value));
}

/// A row of the editor's lists: bold title, grey subtitle, an optional pill and a chevron.
/// A write that did not start.
QCoro::Task<bool> refused()
{
    co_return false;
}

// Takes both spellings of an example and picks by unit: a unit that allows decimals shows the
// first, such as "0,5", the others the second, such as "10".
QString exampleOf(PosStockUnit unit, const char* decimal, const char* whole)
{
    return QString::fromUtf8(stockUnitAllowsDecimals(unit) ? decimal : whole);
}

} // namespace

// ===== the stock card dialog ==================================================================

StockItemDialog::StockItemDialog(Options options, QWidget* parent)
    : ui::EditorDialog(parent)
    , m_options(std::move(options))
    , m_unit(m_options.card ? m_options.card->unit : PosStockUnit::piece)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const QPointer<StockItemDialog> self(this);

    ui::AppTextField::Options name;
    name.label = QStringLiteral("Ad");
    name.hint = QStringLiteral("örn. Dökme çay");
    name.maxLength = kStockNameMax;
    name.initialValue = m_options.card ? m_options.card->name : QString();
    // Only a new card puts the cursor in the name; an existing one is often opened for another
    // field.
    name.autofocus = !m_options.card;
    name.fieldKey = QStringLiteral("stock-item-name");
    m_name = new ui::AppTextField(std::move(name));
    column->addWidget(m_name);

    column->addWidget(new ui::FieldLabel(QStringLiteral("Birim")));
    std::vector<ui::SegmentedToggle::Segment> segments;
    // The wire text doubles as the segment id, so the toggle's callback can turn it back into a
    // unit. The unknown unit is not offered.
    for (PosStockUnit unit : {PosStockUnit::piece, PosStockUnit::kg, PosStockUnit::liter, PosStockUnit::portion})
        segments.push_back({QString::fromLatin1(pos::wireText(unit)), pos::labelOf(unit), ui::Icon::none});
    std::function<void(const QString&)> onUnit;
    // A card with stock movements keeps its unit, since its recorded amounts are in that unit. The
    // rule is held three times: no callback here, a guard in setUnit() and a disabled toggle in
    // refreshForm().
    if (!m_options.hasHistory) {
        onUnit = [self](const QString& wire) {
            if (self)
                self->setUnit(pos::fromWire<PosStockUnit>(Json(wire.toStdString())));
        };
    }
    m_unitToggle = new ui::SegmentedToggle(std::move(segments), QString::fromLatin1(pos::wireText(m_unit)), std::move(onUnit),
                                           QStringLiteral("stock-unit-"));
    column->addWidget(m_unitToggle);
    if (m_options.hasHistory) {
        auto* note = ui::plainLabel(QStringLiteral("Hareketi olan kartın birimi değişmez."), ui::appFont(12, QFont::Normal), ui::palette::muted);
        note->setObjectName(QStringLiteral("stock-item-unit-note"));
        column->addWidget(note);
    }

    // Only the holder is made here. The field inside depends on the unit and is put in by
    // refreshForm(), which also replaces it on a change of unit.
    auto* criticalHolder = new QWidget();
    m_criticalColumn = new QVBoxLayout(criticalHolder);
    m_criticalColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(criticalHolder);

    // The switch needs no change handler, because save() reads its value. A new card starts with
    // it on.
    m_auto = new pos::kit::SettingsSwitch(
        QStringLiteral("Bitince \"Stokta yok\" yap"), QStringLiteral("Bu kalemi kullanan ürünler satıştan kalkar."),
        m_options.card ? m_options.card->autoSoldOut : true, [](bool) {}, QStringLiteral("stock-item-auto"));
    column->addWidget(m_auto);
    // Offered for existing cards only. A new card is active from the start, and m_active then
    // stays unset, which is why refreshForm() and save() test it.
    if (m_options.card) {
        m_active = new pos::kit::SettingsSwitch(
            QStringLiteral("Aktif"), QStringLiteral("Pasif kart düşülmez, geçmişi kalır."), m_options.card->active, [](bool) {},
            QStringLiteral("stock-item-active"));
        column->addWidget(m_active);
    }
    // Deleting takes an existing card, a delete handler and no stock movements; a card with
    // history can be made inactive instead, which keeps the history.
    const bool deletable = m_options.card && m_options.onDelete && !m_options.hasHistory;
    addFooter(column, QStringLiteral("stock-item"), deletable ? QStringLiteral("Sil") : QString());
    // Comes last, as refreshForm() uses the toggle, the name field and the switches without null
    // checks.
    refresh();
}

// Changes the unit and nothing else; the amount typed as critical level is not converted. Refused
// during a write, so the form keeps matching the card being saved.
void StockItemDialog::setUnit(PosStockUnit unit)
{
    if (busy() || m_options.hasHistory || unit == m_unit)
        return;
    m_unit = unit;
    refresh();
}

// Brings the widgets in line with m_unit and busy(). It can be called any number of times, and
// typed text survives each call.
void StockItemDialog::refreshForm()
{
    m_unitToggle->setValue(QString::fromLatin1(pos::wireText(m_unit)));
    m_unitToggle->setEnabled(!m_options.hasHistory && !busy());

    // The critical level's caption and hint follow the unit; the typed text stays.
    if (m_criticalUnit != m_unit) {
        // The text must be read before clearLayout() removes the field. The first time there is no
        // field yet and the text comes from the card's level, or stays empty when it has none;
        // after that it is whatever the user typed.
        QString text = m_critical
                           ? m_critical->text()
                           : (m_options.card && m_options.card->criticalLevelMilli ? stockInputText(*m_options.card->criticalLevelMilli) : QString());
        ui::clearLayout(m_criticalColumn);
        ui::AppTextField::Options critical;
        critical.label = QStringLiteral("Kritik seviye (") + pos::labelOf(m_unit) + QLatin1Char(')');
        critical.optional = true;
        critical.hint = QStringLiteral("örn. ") + exampleOf(m_unit, "0,5", "10");
        critical.initialValue = text;
        critical.fieldKey = QStringLiteral("stock-item-critical");
        critical.maxLength = 20;
        m_critical = new ui::AppTextField(std::move(critical));
        m_criticalColumn->addWidget(m_critical);
        // Remembering the unit limits the rebuild to real unit changes. Without it each change of
        // the busy state would replace the field and lose the cursor.
        m_criticalUnit = m_unit;
    }

    m_name->setFieldEnabled(!busy());
    m_critical->setFieldEnabled(!busy());
    m_auto->setEnabled(!busy());
    if (m_active)
        m_active->setEnabled(!busy());
}

// Checks the name, then the critical level, and stops at the first problem with its message; a
// card is put together only when both pass.
void StockItemDialog::save()
{
    if (busy())
        return;
    // The card's own id goes along so that the name check can tell it from the other cards when
    // the name was left as it is.
    const std::optional<QString> ownId = m_options.card ? std::optional(m_options.card->id) : std::nullopt;
    if (const std::optional<QString> problem = stockNameProblem(m_name->text(), m_options.cards, ownId)) {
        setError(problem);
        return;
    }
    // A blank field means no critical level and is valid. Text that does not parse and a value
    // above kStockCriticalMax share one message; the limit itself is still accepted.
    std::optional<qint64> critical;
    const QString criticalText = m_critical->text().trimmed();
    if (!criticalText.isEmpty()) {
        critical = pos::parseStockMilli(criticalText);
        if (!critical || *critical > kStockCriticalMax) {
            setError(QStringLiteral("Kritik seviyeyi ") + pos::labelOf(m_unit) + QStringLiteral(" olarak yazın (örn. ")
                     + exampleOf(m_unit, "0,5", "10") + QStringLiteral(")."));
            return;
        }
    }
    pos::PosStockItem card;
    if (m_options.card) {
        // Starting from the stored card keeps the properties this form does not show, such as its
        // sort order. A new card instead gets a fresh id and the next sort order.
        card = *m_options.card;
        card.active = m_active ? m_active->value() : card.active;
    } else {
        card.id = pos::newPosId();
        card.active = true;
        card.sortOrder = nextStockSortOrder(m_options.cards);
    }
    card.name = pos::jsTrim(m_name->text());
    card.unit = m_unit;
    card.criticalLevelMilli = critical;
    card.autoSoldOut = m_auto->value();
    if (!m_options.onSave)
        return;
    // Handler and card are copied into the write, so it uses neither the dialog's options nor its
    // fields once it has begun.
    const StockWrite<pos::PosStockItem> onSave = m_options.onSave;
    startWrite([onSave, card] { return onSave(card); }, QStringLiteral("stock card"));
}

// The recipe count only chooses the wording of the question. Taking the card out of those recipes
// is the work of the handler that openCard() supplies.
void StockItemDialog::remove()
{
    if (!m_options.onDelete || busy() || !m_options.card)
        return;
    const QString title = m_options.card->name + QStringLiteral(" silinsin mi?");
    const QString body = m_options.recipeCount > 0 ? QStringLiteral("Stok kartı silinir ve %1 reçeteden çıkarılır.").arg(m_options.recipeCount)
                                                   : QStringLiteral("Stok kartı silinir.");
    confirmWrite({title, body, QStringLiteral("Sil"), true}, m_options.onDelete, QStringLiteral("stock card delete"));
}

// Finishes when the dialog closes. The route's result is not used, because saving and deleting go
// through the handlers in the options.
QCoro::Task<void> showStockItemDialog(QWidget* context, StockItemDialog::Options options)
{
    // The title has to be chosen before the options are moved into the dialog on the next line.
    const QString title = options.card ? QStringLiteral("Stok kartı") : QStringLiteral("Yeni stok kartı");
    auto* dialog = new StockItemDialog(std::move(options));
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(dialog);
    // The scroll area asks for the form's height plus 8, up to 560: a form of 300 gives 308, one
    // of 700 gives 560 and scrolls.
    scroll->setMinimumHeight(std::min(dialog->sizeHint().height() + 8, 560));
    ui::RouteOptions route;
    route.kind = ui::RouteKind::dialog;
    route.name = QStringLiteral("stock-item-dialog");
    route.maxWidth = 400;
    ui::Route* opened = ui::openModal(context, dialogOf(scroll, QStringLiteral("stock-item-dialog"), title), std::move(route));
    co_await opened->result();
}

// ===== the recipe dialog ======================================================================

StockRecipeDialog::StockRecipeDialog(Options options, QWidget* parent)
    : ui::EditorDialog(parent)
    , m_options(std::move(options))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* note = new ui::WrappedText(QStringLiteral("1 porsiyon satıldığında düşülecek malzemeler. 5 gram için 0,005 kg yazın."));
    note->setColour(ui::palette::muted);
    column->addWidget(note);
    auto* lines = new QWidget();
    m_linesColumn = new QVBoxLayout(lines);
    m_linesColumn->setContentsMargins(0, 0, 0, 0);
    m_linesColumn->setSpacing(6);
    column->addWidget(lines);
    const QPointer<StockRecipeDialog> self(this);
    m_add = new ui::AppButton(
        QStringLiteral("Malzeme ekle"),
        [self] {
            if (self)
                self->addComponent();
        },
        ui::ButtonTone::secondary);
    m_add->setObjectName(QStringLiteral("stock-component-add"));
    m_add->setLeadingIcon(ui::Icon::add);
    column->addWidget(m_add, 0, Qt::AlignLeft);

    // Holds the shortcut for products counted by the piece. refreshForm() shows the block only
    // while the product has no recipe and no line has been added.
    m_counted = new QWidget();
    auto* counted = new QVBoxLayout(m_counted);
    counted->setContentsMargins(0, 6, 0, 0);
    auto* rule = new QFrame();
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::palette::hairline)));
    counted->addWidget(rule);
    counted->addWidget(
        ui::plainLabel(QStringLiteral("İçecek, tatlı gibi adetle sayılan ürünler için:"), ui::appFont(12, QFont::Normal), ui::palette::muted));
    m_countedButton = new ui::AppButton(
        QStringLiteral("Bu ürünü sayılan stok yap"),
        [self] {
            if (self)
                self->makeCounted();
        },
        ui::ButtonTone::secondary);
    m_countedButton->setObjectName(QStringLiteral("stock-recipe-counted"));
    m_countedButton->setLeadingIcon(ui::Icon::box);
    counted->addWidget(m_countedButton, 0, Qt::AlignLeft);
    column->addWidget(m_counted);

    addFooter(column, QStringLiteral("stock-recipe"), m_options.onDelete ? QStringLiteral("Reçeteyi sil") : QString());

    if (m_options.recipe) {
        // A component whose card no longer exists still gets its line, under a placeholder name,
        // so the user can see it and remove it.
        for (const pos::PosRecipeComponent& component : m_options.recipe->components) {
            appendLine(component.stockItemId);
            // appendLine() leaves the amount empty and adds its entry at the end, so the last
            // entry is the one to fill.
            if (!m_lines.isEmpty() && m_lines.last().field)
                m_lines.last().field->setText(stockInputText(component.quantityMilli));
        }
    }
    refresh();
}

// No result means that the card was deleted while a recipe still names it; callers then use
// placeholder texts.
std::optional<pos::PosStockItem> StockRecipeDialog::cardOf(const QString& id) const
{
    for (const pos::PosStockItem& card : m_options.cards) {
        if (card.id == id)
            return card;
    }
    return std::nullopt;
}

QStringList StockRecipeDialog::lineIds() const
{
    QStringList ids;
    for (const Line& line : m_lines)
        ids.append(line.stockItemId);
    return ids;
}

// Offers active cards that have no line yet, so a pick cannot bring the same card twice. An
// inactive card already in the recipe keeps its line; it just cannot be added anew.
QList<pos::PosStockItem> StockRecipeDialog::candidates() const
{
    const QStringList used = lineIds();
    QList<pos::PosStockItem> result;
    for (const pos::PosStockItem& card : m_options.cards) {
        if (card.active && !used.contains(card.id))
            result.append(card);
    }
    return result;
}

// The stock item's id names the row's widgets and identifies the line in m_lines, for removal as
// well as for saving.
void StockRecipeDialog::appendLine(const QString& stockItemId)
{
    const std::optional<pos::PosStockItem> card = cardOf(stockItemId);
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("stock-component-") + stockItemId);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* name = new ui::WrappedText(card ? card->name : QStringLiteral("Silinmiş kalem"), 2);
    name->setFont(ui::appFont(14, QFont::Bold));
    line->addWidget(name, 3);
    ui::AppTextField::Options field;
    field.hint = QStringLiteral("Miktar");
    field.textAlign = Qt::AlignRight;
    field.fieldKey = QStringLiteral("stock-component-qty-") + stockItemId;
    field.maxLength = 20;
    // A deleted card has no known unit, so its amount field goes without a suffix.
    if (card) {
        auto* unit = ui::plainLabel(pos::labelOf(card->unit), ui::appFont(13, QFont::Normal), ui::palette::muted);
        field.suffix = unit;
    }
    auto* quantity = new ui::AppTextField(std::move(field));
    quantity->lineEdit()->setAccessibleName(QStringLiteral("Miktar"));
    line->addWidget(quantity, 2);
    const QPointer<StockRecipeDialog> self(this);
    // The button remembers the id and not the position, because positions shift when an earlier
    // line is removed.
    auto* remove = new ui::AppIconButton(ui::Icon::close, QStringLiteral("Çıkar"), [self, stockItemId] {
        if (self)
            self->removeLine(stockItemId);
    });
    remove->setObjectName(QStringLiteral("stock-component-remove-") + stockItemId);
    line->addWidget(remove);
    m_linesColumn->addWidget(row);
    m_lines.append(Line {stockItemId, row, quantity});
    // A shown message, for instance that at least one ingredient is needed, may be settled by the
    // new line, so it is withdrawn; the next save checks again.
    setError(std::nullopt);
}

void StockRecipeDialog::removeLine(const QString& stockItemId)
{
    if (busy())
        return;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].stockItemId == stockItemId) {
            if (m_lines[i].row) {
                // The widget goes before the entry, since the entry holds the pointer to it.
                ui::dropWidget(m_lines[i].row);
            }
            m_lines.removeAt(i);
            // The loop ends at once, because the removal has moved the following entries to new
            // positions.
            break;
        }
    }
    setError(std::nullopt);
}

void StockRecipeDialog::addComponent()
{
    if (busy() || m_lines.size() >= kRecipeLinesMax)
        return;
    const QList<pos::PosStockItem> choices = candidates();
    if (choices.isEmpty()) {
        // Two cases lead here: there are no cards at all, or each remaining one is used or
        // inactive. The first message sends the user to the cards tab.
        setError(m_options.cards.isEmpty() ? QStringLiteral("Önce \"Stok kartları\"ndan kalem ekleyin.")
                                           : QStringLiteral("Eklenecek başka kalem yok."));
        return;
    }
    core::fireAndForget(runPick(QPointer<StockRecipeDialog>(this), choices), QStringLiteral("stock component"));
}

// Static with a guarded pointer, because the dialog can be closed while the picker is open; a
// plain member coroutine would go on with a dead object.
QCoro::Task<void> StockRecipeDialog::runPick(QPointer<StockRecipeDialog> self, QList<pos::PosStockItem> candidates)
{
    auto picking = pickStockComponent(self, candidates);
    const std::optional<QString> chosen = co_await std::move(picking);
    // Things may have changed during the wait: the dialog may be gone, a write may be running or
    // the same card may have been added already. In each case the pick is dropped.
    if (!self || !chosen || self->busy() || self->lineIds().contains(*chosen))
        co_return;
    self->appendLine(*chosen);
}

void StockRecipeDialog::refreshForm()
{
    const bool full = m_lines.size() >= kRecipeLinesMax;
    m_add->setEnabled(!busy() && !full);
    // Once a line exists the user is writing a recipe by hand, so the counted shortcut gives way.
    // Removing the last line of a new recipe brings it back.
    m_counted->setVisible(!m_options.recipe && m_lines.isEmpty());
    m_countedButton->setEnabled(!busy());
    for (const Line& line : std::as_const(m_lines)) {
        if (line.field)
            line.field->setFieldEnabled(!busy());
        if (line.row) {
            // The line keeps no pointer to its remove button, so the button is found by its type
            // inside the row.
            if (auto* remove = line.row->findChild<ui::AppIconButton*>())
                remove->setEnabled(!busy());
        }
    }
}

// Sends the recipe as a whole, with its components in the order of the lines. The first line with
// a bad amount stops the save, and nothing is sent.
void StockRecipeDialog::save()
{
    if (busy())
        return;
    if (m_lines.isEmpty()) {
        setError(QStringLiteral("En az bir malzeme ekleyin."));
        return;
    }
    pos::PosRecipe recipe {m_options.product.id, {}};
    for (const Line& line : std::as_const(m_lines)) {
        const std::optional<pos::PosStockItem> card = cardOf(line.stockItemId);
        // A line whose field no longer exists is treated like one left empty.
        const std::optional<qint64> quantity = pos::parseStockMilli(line.field ? line.field->text() : QString());
        // Amounts run from 1 to kRecipeQuantityMax in the parsed unit, both ends included, so an
        // ingredient with amount zero has to be removed instead.
        if (!quantity || *quantity < 1 || *quantity > kRecipeQuantityMax) {
            // For a deleted card the message falls back on a general word for the ingredient and
            // leaves the unit out, as neither can be looked up.
            const PosStockUnit unit = card ? card->unit : PosStockUnit::unknown;
            setError((card ? card->name : QStringLiteral("Malzeme")) + QStringLiteral(" için miktarı yazın (")
                     + (card ? pos::labelOf(unit) : QString()) + QStringLiteral("; örn. ") + exampleOf(unit, "0,005", "1") + QStringLiteral(")."));
            return;
        }
        recipe.components.append(pos::PosRecipeComponent {line.stockItemId, *quantity});
    }
    // Tested after the input checks, so the user sees input errors even where no save handler was
    // given.
    const StockWrite<pos::PosRecipe> onSave = m_options.onSave;
    if (!onSave)
        return;
    startWrite([onSave, recipe] { return onSave(recipe); }, QStringLiteral("stock recipe"));
}

void StockRecipeDialog::remove()
{
    if (!m_options.onDelete || busy())
        return;
    confirmWrite(
        {QStringLiteral("Reçete silinsin mi?"), m_options.product.name + QStringLiteral(" artık stoktan düşmez."), QStringLiteral("Sil"), true},
        m_options.onDelete, QStringLiteral("stock recipe delete"));
}

// Needs no confirmation and ignores the form: the handler builds the card and the recipe from the
// product. It is started like a save, so busy() also blocks a second click.
void StockRecipeDialog::makeCounted()
{
    if (busy() || !m_options.onCounted)
        return;
    startWrite(m_options.onCounted, QStringLiteral("stock counted product"));
}

QCoro::Task<void> showStockRecipeDialog(QWidget* context, StockRecipeDialog::Options options)
{
    // Copied before the options, and the product in them, are moved into the dialog.
    const QString title = options.product.name;
    auto* dialog = new StockRecipeDialog(std::move(options));
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(dialog);
    scroll->setMinimumHeight(std::min(dialog->sizeHint().height() + 8, 480));
    ui::RouteOptions route;
    route.kind = ui::RouteKind::dialog;
    route.name = QStringLiteral("stock-recipe-dialog");
    route.maxWidth = 440;
    ui::Route* opened = ui::openModal(context, dialogOf(scroll, QStringLiteral("stock-recipe-dialog"), title), std::move(route));
    co_await opened->result();
}

// Returns the id of the tapped card, or nothing when the dialog is closed without a choice. The
// caller has already filtered the list; this function shows it in the given order.
QCoro::Task<std::optional<QString>> pickStockComponent(QWidget* context, QList<pos::PosStockItem> candidates)
{
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The buttons close the dialog through this guard, and closeEnclosing() ignores it once the
    // content is gone.
    const QPointer<QWidget> guard(content);
    for (const pos::PosStockItem& card : candidates) {
        const QString id = card.id;
        auto* choice = new ui::AppButton(
            card.name + QStringLiteral(" (") + pos::labelOf(card.unit) + QLatin1Char(')'), [guard, id] { closeEnclosing(guard, QVariant(id)); },
            ui::ButtonTone::ghost);
        choice->setObjectName(QStringLiteral("stock-component-choice-") + id);
        choice->setMinimumHeight(40);
        column->addWidget(choice);
    }
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    // With buttons 40 high and gaps of 2, nine cards ask for 9 x 40 + 8 x 2 + 8 = 384; ten would
    // ask for 426 and are held at 420, where the list starts to scroll.
    scroll->setMinimumHeight(std::min(content->sizeHint().height() + 8, 420));
    ui::RouteOptions route;
    route.kind = ui::RouteKind::dialog;
    route.name = QStringLiteral("stock-component-picker");
    route.maxWidth = 360;
    ui::Route* opened = ui::openModal(context, dialogOf(scroll, QStringLiteral("stock-component-picker"), QStringLiteral("Malzeme seçin")),
                                      std::move(route));
    const std::optional<QVariant> result = co_await opened->result();
    if (!result)
        co_return std::nullopt;
    co_return result->toString();
}

// ===== the product picker =====================================================================

StockProductPicker::StockProductPicker(QList<pos::PosMenuProduct> products, std::function<bool(const QString&)> hasRecipe, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QPointer<StockProductPicker> self(this);
    m_search = new ui::AppSearchField(QStringLiteral("Ürün ara"), [self](const QString&) {
        if (self)
            self->filter();
    });
    m_search->setObjectName(QStringLiteral("stock-product-search"));
    m_search->lineEdit()->setAccessibleName(QStringLiteral("Ürün ara"));
    column->addWidget(m_search);
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget();
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const pos::PosMenuProduct& product : products) {
        // Each row's handler holds its own copy of the product, as the list passed in ends with
        // the constructor.
        const pos::PosMenuProduct chosen = product;
        auto* row = new StockCardRow(QStringLiteral("stock-product-choice-") + product.id, product.name, product.category, std::nullopt,
                                     [self, chosen] {
                                         if (self)
                                             closeEnclosing(self, QVariant::fromValue(chosen.id));
                                     });
        row->setMinimumHeight(48);
        // The check for an existing recipe is optional; without it no row gets a badge. The badge
        // marks the product but does not block it, since choosing it opens the recipe for editing.
        if (hasRecipe && hasRecipe(product.id)) {
            auto* badge = new ui::StatusPill(QStringLiteral("Reçetesi var"), ui::StatusTone::brand);
            badge->setObjectName(QStringLiteral("stock-product-has-recipe-") + product.id);
            // The row is made without a pill, so its layout holds the texts at 0 and the chevron
            // at 1, and index 1 puts the badge between them. The cast relies on StockCardRow using
            // a QHBoxLayout.
            static_cast<QHBoxLayout*>(row->layout())->insertWidget(1, badge);
        }
        rows->addWidget(row);
        m_rows.append({product, row});
    }
    // Takes up the spare height, so a few matches stay at the top instead of spreading over the
    // list.
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    m_none = ui::plainLabel(QStringLiteral("Aramaya uyan ürün yok."), ui::appFont(13, QFont::Normal), ui::palette::muted);
    m_none->setObjectName(QStringLiteral("stock-product-none"));
    column->addWidget(m_none);
    auto* cancel = new ui::AppButton(
        QStringLiteral("Vazgeç"),
        [self] {
            if (self)
                closeEnclosing(self);
        },
        ui::ButtonTone::secondary);
    cancel->setObjectName(QStringLiteral("stock-product-cancel"));
    column->addWidget(cancel, 0, Qt::AlignRight);
    setMinimumHeight(420);
    // Run once at the start so that the notice for no match is hidden, or shown when there are no
    // products at all.
    filter();
}

// Rows are hidden and shown, not rebuilt, so their order, badges and handlers stay the same while
// the user types.
void StockProductPicker::filter()
{
    const QString query = m_search->text();
    bool any = false;
    for (const auto& [product, row] : std::as_const(m_rows)) {
        const bool match = stockProductMatches(product, query);
        row->setVisible(match);
        any = any || match;
    }
    m_none->setVisible(!any);
}

// Asks isHidden() and not isVisible(), because the latter is also false while the dialog itself is
// not yet on screen.
QStringList StockProductPicker::shownIds() const
{
    QStringList ids;
    for (const auto& [product, row] : m_rows) {
        if (!row->isHidden())
            ids.append(product.id);
    }
    return ids;
}

QCoro::Task<std::optional<pos::PosMenuProduct>> pickStockProduct(QWidget* context, QList<pos::PosMenuProduct> products,
                                                                 std::function<bool(const QString&)> hasRecipe)
{
    // The products are copied to the picker and not moved, because the chosen id is looked up in
    // this list after the wait.
    auto* picker = new StockProductPicker(products, std::move(hasRecipe));
    ui::RouteOptions route;
    route.kind = ui::RouteKind::dialog;
    route.name = QStringLiteral("stock-product-picker");
    route.maxWidth = 440;
    auto* frame = dialogOf(picker, QStringLiteral("stock-product-picker"), QStringLiteral("Ürün seçin"));
    frame->setMaximumHeight(560);
    ui::Route* opened = ui::openModal(context, frame, std::move(route));
    // Set after the dialog has been opened, so that typing goes straight to the search.
    picker->search()->lineEdit()->setFocus();
    const std::optional<QVariant> result = co_await opened->result();
    if (!result)
        co_return std::nullopt;
    const QString id = result->toString();
    // The route carries just the id, so the full product is found here. An id without a match
    // gives no result, the same as a cancelled dialog.
    for (const pos::PosMenuProduct& product : products) {
        if (product.id == id)
            co_return product;
    }
    co_return std::nullopt;
}

// ===== the editor =============================================================================

StockCardsScreen::StockCardsScreen(cloud::Workspace& workspace, pos::client::PosStore* store, OnSaved onSaved, QWidget* parent)
    : pos::kit::PosConfigPage(workspace, kConflictText, parent)
    , m_store(store)
    , m_onSaved(std::move(onSaved))
{
    setObjectName(QStringLiteral("stock-cards-screen"));
    // The page's state includes a running write, which decides whether the buttons and rows react,
    // so each change refreshes the editor.
    connect(this, &PosConfigPage::stateChanged, this, [this] { refreshEditor(); });
    // The menu and the configuration load separately and may arrive in either order.
    // refreshEditor() waits for the configuration and shows a product under a fallback name until
    // the menu is there.
    loadMenu();
}

// Built anew from the present configuration on each call, so the result is a snapshot; before a
// configuration has loaded it is empty.
pos::PosStockSetup StockCardsScreen::setup() const
{
    return config() ? pos::PosStockSetup(config()->stockItems, config()->recipes) : pos::PosStockSetup();
}

void StockCardsScreen::loadMenu()
{
    core::fireAndForget(runMenu(QPointer<StockCardsScreen>(this), &workspace()), QStringLiteral("stock menu"));
}

QCoro::Task<void> StockCardsScreen::runMenu(QPointer<StockCardsScreen> self, cloud::Workspace* workspace)
{
    // Unset means that the read failed, which differs from a menu that was read and is empty. Only
    // the former falls back on the store.
    std::optional<QList<pos::PosMenuProduct>> menu;
    try {
        auto reading = workspace->api().paged(domain::velmoraMenuPath(*workspace));
        std::vector<Json> rows = co_await std::move(reading);
        QList<pos::PosMenuProduct> products;
        for (const Json& row : domain::sortedMenu(std::move(rows))) {
            if (!domain::isVelmoraMenuProduct(row))
                continue;
            pos::PosMenuProduct product;
            product.id = pos::readText(row, "id");
            product.name = pos::readText(row, "name");
            product.category = domain::productCategory(row);
            // The price is not taken from the row: the list serves to name, sort and filter
            // products here.
            product.priceKurus = 0;
            // Only an explicit false makes a product inactive. A row without the field, or with a
            // value that is not a boolean, counts as active.
            product.active = !(row.is_object() && row.contains("active") && row["active"].is_boolean() && !row["active"].get<bool>());
            products.append(product);
        }
        menu = products;
    } catch (...) {
        core::logDroppedFailure(u"stock menu read");
        menu.reset();
    }
    // The screen may have been closed while the menu was loading; self is not used before this
    // point.
    if (!self)
        co_return;
    // Without a connection the products known to the store take over, and without a store an empty
    // list. Either way m_menu is set from here on, which is what enables the button for adding a
    // recipe.
    if (!menu)
        menu = self->m_store ? self->m_store->products() : QList<pos::PosMenuProduct>();
    self->m_menu = menu;
    self->refreshEditor();
}

// Looks in the loaded menu, then in the store, and otherwise makes an inactive placeholder with
// the same id. A recipe of a product that left the menu therefore stays listed and can still be
// opened or deleted.
pos::PosMenuProduct StockCardsScreen::productOf(const QString& productId) const
{
    if (m_menu) {
        for (const pos::PosMenuProduct& product : *m_menu) {
            if (product.id == productId)
                return product;
        }
    }
    if (m_store) {
        if (std::optional<pos::PosMenuProduct> product = m_store->product(productId))
            return *product;
    }
    pos::PosMenuProduct missing;
    missing.id = productId;
    missing.name = QStringLiteral("Menüde yok");
    missing.category = QString();
    missing.active = false;
    return missing;
}

// Stands in for the editor when the configuration cannot be loaded; the button tries loadConfig()
// again.
QWidget* StockCardsScreen::loadErrorView()
{
    const QPointer<StockCardsScreen> self(this);
    auto* retry = new ui::AppButton(
        QStringLiteral("Yeniden dene"),
        [self] {
            if (self)
                self->loadConfig();
        },
        ui::ButtonTone::secondary);
    retry->setObjectName(QStringLiteral("stock-cards-retry"));
    retry->setLeadingIcon(ui::Icon::refresh);
    auto* empty = new ui::EmptyState(
        ui::Icon::inbox, QStringLiteral("Stok kartları internet bağlantısıyla düzenlenir. Bağlantı gelince yeniden deneyin."), QString(), retry);
    empty->setObjectName(QStringLiteral("stock-cards-offline"));
    return empty;
}

// Builds the frame with empty places for hint and rows. refreshEditor() fills them and also
// decides which of the two add buttons is visible.
QWidget* StockCardsScreen::buildEditor()
{
    auto* editor = new QWidget();
    auto* column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* top = new QHBoxLayout();
    const QPointer<StockCardsScreen> self(this);
    m_tabToggle = new ui::SegmentedToggle(
        {{QStringLiteral("items"), QStringLiteral("Stok kartları"), ui::Icon::none},
         {QStringLiteral("recipes"), QStringLiteral("Reçeteler"), ui::Icon::none}},
        m_tab,
        [self](const QString& tab) {
            if (self)
                self->setTab(tab);
        },
        QStringLiteral("stock-cards-tab-"));
    top->addWidget(m_tabToggle);
    top->addStretch(1);
    m_addCard = new ui::AppButton(QStringLiteral("Yeni stok kartı"), [self] {
        if (self)
            self->openNewCard();
    });
    m_addCard->setObjectName(QStringLiteral("stock-card-add"));
    m_addCard->setLeadingIcon(ui::Icon::add);
    top->addWidget(m_addCard);
    m_addRecipe = new ui::AppButton(QStringLiteral("Reçete ekle"), [self] {
        if (self)
            self->addRecipe();
    });
    m_addRecipe->setObjectName(QStringLiteral("stock-recipe-add"));
    m_addRecipe->setLeadingIcon(ui::Icon::add);
    top->addWidget(m_addRecipe);
    column->addLayout(top);
    m_hint = ui::plainLabel(QString(), ui::appFont(12, QFont::Normal), ui::palette::muted);
    m_hint->setObjectName(QStringLiteral("stock-cards-hint"));
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("stock-cards-list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The object name in the selector keeps the border and background to this scroll area, so
    // widgets inside do not inherit them.
    scroll->setStyleSheet(QStringLiteral("QScrollArea#stock-cards-list{background:%1;border:1px solid %2;border-radius:10px;}")
                              .arg(ui::css(ui::palette::surface), ui::css(ui::palette::hairline)));
    auto* list = new QWidget();
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    // The list layout has a fixed order: the holder for the empty notice at index 0, the rows from
    // index 1 on, the stretch at the end. The 1 given to m_rows depends on the holder being added
    // first.
    auto* emptyHolder = new QWidget();
    auto* emptyLayout = new QVBoxLayout(emptyHolder);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    m_list->addWidget(emptyHolder);
    m_emptyRow.emplace(emptyLayout);
    m_rows.emplace(m_list, 1);
    m_list->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    return editor;
}

void StockCardsScreen::configLoaded(const pos::PosRestaurantConfig&)
{
    refreshEditor();
}

void StockCardsScreen::setTab(const QString& tab)
{
    // An unknown tab name is ignored, so m_tab holds one of the two names that refreshEditor()
    // tells apart.
    if (tab == m_tab || (tab != QStringLiteral("items") && tab != QStringLiteral("recipes")))
        return;
    m_tab = tab;
    refreshEditor();
}

// Derives the whole editor from m_tab, config(), m_menu and saving(), so callers change one of
// these and call it without saying what changed. It returns early until both the editor and a
// configuration exist.
void StockCardsScreen::refreshEditor()
{
    if (!m_list || !config())
        return;
    const bool items = m_tab == QStringLiteral("items");
    const pos::PosStockSetup shown = setup();
    const QPointer<StockCardsScreen> self(this);

    m_addCard->setVisible(items);
    // At the limit the button is disabled: the last new card can be started with kStockCardsMax -
    // 1 cards present.
    m_addCard->setEnabled(!saving() && shown.items().size() < kStockCardsMax);
    m_addRecipe->setVisible(!items);
    // Adding a recipe begins with choosing a product, so the button waits for the menu.
    m_addRecipe->setEnabled(!saving() && m_menu.has_value());
    m_hint->setText(items ? QStringLiteral("Kritik seviyeye inen kalem Stok ekranında uyarı verir.")
                          : QStringLiteral("Miktarlar ürünün 1 porsiyonu içindir. Ürün mutfağa gönderilince stoktan düşer."));

    m_tabToggle->setValue(m_tab);
    // Every change (a saved card, another revision, the menu arriving, a write under way) shows
    // the rows in place; only the other tab brings other rows.
    struct Listed {
        // The key identifies a row between two passes and becomes its object name, so it is built
        // from the card's or product's id and not from a text that can be edited.
        QString key;
        QString title;
        QString subtitle;
        std::optional<QString> pill;
        std::function<void()> onTap;
    };
    std::vector<Listed> listed;
    std::optional<QString> empty;
    QString emptyKey;
    if (items) {
        const QList<pos::PosStockItem> cards = shown.sortedItems();
        if (cards.isEmpty()) {
            empty = QStringLiteral("Henüz stok kartı yok. Örn. \"Dökme çay (kg)\" ya da \"Kola kutu (adet)\" ekleyin.");
            emptyKey = QStringLiteral("stock-cards-empty");
        }
        for (const pos::PosStockItem& card : cards) {
            // Parts that do not apply are left out. A card without a critical level and without
            // the sold-out switch that two recipes use reads as its unit followed by "2 reçete".
            QStringList parts {pos::labelOf(card.unit)};
            if (card.criticalLevelMilli)
                parts.append(QStringLiteral("Kritik ") + pos::formatStockQuantity(*card.criticalLevelMilli, card.unit));
            if (card.autoSoldOut)
                parts.append(QStringLiteral("Bitince Stokta yok"));
            parts.append(QString::number(shown.productsUsing(card.id).size()) + QStringLiteral(" reçete"));
            listed.push_back({QStringLiteral("stock-card-") + card.id, card.name, parts.join(QStringLiteral(" · ")),
                              card.active ? std::nullopt : std::optional(QStringLiteral("Pasif")), [self, card] {
                                  if (self)
                                      self->openCard(card);
                              }});
        }
    } else {
        QList<QPair<pos::PosMenuProduct, pos::PosRecipe>> recipes;
        for (const pos::PosRecipe& recipe : shown.recipes())
            recipes.append({productOf(recipe.productId), recipe});
        // Sorted by the search key of the product name. The sort is stable, so recipes with equal
        // names, such as several whose product is no longer on the menu, do not change places
        // between refreshes.
        std::stable_sort(recipes.begin(), recipes.end(),
                         [](const auto& a, const auto& b) { return core::searchKey(a.first.name) < core::searchKey(b.first.name); });
        if (recipes.isEmpty()) {
            // Without any cards the text points to the first step, a card or a counted product;
            // with cards it explains how to add a recipe.
            empty = shown.items().isEmpty() ? QStringLiteral("Önce stok kartı ekleyin; ya da \"Reçete ekle\" ile bir ürünü sayılan stok yapın.")
                                            : QStringLiteral("Henüz reçete yok. Bir ürün seçip kullandığı malzemeleri girin.");
            emptyKey = QStringLiteral("stock-recipes-empty");
        }
        for (const auto& [product, recipe] : recipes) {
            const pos::PosMenuProduct chosen = product;
            listed.push_back(
                {QStringLiteral("stock-recipe-") + recipe.productId, product.name, recipeSummary(recipe, shown), std::nullopt, [self, chosen] {
                     if (self)
                         self->openRecipe(chosen);
                 }});
        }
    }
    m_emptyRow->syncText(empty, [&emptyKey](const QString& text) {
        auto* state = new ui::EmptyState(ui::Icon::inbox, text);
        state->setObjectName(emptyKey);
        return state;
    });
    // Taps are off during a write, since an edit begun now would start from lists about to be
    // replaced. openCard() and openRecipe() test saving() themselves as well.
    const bool tappable = !saving();
    m_rows->sync(
        listed, [](const Listed& row) { return row.key; },
        [](const Listed& row) { return new StockCardRow(row.key, row.title, row.subtitle, row.pill, row.onTap); },
        [tappable](StockCardRow& row, const Listed& shownRow) {
            row.setContent(shownRow.title, shownRow.subtitle, shownRow.pill, shownRow.onTap);
            row.setTappable(tappable);
        });
}

// Takes the complete new lists, not a change to them: whatever a caller leaves out is deleted.
// Callers therefore start from the present configuration.
QCoro::Task<bool> StockCardsScreen::write(QList<pos::PosStockItem> cards, QList<pos::PosRecipe> recipes, QString successText)
{
    return runWrite(QPointer<StockCardsScreen>(this), std::move(cards), std::move(recipes), std::move(successText));
}

QCoro::Task<bool> StockCardsScreen::runWrite(QPointer<StockCardsScreen> self, QList<pos::PosStockItem> cards, QList<pos::PosRecipe> recipes,
                                             QString successText)
{
    if (!self)
        co_return false;
    // The step holds its own copies of the lists and receives the revision from saveConfig(), so
    // the write names the configuration it is based on.
    Write step = [cards, recipes](pos::client::PosCloudApi cloud, qint64 revision) -> QCoro::Task<pos::PosRestaurantConfig> {
        return cloud.putStock(revision, cards, recipes);
    };
    auto saving = self->saveConfig(std::move(step), std::move(successText));
    const bool ok = co_await std::move(saving);
    // The listener hears of a save only when it succeeded and the screen still exists, and it gets
    // the configuration as it stands after the write. The result goes back to the dialog in either
    // case.
    if (ok && self && self->config() && self->m_onSaved)
        self->m_onSaved(*self->config());
    co_return ok;
}

void StockCardsScreen::openNewCard()
{
    if (!config() || saving())
        return;
    const QPointer<StockCardsScreen> self(this);
    StockItemDialog::Options options;
    options.cards = config()->stockItems;
    // Runs when the user saves, which can be long after the dialog opened. It reads the
    // configuration again at that time, so cards that arrived in between are kept.
    options.onSave = [self](pos::PosStockItem card) -> QCoro::Task<bool> {
        if (!self || !self->config())
            return refused();
        QList<pos::PosStockItem> cards = self->config()->stockItems;
        cards.append(card);
        return self->write(cards, self->config()->recipes, QStringLiteral("Stok kartı eklendi."));
    };
    core::fireAndForget(showStockItemDialog(this, std::move(options)), QStringLiteral("stock card dialog"));
}

void StockCardsScreen::openCard(const pos::PosStockItem& card)
{
    if (!config() || saving())
        return;
    const QPointer<StockCardsScreen> self(this);
    StockItemDialog::Options options;
    options.card = card;
    options.cards = config()->stockItems;
    // A known stock level in the store counts as history and locks the unit and the delete button.
    // Without a store the card is taken as having none.
    options.hasHistory = m_store && m_store->stockLevel(card.id).has_value();
    options.recipeCount = int(setup().productsUsing(card.id).size());
    options.onSave = [self](pos::PosStockItem edited) -> QCoro::Task<bool> {
        if (!self || !self->config())
            return refused();
        QList<pos::PosStockItem> cards = self->config()->stockItems;
        // The edited card takes the place of the old one with the same id, so the order of the
        // list stays as it was.
        for (pos::PosStockItem& existing : cards) {
            if (existing.id == edited.id)
                existing = edited;
        }
        return self->write(cards, self->config()->recipes, QStringLiteral("Stok kartı kaydedildi."));
    };
    const QString id = card.id;
    options.onDelete = [self, id]() -> QCoro::Task<bool> {
        if (!self || !self->config())
            return refused();
        QList<pos::PosStockItem> cards;
        for (const pos::PosStockItem& existing : self->config()->stockItems) {
            if (existing.id != id)
                cards.append(existing);
        }
        // The card and its use in recipes go in one write, so there is no saved state in which
        // only one of the two has been removed.
        return self->write(cards, recipesWithout(self->config()->recipes, id), QStringLiteral("Stok kartı silindi."));
    };
    core::fireAndForget(showStockItemDialog(this, std::move(options)), QStringLiteral("stock card dialog"));
}

void StockCardsScreen::openRecipe(const pos::PosMenuProduct& product)
{
    if (!config() || saving())
        return;
    const QPointer<StockCardsScreen> self(this);
    const pos::PosStockSetup shown = setup();
    StockRecipeDialog::Options options;
    options.product = product;
    options.recipe = shown.recipeOf(product.id);
    options.cards = shown.sortedItems();
    const QString productId = product.id;
    // Gives the present recipes except this product's. It uses self without a check, so each
    // handler has to test self and the configuration before calling it.
    const auto without = [self, productId] {
        QList<pos::PosRecipe> recipes;
        for (const pos::PosRecipe& recipe : self->config()->recipes) {
            if (recipe.productId != productId)
                recipes.append(recipe);
        }
        return recipes;
    };
    options.onSave = [self, without](pos::PosRecipe recipe) -> QCoro::Task<bool> {
        if (!self || !self->config())
            return refused();
        // Removing the old recipe and appending the new one serves both adding and changing, and
        // leaves one recipe per product. The new place at the end does not show, because the list
        // is sorted by name.
        QList<pos::PosRecipe> recipes = without();
        recipes.append(recipe);
        return self->write(self->config()->stockItems, recipes, QStringLiteral("Reçete kaydedildi."));
    };
    // A product without a recipe gets no delete handler, and the dialog shows its delete button
    // only when there is one.
    if (options.recipe) {
        options.onDelete = [self, without]() -> QCoro::Task<bool> {
            if (!self || !self->config())
                return refused();
            return self->write(self->config()->stockItems, without(), QStringLiteral("Reçete silindi."));
        };
    }
    options.onCounted = [self, product]() -> QCoro::Task<bool> {
        if (!self)
            return refused();
        return self->makeCounted(product);
    };
    core::fireAndForget(showStockRecipeDialog(this, std::move(options)), QStringLiteral("stock recipe dialog"));
}

// Turns a product into a card with a matching recipe in one write. The checks go from the product
// itself to the resulting lists; the ones that can be explained show a message, and each refusal
// returns false without writing.
QCoro::Task<bool> StockCardsScreen::makeCounted(pos::PosMenuProduct product)
{
    if (!config())
        return refused();
    const pos::kit::PosFeedback feedback(this);
    if (const std::optional<QString> problem = countedProductProblem(product, config()->stockItems)) {
        feedback.show(*problem, ui::StatusTone::warning);
        return refused();
    }
    const std::optional<CountedSetup> counted = countedProductSetup(product, config()->stockItems, config()->recipes);
    if (!counted)
        return refused();
    // Tested on the finished list, because the setup may add a card: a result of exactly
    // kStockCardsMax cards is accepted, one more is refused.
    if (counted->cards.size() > kStockCardsMax) {
        feedback.show(QStringLiteral("En fazla 500 stok kartı olabilir."), ui::StatusTone::warning);
        return refused();
    }
    return write(counted->cards, counted->recipes, counted->card.name + QStringLiteral(" sayılan stok oldu."));
}

void StockCardsScreen::addRecipe()
{
    if (!config() || saving() || !m_menu)
        return;
    QList<pos::PosMenuProduct> products;
    // Inactive products are left out of the choice; their existing recipes can still be opened
    // from the list.
    for (const pos::PosMenuProduct& product : *m_menu) {
        if (product.active)
            products.append(product);
    }
    core::fireAndForget(runAddRecipe(QPointer<StockCardsScreen>(this), products), QStringLiteral("stock recipe add"));
}

QCoro::Task<void> StockCardsScreen::runAddRecipe(QPointer<StockCardsScreen> self, QList<pos::PosMenuProduct> products)
{
    // Used before the first wait, while the call from addRecipe() is still running, so the screen
    // is alive here.
    const pos::PosStockSetup shown = self->setup();
    // The check works on its own copy of the setup, so the badges in the picker do not depend on
    // the screen.
    std::function<bool(const QString&)> hasRecipe = [shown](const QString& id) { return shown.recipeOf(id).has_value(); };
    auto picking = pickStockProduct(self, products, hasRecipe);
    const std::optional<pos::PosMenuProduct> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    // If the product already has a recipe, this opens it for editing. openRecipe() tests the
    // configuration and a running write again, as both may have changed while the picker was open.
    self->openRecipe(*picked);
}

} // namespace features::stock
