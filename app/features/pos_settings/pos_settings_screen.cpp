/*
 * Builds the point-of-sale settings form and ties it to two JSON copies of the settings, one as
 * loaded and one as edited. Loading a configuration fills both copies and the controls; after that
 * a control's change callback writes into the edited copy, through setKey or, for the two kitchen
 * minutes, through thresholdsEdited, and refresh redraws from that copy. m_taking is raised while
 * code fills controls, so that their callbacks are not taken for edits by the user. The editor has
 * to be built before a configuration is loaded, since loading writes to its fields without
 * checking them.
 */
#include "features/pos_settings/pos_settings_screen.h"

#include "base/async.h"
#include "features/pos_settings/settings_editors.h"
#include "pos/models/config_edits.h"
#include "pos/widgets/pos_kit.h"
#include "ui/fields.h"
#include "ui/flow_layout.h"
#include "ui/keyboard_scroll.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace features::pos_settings {

namespace {

const QString kConflictText = QStringLiteral("Ayarlar başka bir yerde değişti. Yeniden yükleyin.");
// Option value for "no choice" in the station and printer selects. Their callbacks turn it into
// JSON null, and takeLists turns a missing id back into it, so the text itself is not stored in
// the settings.
const QString kNoneValue = QStringLiteral("__none__");

// Sets both the order of the chips on screen and the order in which the chosen methods are written
// back, whatever order they were clicked in.
const QList<pos::PosPaymentMethod> kMethodOrder {pos::PosPaymentMethod::cash,        pos::PosPaymentMethod::card,
                                                 pos::PosPaymentMethod::mealVoucher, pos::PosPaymentMethod::transfer,
                                                 pos::PosPaymentMethod::onAccount,   pos::PosPaymentMethod::other};

QString wire(pos::PosPaymentMethod method)
{
    // The length is passed along with the pointer, so the conversion does not look for a
    // terminating zero.
    return QString::fromLatin1(pos::wireText(method).data(), qsizetype(pos::wireText(method).size()));
}

struct SwitchSpec {
    // The callbacks keep this pointer rather than a copy of the text, so it has to point at
    // something that outlives the screen, as a string literal does.
    const char* key;
    const char* title;
    const char* subtitle;
};
const SwitchSpec kSwitches[] = {
    {"waiterSeesAllTables", "Garsonlar tüm masaları görsün", "Kapalıysa garson başkasının masasını yalnız dolu olarak görür."},
    {"waitersCanTakePayment", "Garsonlar ödeme alabilsin", nullptr},
    {"cashiersCanDiscount", "Kasiyerler indirim yapabilsin", nullptr},
    {"printBillOnRequest", "Hesap istenince fiş yazdır", nullptr},
};

QWidget* card(const QString& title, QWidget* content, const QString& key = {})
{
    ui::SectionCard::Options options;
    options.title = title;
    auto* section = new ui::SectionCard(content, options);
    if (!key.isEmpty())
        section->setObjectName(key);
    return section;
}

QWidget* column(QWidget* parent = nullptr)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    return widget;
}

// A missing key, a null or a value of another type gives an empty string, so a text field can be
// filled without a check of its own.
QString textOf(const Json& settings, const char* key)
{
    const auto it = settings.find(key);
    return it != settings.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Unlike textOf, this keeps "no id" apart from a stored text, which lets the caller put kNoneValue
// in its place.
std::optional<QString> idOf(const Json& settings, const char* key)
{
    const auto it = settings.find(key);
    if (it == settings.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Keeps the order of the stored list and skips entries that are not strings. A missing key or a
// value that is not an array gives an empty list.
QStringList textsOf(const Json& settings, const char* key)
{
    QStringList values;
    const auto it = settings.find(key);
    if (it == settings.end() || !it->is_array())
        return values;
    for (const Json& value : *it) {
        if (value.is_string())
            values.append(QString::fromStdString(value.get<std::string>()));
    }
    return values;
}

Json jsonTexts(const QStringList& values)
{
    // Starting from an explicit array makes an empty list come out as [] and not as null, so
    // clearing a list is still written as a list.
    Json list = Json::array();
    for (const QString& value : values)
        list.push_back(value.toStdString());
    return list;
}

} // namespace

PosSettingsScreen::PosSettingsScreen(cloud::Workspace& workspace, QWidget* parent)
    : pos::kit::PosConfigPage(workspace, kConflictText, parent)
{
    setObjectName(QStringLiteral("pos-settings-screen"));
    // Covers state changes that come without a new configuration, such as a save starting or
    // ending: the save bar and the plain controls are brought up to date, while the text fields
    // are left as they are.
    connect(this, &PosConfigPage::stateChanged, this, [this] { refresh(); });
}

// Creates the controls without values; configLoaded and refresh fill them later. The callbacks
// hold a QPointer to the screen and test it, so one that runs after the screen is gone does
// nothing.
QWidget* PosSettingsScreen::buildEditor()
{
    auto* content = column();
    content->layout()->setContentsMargins(0, 0, 8, 16);
    const QPointer<PosSettingsScreen> self(this);

    // Genel
    auto* general = column();
    ui::AppSelect::Options vat;
    vat.label = QStringLiteral("Varsayılan KDV");
    vat.key = QStringLiteral("pos-settings-vat");
    for (int rate : {0, 1, 10, 20})
        vat.options.push_back({QString::number(rate), QStringLiteral("%") + QString::number(rate)});
    // The fallback of 10 is the same one refresh shows when the key is missing, so the two have to
    // be changed together.
    vat.onChanged = [self](const std::optional<QString>& value) {
        if (self)
            self->setKey("defaultVatRatePercent", Json(value ? value->toLongLong() : 10));
    };
    m_vat = new ui::AppSelect(vat);
    general->layout()->addWidget(m_vat);
    ui::AppSelect::Options day;
    day.label = QStringLiteral("Gün başlangıç saati");
    day.helper = QStringLiteral("Bu saatten önceki satışlar önceki güne yazılır.");
    day.key = QStringLiteral("pos-settings-day-start");
    // Offers 0 to 8, stored as plain numbers and shown padded to two digits: hour 4 has the value
    // "4" and the label "04:00".
    for (int hour = 0; hour <= 8; ++hour)
        day.options.push_back({QString::number(hour), QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'))});
    // As with the VAT rate, the fallback of 4 has its twin in refresh.
    day.onChanged = [self](const std::optional<QString>& value) {
        if (self)
            self->setKey("businessDayStartHour", Json(value ? value->toLongLong() : 4));
    };
    m_dayStart = new ui::AppSelect(day);
    general->layout()->addWidget(m_dayStart);
    // The station and printer choices follow the configuration: made once here, their options
    // taken in place from every configuration read or saved.
    ui::AppSelect::Options station;
    station.label = QStringLiteral("Varsayılan mutfak istasyonu");
    station.key = QStringLiteral("pos-settings-default-station");
    // Both an empty choice and the "Yok" entry are stored as null, which clears the default
    // station instead of leaving the old id in place.
    station.onChanged = [self](const std::optional<QString>& value) {
        if (self)
            self->setKey("defaultStationId", value && *value != kNoneValue ? Json(value->toStdString()) : Json(nullptr));
    };
    m_station = new ui::AppSelect(station);
    general->layout()->addWidget(m_station);
    content->layout()->addWidget(card(QStringLiteral("Genel"), general));

    // Fiş
    auto* receipt = column();
    ui::AppSelect::Options printer;
    printer.label = QStringLiteral("Fiş yazıcısı");
    printer.key = QStringLiteral("pos-settings-receipt-printer");
    printer.onChanged = [self](const std::optional<QString>& value) {
        if (self)
            self->setKey("receiptPrinterId", value && *value != kNoneValue ? Json(value->toStdString()) : Json(nullptr));
    };
    m_printer = new ui::AppSelect(printer);
    receipt->layout()->addWidget(m_printer);
    // Makes a receipt text field bound to one settings key. The key is captured as a pointer, so
    // callers have to pass a string literal.
    const auto textField = [self](const QString& label, const QString& key, const char* settingKey) {
        ui::AppTextField::Options options;
        options.label = label;
        options.optional = true;
        options.maxLength = 200;
        options.maxLines = 3;
        options.fieldKey = key;
        options.onChanged = [self, settingKey](const QString& text) {
            // The edited copy gets the trimmed text while the field keeps what was typed. refresh
            // does not write the text back, so a space typed at the end is not taken away while
            // the user goes on typing.
            if (self && !self->m_taking)
                self->setKey(settingKey, Json(pos::jsTrim(text).toStdString()));
        };
        return new ui::AppTextField(options);
    };
    m_header = textField(QStringLiteral("Fiş üst bilgisi"), QStringLiteral("pos-settings-receipt-header"), "receiptHeader");
    m_footer = textField(QStringLiteral("Fiş alt bilgisi"), QStringLiteral("pos-settings-receipt-footer"), "receiptFooter");
    receipt->layout()->addWidget(m_header);
    receipt->layout()->addWidget(m_footer);
    content->layout()->addWidget(card(QStringLiteral("Fiş"), receipt));

    // Ödeme
    auto* payment = column();
    auto* methodsCaption = new ui::WrappedText(QStringLiteral("Ödeme yöntemleri"), 0);
    methodsCaption->setFont(ui::appFont(13, QFont::Bold));
    payment->layout()->addWidget(methodsCaption);
    auto* chips = new QWidget();
    auto* chipFlow = new ui::FlowLayout(chips, 8, 8, ui::FlowLayout::SizeHint::widestItem);
    for (pos::PosPaymentMethod method : kMethodOrder) {
        const QString text = wire(method);
        // Works out the new list from the edited copy and not from the chips' own look. With cash
        // and transfer on, a click on card walks kMethodOrder and gives cash, card, transfer; a
        // second click on card gives cash, transfer again.
        auto* chip = new pos::kit::PosChoiceChip(pos::labelOf(method), false, [self, text] {
            if (!self)
                return;
            QStringList on = textsOf(self->m_edited, "paymentMethods");
            const bool wasOn = on.contains(text);
            QStringList next;
            for (pos::PosPaymentMethod candidate : kMethodOrder) {
                const QString candidateText = wire(candidate);
                const bool isOn = candidateText == text ? !wasOn : on.contains(candidateText);
                if (isOn)
                    next.append(candidateText);
            }
            if (next.isEmpty())
                return; // the last method stays on
            // Methods this program does not know (a newer hub's) stay in the list, after ours.
            Json methods = jsonTexts(next);
            // Only entries that map to unknown are copied over. The known ones are already in the
            // new list, so copying them too would double them or bring back the method just
            // switched off.
            if (const auto held = self->m_edited.find("paymentMethods"); held != self->m_edited.end() && held->is_array()) {
                for (const Json& entry : *held) {
                    if (pos::fromWire<pos::PosPaymentMethod>(entry) == pos::PosPaymentMethod::unknown)
                        methods.push_back(entry);
                }
            }
            self->setKey("paymentMethods", std::move(methods));
        });
        chip->setObjectName(QStringLiteral("pos-settings-method-") + text);
        chip->setAccessibleName(pos::labelOf(method));
        chipFlow->addWidget(chip);
        // Kept by wire text, the same text the settings list holds, so refresh can set each chip
        // with a plain lookup.
        m_methods.insert(text, chip);
    }
    payment->layout()->addWidget(chips);
    // The list editors are made once and take each configuration's lists in place, so a save or
    // a reload keeps their chips, the text being typed into them and the focus.
    const auto listEditor = [this, self](const char* key, const QString& label, const QString& prefix, int entries, int length) {
        // Makes one list editor and records it in m_lists under its settings key, which is how
        // takeLists later finds the values for it. An editor created without this step would not
        // be filled on load.
        TextListEditor::Options options;
        options.label = label;
        options.prefix = prefix;
        options.maxEntries = entries;
        options.maxLength = length;
        // The editor reports its whole list after each change, so the key is replaced outright and
        // no single entry has to be merged.
        options.onChanged = [self, key](const QStringList& values) {
            if (self)
                self->setKey(key, jsonTexts(values));
        };
        auto* editor = new TextListEditor(options);
        editor->setObjectName(prefix);
        m_lists.push_back({key, editor});
        return editor;
    };
    payment->layout()->addWidget(
        listEditor("mealVoucherBrands", QStringLiteral("Yemek kartı markaları"), QStringLiteral("pos-settings-brands"), 12, 30));
    content->layout()->addWidget(card(QStringLiteral("Ödeme"), payment));

    // Mutfak ekranı
    auto* kitchen = column();
    auto* thresholds = new QWidget();
    auto* thresholdRow = new QHBoxLayout(thresholds);
    thresholdRow->setContentsMargins(0, 0, 0, 0);
    thresholdRow->setSpacing(12);
    // Makes a field for minutes, limited to three digits. It has no settings key of its own,
    // because the two thresholds are checked as a pair.
    const auto numberField = [self](const QString& label, const QString& key) {
        ui::AppTextField::Options options;
        options.label = label;
        options.numeric = true;
        options.maxLength = 3;
        options.fieldKey = key;
        options.onChanged = [self](const QString&) {
            // thresholdsEdited does not look at m_taking itself, so the test has to stand here.
            // Take 5 and 10 on screen and 12 and 20 being loaded: once the first field is set, an
            // unguarded call would read 12 with the old 10 and write that 10 over the freshly
            // loaded 20.
            if (self && !self->m_taking)
                self->thresholdsEdited();
        };
        auto* field = new ui::AppTextField(options);
        pos::kit::digitsOnly(field->lineEdit(), 3);
        field->lineEdit()->setAccessibleName(label);
        return field;
    };
    m_yellow = numberField(QStringLiteral("Sarı eşik (dk)"), QStringLiteral("pos-settings-yellow"));
    m_red = numberField(QStringLiteral("Kırmızı eşik (dk)"), QStringLiteral("pos-settings-red"));
    thresholdRow->addWidget(m_yellow, 1);
    thresholdRow->addWidget(m_red, 1);
    kitchen->layout()->addWidget(thresholds);
    m_thresholdText = new ui::WrappedText(QString(), 0);
    m_thresholdText->setObjectName(QStringLiteral("pos-settings-threshold-error"));
    m_thresholdText->setColour(ui::palette::danger);
    m_thresholdText->setFont(ui::appFont(12, QFont::Normal));
    kitchen->layout()->addWidget(m_thresholdText);
    content->layout()->addWidget(card(QStringLiteral("Mutfak ekranı"), kitchen));

    // Kurallar
    auto* rules = column();
    for (const SwitchSpec& spec : kSwitches) {
        const char* key = spec.key;
        // Starts as off; refresh sets the real value from the edited copy. The settings key also
        // forms the row's object name, for example "pos-settings-printBillOnRequest".
        auto* row = new pos::kit::SettingsSwitch(
            QString::fromUtf8(spec.title), spec.subtitle ? std::optional<QString>(QString::fromUtf8(spec.subtitle)) : std::nullopt, false,
            [self, key](bool on) {
                if (self)
                    self->setKey(key, Json(on));
            },
            QStringLiteral("pos-settings-") + QString::fromLatin1(key));
        rules->layout()->addWidget(row);
        m_switches.insert(QString::fromLatin1(key), row);
    }
    content->layout()->addWidget(card(QStringLiteral("Kurallar"), rules));

    // Hızlı satış and Gerekçeler
    auto* quickSale = column();
    // Starts empty and is filled by takeLists. On a change the whole preset list is turned into
    // JSON again and replaces the stored one.
    m_presets = new DiscountPresetEditor({}, [self](const QList<pos::PosDiscountPreset>& list) {
        if (!self)
            return;
        Json items = Json::array();
        for (const pos::PosDiscountPreset& preset : list)
            items.push_back(preset.toJson());
        self->setKey("discountPresets", std::move(items));
    });
    m_presets->setObjectName(QStringLiteral("pos-settings-presets"));
    quickSale->layout()->addWidget(m_presets);
    m_quickProducts = new QuickProductsEditor(workspace(), {}, [self](const QStringList& ids) {
        if (self)
            self->setKey("quickProductIds", jsonTexts(ids));
    });
    m_quickProducts->setObjectName(QStringLiteral("pos-settings-quick"));
    quickSale->layout()->addWidget(m_quickProducts);
    content->layout()->addWidget(card(QStringLiteral("Hızlı satış"), quickSale, QStringLiteral("pos-settings-quick-sale")));
    auto* reasons = column();
    // The array ends with this method but the texts it points to are literals, so the key pointers
    // that listEditor stores in m_lists and in its callback stay valid.
    const struct {
        const char* key;
        const char* label;
        const char* prefix;
    } reasonLists[] = {{"voidReasons", "İptal gerekçeleri", "pos-settings-void"},
                       {"discountReasons", "İndirim gerekçeleri", "pos-settings-discount"},
                       {"complimentaryReasons", "İkram gerekçeleri", "pos-settings-complimentary"}};
    for (const auto& reason : reasonLists)
        reasons->layout()->addWidget(listEditor(reason.key, QString::fromUtf8(reason.label), QString::fromLatin1(reason.prefix), 20, 60));
    content->layout()->addWidget(card(QStringLiteral("Gerekçeler"), reasons));
    // column() gives its widget a QVBoxLayout, which makes the cast valid; QLayout itself has no
    // addStretch. The stretch takes up spare height so that the cards stay at the top.
    static_cast<QVBoxLayout*>(content->layout())->addStretch(1);

    auto* scroll = new ui::KeyboardSafeScroll(content, {}, 208);
    // Assigned after the other controls have been made. refresh relies on this: a bar that is set
    // means the controls it touches exist as well.
    m_bar = pos::kit::saveBarFor(this);
    return new pos::kit::SettingsFormFrame(scroll, m_bar);
}

// Replaces the edited copy and the field contents with the given configuration, so edits not yet
// saved are lost. discard uses this on purpose.
void PosSettingsScreen::configLoaded(const pos::PosRestaurantConfig& config)
{
    // Stays raised until the fields and lists are filled, because setting them can run the same
    // callbacks as typing does.
    m_taking = true;
    // Both copies start out equal, so changes() has nothing to report until the user edits
    // something.
    m_loaded = config.settings.toJson();
    m_edited = config.settings.toJson();
    m_header->setText(textOf(m_edited, "receiptHeader"));
    m_footer->setText(textOf(m_edited, "receiptFooter"));
    m_yellow->setText(QString::number(config.settings.kitchenYellowAfterMinutes));
    m_red->setText(QString::number(config.settings.kitchenRedAfterMinutes));
    // An error found in the old field contents does not apply to the new numbers, and dirty()
    // would keep the save bar showing because of it.
    m_thresholdError.reset();
    // Has to come after m_edited is set, since the selected ids and the list values are read from
    // there and not from the configuration.
    takeLists(config);
    m_taking = false;
    // Runs with m_taking lowered, after everything is in place; refresh raises and lowers the flag
    // for itself.
    refresh();
}

// Fills the controls whose options or entries depend on the configuration. It expects m_taking to
// be raised by the caller, which makes setKey ignore any callback set off on the way.
void PosSettingsScreen::takeLists(const pos::PosRestaurantConfig& config)
{
    std::vector<ui::AppSelect::Option> stations {{kNoneValue, QStringLiteral("Yok")}};
    for (const pos::PosStation& s : config.stations)
        stations.push_back({s.id, s.name});
    // Options and selection are handed over together, so the selected id is looked up among the
    // new stations and not the previous ones.
    m_station->setOptions(std::move(stations), idOf(m_edited, "defaultStationId").value_or(kNoneValue));
    std::vector<ui::AppSelect::Option> printers {{kNoneValue, QStringLiteral("Yok")}};
    for (const pos::PosPrinter& p : config.printers)
        printers.push_back({p.id, p.name});
    m_printer->setOptions(std::move(printers), idOf(m_edited, "receiptPrinterId").value_or(kNoneValue));

    // Each editor gets the list stored under the key it was registered with; a missing key empties
    // the editor.
    for (const auto& [key, editor] : m_lists)
        editor->setValues(textsOf(m_edited, key));
    QList<pos::PosDiscountPreset> presets;
    const auto presetList = m_edited.find("discountPresets");
    if (presetList != m_edited.end() && presetList->is_array()) {
        for (const Json& item : *presetList)
            presets.append(pos::PosDiscountPreset::fromJson(item));
    }
    m_presets->setPresets(std::move(presets));
    m_quickProducts->setIds(textsOf(m_edited, "quickProductIds"));
}

// The common way in for edits other than the kitchen thresholds. The key is added if the edited
// copy lacks it, and nothing happens while controls are being filled or before a configuration is
// there.
void PosSettingsScreen::setKey(const char* key, Json value)
{
    if (m_taking || !config())
        return;
    m_edited[key] = std::move(value);
    refresh();
}

// Reads both fields whichever one changed, since the check needs the pair.
void PosSettingsScreen::thresholdsEdited()
{
    const auto number = [](const QString& text) -> std::optional<qint64> {
        bool ok = false;
        const qint64 value = text.trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(value) : std::nullopt;
    };
    // Text that is not a number leaves the last number in the edited copy. If 15 is stored and the
    // field is cleared, the copy still says 15, so the error text and not the copy has to tell
    // what is wrong with the field.
    if (const auto yellow = number(m_yellow->text()))
        m_edited["kitchenYellowAfterMinutes"] = *yellow;
    if (const auto red = number(m_red->text()))
        m_edited["kitchenRedAfterMinutes"] = *red;
    m_thresholdError = pos::thresholdProblem(m_yellow->text(), m_red->text());
    refresh();
}

Json PosSettingsScreen::changes() const
{
    Json changes = pos::settingsChanges(m_loaded, m_edited);
    // This form has no control for the key, so it is kept out of the request and cannot make the
    // form count as changed.
    changes.erase("requireGuestCount");
    return changes;
}

// A threshold error counts as a change of its own. A field that cannot be read leaves the edited
// copy as it was, and without this test the save bar would disappear while the field still shows
// the wrong text.
bool PosSettingsScreen::dirty() const
{
    return config() && (!changes().empty() || m_thresholdError.has_value());
}

void PosSettingsScreen::save()
{
    if (!config())
        return;
    // Checked again from the fields themselves, because the edited copy may hold an older number
    // than the one on screen. With a problem, nothing is sent and refresh shows the text.
    m_thresholdError = pos::thresholdProblem(m_yellow->text(), m_red->text());
    if (m_thresholdError) {
        refresh();
        return;
    }
    Json body = changes();
    if (body.empty())
        return;
    // The body is captured by value, so edits made while the request is under way do not alter
    // what is sent. The revision comes in as an argument when the write is carried out.
    pos::kit::PosConfigPage::Write write = [body](pos::client::PosCloudApi cloud, qint64 revision) { return cloud.patchSettings(revision, body); };
    auto task = saveConfig(std::move(write), QStringLiteral("POS ayarları kaydedildi."));
    core::fireAndForget(std::move(task), QStringLiteral("point-of-sale settings"));
}

// Takes the held configuration in again as if it had just been loaded, which resets fields, lists
// and the threshold error in one go.
void PosSettingsScreen::discard()
{
    if (config())
        configLoaded(*config());
}

// Brings selects, chips, switches, the error line and the save bar in line with the edited copy.
// The text fields and list editors are left out: they hold what the user is typing, and rewriting
// them after every edit would disturb it.
void PosSettingsScreen::refresh()
{
    if (!m_bar || !config())
        return;
    m_taking = true;
    const Json& s = m_edited;
    // A missing key or a value that is not a whole number gives the fallback, so the select still
    // has something to show.
    const auto intOf = [&s](const char* key, qint64 fallback) {
        const auto it = s.find(key);
        return it != s.end() && it->is_number_integer() ? it->get<qint64>() : fallback;
    };
    m_vat->setValue(QString::number(intOf("defaultVatRatePercent", 10)));
    m_dayStart->setValue(QString::number(intOf("businessDayStartHour", 4)));
    const QStringList methods = textsOf(s, "paymentMethods");
    for (auto it = m_methods.cbegin(); it != m_methods.cend(); ++it)
        it.value()->setSelected(methods.contains(it.key()));
    for (auto it = m_switches.cbegin(); it != m_switches.cend(); ++it) {
        // A switch is on only for a stored true; a missing key, a null or another type shows as
        // off, and nothing is written back for it.
        const auto value = s.find(it.key().toStdString());
        it.value()->setValue(value != s.end() && value->is_boolean() && value->get<bool>());
    }
    m_thresholdText->setText(m_thresholdError.value_or(QString()));
    m_thresholdText->setVisible(m_thresholdError.has_value());
    m_taking = false;
    // Worked out anew on each refresh, so changing a value back to what was loaded hides the bar
    // again when nothing else differs.
    m_bar->setVisible(dirty());
    m_bar->setSaving(saving());
}

} // namespace features::pos_settings
