/*
 * Turns what is typed on the point-of-sale settings pages into checked values, and stored settings
 * back into editable ones. The form checks keep no state, stop at the first problem and return its
 * Turkish message. StationsDraft does hold state: take() loads a configuration, the page edits its
 * public fields and product edits, validate() checks them, and stationInput(), categoryInput() and
 * productInput() build what a save writes. snapshot() serialises those same results, so dirty()
 * compares saved content and not raw typing. While editing, kInheritStation stands for no entry
 * and kNoKitchen for an explicit null.
 */
#include "pos/models/config_edits.h"

#include "base/money.h"
#include "base/text.h"
#include "pos/models/ids.h"

#include <QSet>

#include <algorithm>

namespace pos {

namespace {

// Accepts ASCII digits only; QChar::isDigit would also let digits of other scripts through.
bool allDigits(const QString& text)
{
    // all_of is true for an empty range, so without this test an empty field would pass as a
    // number.
    if (text.isEmpty())
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

/// A whole number of at most 18 digits, or none.
std::optional<qint64> wholeNumber(const QString& text)
{
    // The largest qint64 has 19 digits, so 18 digits cannot overflow the conversion and a caller
    // may negate the result. Leading zeros count towards the 18.
    if (!allDigits(text) || text.size() > 18)
        return std::nullopt;
    return text.toLongLong();
}

} // namespace

// One leading minus is split off and the rest must be plain digits, so "+5", "- 5" and "5.0" give
// none. With bounds 0 to 10, " 7 " gives 7, "-0" gives 0, and "-3" parses but fails the range
// test.
std::optional<qint64> parseBoundedInt(const QString& text, qint64 least, qint64 greatest)
{
    const QString trimmed = text.trimmed();
    QString digits = trimmed;
    bool negative = false;
    if (digits.startsWith(QLatin1Char('-'))) {
        negative = true;
        digits.remove(0, 1);
    }
    const auto value = wholeNumber(digits);
    if (!value)
        return std::nullopt;
    const qint64 signedValue = negative ? -*value : *value;
    if (signedValue < least || signedValue > greatest)
        return std::nullopt;
    return signedValue;
}

// ----- routing

std::optional<QString> kitchenStationOf(const PosRestaurantConfig& config, const QString& productId, const QString& category)
{
    // A stored null counts as present, so a product kept out of the kitchen ends the search here
    // with none and does not fall through to its category.
    if (const auto setting = config.productSetting(productId); setting && setting->stationId.present())
        return setting->stationId.value();
    // An existing category setting decides even when its station is empty: that means no kitchen,
    // and the default station is not consulted.
    if (const auto setting = config.categorySetting(category))
        return setting->stationId;
    return config.settings.defaultStationId;
}

// Folds the three states of the stored stationId into one string: absent keeps kInheritStation,
// null becomes kNoKitchen, and a value is the station id. A missing VAT rate becomes -1, which
// keeps a stored 0 percent distinct from no rate.
ProductSettingEdit ProductSettingEdit::of(const PosProductSetting& setting)
{
    ProductSettingEdit edit;
    if (setting.stationId.present())
        edit.station = setting.stationId.value() ? *setting.stationId.value() : kNoKitchen;
    edit.vat = setting.vatRatePercent.value_or(-1);
    edit.optionGroupIds = setting.optionGroupIds.value_or(QStringList());
    edit.hidden = setting.posHidden.value_or(false);
    edit.sortOrder = setting.sortOrder;
    return edit;
}

// Reverses of() and leaves out fields that are at their default. An empty group list and hidden ==
// false look the same as absent values here, so neither is written.
std::optional<PosProductSetting> ProductSettingEdit::toSetting(const QString& productId) const
{
    // A kept sort order is enough to write a setting. Without that part of the test, a product
    // whose only stored value is its position would lose it on the next save.
    if (station == kInheritStation && vat == -1 && optionGroupIds.isEmpty() && !hidden && !sortOrder)
        return std::nullopt;
    PosProductSetting setting;
    setting.productId = productId;
    // The null has to be written out: with stationId merely missing, kitchenStationOf() would go
    // on to the category.
    if (station == kNoKitchen)
        setting.stationId = Opt<QString>::null();
    else if (station != kInheritStation)
        setting.stationId = Opt<QString>(station);
    if (vat != -1)
        setting.vatRatePercent = vat;
    if (!optionGroupIds.isEmpty())
        setting.optionGroupIds = optionGroupIds;
    if (hidden)
        setting.posHidden = true;
    setting.sortOrder = sortOrder;
    return setting;
}

QString stationDisplayName(const StationEdit& station)
{
    return jsTrim(station.name).isEmpty() ? QStringLiteral("Adsız istasyon") : station.name;
}

QList<StationChoice> stationChoices(const QList<StationEdit>& stations, const QString& inheritLabel)
{
    QList<StationChoice> choices;
    choices.reserve(stations.size() + 2);
    choices.append({kInheritStation, inheritLabel});
    // Inactive stations stay in the list, so a choice that already points at one still has an
    // entry to show.
    for (const StationEdit& station : stations)
        choices.append({station.id, stationDisplayName(station) + (station.active ? QString() : QStringLiteral(" (pasif)"))});
    choices.append({kNoKitchen, QStringLiteral("Mutfağa gönderme")});
    return choices;
}

// Returns ascending row indexes, not products. Names and categories must arrive already folded
// with core::searchKey, because only the query is folded here.
QList<int> matchingProducts(const QStringList& foldedNames, const QStringList& foldedCategories, const QString& query)
{
    QList<int> rows;
    const QString key = core::searchKey(query.trimmed());
    // The two lists are read in step, so the shorter length keeps both indexes in range.
    const int count = int(std::min(foldedNames.size(), foldedCategories.size()));
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (key.isEmpty() || foldedNames[i].contains(key) || foldedCategories[i].contains(key))
            rows.append(i);
    }
    return rows;
}

// Folds each name and category again on every call; the overload on folded lists saves that work
// while the menu stays the same.
QList<int> matchingProducts(const QList<StationsProduct>& products, const QString& query)
{
    QStringList names;
    QStringList categories;
    names.reserve(products.size());
    categories.reserve(products.size());
    for (const StationsProduct& product : products) {
        names.append(core::searchKey(product.name));
        categories.append(core::searchKey(product.category));
    }
    return matchingProducts(names, categories, query);
}

// ----- the stations draft

void StationsDraft::take(const PosRestaurantConfig& config)
{
    m_config = config;
    QList<PosStation> sorted = config.stations;
    // The stable sort keeps stations with equal sortOrder in their stored order. From here on the
    // list position is the order, and stationInput() numbers it afresh.
    std::stable_sort(sorted.begin(), sorted.end(), [](const PosStation& a, const PosStation& b) { return a.sortOrder < b.sortOrder; });
    stations.clear();
    for (const PosStation& station : sorted)
        stations.append({station.id, station.name, station.printerId, station.active});
    categoryChoices.clear();
    // A stored setting without a station means no kitchen. A category without a setting gets no
    // entry, which reads as inherit.
    for (const PosCategorySetting& setting : config.categorySettings)
        categoryChoices.insert(setting.category, setting.stationId ? *setting.stationId : kNoKitchen);
    defaultStationId = config.settings.defaultStationId;
    m_productEdits.clear();
    m_productIndex.clear();
    // Going through setProductEdit() fills the list and its index together. A product id that
    // occurs twice keeps its first position and its last values.
    for (const PosProductSetting& setting : config.productSettings)
        setProductEdit(setting.productId, ProductSettingEdit::of(setting));
    // This must come before the snapshot: snapshot() calls categoryInput(), which walks
    // m_categories, so an outdated list would leave categories of the new configuration out of the
    // saved text.
    rebuildCategories();
    m_savedSnapshot = snapshot();
}

void StationsDraft::setProducts(std::optional<QList<StationsProduct>> products)
{
    m_products = std::move(products);
    rebuildCategories();
}

// Lists the menu's categories by first appearance, then configured categories that no product
// uses, by sortOrder. Products in A, B, A with settings for B and C give A, B, C. The second part
// matters because categoryInput() writes only categories in this list, so a setting missing from
// it would be lost on save.
void StationsDraft::rebuildCategories()
{
    m_categories.clear();
    QSet<QString> seen;
    if (m_products) {
        for (const StationsProduct& product : *m_products) {
            if (!seen.contains(product.category)) {
                seen.insert(product.category);
                m_categories.append(product.category);
            }
        }
    }
    if (m_config) {
        QList<PosCategorySetting> settings = m_config->categorySettings;
        std::stable_sort(settings.begin(), settings.end(),
                         [](const PosCategorySetting& a, const PosCategorySetting& b) { return a.sortOrder < b.sortOrder; });
        for (const PosCategorySetting& setting : settings) {
            if (!seen.contains(setting.category)) {
                seen.insert(setting.category);
                m_categories.append(setting.category);
            }
        }
    }
}

bool StationsDraft::addStation(const QString& id)
{
    if (stations.size() >= kMaxStations)
        return false;
    stations.append({id, QString(), std::nullopt, true});
    return true;
}

// References are cleared together with the station, so a save does not write an id that is no
// longer in the list. A product edit left with nothing of its own stays in m_productEdits, and
// productInput() drops it.
void StationsDraft::removeStation(const QString& id)
{
    stations.erase(std::remove_if(stations.begin(), stations.end(), [&](const StationEdit& s) { return s.id == id; }), stations.end());
    for (auto it = categoryChoices.begin(); it != categoryChoices.end(); ++it) {
        if (it.value() == id)
            it.value() = kInheritStation;
    }
    for (auto& [productId, edit] : m_productEdits) {
        if (edit.station == id)
            edit.station = kInheritStation;
    }
    if (defaultStationId == id)
        defaultStationId.reset();
}

// Returns a copy, so a change to it takes effect only when handed back through setProductEdit().
ProductSettingEdit StationsDraft::productEdit(const QString& productId) const
{
    const auto it = m_productIndex.constFind(productId);
    return it == m_productIndex.cend() ? ProductSettingEdit() : m_productEdits[std::size_t(*it)].second;
}

void StationsDraft::setProductEdit(const QString& productId, const ProductSettingEdit& edit)
{
    const auto it = m_productIndex.constFind(productId);
    if (it != m_productIndex.cend()) {
        m_productEdits[std::size_t(*it)].second = edit;
        return;
    }
    // The size before the append is the position the new pair will take, so this line must precede
    // emplace_back. Stored positions stay valid because edits are not erased one by one; take()
    // clears both containers together.
    m_productIndex.insert(productId, int(m_productEdits.size()));
    m_productEdits.emplace_back(productId, edit);
}

// Numbers the stations from 0 by list position, so moving an entry within `stations` is what
// changes its saved order. Names are trimmed here and not while typing.
QList<PosStation> StationsDraft::stationInput() const
{
    QList<PosStation> result;
    qint64 position = 0;
    for (const StationEdit& station : stations)
        result.append({station.id, jsTrim(station.name), position++, station.active, station.printerId});
    return result;
}

// The sort order is the index in the whole category list, including categories skipped as
// inheriting, so it can have gaps: with A, B, C and only B inheriting, A gets 0 and C gets 2.
QList<PosCategorySetting> StationsDraft::categoryInput() const
{
    QList<PosCategorySetting> result;
    for (qsizetype i = 0; i < m_categories.size(); ++i) {
        const auto it = categoryChoices.constFind(m_categories[i]);
        if (it == categoryChoices.cend() || *it == kInheritStation)
            continue;
        const std::optional<QString> station = *it == kNoKitchen ? std::nullopt : std::optional<QString>(*it);
        // Indexes above 999 all get sort order 999.
        result.append({m_categories[i], station, std::clamp<qint64>(i, 0, 999)});
    }
    return result;
}

QList<PosProductSetting> StationsDraft::productInput() const
{
    QList<PosProductSetting> result;
    for (const auto& [productId, edit] : m_productEdits) {
        if (auto setting = edit.toSetting(productId))
            result.append(std::move(*setting));
    }
    return result;
}

std::optional<QString> StationsDraft::validate() const
{
    for (const StationEdit& station : stations) {
        if (!fitsPosText(station.name, 40, 1))
            return QStringLiteral("İstasyon adları 1–40 karakter olmalı.");
        if (station.printerId) {
            // Before take() there is no printer list, so any chosen printer counts as unknown.
            const bool known = m_config && std::any_of(m_config->printers.cbegin(), m_config->printers.cend(), [&](const PosPrinter& p) {
                                   return p.id == *station.printerId;
                               });
            if (!known)
                return QStringLiteral("Bir istasyonun yazıcısı artık yok; yeniden seçin.");
        }
    }
    // Both limits count what would be written: inheriting categories and products without a value
    // of their own do not use up places.
    if (categoryInput().size() > 200)
        return QStringLiteral("En fazla 200 kategori eşlenebilir.");
    if (productInput().size() > 2000)
        return QStringLiteral("En fazla 2000 ürün ayarı kaydedilebilir.");
    return std::nullopt;
}

QString StationsDraft::snapshot() const
{
    Json root = newObject(4);
    putList(root, "stations", stationInput());
    putList(root, "categorySettings", categoryInput());
    putList(root, "productSettings", productInput());
    if (defaultStationId)
        put(root, "defaultStationId", *defaultStationId);
    else
        root["defaultStationId"] = nullptr;
    return QString::fromStdString(root.dump());
}

bool StationsDraft::defaultStationChanged() const
{
    // Comparing the optionals also catches a station being set where there was none, or cleared.
    // Before take() the answer is false.
    return m_config && defaultStationId != m_config->settings.defaultStationId;
}

// ----- option groups

QString optionPriceText(qint64 kurus)
{
    return kurus == 0 ? QString() : core::formatKurus(kurus, false);
}

std::variant<PosOptionGroup, QString> optionGroupFromForm(const QString& id, const QString& name, const QString& minText, const QString& maxText,
                                                          const QList<OptionDraft>& options)
{
    const QString groupName = jsTrim(name);
    if (!fitsPosText(groupName, 60, 1))
        return QStringLiteral("Grup adı 1–60 karakter olmalı.");
    const auto least = parseBoundedInt(minText, 0, 10);
    if (!least)
        return QStringLiteral("En az 0–10 olmalı.");
    const auto most = parseBoundedInt(maxText, 1, 20);
    if (!most)
        return QStringLiteral("En çok 1–20 olmalı.");
    // Each number can pass its own range and still clash with the other: a minimum of 5 with a
    // maximum of 3 is refused only here.
    if (*most < *least)
        return QStringLiteral("En az seçim en çok seçimden büyük olamaz.");
    if (options.isEmpty())
        return QStringLiteral("En az bir seçenek ekleyin.");
    PosOptionGroup group;
    group.id = id;
    group.name = groupName;
    group.minSelect = *least;
    group.maxSelect = *most;
    for (const OptionDraft& option : options) {
        const QString optionName = jsTrim(option.name);
        if (!fitsPosText(optionName, 60, 1))
            return QStringLiteral("Seçenek adları 1–60 karakter olmalı.");
        const QString priceText = option.price.trimmed();
        // A blank price means no surcharge, which matches optionPriceText() showing 0 as an empty
        // field.
        qint64 price = 0;
        if (!priceText.isEmpty()) {
            const auto parsed = core::parseKurus(priceText);
            // Amounts are in kuruş, 100 to the lira, so the upper limit is 10,000,000 TL. A
            // negative price is refused: an option cannot lower the product's price.
            if (!parsed || *parsed < 0 || *parsed > 1000000000)
                return optionName + QStringLiteral(" için fiyat farkını kontrol edin.");
            price = *parsed;
        }
        group.options.append({option.id, optionName, price, option.active});
    }
    return group;
}

QString optionGroupSummary(const PosOptionGroup& group)
{
    QStringList parts;
    for (const PosOption& option : group.options) {
        parts.append(option.priceDeltaKurus >= 1 ? option.name + QStringLiteral(" (+") + core::formatKurus(option.priceDeltaKurus) + QLatin1Char(')')
                                                 : option.name);
    }
    return parts.join(QStringLiteral(", "));
}

// ----- settings page

QString discountPresetText(const PosDiscountPreset& preset)
{
    // The unit of `value` depends on the kind: whole percent here, kuruş below.
    if (preset.kind == PosDiscountKind::percent)
        return preset.name + QStringLiteral(" · %") + QString::number(preset.value);
    return preset.name + QStringLiteral(" · ") + core::formatKurus(preset.value);
}

std::variant<PosDiscountPreset, QString> parseDiscountPreset(const QList<PosDiscountPreset>& presets, PosDiscountKind kind, const QString& nameText,
                                                             const QString& valueText)
{
    const QString name = jsTrim(nameText);
    if (!fitsPosText(name, 24, 2))
        return QStringLiteral("Ad 2–24 karakter olmalı.");
    if (presets.size() >= 12)
        return QStringLiteral("En fazla 12 hazır indirim eklenebilir.");
    // Both sides are lowercased, so "Kahve" and "KAHVE" count as the same name.
    const QString lowered = name.toLower();
    for (const PosDiscountPreset& preset : presets) {
        if (preset.name.toLower() == lowered)
            return QStringLiteral("Bu adla bir hazır indirim var.");
    }
    qint64 value = 0;
    if (kind == PosDiscountKind::percent) {
        QString text = valueText.trimmed();
        // The sign goes before the second trim, so "%10", "10%" and "10 %" all give 10.
        text.remove(QLatin1Char('%'));
        const auto percent = wholeNumber(text.trimmed());
        if (!percent || *percent < 1 || *percent > 100)
            return QStringLiteral("Yüzde 1–100 arası tam sayı olmalı.");
        value = *percent;
    } else {
        const auto amount = core::parseKurus(valueText);
        if (!amount || *amount < 1)
            return QStringLiteral("Tutarı yazın (örn. 25,00).");
        value = *amount;
    }
    // The id is created only after every check has passed.
    return PosDiscountPreset {newPosId(), name, kind, value};
}

// Walks the edited keys only, so a key that exists in `loaded` but not in `edited` is not
// reported.
Json settingsChanges(const Json& loaded, const Json& edited)
{
    Json changes = Json::object();
    if (!edited.is_object())
        return changes;
    for (auto it = edited.begin(); it != edited.end(); ++it) {
        const auto before = loaded.is_object() ? loaded.find(it.key()) : loaded.end();
        // A key missing from `loaded` is compared as empty text. No JSON value dumps to that, so a
        // new key counts as changed even when its value is null.
        const std::string was = loaded.is_object() && before != loaded.end() ? before->dump() : std::string();
        if (was != it.value().dump())
            changes[it.key()] = it.value();
    }
    return changes;
}

std::optional<QString> thresholdProblem(const QString& yellowText, const QString& redText)
{
    const auto yellow = wholeNumber(yellowText.trimmed());
    const auto red = wholeNumber(redText.trimmed());
    if (!yellow || *yellow < 1 || *yellow > 120)
        return QStringLiteral("Sarı eşik 1–120 dakika olmalı.");
    if (!red || *red < 2 || *red > 240)
        return QStringLiteral("Kırmızı eşik 2–240 dakika olmalı.");
    // The two ranges overlap, so 15 and 15 pass both tests above and are refused only here.
    if (*red <= *yellow)
        return QStringLiteral("Kırmızı eşik sarı eşikten büyük olmalı.");
    return std::nullopt;
}

std::optional<QString> textListProblem(const QStringList& values, const QString& trimmed, int maxEntries, int maxLength)
{
    if (!fitsPosText(trimmed, maxLength, 1))
        return QStringLiteral("1–%1 karakter yazın.").arg(maxLength);
    if (values.size() >= maxEntries)
        return QStringLiteral("En fazla %1 kayıt eklenebilir.").arg(maxEntries);
    // The comparison is exact, so entries that differ only in case are both accepted.
    if (values.contains(trimmed))
        return QStringLiteral("Bu kayıt zaten var.");
    return std::nullopt;
}

} // namespace pos
