/*
 * Converts the restaurant's configuration records to and from JSON and answers look-ups on a
 * loaded configuration. Most records have a constexpr table that pairs JSON keys with member
 * pointers; fromJson and toJson go through the same table, so both directions agree on the keys.
 * Two records need more: PosFloorItem reads its kind a second time as an enum, and
 * PosPrinterConnection chooses its keys in code. The look-ups of PosRestaurantConfig scan its
 * lists and return copies, so changing a result leaves the configuration as it was. A key without
 * a member in its record is not carried from a read to a save.
 */
#include "pos/models/config.h"

#include "pos/models/wire_fields.h"

namespace pos {

namespace {

// Linear search behind the id look-ups below. It returns a copy of the first element the predicate
// accepts, so with duplicate ids the earlier entry wins, and an empty list or no match gives
// nullopt.
template <typename T, typename Pred>
std::optional<T> firstOf(const QList<T>& list, Pred pred)
{
    for (const T& element : list) {
        if (pred(element))
            return element;
    }
    return std::nullopt;
}

// The sizes are optional and marked kOmitWhenEmpty, so an area without them is saved without those
// keys instead of with a made-up size.
constexpr auto kAreaFields = wireFields<PosArea>(wireField("id", &PosArea::id), wireField("name", &PosArea::name),
                                                 wireField("sortOrder", &PosArea::sortOrder), wireField("active", &PosArea::active),
                                                 wireField("width", &PosArea::width, kOmitWhenEmpty),
                                                 wireField("height", &PosArea::height, kOmitWhenEmpty));

constexpr auto kTableFields = wireFields<PosTable>(
    wireField("id", &PosTable::id), wireField("areaId", &PosTable::areaId), wireField("name", &PosTable::name), wireField("seats", &PosTable::seats),
    wireField("shape", &PosTable::shape), wireField("x", &PosTable::x), wireField("y", &PosTable::y), wireField("w", &PosTable::w),
    wireField("h", &PosTable::h), wireField("rotation", &PosTable::rotation), wireField("active", &PosTable::active));

// The kind is kept as the text received, so a kind this client does not know is written back as it came.
constexpr auto kFloorItemFields = wireFields<PosFloorItem>(
    wireField("id", &PosFloorItem::id), wireField("areaId", &PosFloorItem::areaId), wireField("kind", &PosFloorItem::kindText),
    wireField("label", &PosFloorItem::label, kOmitWhenEmpty), wireField("x", &PosFloorItem::x), wireField("y", &PosFloorItem::y),
    wireField("w", &PosFloorItem::w), wireField("h", &PosFloorItem::h), wireField("rotation", &PosFloorItem::rotation));

constexpr auto kStationFields = wireFields<PosStation>(wireField("id", &PosStation::id), wireField("name", &PosStation::name),
                                                       wireField("sortOrder", &PosStation::sortOrder), wireField("active", &PosStation::active),
                                                       wireField("printerId", &PosStation::printerId));

// The category's text is itself the key, with no separate id, so a setting stops matching once its
// category is renamed unless the text here changes too.
constexpr auto kCategorySettingFields = wireFields<PosCategorySetting>(wireField("category", &PosCategorySetting::category),
                                                                       wireField("stationId", &PosCategorySetting::stationId),
                                                                       wireField("sortOrder", &PosCategorySetting::sortOrder));

// Every key but the product's own is an exception to the defaults, written only when set.
constexpr auto kProductSettingFields = wireFields<PosProductSetting>(
    wireField("productId", &PosProductSetting::productId), wireField("stationId", &PosProductSetting::stationId),
    wireField("vatRatePercent", &PosProductSetting::vatRatePercent, kOmitWhenEmpty),
    wireField("optionGroupIds", &PosProductSetting::optionGroupIds, kOmitWhenEmpty),
    wireField("posHidden", &PosProductSetting::posHidden, kOmitWhenEmpty), wireField("sortOrder", &PosProductSetting::sortOrder, kOmitWhenEmpty));

// Amounts are whole kuruş, which avoids rounding: a delta of 1500 on a unit price of 12000 gives
// 13500, that is 135.00 lira.
constexpr auto kOptionFields = wireFields<PosOption>(wireField("id", &PosOption::id), wireField("name", &PosOption::name),
                                                     wireField("priceDeltaKurus", &PosOption::priceDeltaKurus),
                                                     wireField("active", &PosOption::active));

// Options live inside their group and not in a list of their own in the configuration, so removing
// a group removes its options with it.
constexpr auto kOptionGroupFields = wireFields<PosOptionGroup>(
    wireField("id", &PosOptionGroup::id), wireField("name", &PosOptionGroup::name), wireField("minSelect", &PosOptionGroup::minSelect),
    wireField("maxSelect", &PosOptionGroup::maxSelect), wireField("options", &PosOptionGroup::options));

// The connection is a single nested value here; which keys it holds is decided by
// PosPrinterConnection's own fromJson and toJson.
constexpr auto kPrinterFields = wireFields<PosPrinter>(
    wireField("id", &PosPrinter::id), wireField("name", &PosPrinter::name), wireField("connection", &PosPrinter::connection),
    wireField("paperWidthMm", &PosPrinter::paperWidthMm), wireField("encoding", &PosPrinter::encoding),
    wireField("codePageCommand", &PosPrinter::codePageCommand), wireField("cut", &PosPrinter::cut), wireField("copies", &PosPrinter::copies),
    wireField("cashDrawer", &PosPrinter::cashDrawer), wireField("active", &PosPrinter::active));

constexpr auto kMenuProductFields = wireFields<PosMenuProduct>(
    wireField("id", &PosMenuProduct::id), wireField("name", &PosMenuProduct::name), wireField("category", &PosMenuProduct::category),
    wireField("priceKurus", &PosMenuProduct::priceKurus), wireField("active", &PosMenuProduct::active),
    wireField("description", &PosMenuProduct::description, kOmitWhenEmpty));

// Sold-out marks refer to a product by id and are not part of PosRestaurantConfig, so saving the
// configuration does not write them.
constexpr auto kSoldOutFields = wireFields<PosSoldOut>(wireField("productId", &PosSoldOut::productId), wireField("soldOut", &PosSoldOut::soldOut),
                                                       wireField("at", &PosSoldOut::at), wireField("byUserId", &PosSoldOut::byUserId));

// Used for reading only, as PosLocalPrinter has no toJson.
constexpr auto kLocalPrinterFields = wireFields<PosLocalPrinter>(wireField("name", &PosLocalPrinter::name),
                                                                 wireField("isDefault", &PosLocalPrinter::isDefault));

// Revision and the updatedAt and updatedByUserId marks are plain fields: nothing here raises or
// refreshes them, so toJson writes whatever values the record holds. The last three entries are
// left out of the JSON when they hold nothing.
constexpr auto kRestaurantConfigFields = wireFields<PosRestaurantConfig>(
    wireField("restaurantId", &PosRestaurantConfig::restaurantId), wireField("centerId", &PosRestaurantConfig::centerId),
    wireField("revision", &PosRestaurantConfig::revision), wireField("areas", &PosRestaurantConfig::areas),
    wireField("tables", &PosRestaurantConfig::tables), wireField("floorItems", &PosRestaurantConfig::floorItems),
    wireField("stations", &PosRestaurantConfig::stations), wireField("printers", &PosRestaurantConfig::printers),
    wireField("optionGroups", &PosRestaurantConfig::optionGroups), wireField("productSettings", &PosRestaurantConfig::productSettings),
    wireField("categorySettings", &PosRestaurantConfig::categorySettings), wireField("settings", &PosRestaurantConfig::settings),
    wireField("updatedAt", &PosRestaurantConfig::updatedAt), wireField("updatedByUserId", &PosRestaurantConfig::updatedByUserId),
    wireField("stockItems", &PosRestaurantConfig::stockItems, kOmitWhenEmpty), wireField("recipes", &PosRestaurantConfig::recipes, kOmitWhenEmpty),
    wireField("mobileLayout", &PosRestaurantConfig::mobileLayout, kOmitWhenEmpty));

} // namespace

PosArea PosArea::fromJson(const Json& json)
{
    return kAreaFields.read(json);
}

Json PosArea::toJson() const
{
    return kAreaFields.write(*this);
}

PosTable PosTable::fromJson(const Json& json)
{
    return kTableFields.read(json);
}

Json PosTable::toJson() const
{
    return kTableFields.write(*this);
}

// Sets kind and kindText together. toJson writes only kindText, so an item whose kind alone was
// set would be saved with the wrong text.
PosFloorItem PosFloorItem::make(QString id, QString areaId, PosFloorItemKind kind, std::optional<QString> label, qint64 x, qint64 y, qint64 w,
                                qint64 h, qint64 rotation)
{
    PosFloorItem item;
    item.id = std::move(id);
    item.areaId = std::move(areaId);
    item.kind = kind;
    const auto wire = wireText(kind);
    // The length is passed along, so the wire text need not end in a null character. Latin-1 is
    // enough while wire texts stay plain ASCII; other letters would come out garbled.
    item.kindText = QString::fromLatin1(wire.data(), qsizetype(wire.size()));
    item.label = std::move(label);
    item.x = x;
    item.y = y;
    item.w = w;
    item.h = h;
    item.rotation = rotation;
    return item;
}

PosFloorItem PosFloorItem::fromJson(const Json& json)
{
    // The table fills kindText from the "kind" key but leaves the enum at its default, unknown.
    PosFloorItem f = kFloorItemFields.read(json);
    // Second read of the same key, this time as the enum. For a kind outside the enum's table the
    // two differ on purpose: kind holds the fallback, unknown, while kindText still holds the
    // received word for the next save.
    f.kind = readEnum<PosFloorItemKind>(json, "kind");
    return f;
}

Json PosFloorItem::toJson() const
{
    return kFloorItemFields.write(*this);
}

// Starts from a full copy and overwrites only the values present in changes, so an empty Changes
// gives an equal item. Changes has no area field, which is why areaId carries over.
PosFloorItem PosFloorItem::copyWith(const Changes& changes) const
{
    PosFloorItem copy = *this;
    if (changes.id)
        copy.id = *changes.id;
    // Both members must change together, as in make(); otherwise toJson would go on writing the
    // old kind.
    if (changes.kind) {
        copy.kind = *changes.kind;
        const auto wire = wireText(*changes.kind);
        copy.kindText = QString::fromLatin1(wire.data(), qsizetype(wire.size()));
    }
    // An unset label in changes means "leave it alone", so removing a label needs its own flag.
    // With clearLabel true and label "Bar", the copy ends up with no label.
    if (changes.clearLabel)
        copy.label.reset();
    else if (changes.label)
        copy.label = changes.label;
    if (changes.x)
        copy.x = *changes.x;
    if (changes.y)
        copy.y = *changes.y;
    if (changes.w)
        copy.w = *changes.w;
    if (changes.h)
        copy.h = *changes.h;
    if (changes.rotation)
        copy.rotation = *changes.rotation;
    return copy;
}

PosStation PosStation::fromJson(const Json& json)
{
    return kStationFields.read(json);
}

Json PosStation::toJson() const
{
    return kStationFields.write(*this);
}

PosCategorySetting PosCategorySetting::fromJson(const Json& json)
{
    return kCategorySettingFields.read(json);
}

Json PosCategorySetting::toJson() const
{
    return kCategorySettingFields.write(*this);
}

PosProductSetting PosProductSetting::fromJson(const Json& json)
{
    return kProductSettingFields.read(json);
}

// stationId is an Opt and not a plain optional because it has three states to carry: key not sent,
// sent as null for "no station", and sent with an id.
Json PosProductSetting::toJson() const
{
    return kProductSettingFields.write(*this);
}

PosOption PosOption::fromJson(const Json& json)
{
    return kOptionFields.read(json);
}

Json PosOption::toJson() const
{
    return kOptionFields.write(*this);
}

PosOptionGroup PosOptionGroup::fromJson(const Json& json)
{
    return kOptionGroupFields.read(json);
}

Json PosOptionGroup::toJson() const
{
    return kOptionGroupFields.write(*this);
}

// Hand-written: which keys the connection has depends on its kind.
PosPrinterConnection PosPrinterConnection::fromJson(const Json& json)
{
    // Members that the chosen case does not fill stay unset, so a network connection drops any
    // printerName that was sent. A new kind needs a case both here and in toJson.
    PosPrinterConnection c;
    c.kind = readEnum<PosPrinterConnectionKind>(json, "kind");
    switch (c.kind) {
    case PosPrinterConnectionKind::network:
        c.host = readText(json, "host");
        // 9100 is the usual port for raw printing over TCP, and the same default as in network()
        // and toJson.
        c.port = readInt(json, "port", 9100);
        break;
    case PosPrinterConnectionKind::windows:
        c.printerName = readText(json, "printerName");
        break;
    case PosPrinterConnectionKind::unknown:
        // Reads "kind" again as text, since the enum has already reduced it to unknown. The OrNull
        // readers keep a missing address part unset, so toJson can leave it out again.
        c.unknownKindText = readText(json, "kind");
        c.host = readTextOrNull(json, "host");
        c.port = readIntOrNull(json, "port");
        c.printerName = readTextOrNull(json, "printerName");
        break;
    }
    return c;
}

Json PosPrinterConnection::toJson() const
{
    // At most four keys are written below: kind, host, port and printerName, all four only for an
    // unknown kind.
    Json json = newObject(4);
    // The enum value unknown says nothing about what was received, so the kept text is written in
    // its place.
    if (kind == PosPrinterConnectionKind::unknown)
        put(json, "kind", unknownKindText);
    else
        put(json, "kind", kind);
    switch (kind) {
    case PosPrinterConnectionKind::network:
        // A network connection writes both keys even when the members are unset; an unset port
        // goes out as 9100.
        put(json, "host", host.value_or(QString()));
        put(json, "port", port.value_or(9100));
        break;
    case PosPrinterConnectionKind::windows:
        put(json, "printerName", printerName.value_or(QString()));
        break;
    case PosPrinterConnectionKind::unknown:
        // What was read is written back, so a kind this client does not know keeps its address.
        putOptional(json, "host", host);
        putOptional(json, "port", port);
        putOptional(json, "printerName", printerName);
        break;
    }
    return json;
}

PosPrinter PosPrinter::fromJson(const Json& json)
{
    return kPrinterFields.read(json);
}

Json PosPrinter::toJson() const
{
    return kPrinterFields.write(*this);
}

PosMenuProduct PosMenuProduct::fromJson(const Json& json)
{
    return kMenuProductFields.read(json);
}

Json PosMenuProduct::toJson() const
{
    return kMenuProductFields.write(*this);
}

PosSoldOut PosSoldOut::fromJson(const Json& json)
{
    return kSoldOutFields.read(json);
}

Json PosSoldOut::toJson() const
{
    return kSoldOutFields.write(*this);
}

PosLocalPrinter PosLocalPrinter::fromJson(const Json& json)
{
    return kLocalPrinterFields.read(json);
}

PosRestaurantConfig PosRestaurantConfig::fromJson(const Json& json)
{
    return kRestaurantConfigFields.read(json);
}

Json PosRestaurantConfig::toJson() const
{
    return kRestaurantConfigFields.write(*this);
}

// Returns the area whether or not it is active, so callers that want only active ones must check
// the flag themselves. The table and station look-ups behave the same way.
std::optional<PosArea> PosRestaurantConfig::area(const QString& id) const
{
    return firstOf(areas, [&](const PosArea& a) { return a.id == id; });
}

std::optional<PosTable> PosRestaurantConfig::table(const QString& id) const
{
    return firstOf(tables, [&](const PosTable& t) { return t.id == id; });
}

std::optional<PosStation> PosRestaurantConfig::station(const QString& id) const
{
    return firstOf(stations, [&](const PosStation& s) { return s.id == id; });
}

std::optional<PosProductSetting> PosRestaurantConfig::productSetting(const QString& productId) const
{
    return firstOf(productSettings, [&](const PosProductSetting& p) { return p.productId == productId; });
}

// Compares the whole category text, including letter case: "Bar" does not find a setting saved for
// "bar".
std::optional<PosCategorySetting> PosRestaurantConfig::categorySetting(const QString& category) const
{
    return firstOf(categorySettings, [&](const PosCategorySetting& c) { return c.category == category; });
}

// Resolves the product's setting first and then each group id in it. With ids b, x, a, b and
// groups a and b defined, the result is b, a, b. Options inside a group are returned unfiltered,
// inactive ones included.
QList<PosOptionGroup> PosRestaurantConfig::optionGroupsOf(const QString& productId) const
{
    QList<PosOptionGroup> result;
    const auto setting = productSetting(productId);
    // A product without a setting and a setting without group ids both mean no option groups, so
    // both give an empty list.
    if (!setting || !setting->optionGroupIds)
        return result;
    for (const QString& groupId : *setting->optionGroupIds) {
        if (auto group = firstOf(optionGroups, [&](const PosOptionGroup& g) { return g.id == groupId; }))
            result.push_back(*group);
    }
    return result;
}

// Keeps the items in their stored order; an area id that no item carries gives an empty list, not
// an error.
QList<PosFloorItem> PosRestaurantConfig::floorItemsOf(const QString& areaId) const
{
    QList<PosFloorItem> result;
    for (const PosFloorItem& item : floorItems) {
        if (item.areaId == areaId)
            result.push_back(item);
    }
    return result;
}

} // namespace pos
