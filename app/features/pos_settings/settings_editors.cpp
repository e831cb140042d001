/*
 * Provides the chip editors for the settings lists (plain texts, discount presets and quick
 * products) and the menu reads behind the product names. Each editor owns its list: adding or
 * removing an entry changes the list, redraws the chips and then hands the whole list to the
 * change callback. The setters used when a configuration is loaded redraw without that callback,
 * so a load does not come back as an edit. A chip asks for removal by key and one turn later, so
 * the position is looked up when the removal runs. Product names arrive through a coroutine, and a
 * read counter decides whose answer counts.
 */
#include "features/pos_settings/settings_editors.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/json.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/menu/menu_catalog.h"
#include "pos/client/pos_store.h"
#include "pos/widgets/pos_kit.h"
#include "pos/widgets/product_picker.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/frame_dialog.h"
#include "ui/flow_layout.h"
#include "ui/navigator.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <numeric>
#include <vector>

namespace features::pos_settings {

namespace {

QWidget* caption(const QString& text, QWidget* parent)
{
    auto* label = new ui::WrappedText(text, 0, parent);
    label->setFont(ui::appFont(13, QFont::Bold));
    // Marks the text as a heading for assistive tools, since the bold font alone does not tell
    // them.
    label->setAccessibleDescription(QStringLiteral("heading"));
    return label;
}

ui::WrappedText* greyLine(const QString& text, QWidget* parent)
{
    auto* line = new ui::WrappedText(text, 0, parent);
    line->setFont(ui::appFont(12, QFont::Normal));
    line->setColour(ui::palette::muted);
    return line;
}

/// A key per entry for chips kept by key: the entry's own key, and for a repeat of it the number
/// of the repeat, so that two alike entries still get a chip each.
QStringList occurrenceKeys(const QStringList& keys)
{
    QHash<QString, int> seen;
    QStringList result;
    result.reserve(keys.size());
    for (const QString& key : keys) {
        // The count is read before it is raised, so the first of a kind keeps its plain key. The
        // keys "a", "b", "a", "a" become "a", "b", "a#1", "a#2".
        const int before = seen[key]++;
        result.append(before == 0 ? key : key + u'#' + QString::number(before));
    }
    return result;
}

/// The chips of `texts` in `chips`, kept by `keys`: a new key's chip is made with a remove button
/// that asks `onRemove` (on the next turn, since the chip may go) for that key, whatever position
/// the chip has by then.
void syncChips(ui::KeyedRows<RemovableChip>& chips, const QStringList& keys, const QStringList& texts, const QString& prefix,
               const std::function<void(const QString&)>& onRemove, QObject* context)
{
    // The rows being synced are the positions 0 to n-1, which lets the callbacks below look up key
    // and text by the same number. `keys` and `texts` therefore have to be of equal length.
    std::vector<int> indexes(std::size_t(keys.size()));
    std::iota(indexes.begin(), indexes.end(), 0);
    const QPointer<QObject> guard(context);
    chips.sync(
        indexes, [&keys](int i) { return keys[i]; },
        [&](int i) {
            // Copied because the click comes long after this call, when `keys` is gone and the
            // entry may have moved to another position.
            const QString key = keys[i];
            return new RemovableChip(texts[i], prefix + QStringLiteral("-chip-") + QString::number(i), [guard, onRemove, key] {
                if (guard)
                    QMetaObject::invokeMethod(
                        guard,
                        [guard, onRemove, key] {
                            // Tested a second time because the editor can be destroyed between the
                            // click and the queued call.
                            if (guard)
                                onRemove(key);
                        },
                        Qt::QueuedConnection);
            });
        },
        [&](RemovableChip& chip, int i) {
            // A kept chip may show a new text or stand at a new place. The object name carries the
            // position: once the first of three chips is removed, "-chip-1" and "-chip-2" become
            // "-chip-0" and "-chip-1".
            chip.setText(texts[i]);
            chip.setKey(prefix + QStringLiteral("-chip-") + QString::number(i));
        });
}

} // namespace

// ----- chip

RemovableChip::RemovableChip(const QString& text, const QString& key, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    setObjectName(key);
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the fill and border below would be missing.
    setAttribute(Qt::WA_StyledBackground);
    // The selector names this very object, so the border and fill do not spread to the label and
    // button inside. The style is tied to the object name for that reason and has to be rebuilt
    // whenever the name changes, as setKey does.
    setStyleSheet(QStringLiteral("QWidget#%1{background:%2;border:1px solid %3;border-radius:14px;}")
                      .arg(key, ui::css(ui::palette::page), ui::css(ui::palette::hairline)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 2, 4, 2);
    row->setSpacing(4);
    m_label = new QLabel(text, this);
    // Entries are typed by users, so text that looks like markup is shown letter for letter.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(ui::appFont(12, QFont::Medium));
    row->addWidget(m_label);
    m_remove = new ui::AppIconButton(ui::Icon::close, text + QStringLiteral(" kaldır"), std::move(onRemove), this);
    m_remove->setObjectName(key + QStringLiteral("-remove"));
    m_remove->setIconSize(14);
    row->addWidget(m_remove);
    setAccessibleName(text);
}

void RemovableChip::setText(const QString& text)
{
    // Besides saving work, this leaves the tooltip alone when the text is the same; a caller may
    // have set one of its own.
    if (text == m_text)
        return;
    m_text = text;
    m_label->setText(text);
    // The button names the entry it removes, so its tooltip and accessible name have to follow the
    // text.
    m_remove->setToolTip(text + QStringLiteral(" kaldır"));
    m_remove->setAccessibleName(text + QStringLiteral(" kaldır"));
    setAccessibleName(text);
}

void RemovableChip::setKey(const QString& key)
{
    if (key == objectName())
        return;
    setObjectName(key);
    // Needed along with the new name: the old selector would no longer match and the chip would
    // lose its border and fill.
    setStyleSheet(QStringLiteral("QWidget#%1{background:%2;border:1px solid %3;border-radius:14px;}")
                      .arg(key, ui::css(ui::palette::page), ui::css(ui::palette::hairline)));
    m_remove->setObjectName(key + QStringLiteral("-remove"));
}

// ----- menu rows

QCoro::Task<QList<pos::StationsProduct>> readOwnMenu(cloud::Workspace* workspace, bool activeOnly)
{
    // Reads the menu page by page and reduces it to id, name and category. A failed read throws
    // out of the co_await to the caller, so a caller that wants a fallback has to catch it.
    auto reading = workspace->api().paged(domain::velmoraMenuPath(*workspace));
    std::vector<Json> items = co_await std::move(reading);
    // Sorted before the filtering below, which only skips rows, so the result keeps the menu's
    // order.
    items = domain::sortedMenu(std::move(items));
    QList<pos::StationsProduct> rows;
    rows.reserve(qsizetype(items.size()));
    for (const Json& item : items) {
        if (!domain::isVelmoraMenuProduct(item))
            continue;
        // Only an explicit false drops a product. One with no `active` entry, or with something
        // other than a boolean there, counts as active.
        if (activeOnly && item.is_object() && item.contains("active") && item["active"].is_boolean() && !item["active"].get<bool>())
            continue;
        const Json id = core::field(item, "id");
        // Ids may be stored as text or as numbers, while the settings hold text. A numeric 42
        // becomes "42" and can be compared with them; any other type gives an empty id.
        const QString idText = id.is_string() ? core::textAt(item, "id") : id.is_number() ? QString::fromStdString(id.dump()) : QString();
        rows.append({idText, core::textAt(item, "name"), domain::productCategory(item)});
    }
    co_return rows;
}

// The same kind of rows taken from the store that the widget can reach, without a request. With no
// store the result is empty, and the rows come in the store's own order.
QList<pos::StationsProduct> storeMenuRows(const QWidget* context, bool activeOnly)
{
    QList<pos::StationsProduct> rows;
    const pos::client::PosStore* store = pos::kit::posStoreOf(context);
    if (!store)
        return rows;
    for (const pos::PosMenuProduct& product : store->products()) {
        if (activeOnly && !product.active)
            continue;
        rows.append({product.id, product.name, product.category});
    }
    return rows;
}

// ----- text list

TextListEditor::TextListEditor(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    // Builds the heading, the chips, the note for an empty list and the input row. The Options
    // object stays in use after this: its `values` is the editor's live list.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(caption(m_options.label, this));
    auto* chipHolder = new QWidget(this);
    auto* chipFlow = new ui::FlowLayout(chipHolder, 6, 6);
    chipFlow->setContentsMargins(0, 0, 0, 0);
    // The chip rows need the layout they are to fill, so they can be created only now, and
    // refreshChips must not run before this.
    m_chips.emplace(chipFlow);
    column->addWidget(chipHolder);
    m_empty = greyLine(QStringLiteral("Kayıt yok."), this);
    column->addWidget(m_empty);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    const QPointer<TextListEditor> self(this);
    ui::AppTextField::Options fieldOptions;
    fieldOptions.hint = QStringLiteral("Yeni kayıt");
    fieldOptions.maxLength = m_options.maxLength;
    fieldOptions.fieldKey = m_options.prefix + QStringLiteral("-field");
    // Enter in the field and the button below both lead to add(), so the same checks apply either
    // way.
    fieldOptions.onSubmitted = [self](const QString&) {
        if (self)
            self->add();
    };
    m_field = new ui::AppTextField(fieldOptions, this);
    m_field->lineEdit()->setAccessibleName(m_options.label);
    row->addWidget(m_field, 1);
    auto* addButton = new ui::AppButton(
        QStringLiteral("Ekle"),
        [self] {
            if (self)
                self->add();
        },
        ui::ButtonTone::secondary, this);
    addButton->setObjectName(m_options.prefix + QStringLiteral("-add"));
    row->addWidget(addButton, 0, Qt::AlignTop);
    column->addLayout(row);
    // Comes last because it uses both the chip rows and the note for an empty list.
    refreshChips();
}

void TextListEditor::add()
{
    // Checked and stored in trimmed form, so spaces at the ends do not make an entry look
    // different from one already there.
    const QString trimmed = pos::jsTrim(m_field->text());
    // On a problem the list and the typed text stay as they are, so the user can correct the entry
    // instead of typing it again.
    if (const auto problem = pos::textListProblem(m_options.values, trimmed, m_options.maxEntries, m_options.maxLength)) {
        m_field->setErrorText(*problem);
        return;
    }
    m_field->setErrorText(QString());
    m_options.values.append(trimmed);
    m_field->setText(QString());
    refreshChips();
    // Reported after the list and the chips are up to date, so a callback that calls back into the
    // editor finds it in a settled state.
    if (m_options.onChanged)
        m_options.onChanged(m_options.values);
}

void TextListEditor::remove(int index)
{
    // Also catches the -1 that removeKey passes on when the key is no longer in the list.
    if (index < 0 || index >= m_options.values.size())
        return;
    m_options.values.removeAt(index);
    refreshChips();
    if (m_options.onChanged)
        m_options.onChanged(m_options.values);
}

// Replaces the list from outside. The change callback is left out and the input field is not
// touched.
void TextListEditor::setValues(const QStringList& values)
{
    m_options.values = values;
    refreshChips();
}

void TextListEditor::removeKey(const QString& key)
{
    // The keys are worked out from the list as it is now. In "a", "b", "a" the key "a#1" is found
    // at index 2; if the first "a" has gone, the other one is now called "a" and "a#1" is not
    // found.
    remove(int(occurrenceKeys(m_options.values).indexOf(key)));
}

void TextListEditor::refreshChips()
{
    const QPointer<TextListEditor> self(this);
    syncChips(
        *m_chips, occurrenceKeys(m_options.values), m_options.values, m_options.prefix,
        [self](const QString& key) {
            if (self)
                self->removeKey(key);
        },
        this);
    m_empty->setVisible(m_options.values.isEmpty());
}

// ----- discount presets

DiscountPresetEditor::DiscountPresetEditor(QList<pos::PosDiscountPreset> presets, std::function<void(const QList<pos::PosDiscountPreset>&)> onChanged,
                                           QWidget* parent)
    : QWidget(parent)
    , m_presets(std::move(presets))
    , m_onChanged(std::move(onChanged))
{
    // Lays out the chips and an input row of name, kind, value and button. The holders for kind
    // and value are left empty here, because setKind puts their contents in and replaces them
    // later.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(caption(QStringLiteral("Hazır indirimler"), this));
    auto* chipHolder = new QWidget(this);
    auto* chipFlow = new ui::FlowLayout(chipHolder, 6, 6);
    chipFlow->setContentsMargins(0, 0, 0, 0);
    m_chips.emplace(chipFlow);
    column->addWidget(chipHolder);
    m_empty = greyLine(QStringLiteral("Kayıt yok. Örn. \"Öğrenci %10\"."), this);
    column->addWidget(m_empty);

    auto* inputs = new QWidget(this);
    auto* flow = new ui::FlowLayout(inputs, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    const QPointer<DiscountPresetEditor> self(this);
    ui::AppTextField::Options nameOptions;
    nameOptions.label = QStringLiteral("Ad");
    nameOptions.hint = QStringLiteral("Öğrenci");
    nameOptions.maxLength = 24;
    nameOptions.fieldKey = QStringLiteral("pos-settings-preset-name");
    m_name = new ui::AppTextField(nameOptions);
    m_name->setMinimumWidth(180);
    m_name->lineEdit()->setAccessibleName(QStringLiteral("Ad"));
    flow->addWidget(m_name);
    m_kindHolder = new QWidget();
    new QVBoxLayout(m_kindHolder);
    // The add button's holder further down uses the same top margin, so the two have to change
    // together to stay level with each other.
    m_kindHolder->layout()->setContentsMargins(0, 22, 0, 0);
    flow->addWidget(m_kindHolder);
    m_valueHolder = new QWidget();
    new QVBoxLayout(m_valueHolder);
    m_valueHolder->layout()->setContentsMargins(0, 0, 0, 0);
    m_valueHolder->setMinimumWidth(140);
    flow->addWidget(m_valueHolder);
    auto* addButton = new ui::AppButton(
        QStringLiteral("Ekle"),
        [self] {
            if (self)
                self->add();
        },
        ui::ButtonTone::secondary);
    addButton->setObjectName(QStringLiteral("pos-settings-preset-add"));
    auto* addHolder = new QWidget();
    auto* addColumn = new QVBoxLayout(addHolder);
    addColumn->setContentsMargins(0, 22, 0, 0);
    addColumn->addWidget(addButton);
    flow->addWidget(addHolder);
    column->addWidget(inputs);
    m_error = new ui::WrappedText(QString(), 0, this);
    m_error->setObjectName(QStringLiteral("pos-settings-preset-error"));
    m_error->setColour(ui::palette::danger);
    m_error->setFont(ui::appFont(12, QFont::Normal));
    // Hidden until add() finds a problem, so the empty line takes up no room.
    m_error->hide();
    column->addWidget(m_error);
    // Creates the toggle and the value field for the first time. m_value is not set before this,
    // and add() reads from it.
    setKind(pos::PosDiscountKind::percent);
    refreshChips();
}

// Rebuilds the toggle and the value field for the given kind, as label and hint depend on it. The
// name field is separate and keeps its text.
void DiscountPresetEditor::setKind(pos::PosDiscountKind kind)
{
    m_kind = kind;
    const QPointer<DiscountPresetEditor> self(this);
    ui::clearLayout(m_kindHolder->layout());
    const QString percent = QString::fromLatin1(pos::wireText(pos::PosDiscountKind::percent).data());
    const QString amount = QString::fromLatin1(pos::wireText(pos::PosDiscountKind::amount).data());
    auto* toggle = new ui::SegmentedToggle(
        {{percent, QStringLiteral("Yüzde"), ui::Icon::percent}, {amount, QStringLiteral("Tutar"), ui::Icon::payments}},
        kind == pos::PosDiscountKind::percent ? percent : amount,
        [self, percent](const QString& value) {
            if (!self)
                return;
            const auto chosen = value == percent ? pos::PosDiscountKind::percent : pos::PosDiscountKind::amount;
            // A click on the kind already chosen is ignored, so it does not wipe the value typed
            // so far. A real change is queued, because setKind clears away the very toggle whose
            // callback is running.
            if (chosen != self->m_kind)
                QMetaObject::invokeMethod(
                    self,
                    [self, chosen] {
                        if (self)
                            self->setKind(chosen);
                    },
                    Qt::QueuedConnection);
        },
        QStringLiteral("pos-settings-preset-kind-"));
    m_kindHolder->layout()->addWidget(toggle);
    m_kindToggle = toggle;
    // Changing the kind clears the value field.
    ui::clearLayout(m_valueHolder->layout());
    ui::AppTextField::Options valueOptions;
    valueOptions.label = kind == pos::PosDiscountKind::percent ? QStringLiteral("Yüzde") : QStringLiteral("Tutar (TL)");
    valueOptions.hint = kind == pos::PosDiscountKind::percent ? QStringLiteral("10") : QStringLiteral("25,00");
    valueOptions.fieldKey = QStringLiteral("pos-settings-preset-value");
    valueOptions.maxLength = 16;
    valueOptions.onSubmitted = [self](const QString&) {
        if (self)
            self->add();
    };
    // Replaces the pointer to the field just cleared away. Clearing and replacing happen within
    // one call, so add() does not run in between.
    m_value = new ui::AppTextField(valueOptions);
    m_value->lineEdit()->setAccessibleName(valueOptions.label);
    m_valueHolder->layout()->addWidget(m_value);
}

void DiscountPresetEditor::add()
{
    // The result holds either a text that says what is wrong or the finished preset. The present
    // list goes in as well, so a new entry can be judged against those already there.
    auto result = pos::parseDiscountPreset(m_presets, m_kind, m_name->text(), m_value->text());
    if (const auto* problem = std::get_if<QString>(&result)) {
        m_error->setText(*problem);
        m_error->show();
        return;
    }
    // Clears the message of an earlier failed attempt, which would otherwise stay beside a list
    // that has just accepted an entry.
    m_error->setText(QString());
    m_error->hide();
    m_presets.append(std::get<pos::PosDiscountPreset>(result));
    // Both inputs are emptied for the next entry while the chosen kind stays, so several presets
    // of one kind can be added in a row.
    m_name->setText(QString());
    m_value->setText(QString());
    refreshChips();
    if (m_onChanged)
        m_onChanged(m_presets);
}

// Replaces the list without the change callback. Text already typed into the name and value fields
// stays.
void DiscountPresetEditor::setPresets(QList<pos::PosDiscountPreset> presets)
{
    m_presets = std::move(presets);
    refreshChips();
}

namespace {

// Chips are kept by preset id, so a preset that keeps its id keeps its chip. refreshChips and
// removeKey both use this, and a key made in any other way would not be found.
QStringList presetKeys(const QList<pos::PosDiscountPreset>& presets)
{
    QStringList ids;
    for (const pos::PosDiscountPreset& preset : presets)
        ids.append(preset.id);
    return occurrenceKeys(ids);
}

} // namespace

void DiscountPresetEditor::removeKey(const QString& key)
{
    // Looked up when the removal runs, not when the chip was made, so additions and removals in
    // the meantime do not shift it to another preset.
    const qsizetype index = presetKeys(m_presets).indexOf(key);
    if (index < 0)
        return;
    m_presets.removeAt(index);
    refreshChips();
    if (m_onChanged)
        m_onChanged(m_presets);
}

void DiscountPresetEditor::refreshChips()
{
    QStringList texts;
    for (const pos::PosDiscountPreset& preset : m_presets)
        texts.append(pos::discountPresetText(preset));
    const QPointer<DiscountPresetEditor> self(this);
    syncChips(
        *m_chips, presetKeys(m_presets), texts, QStringLiteral("pos-settings-preset"),
        [self](const QString& key) {
            if (self)
                self->removeKey(key);
        },
        this);
    // The remove tooltip names the preset, not its chip text.
    for (int i = 0; i < m_presets.size(); ++i) {
        // Has to follow syncChips, where a changed text sets the tooltip from the chip text. The
        // keys are taken to be in the order of m_presets, so index i names the same preset in
        // both.
        if (RemovableChip* chip = m_chips->row(m_chips->keys()[i]))
            chip->removeButton()->setToolTip(m_presets[i].name + QStringLiteral(" kaldır"));
    }
    m_empty->setVisible(m_presets.isEmpty());
}

// ----- quick products

QuickProductsEditor::QuickProductsEditor(cloud::Workspace& workspace, QStringList ids, std::function<void(const QStringList&)> onChanged,
                                         QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_ids(std::move(ids))
    , m_onChanged(std::move(onChanged))
{
    // Builds the chips and the add button, then starts the first menu read. The workspace is kept
    // by reference and has to outlive the editor.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(caption(QStringLiteral("Sık satılanlar"), this));
    column->addWidget(greyLine(QStringLiteral("Sipariş ekranında en başta görünür; ardından günün çok satanları gelir."), this));
    auto* chipHolder = new QWidget(this);
    auto* chipFlow = new ui::FlowLayout(chipHolder, 6, 6);
    chipFlow->setContentsMargins(0, 0, 0, 0);
    m_chips.emplace(chipFlow);
    column->addWidget(chipHolder);
    const QPointer<QuickProductsEditor> self(this);
    // Created without an action; refresh() sets label, icon and action together according to the
    // present state.
    m_add = new ui::AppButton(QStringLiteral("Ürün ekle"), {}, ui::ButtonTone::secondary, this);
    m_add->setObjectName(QStringLiteral("pos-settings-quick-add"));
    column->addWidget(m_add, 0, Qt::AlignLeft);
    // Shows the ids at once with placeholder texts, as no menu is there yet. It needs both the
    // chip rows and the add button to exist.
    refresh();
    // The counter is raised for each read and its value goes with the read, which lets loadMenu
    // tell an outdated answer from the latest one.
    auto task = loadMenu(self, &m_workspace, ++m_menuReads);
    core::fireAndForget(std::move(task), QStringLiteral("quick products menu"));
}

void QuickProductsEditor::setIds(const QStringList& ids)
{
    m_ids = ids;
    refresh();
    if (m_loading)
        return; // the first read, still running, names these products too
    // Reads again so that products added to the menu since the last read get their names. The old
    // menu stays in use until the answer comes, and m_loading is not raised, so the add button can
    // still be used meanwhile.
    auto task = loadMenu(QPointer<QuickProductsEditor>(this), &m_workspace, ++m_menuReads);
    core::fireAndForget(std::move(task), QStringLiteral("quick products menu"));
}

// Takes a guarded pointer instead of being an ordinary method, since the editor may be destroyed
// while the read is waiting.
QCoro::Task<void> QuickProductsEditor::loadMenu(QPointer<QuickProductsEditor> self, cloud::Workspace* workspace, int read)
{
    // No value means that the read failed, which is different from a menu that was read and is
    // empty; only a failure leads to the store's rows below.
    std::optional<QList<pos::StationsProduct>> rows;
    try {
        auto reading = readOwnMenu(workspace, true);
        rows = co_await std::move(reading);
    } catch (...) {
        core::logDroppedFailure(u"quick products menu read");
        rows.reset();
    }
    // With reads 1 and 2 under way the counter stands at 2, so the answer to read 1 is dropped
    // even if it comes in last.
    if (!self || read != self->m_menuReads)
        co_return; // gone, or a later read answers for the list shown now
    self->m_menu = rows ? *rows : storeMenuRows(self, true);
    // Lowered after a failure too, as the add button would otherwise stay without an action for
    // good.
    self->m_loading = false;
    self->refresh();
}

void QuickProductsEditor::refresh()
{
    QStringList texts;
    for (const QString& id : m_ids) {
        // Three cases: "…" while no menu is there, the name when the id is found, and "Menüde yok"
        // when it is not. The menu holds active products only, so one that has been switched off
        // also shows as missing, but its id stays in the list until the user removes it.
        QString text = QStringLiteral("…");
        if (m_menu) {
            text = QStringLiteral("Menüde yok");
            for (const pos::StationsProduct& row : *m_menu) {
                if (row.id == id) {
                    text = row.name;
                    break;
                }
            }
        }
        texts.append(text);
    }
    // The chips are kept by product: the menu arriving turns "…" into names on the same chips.
    const QPointer<QuickProductsEditor> self(this);
    syncChips(
        *m_chips, occurrenceKeys(m_ids), texts, QStringLiteral("pos-settings-quick"),
        [self](const QString& key) {
            if (!self)
                return;
            // Worked out from the ids as they are when the removal runs; a key that has gone in
            // the meantime is ignored.
            const qsizetype index = occurrenceKeys(self->m_ids).indexOf(key);
            if (index < 0)
                return;
            self->m_ids.removeAt(index);
            self->refresh();
            if (self->m_onChanged)
                self->m_onChanged(self->m_ids);
        },
        this);
    const bool full = m_ids.size() >= kMaxQuickProducts;
    // The text spells out the limit itself, so it has to be changed along with kMaxQuickProducts.
    m_add->setLabel(full ? QStringLiteral("En fazla 12 ürün") : QStringLiteral("Ürün ekle"));
    m_add->setLeadingIcon(full ? ui::Icon::none : ui::Icon::add);
    // With an empty action a click does nothing. This holds while the list is full, during the
    // first menu read, and while the picker is open, which keeps a second picker from being opened
    // over it.
    m_add->setOnPressed(full || m_loading || m_picking ? std::function<void()>() : std::function<void()>([self] {
        if (!self)
            return;
        auto task = pick(self);
        core::fireAndForget(std::move(task), QStringLiteral("quick product picker"));
    }));
}

QCoro::Task<void> QuickProductsEditor::pick(QPointer<QuickProductsEditor> self)
{
    // Uses the pointer without a test, so the caller has to pass a living editor. The flag is
    // followed by a refresh, because only that takes the action off the add button.
    self->m_picking = true;
    self->refresh();
    auto* frame = new ui::DialogFrame(QStringLiteral("Ürün seçin"));
    frame->setObjectName(QStringLiteral("quick-product-picker"));
    QPointer<ui::DialogFrame> guard(frame);
    auto* list = new QWidget();
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    int candidates = 0;
    for (const pos::StationsProduct& row : self->m_menu.value_or(QList<pos::StationsProduct>())) {
        // Products already chosen are not offered, which keeps the picker from adding the same one
        // twice.
        if (self->m_ids.contains(row.id))
            continue;
        ++candidates;
        const QString id = row.id;
        auto* choice = new pos::kit::PickerRow(row.name, row.category, nullptr, ui::Icon::restaurant, [guard, id] {
            // The dialog may already be gone when the click arrives, so both the frame and its
            // route are tested. Closing the route with the id is what hands the choice to the
            // co_await below.
            if (ui::Route* route = guard ? ui::enclosingRoute(guard) : nullptr)
                route->close(QVariant(id));
        });
        choice->setObjectName(QStringLiteral("quick-product-choice-") + id);
        listColumn->addWidget(choice);
    }
    if (candidates == 0)
        listColumn->addWidget(greyLine(QStringLiteral("Eklenecek ürün yok."), list));
    listColumn->addStretch(1);
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    // Grows by 64 for each candidate up to 380: two rows give 128, six would give 384 and are held
    // at 380, and none still leaves 64 for the note.
    scroll->setMinimumHeight(std::min(380, 64 * std::max(1, candidates)));
    scroll->setMaximumHeight(380);
    frame->setContent(scroll);
    auto running = ui::runFrameDialog(self, frame, {QStringLiteral("quick-product-picker"), 420, QStringLiteral("quick-product-picker-cancel")});
    const std::optional<QVariant> chosen = co_await std::move(running);
    // The editor can be destroyed while the dialog is open, so nothing of it may be touched before
    // this test.
    if (!self)
        co_return;
    self->m_picking = false;
    // The limit and the duplicate test are repeated here because setIds may have replaced the list
    // while the picker was open. No choice or an empty id means that nothing is added.
    if (chosen && !chosen->toString().isEmpty() && self->m_ids.size() < kMaxQuickProducts && !self->m_ids.contains(chosen->toString())) {
        self->m_ids.append(chosen->toString());
        self->refresh();
        if (self->m_onChanged)
            self->m_onChanged(self->m_ids);
        co_return;
    }
    // Needed when nothing was added as well: the flag has been lowered, but the add button gets
    // its action back only through refresh().
    self->refresh();
}

} // namespace features::pos_settings
