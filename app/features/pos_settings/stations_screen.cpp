/*
 * Builds the page that routes kitchen orders to stations: station cards, a station per category,
 * and per-product overrides searched and shown a page at a time. All edits go into one working
 * copy, `m_draft`; each callback changes the draft by id and then refreshes the widgets that
 * depend on it, so widgets are views of the draft and not its source. The menu and the
 * configuration are read separately and can arrive in either order, which is why the rebuild
 * methods return early while their half is not there. Saving validates the draft, copies its
 * contents and writes the stations first, then the default station if that changed. Coroutines and
 * callbacks hold the page through a `QPointer` and check it after each wait, since the page can be
 * closed meanwhile.
 */
#include "features/pos_settings/stations_screen.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/text.h"
#include "features/pos_settings/settings_editors.h"
#include "pos/models/ids.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/frame_dialog.h"
#include "ui/keyboard_scroll.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace features::pos_settings {

namespace {

const QString kConflictText = QStringLiteral("Ayarlar başka bir yerde değişti. Yeniden yükleyin.");
// Stands for "no station" or "no printer" inside a select, because a select item needs a text
// value. Callbacks turn it back into `std::nullopt` before it reaches the draft, so it must not
// get into `defaultStationId` or a `printerId`.
const QString kEmptyValue = QStringLiteral("__empty__");

QWidget* sectionCard(const QString& title, const QString& subtitle, QWidget* content)
{
    ui::SectionCard::Options options;
    options.title = title;
    options.subtitle = subtitle;
    return new ui::SectionCard(content, options);
}

QVBoxLayout* columnOf(QWidget* widget, int spacing = 12)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

ui::WrappedText* greyText(const QString& text)
{
    auto* line = new ui::WrappedText(text, 0);
    line->setFont(ui::appFont(12, QFont::Normal));
    line->setColour(ui::palette::muted);
    return line;
}

/// Puts the choices into the select in place (labels only when the values stay) and shows `value`.
void syncChoices(ui::AppSelect* select, const QList<pos::StationChoice>& choices, const QString& value)
{
    // The items are rebuilt only if the number or order of the values differs. A renamed station
    // therefore changes one label in place, and the combo box keeps its items while the user types
    // the name.
    QComboBox* combo = select->comboBox();
    bool same = combo->count() == choices.size();
    for (int i = 0; same && i < choices.size(); ++i)
        same = combo->itemData(i).toString() == choices[i].value;
    {
        // `clear`, `addItem` and `setItemText` can change the current item; unblocked, that would
        // look like a user's choice and be written into the draft. The block ends before
        // `setValue`, which restores the selection from the draft.
        const QSignalBlocker blocker(combo);
        if (same) {
            for (int i = 0; i < choices.size(); ++i) {
                if (combo->itemText(i) != choices[i].label)
                    combo->setItemText(i, choices[i].label);
            }
        } else {
            combo->clear();
            for (const pos::StationChoice& choice : choices)
                combo->addItem(choice.label, choice.value);
        }
    }
    select->setValue(value);
}

ui::AppSelect* choiceSelect(const QString& label, const QString& key, std::function<void(const std::optional<QString>&)> onChanged)
{
    ui::AppSelect::Options options;
    options.label = label;
    options.key = key;
    options.onChanged = std::move(onChanged);
    return new ui::AppSelect(options);
}

// Lists every station in the draft, inactive ones too, after the entry for no default. Names come
// from the draft, so a rename that is not saved yet already shows here.
QList<pos::StationChoice> defaultChoices(const QList<pos::StationEdit>& stations)
{
    QList<pos::StationChoice> choices {{kEmptyValue, QStringLiteral("Yok (mutfağa gönderme)")}};
    for (const pos::StationEdit& station : stations)
        choices.append({station.id, pos::stationDisplayName(station)});
    return choices;
}

QList<pos::StationChoice> vatChoices(qint64 defaultRate)
{
    // The value "-1" means that the product follows the default rate, and it matches the -1 kept
    // in `ProductSettingEdit::vat`. In "%%1" the first percent sign stays and "%1" is replaced, so
    // a default of 10 reads "Varsayılan (%10)".
    QList<pos::StationChoice> choices {{QStringLiteral("-1"), QStringLiteral("Varsayılan (%%1)").arg(defaultRate)}};
    for (int rate : {0, 1, 10, 20})
        choices.append({QString::number(rate), QStringLiteral("%") + QString::number(rate)});
    return choices;
}

} // namespace

/// One station's card: made once per station id, its keys following the station's position.
class StationRow final : public QFrame {
public:
    ui::AppTextField* name = nullptr;
    ui::AppIconButton* remove = nullptr;
    ui::AppSelect* printer = nullptr;
    pos::kit::SettingsSwitch* active = nullptr;
};

/// One category's line: made once per category, its key following the category's position.
class CategoryRow final : public QWidget {
public:
    ui::AppSelect* select = nullptr;
};

namespace {

// Status lines are keyed by their text, so the loading state needs a text of its own. `statusLine`
// turns this marker into the loader instead of showing it.
const QString kLoadingKey = QStringLiteral("__loading__");

/// The single status line of a list (loading, an error, nothing to show), made again only when
/// it changes.
QWidget* statusLine(const QString& text)
{
    if (text == kLoadingKey) {
        auto* loader = new ui::VelmoraLoader();
        loader->setAccessibleName(QStringLiteral("Yükleniyor"));
        return loader;
    }
    return greyText(text);
}

} // namespace

// ----- option group picker

QCoro::Task<std::optional<QStringList>> pickOptionGroupIds(QWidget* context, QString productName, QList<pos::PosOptionGroup> groups,
                                                           QStringList picked)
{
    auto* frame = new ui::DialogFrame(productName);
    frame->setObjectName(QStringLiteral("option-group-picker"));
    QPointer<ui::DialogFrame> guard(frame);
    auto* body = new QWidget();
    auto* column = columnOf(body, 4);
    auto* help = new ui::WrappedText(QStringLiteral("En fazla 8 grup seçilebilir. Seçim sırası ekrandaki sıradır."), 0);
    help->setFont(ui::appFont(12, QFont::Normal));
    column->addWidget(help);
    // The picked ids in order, shared by the box handlers and the done button. Ticking appends and
    // unticking removes, so with A, B and C picked, unticking A and ticking it again gives B, C,
    // A. The boxes themselves stay in the order of `groups`.
    auto state = std::make_shared<QStringList>(std::move(picked));
    auto boxes = std::make_shared<QList<QPair<QString, QPointer<QCheckBox>>>>();
    // Brings every box in line with `state`. At 8 picks the unticked boxes are disabled while the
    // ticked ones stay enabled, so the user can still drop one and choose another.
    const auto refresh = [state, boxes] {
        const bool full = state->size() >= 8;
        for (const auto& [id, box] : *boxes) {
            if (!box)
                continue;
            // `setChecked` emits `toggled`, whose handler calls this function again; the block
            // keeps a refresh from running inside itself.
            const QSignalBlocker blocker(box);
            box->setChecked(state->contains(id));
            box->setEnabled(box->isChecked() || !full);
        }
    };
    for (const pos::PosOptionGroup& group : groups) {
        auto* box = new QCheckBox(group.name);
        box->setObjectName(QStringLiteral("option-group-pick-") + group.id);
        box->setMinimumHeight(40);
        const QString id = group.id;
        QObject::connect(box, &QCheckBox::toggled, box, [state, id, refresh](bool on) {
            // The `contains` test keeps an id from being listed twice, which would use up two of
            // the 8 places.
            if (on && !state->contains(id))
                state->append(id);
            if (!on)
                state->removeAll(id);
            refresh();
        });
        boxes->append({id, box});
        column->addWidget(box);
    }
    // Shows the initial picks and applies the limit before the user's first click.
    refresh();
    frame->setContent(body);
    auto* done = new ui::AppButton(QStringLiteral("Tamam"), [guard, state] {
        // The frame may already be gone when the button fires, so the route is looked up only
        // through a live guard. The list is handed back as the route's result.
        if (ui::Route* route = guard ? ui::enclosingRoute(guard) : nullptr)
            route->close(QVariant(*state));
    });
    done->setObjectName(QStringLiteral("option-groups-pick-done"));
    auto running = ui::runFrameDialog(context, frame,
                                      {QStringLiteral("option-group-picker"), 460, QStringLiteral("option-groups-pick-cancel"), done});
    const std::optional<QVariant> result = co_await std::move(running);
    // No result means the dialog was cancelled. An empty list is a real answer, namely that all
    // groups were unticked, so callers must tell the two apart.
    if (!result)
        co_return std::nullopt;
    co_return result->toStringList();
}

// ----- the page

StationsScreen::StationsScreen(cloud::Workspace& workspace, QWidget* parent)
    : pos::kit::PosConfigPage(workspace, kConflictText, parent)
{
    setObjectName(QStringLiteral("stations-screen"));
    // The page state includes whether a save is running, which the bar shows, so the bar is
    // redrawn on every state change.
    connect(this, &PosConfigPage::stateChanged, this, [this] { refreshBar(); });
    loadMenu(true);
}

// Starts a menu read. The constructor passes `first`, when no list exists yet to redraw; the retry
// link of the error line passes false, which clears the old error and shows the loader before the
// new read starts.
void StationsScreen::loadMenu(bool first)
{
    if (!first) {
        m_menuLoading = true;
        m_menuError.reset();
        rebuildProducts();
    }
    auto task = runMenu(QPointer<StationsScreen>(this), &workspace());
    core::fireAndForget(std::move(task), QStringLiteral("stations menu"));
}

// Reads the menu from the cloud and falls back to the store's menu when that read fails. Both are
// asked for inactive products too, since these can also carry settings. A successful but empty
// read counts as a menu and does not trigger the fallback.
QCoro::Task<void> StationsScreen::runMenu(QPointer<StationsScreen> self, cloud::Workspace* workspace)
{
    std::optional<QList<pos::StationsProduct>> rows;
    try {
        auto reading = readOwnMenu(workspace, false);
        rows = co_await std::move(reading);
    } catch (...) {
        core::logDroppedFailure(u"stations menu read");
        rows.reset();
    }
    // The page can be destroyed during the read, so nothing of it may be touched before this
    // check.
    if (!self)
        co_return;
    // Must be cleared before `setProducts`, whose rebuilds read it to choose between the loader
    // and an error or empty text.
    self->m_menuLoading = false;
    if (!rows) {
        QList<pos::StationsProduct> store = storeMenuRows(self, false);
        if (!store.isEmpty())
            rows = std::move(store);
        else
            self->m_menuError = QStringLiteral("Menü yüklenemedi.");
    }
    self->setProducts(std::move(rows));
}

// Replaces the menu together with its folded search texts. Entry i of `m_foldedNames` and
// `m_foldedCategories` belongs to product i, so the three lists must change together; folding once
// here spares doing it for every product at each keystroke.
void StationsScreen::setProducts(std::optional<QList<pos::StationsProduct>> products)
{
    m_foldedNames.clear();
    m_foldedCategories.clear();
    if (products) {
        for (const pos::StationsProduct& product : *products) {
            m_foldedNames.append(core::searchKey(product.name));
            m_foldedCategories.append(core::searchKey(product.category));
        }
    }
    m_draft.setProducts(std::move(products));
    // The menu can arrive before the editor is built. `buildEditor` sets `m_bar` last, so a bar
    // means that the other widgets exist too; without one the products just wait in the draft.
    if (!m_bar)
        return;
    rebuildCategories();
    rebuildProducts();
    refreshBar();
}

// Returns positions in the draft's product list, not ids. They hold only until the next
// `setProducts`, so callers use them at once and do not store them.
QList<int> StationsScreen::matching() const
{
    return pos::matchingProducts(m_foldedNames, m_foldedCategories, m_search);
}

// Creates the fixed frame of the three sections and leaves the station, category and product rows
// empty; the rebuild methods fill them. The widgets kept in members are what those methods test to
// see whether the editor exists.
QWidget* StationsScreen::buildEditor()
{
    const QPointer<StationsScreen> self(this);
    auto* content = new QWidget();
    auto* column = columnOf(content, 16);
    column->setContentsMargins(0, 0, 8, 16);

    // İstasyonlar
    auto* stations = new QWidget();
    auto* stationsColumn = columnOf(stations);
    m_noStations = greyText(QStringLiteral("Henüz istasyon yok."));
    stationsColumn->addWidget(m_noStations);
    auto* rows = new QWidget();
    m_stations.emplace(columnOf(rows));
    stationsColumn->addWidget(rows);
    m_addStation = new ui::AppButton(
        QStringLiteral("İstasyon ekle"),
        [self] {
            if (self)
                self->addStation();
        },
        ui::ButtonTone::secondary);
    m_addStation->setLeadingIcon(ui::Icon::add);
    m_addStation->setObjectName(QStringLiteral("stations-add"));
    stationsColumn->addWidget(m_addStation, 0, Qt::AlignLeft);
    column->addWidget(sectionCard(QStringLiteral("İstasyonlar"), QStringLiteral("Mutfak fişleri istasyonun yazıcısına basılır."), stations));

    // Kategoriler
    auto* categories = new QWidget();
    auto* categoriesColumn = columnOf(categories);
    m_default = choiceSelect(QStringLiteral("Varsayılan istasyon"), QStringLiteral("stations-default"), [self](const std::optional<QString>& value) {
        if (!self)
            return;
        // Both an empty selection and the "no station" entry become `std::nullopt`, so the draft
        // has a single form for having no default.
        self->m_draft.defaultStationId = value && *value != kEmptyValue ? value : std::nullopt;
        self->refreshBar();
    });
    categoriesColumn->addWidget(m_default);
    auto* divider = new QWidget();
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::palette::hairline)));
    categoriesColumn->addWidget(divider);
    auto* categoryStatus = new QWidget();
    m_categoryStatus.emplace(columnOf(categoryStatus));
    categoriesColumn->addWidget(categoryStatus);
    auto* categoryRows = new QWidget();
    m_categories.emplace(columnOf(categoryRows, 8));
    categoriesColumn->addWidget(categoryRows);
    column->addWidget(sectionCard(QStringLiteral("Kategoriler"), QStringLiteral("Her kategorinin siparişleri hangi istasyona gitsin?"), categories));

    // Ürünler
    auto* products = new QWidget();
    auto* productsColumn = columnOf(products);
    m_searchField = new ui::AppSearchField(QStringLiteral("Ürün ara"), [self](const QString& text) {
        if (!self)
            return;
        self->m_search = text;
        // A new search starts again at the first page; otherwise a list extended earlier would
        // make as many cards for the new matches.
        self->m_shown = kProductPage;
        self->rebuildProducts();
    });
    m_searchField->lineEdit()->setObjectName(QStringLiteral("stations-product-search"));
    m_searchField->lineEdit()->setAccessibleName(QStringLiteral("Ürün ara"));
    productsColumn->addWidget(m_searchField);
    auto* productStatus = new QWidget();
    m_productStatus.emplace(columnOf(productStatus));
    productsColumn->addWidget(productStatus);
    auto* productRows = new QWidget();
    m_productRows = columnOf(productRows, 8);
    productsColumn->addWidget(productRows);
    m_more = new ui::AppButton(
        QStringLiteral("Daha fazla göster"),
        [self] {
            if (!self)
                return;
            // Raises the limit by one page and rebuilds. The cards already shown are kept, so only
            // the added products get new ones.
            self->m_shown += kProductPage;
            self->rebuildProducts();
        },
        ui::ButtonTone::ghost);
    m_more->setObjectName(QStringLiteral("stations-products-more"));
    productsColumn->addWidget(m_more, 0, Qt::AlignLeft);
    m_count = greyText(QString());
    m_count->setObjectName(QStringLiteral("stations-products-count"));
    productsColumn->addWidget(m_count);
    column->addWidget(sectionCard(QStringLiteral("Ürünler"), QStringLiteral("Yalnız kategoriden farklı olacak ürünleri değiştirin."), products));
    column->addStretch(1);

    auto* scroll = new ui::KeyboardSafeScroll(content, {}, 208);
    // Set last on purpose, because `setProducts` and `refreshBar` take a non-null `m_bar` as the
    // sign that the editor is complete.
    m_bar = pos::kit::saveBarFor(this);
    return new pos::kit::SettingsFormFrame(scroll, m_bar);
}

void StationsScreen::configLoaded(const pos::PosRestaurantConfig& config)
{
    takeConfig(config, true);
}

// Replaces the draft with `config` and redraws everything. With `keepTyping`, the name in the
// focused station field is saved first and put back afterwards; other unsaved edits are not
// carried over by this method.
void StationsScreen::takeConfig(const pos::PosRestaurantConfig& config, bool keepTyping)
{
    // A station name the user is typing into is not taken from under the cursor: it stays in
    // the field and in the working copy (so the save bar offers to save or drop it), unless the
    // saved name itself changed meanwhile: then the newer saved name shows, as in any other row.
    std::optional<std::pair<QString, QString>> typing;
    if (keepTyping && m_stations) {
        for (const QString& id : m_stations->keys()) {
            const StationRow* row = m_stations->row(id);
            if (row && row->name->lineEdit()->hasFocus())
                typing = std::make_pair(id, row->name->text());
        }
    }
    std::optional<QString> savedBefore;
    // The old saved name has to be read before `take` replaces the configuration, as it is the
    // only way to tell whether the name changed elsewhere. It stays empty for a station that was
    // added here and never saved.
    if (typing && m_draft.config()) {
        for (const pos::PosStation& station : m_draft.config()->stations) {
            if (station.id == typing->first)
                savedBefore = station.name;
        }
    }
    m_draft.take(config);
    m_message.reset();
    if (typing) {
        // Suppose the saved name was "Bar" and the user has typed "Barlar". If the new
        // configuration still says "Bar", "Barlar" is kept and the draft differs from it; if it
        // now says "Bahçe", that name wins. If the station is gone from the new configuration, no
        // entry matches and the typed text is dropped.
        for (pos::StationEdit& station : m_draft.stations) {
            if (station.id == typing->first && !(savedBefore && *savedBefore != station.name))
                station.name = typing->second;
        }
    }
    rebuildStations();
    rebuildCategories();
    rebuildProducts();
    refreshBar();
}

// Matches the station cards to the draft by id. An existing card is updated in place, so a field
// being edited survives the rebuild; a new id gets a new card. It reads the printers from
// `config()`, so a configuration must be loaded by the time the editor's rows exist.
void StationsScreen::rebuildStations()
{
    if (!m_stations)
        return;
    const QPointer<StationsScreen> self(this);
    QList<pos::StationChoice> printerChoices {{kEmptyValue, QStringLiteral("Yazıcı yok (yalnız mutfak ekranı)")}};
    for (const pos::PosPrinter& printer : config()->printers)
        printerChoices.append({printer.id, printer.name});
    // Finds the station by id at the moment of the edit. Cards outlive replacements of
    // `m_draft.stations`, so a captured index or reference could point at another station or at
    // nothing. An id that is no longer in the draft changes nothing.
    const auto editStation = [self](const QString& id, const std::function<void(pos::StationEdit&)>& change) {
        if (!self)
            return;
        for (pos::StationEdit& edit : self->m_draft.stations) {
            if (edit.id == id)
                change(edit);
        }
    };
    int position = 0;
    m_stations->sync(
        m_draft.stations, [](const pos::StationEdit& station) { return station.id; },
        [&](const pos::StationEdit& station) {
            // Copied because the callbacks below run long after the `station` reference has ended.
            const QString id = station.id;
            auto* card = new StationRow();
            card->setObjectName(QStringLiteral("station-") + id);
            // The selector names this one card; a plain `QFrame` rule would also draw the border
            // around frames inside it.
            card->setStyleSheet(QStringLiteral("QFrame#station-%1{border:1px solid %2;border-radius:8px;}").arg(id, ui::css(ui::palette::hairline)));
            auto* cardColumn = columnOf(card, 8);
            cardColumn->setContentsMargins(12, 12, 12, 12);
            auto* top = new QHBoxLayout();
            ui::AppTextField::Options name;
            name.label = QStringLiteral("Ad");
            name.hint = QStringLiteral("Izgara, Pide, Bar…");
            name.maxLength = 40;
            name.initialValue = station.name;
            name.onChanged = [self, editStation, id](const QString& text) {
                editStation(id, [&](pos::StationEdit& edit) { edit.name = text; });
                if (self)
                    self->changed();
            };
            card->name = new ui::AppTextField(name);
            card->name->lineEdit()->setAccessibleName(QStringLiteral("Ad"));
            top->addWidget(card->name, 1);
            card->remove = new ui::AppIconButton(ui::Icon::trash, QStringLiteral("İstasyonu sil"), [self, id] {
                if (self)
                    self->removeStation(id);
            });
            top->addWidget(card->remove, 0, Qt::AlignBottom);
            cardColumn->addLayout(top);
            card->printer = choiceSelect(QStringLiteral("Yazıcı"), QString(), [self, editStation, id](const std::optional<QString>& value) {
                editStation(id, [&](pos::StationEdit& edit) { edit.printerId = value && *value != kEmptyValue ? value : std::nullopt; });
                if (self)
                    self->refreshBar();
            });
            cardColumn->addWidget(card->printer);
            card->active = new pos::kit::SettingsSwitch(
                QStringLiteral("Aktif"), std::nullopt, station.active,
                [self, editStation, id](bool on) {
                    editStation(id, [&](pos::StationEdit& edit) { edit.active = on; });
                    if (!self)
                        return;
                    // The station choices are built from the draft's stations with their active
                    // state, so the selects are filled again after the switch.
                    self->refreshChoices();
                    self->refreshBar();
                },
                QString());
            cardColumn->addWidget(card->active);
            return card;
        },
        [&](StationRow& card, const pos::StationEdit& station) {
            // The keys name the position, which moves when a station before this one goes.
            const QString at = QString::number(position++);
            card.name->lineEdit()->setObjectName(QStringLiteral("station-name-") + at);
            card.remove->setObjectName(QStringLiteral("station-remove-") + at);
            card.printer->comboBox()->setObjectName(QStringLiteral("station-printer-") + at);
            card.active->box()->setObjectName(QStringLiteral("station-active-") + at);
            // Setting an equal text again could move the cursor in a field the user is typing in,
            // so only a real difference is written.
            if (card.name->text() != station.name)
                card.name->setText(station.name);
            syncChoices(card.printer, printerChoices, station.printerId.value_or(kEmptyValue));
            card.active->setValue(station.active);
        });
    m_noStations->setVisible(m_draft.stations.isEmpty());
    // Adding, removing or reloading stations changes what the other selects can offer, so they
    // follow in the same step.
    refreshChoices();
}

// Keeps one line per category of the draft, keyed by the category name itself; the label therefore
// never needs an update, as a renamed category is simply a new row. The loader shows only while no
// category is known, so a second menu read leaves existing rows visible.
void StationsScreen::rebuildCategories()
{
    if (!m_categories || !config())
        return;
    const QStringList& categories = m_draft.categoryList();
    std::optional<QString> status;
    if (m_menuLoading && categories.isEmpty())
        status = kLoadingKey;
    else if (categories.isEmpty())
        status = QStringLiteral("Menüde kategori yok.");
    m_categoryStatus->syncText(status, statusLine);
    const QPointer<StationsScreen> self(this);
    int position = 0;
    m_categories->sync(
        categories, [](const QString& category) { return category; },
        [self](const QString& category) {
            auto* row = new CategoryRow();
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto* name = new QLabel(category);
            name->setTextFormat(Qt::PlainText);
            name->setFont(ui::appFont(13, QFont::Medium));
            line->addWidget(name, 1);
            row->select = choiceSelect(QString(), QString(), [self, category](const std::optional<QString>& value) {
                if (!self)
                    return;
                // An empty selection is stored as `kInheritStation`, the same value
                // `refreshChoices` assumes for a category without an entry, so both end up showing
                // the default station entry.
                self->m_draft.categoryChoices.insert(category, value.value_or(pos::kInheritStation));
                self->refreshBar();
            });
            row->select->comboBox()->setAccessibleName(category);
            row->select->setMinimumWidth(220);
            line->addWidget(row->select);
            return row;
        },
        [&](CategoryRow& row, const QString&) {
            row.select->comboBox()->setObjectName(QStringLiteral("category-station-") + QString::number(position++));
        });
    refreshChoices();
}

// Fills every station select again from the draft: the default, the category lines and the product
// cards on screen. It creates and removes no rows, which makes it cheap enough to call on each
// keystroke in a station name.
void StationsScreen::refreshChoices()
{
    if (!m_default)
        return;
    syncChoices(m_default, defaultChoices(m_draft.stations), m_draft.defaultStationId.value_or(kEmptyValue));
    const QList<pos::StationChoice> categoryChoices = pos::stationChoices(m_draft.stations, QStringLiteral("Varsayılan istasyon"));
    if (m_categories) {
        for (const QString& category : m_categories->keys()) {
            if (CategoryRow* row = m_categories->row(category))
                syncChoices(row->select, categoryChoices, m_draft.categoryChoices.value(category, pos::kInheritStation));
        }
    }
    // `refreshProductCard` only looks cards up and never adds or removes any, so the iterator
    // stays valid through the loop.
    for (auto it = m_productCards.cbegin(); it != m_productCards.cend(); ++it)
        refreshProductCard(it.key());
}

// Shows the first `m_shown` matches as cards, plus the status line, the count and the button for
// more. `m_productCards` holds a card for exactly the ids in `m_shownIds`, and cards are made or
// dropped only when that list changes. The shown cards are refreshed in either case, because the
// configuration may have changed under the same ids.
void StationsScreen::rebuildProducts()
{
    if (!m_productRows || !config())
        return;
    const auto& products = m_draft.products();
    const QList<int> rows = products ? matching() : QList<int>();
    // The status line is keyed by what it says; the menu's error is told apart from the grey
    // "nothing found" by its own key.
    const QString errorKey = QStringLiteral("error:");
    std::optional<QString> status;
    if (!products)
        status = m_menuLoading ? kLoadingKey : errorKey + m_menuError.value_or(QStringLiteral("Menü yüklenemedi."));
    else if (rows.isEmpty())
        status = QStringLiteral("Ürün bulunamadı.");
    const QPointer<StationsScreen> self(this);
    // The prefix only separates the error from ordinary texts and is cut off before display. The
    // error line gets a retry that starts a new read; the other texts go to `statusLine`.
    m_productStatus->syncText(status, [self, errorKey](const QString& text) -> QWidget* {
        if (!text.startsWith(errorKey))
            return statusLine(text);
        auto* error = new ui::ErrorLine(text.mid(errorKey.size()), [self] {
            if (self)
                self->loadMenu(false);
        });
        error->setObjectName(QStringLiteral("stations-menu-error"));
        return error;
    });
    QStringList ids;
    // With 120 matches and `m_shown` at 50, 50 cards are shown, the button for more stays visible
    // and the count still says 120. With 30 matches all 30 are shown and the button is hidden.
    const int shown = std::min<int>(int(rows.size()), m_shown);
    for (int i = 0; i < shown; ++i)
        ids.append((*products)[rows[i]].id);
    // Going from A, B, C to B, D takes B's card over, makes one for D and drops those of A and C.
    // The order matters too: the same ids in another order also lay the cards out again.
    if (ids != m_shownIds) {
        // Cards of products that stay shown are kept; the others go.
        ui::detachItems(m_productRows);
        QHash<QString, ProductCard> kept;
        for (int i = 0; i < shown; ++i) {
            const pos::StationsProduct& product = (*products)[rows[i]];
            ProductCard card = m_productCards.take(product.id);
            if (!card.card) {
                makeProductCard(product);
                // `makeProductCard` files the new card in `m_productCards`, so it is taken out
                // again at once. Left there, it would be deleted by the loop below, which drops
                // whatever was not moved to `kept`.
                card = m_productCards.take(product.id);
            }
            kept.insert(product.id, card);
            m_productRows->addWidget(card.card);
            card.card->show();
        }
        for (auto it = m_productCards.begin(); it != m_productCards.end(); ++it) {
            ui::dropWidget(it->card);
        }
        m_productCards = std::move(kept);
        m_shownIds = ids;
    }
    m_more->setVisible(products && shown < rows.size());
    // Counts all matches, not just the cards on screen. "bulundu" is added only if the search
    // still has text after trimming and folding, so a search of blanks reads like no search: "12
    // ürün" rather than "12 ürün bulundu".
    m_count->setText(products ? QString::number(rows.size()) + QStringLiteral(" ürün")
                                    + (core::searchKey(m_search.trimmed()).isEmpty() ? QString() : QStringLiteral(" bulundu"))
                              : QString());
    for (const QString& id : m_shownIds)
        refreshProductCard(id);
}

// Builds the card and files it in `m_productCards` under the product's id. The selects and the
// switch start without the draft's values, so `refreshProductCard` has to follow before the card
// is of use, as `rebuildProducts` does.
QWidget* StationsScreen::makeProductCard(const pos::StationsProduct& product)
{
    const QPointer<StationsScreen> self(this);
    const QString id = product.id;
    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("product-") + id);
    card->setAccessibleName(product.name);
    auto* column = columnOf(card, 6);
    column->setContentsMargins(12, 10, 12, 10);
    auto* name = new QLabel(product.name);
    name->setTextFormat(Qt::PlainText);
    name->setFont(ui::appFont(13, QFont::Bold));
    column->addWidget(name);
    auto* category = new QLabel(product.category);
    category->setTextFormat(Qt::PlainText);
    category->setFont(ui::appFont(12, QFont::Normal));
    column->addWidget(category);
    auto* controls = new QHBoxLayout();
    controls->setSpacing(8);
    ProductCard parts;
    parts.card = card;
    parts.station = choiceSelect(
        QStringLiteral("İstasyon"), QStringLiteral("product-station-") + id, [self, id](const std::optional<QString>& value) {
            if (self)
                self->editProduct(id, [&](pos::ProductSettingEdit& edit) { edit.station = value.value_or(pos::kInheritStation); });
        });
    controls->addWidget(parts.station, 1);
    parts.vat = choiceSelect(QStringLiteral("KDV oranı"), QStringLiteral("product-vat-") + id, [self, id](const std::optional<QString>& value) {
        // The select's text value goes back to a number, for example "10" to 10. No selection
        // becomes -1, the value for following the default rate.
        if (self)
            self->editProduct(id, [&](pos::ProductSettingEdit& edit) { edit.vat = value ? value->toLongLong() : -1; });
    });
    controls->addWidget(parts.vat, 1);
    column->addLayout(controls);
    auto* actions = new QHBoxLayout();
    const QString productName = product.name;
    parts.groups = new ui::AppButton(QStringLiteral("Seçenek grupları"), {}, ui::ButtonTone::secondary);
    parts.groups->setObjectName(QStringLiteral("product-groups-") + id);
    parts.groups->setOnPressed([self, id, productName] {
        if (!self)
            return;
        auto task = runPick(self, id, productName);
        core::fireAndForget(std::move(task), QStringLiteral("option group picker"));
    });
    actions->addWidget(parts.groups);
    parts.hidden = new pos::kit::SettingsSwitch(
        QStringLiteral("POS'ta gizle"), std::nullopt, false,
        [self, id](bool on) {
            if (self)
                self->editProduct(id, [&](pos::ProductSettingEdit& edit) { edit.hidden = on; });
        },
        QStringLiteral("product-hidden-") + id);
    actions->addWidget(parts.hidden, 1);
    column->addLayout(actions);
    parts.names = greyText(QString());
    parts.names->setObjectName(QStringLiteral("product-group-names-") + id);
    column->addWidget(parts.names);
    card->setStyleSheet(QStringLiteral("QFrame#product-%1{border:1px solid %2;border-radius:8px;}").arg(id, ui::css(ui::palette::hairline)));
    m_productCards.insert(id, parts);
    return card;
}

// Writes the draft's settings of one product into its card. It does nothing for a product that is
// not on screen, so callers need not check whether a search has meanwhile removed the card.
void StationsScreen::refreshProductCard(const QString& productId)
{
    const auto it = m_productCards.constFind(productId);
    if (it == m_productCards.cend() || !it->card || !config())
        return;
    const pos::ProductSettingEdit edit = m_draft.productEdit(productId);
    syncChoices(it->station, pos::stationChoices(m_draft.stations, QStringLiteral("Kategoriye göre")), edit.station);
    syncChoices(it->vat, vatChoices(config()->settings.defaultVatRatePercent), QString::number(edit.vat));
    const int count = int(edit.optionGroupIds.size());
    it->groups->setLabel(count > 0 ? QStringLiteral("Seçenek grupları (%1)").arg(count) : QStringLiteral("Seçenek grupları"));
    // Without option groups in the configuration the picker would have nothing to offer, so the
    // button is disabled.
    it->groups->setEnabled(!config()->optionGroups.isEmpty());
    it->hidden->setValue(edit.hidden);
    QStringList names;
    for (const QString& id : edit.optionGroupIds) {
        // An id whose group no longer exists keeps its place under this text, so the number of
        // names agrees with the count on the button.
        QString name = QStringLiteral("Silinmiş grup");
        for (const pos::PosOptionGroup& group : config()->optionGroups) {
            if (group.id == id) {
                name = group.name;
                break;
            }
        }
        names.append(name);
    }
    it->names->setText(names.join(QStringLiteral(", ")));
    it->names->setVisible(!names.isEmpty());
}

// The common path for changes made on a product card: take a copy of the product's settings,
// change one field, put the copy back. The draft is not touched until `setProductEdit`, and the
// other fields pass through as they were.
void StationsScreen::editProduct(const QString& productId, const std::function<void(pos::ProductSettingEdit&)>& change)
{
    pos::ProductSettingEdit edit = m_draft.productEdit(productId);
    change(edit);
    m_draft.setProductEdit(productId, edit);
    refreshProductCard(productId);
    refreshBar();
}

QCoro::Task<void> StationsScreen::runPick(QPointer<StationsScreen> self, QString productId, QString productName)
{
    if (!self || !self->config())
        co_return;
    // Copies, because the configuration and the draft can be replaced while the dialog is open.
    const QList<pos::PosOptionGroup> groups = self->config()->optionGroups;
    const QStringList current = self->m_draft.productEdit(productId).optionGroupIds;
    auto picking = pickOptionGroupIds(self, productName, groups, current);
    const std::optional<QStringList> picked = co_await std::move(picking);
    if (!self)
        co_return;
    // Read again after the dialog, so that only the group list is replaced and any other setting
    // changed in the meantime is kept. A cancelled dialog leaves the groups as they are, while an
    // empty pick clears them.
    pos::ProductSettingEdit edit = self->m_draft.productEdit(productId);
    if (picked)
        edit.optionGroupIds = *picked;
    self->m_draft.setProductEdit(productId, edit);
    self->refreshProductCard(productId);
    self->refreshBar();
}

// Called after a station name was edited. The message is cleared because it may describe a problem
// that this edit has just solved.
void StationsScreen::changed()
{
    m_message.reset();
    refreshChoices();
    refreshBar();
}

void StationsScreen::addStation()
{
    if (!config())
        return;
    // The draft decides whether there is room for another station. If it refuses, the cards stay
    // as they are and only the message appears in the bar.
    if (!m_draft.addStation(pos::newPosId())) {
        m_message = QStringLiteral("En fazla 20 istasyon olabilir.");
        refreshBar();
        return;
    }
    rebuildStations();
    refreshBar();
}

void StationsScreen::removeStation(const QString& stationId)
{
    auto task = runRemove(QPointer<StationsScreen>(this), stationId);
    core::fireAndForget(std::move(task), QStringLiteral("remove station"));
}

// Asks before removing a station. The removal touches only the draft, so it reaches the cloud with
// the next save and can still be undone by discarding.
QCoro::Task<void> StationsScreen::runRemove(QPointer<StationsScreen> self, QString stationId)
{
    QString name;
    for (const pos::StationEdit& station : self->m_draft.stations) {
        if (station.id == stationId)
            name = pos::jsTrim(station.name);
    }
    ui::ConfirmRequest request;
    // A name that is empty after trimming would leave the question without a subject, so a general
    // phrase takes its place.
    request.title = (name.isEmpty() ? QStringLiteral("Bu istasyon") : name) + QStringLiteral(" silinsin mi?");
    request.body = QStringLiteral("Bu istasyona giden kategori ve ürünler varsayılan istasyona döner. İstasyonu geçici olarak kapatmak için "
                                  "\"Aktif\" anahtarını kullanın.");
    request.action = QStringLiteral("Sil");
    request.danger = true;
    auto asking = ui::DialogService::current().confirm(self, request);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self)
        co_return;
    self->m_draft.removeStation(stationId);
    // Removes the card, renumbers the keys of those after it and, through `refreshChoices`, shows
    // the categories and products as the draft now has them.
    self->rebuildStations();
    self->refreshBar();
}

// Nothing is sent while the draft has a problem; the first one reported appears in the bar
// instead.
void StationsScreen::save()
{
    if (!config())
        return;
    if (const auto problem = m_draft.validate()) {
        m_message = problem;
        refreshBar();
        return;
    }
    const QPointer<StationsScreen> self(this);
    // The inputs are copied now and captured by value, so edits made while the save is running do
    // not slip into the write.
    const QList<pos::PosStation> stations = m_draft.stationInput();
    const QList<pos::PosCategorySetting> categories = m_draft.categoryInput();
    const QList<pos::PosProductSetting> products = m_draft.productInput();
    const bool defaultChanged = m_draft.defaultStationChanged();
    const std::optional<QString> defaultStationId = m_draft.defaultStationId;
    pos::kit::PosConfigPage::Write write = [self, stations, categories, products, defaultChanged, defaultStationId](pos::client::PosCloudApi cloud,
                                                                                                                    qint64 revision) {
        return writeStations(self, std::move(cloud), revision, stations, categories, products, defaultChanged, defaultStationId);
    };
    auto task = saveConfig(std::move(write), QStringLiteral("İstasyonlar kaydedildi."));
    core::fireAndForget(std::move(task), QStringLiteral("stations"));
}

// Two writes in a row, each of which returns the configuration as it then stands. The parameters
// are taken by value because the coroutine goes on after the call that started it has returned.
QCoro::Task<pos::PosRestaurantConfig> StationsScreen::writeStations(QPointer<StationsScreen> self, pos::client::PosCloudApi cloud, qint64 revision,
                                                                    QList<pos::PosStation> stations, QList<pos::PosCategorySetting> categories,
                                                                    QList<pos::PosProductSetting> products, bool defaultChanged,
                                                                    std::optional<QString> defaultStationId)
{
    auto putting = cloud.putStations(revision, stations, categories, products);
    pos::PosRestaurantConfig first = co_await std::move(putting);
    if (!defaultChanged)
        co_return first;
    Json settings = Json::object();
    // Clearing the default is sent as an explicit null, which differs from leaving the key out of
    // a patch.
    settings["defaultStationId"] = defaultStationId ? Json(defaultStationId->toStdString()) : Json(nullptr);
    std::exception_ptr failure;
    try {
        // The first write moved the configuration on, so the patch must name the revision it
        // returned. If the save started at revision 7 and the stations came back with 8, the patch
        // is sent with 8.
        auto patching = cloud.patchSettings(first.revision, settings);
        pos::PosRestaurantConfig second = co_await std::move(patching);
        co_return second;
    } catch (...) {
        // Kept so that the page can first be brought in line with the half that did succeed, and
        // the original error then reported.
        failure = std::current_exception();
    }
    // The stations are saved: stand on their revision and keep only the default station unsaved.
    if (self) {
        self->adoptConfig(first);
        // Set after the adoption, since taking over the saved configuration would otherwise
        // replace the user's choice with the old default. The draft then differs from the saved
        // state in this one value, and saving again sends it once more.
        self->m_draft.defaultStationId = defaultStationId;
        self->refreshChoices();
        self->refreshBar();
    }
    // The caller still has to learn that the save as a whole did not succeed, even though the
    // stations are stored.
    std::rethrow_exception(failure);
}

// Goes back to the last loaded configuration. Typed text is not kept here, so a focused name field
// returns to the saved name as well.
void StationsScreen::discard()
{
    if (config())
        takeConfig(*config(), false);
}

// The bar is visible only while the draft differs from the saved configuration. Each path that
// changes the draft or `m_message` has to end here, as nothing watches the two for changes.
void StationsScreen::refreshBar()
{
    if (!m_bar)
        return;
    m_bar->setVisible(m_draft.dirty());
    m_bar->setMessage(m_message);
    m_bar->setSaving(saving());
    m_addStation->setEnabled(true);
}

} // namespace features::pos_settings
