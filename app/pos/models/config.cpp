#include "pos/models/config.h"

namespace pos {

namespace {

template <typename T, typename Pred>
std::optional<T> firstOf(const QList<T>& list, Pred pred)
{
    for (const T& element : list) {
        if (pred(element))
            return element;
    }
    return std::nullopt;
}

} // namespace

PosArea PosArea::fromJson(const Json& json)
{
    PosArea a;
    a.id = readText(json, "id");
    a.name = readText(json, "name");
    a.sortOrder = readInt(json, "sortOrder");
    a.active = readBool(json, "active");
    a.width = readIntOrNull(json, "width");
    a.height = readIntOrNull(json, "height");
    return a;
}

Json PosArea::toJson() const
{
    Json json = newObject(6);
    put(json, "id", id);
    put(json, "name", name);
    put(json, "sortOrder", sortOrder);
    put(json, "active", active);
    if (width)
        put(json, "width", *width);
    if (height)
        put(json, "height", *height);
    return json;
}

PosTable PosTable::fromJson(const Json& json)
{
    PosTable t;
    t.id = readText(json, "id");
    t.areaId = readText(json, "areaId");
    t.name = readText(json, "name");
    t.seats = readInt(json, "seats", 1);
    t.shape = readEnum<PosTableShape>(json, "shape");
    t.x = readInt(json, "x");
    t.y = readInt(json, "y");
    t.w = readInt(json, "w", 20);
    t.h = readInt(json, "h", 20);
    t.rotation = readInt(json, "rotation");
    t.active = readBool(json, "active");
    return t;
}

Json PosTable::toJson() const
{
    Json json = newObject(11);
    put(json, "id", id);
    put(json, "areaId", areaId);
    put(json, "name", name);
    put(json, "seats", seats);
    put(json, "shape", shape);
    put(json, "x", x);
    put(json, "y", y);
    put(json, "w", w);
    put(json, "h", h);
    put(json, "rotation", rotation);
    put(json, "active", active);
    return json;
}

PosFloorItem PosFloorItem::make(QString id, QString areaId, PosFloorItemKind kind, std::optional<QString> label, qint64 x,
                                qint64 y, qint64 w, qint64 h, qint64 rotation)
{
    PosFloorItem item;
    item.id = std::move(id);
    item.areaId = std::move(areaId);
    item.kind = kind;
    const auto wire = wireText(kind);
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
    PosFloorItem f;
    f.id = readText(json, "id");
    f.areaId = readText(json, "areaId");
    f.kindText = readText(json, "kind");
    f.kind = readEnum<PosFloorItemKind>(json, "kind");
    f.label = readTextOrNull(json, "label");
    f.x = readInt(json, "x");
    f.y = readInt(json, "y");
    f.w = readInt(json, "w", 5);
    f.h = readInt(json, "h", 5);
    f.rotation = readInt(json, "rotation");
    return f;
}

Json PosFloorItem::toJson() const
{
    Json json = newObject(9);
    put(json, "id", id);
    put(json, "areaId", areaId);
    put(json, "kind", kindText);
    if (label)
        put(json, "label", *label);
    put(json, "x", x);
    put(json, "y", y);
    put(json, "w", w);
    put(json, "h", h);
    put(json, "rotation", rotation);
    return json;
}

PosFloorItem PosFloorItem::copyWith(const Changes& changes) const
{
    PosFloorItem copy = *this;
    if (changes.id)
        copy.id = *changes.id;
    if (changes.kind) {
        copy.kind = *changes.kind;
        const auto wire = wireText(*changes.kind);
        copy.kindText = QString::fromLatin1(wire.data(), qsizetype(wire.size()));
    }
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
    return {readText(json, "id"), readText(json, "name"), readInt(json, "sortOrder"), readBool(json, "active"),
            readTextOrNull(json, "printerId")};
}

Json PosStation::toJson() const
{
    Json json = newObject(5);
    put(json, "id", id);
    put(json, "name", name);
    put(json, "sortOrder", sortOrder);
    put(json, "active", active);
    put(json, "printerId", printerId);
    return json;
}

PosCategorySetting PosCategorySetting::fromJson(const Json& json)
{
    return {readText(json, "category"), readTextOrNull(json, "stationId"), readInt(json, "sortOrder")};
}

Json PosCategorySetting::toJson() const
{
    Json json = newObject(3);
    put(json, "category", category);
    put(json, "stationId", stationId);
    put(json, "sortOrder", sortOrder);
    return json;
}

PosProductSetting PosProductSetting::fromJson(const Json& json)
{
    PosProductSetting p;
    p.productId = readText(json, "productId");
    p.stationId = Opt<QString>::read(json, "stationId");
    p.vatRatePercent = readIntOrNull(json, "vatRatePercent");
    if (const Json& ids = at(json, "optionGroupIds"); ids.is_array())
        p.optionGroupIds = wireStrings(ids);
    p.posHidden = readBoolOrNull(json, "posHidden");
    p.sortOrder = readIntOrNull(json, "sortOrder");
    return p;
}

Json PosProductSetting::toJson() const
{
    Json json = newObject(6);
    put(json, "productId", productId);
    if (stationId.present())
        put(json, "stationId", stationId.value());
    if (vatRatePercent)
        put(json, "vatRatePercent", *vatRatePercent);
    if (optionGroupIds)
        put(json, "optionGroupIds", *optionGroupIds);
    if (posHidden)
        put(json, "posHidden", *posHidden);
    if (sortOrder)
        put(json, "sortOrder", *sortOrder);
    return json;
}

PosOption PosOption::fromJson(const Json& json)
{
    return {readText(json, "id"), readText(json, "name"), readInt(json, "priceDeltaKurus"), readBool(json, "active")};
}

Json PosOption::toJson() const
{
    Json json = newObject(4);
    put(json, "id", id);
    put(json, "name", name);
    put(json, "priceDeltaKurus", priceDeltaKurus);
    put(json, "active", active);
    return json;
}

PosOptionGroup PosOptionGroup::fromJson(const Json& json)
{
    return {readText(json, "id"), readText(json, "name"), readInt(json, "minSelect"), readInt(json, "maxSelect", 1),
            readList<PosOption>(json, "options")};
}

Json PosOptionGroup::toJson() const
{
    Json json = newObject(5);
    put(json, "id", id);
    put(json, "name", name);
    put(json, "minSelect", minSelect);
    put(json, "maxSelect", maxSelect);
    putList(json, "options", options);
    return json;
}

PosPrinterConnection PosPrinterConnection::fromJson(const Json& json)
{
    PosPrinterConnection c;
    c.kind = readEnum<PosPrinterConnectionKind>(json, "kind");
    switch (c.kind) {
    case PosPrinterConnectionKind::network:
        c.host = readText(json, "host");
        c.port = readInt(json, "port", 9100);
        break;
    case PosPrinterConnectionKind::windows:
        c.printerName = readText(json, "printerName");
        break;
    case PosPrinterConnectionKind::unknown:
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
    Json json = newObject(4);
    if (kind == PosPrinterConnectionKind::unknown)
        put(json, "kind", unknownKindText);
    else
        put(json, "kind", kind);
    switch (kind) {
    case PosPrinterConnectionKind::network:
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
    PosPrinter p;
    p.id = readText(json, "id");
    p.name = readText(json, "name");
    p.connection = readRecord<PosPrinterConnection>(json, "connection");
    p.paperWidthMm = readInt(json, "paperWidthMm", 80);
    p.encoding = readEnum<PosPrinterEncoding>(json, "encoding");
    p.codePageCommand = readInt(json, "codePageCommand", 13);
    p.cut = readBool(json, "cut", true);
    p.copies = readInt(json, "copies", 1);
    p.cashDrawer = readBool(json, "cashDrawer");
    p.active = readBool(json, "active");
    return p;
}

Json PosPrinter::toJson() const
{
    Json json = newObject(10);
    put(json, "id", id);
    put(json, "name", name);
    putJson(json, "connection", connection.toJson());
    put(json, "paperWidthMm", paperWidthMm);
    put(json, "encoding", encoding);
    put(json, "codePageCommand", codePageCommand);
    put(json, "cut", cut);
    put(json, "copies", copies);
    put(json, "cashDrawer", cashDrawer);
    put(json, "active", active);
    return json;
}

PosMenuProduct PosMenuProduct::fromJson(const Json& json)
{
    PosMenuProduct p;
    p.id = readText(json, "id");
    p.name = readText(json, "name");
    if (const Json& category = at(json, "category"); category.is_string())
        p.category = textOf(category);
    p.priceKurus = readInt(json, "priceKurus");
    p.active = readBool(json, "active");
    p.description = readTextOrNull(json, "description");
    return p;
}

Json PosMenuProduct::toJson() const
{
    Json json = newObject(6);
    put(json, "id", id);
    put(json, "name", name);
    put(json, "category", category);
    put(json, "priceKurus", priceKurus);
    put(json, "active", active);
    if (description)
        put(json, "description", *description);
    return json;
}

PosSoldOut PosSoldOut::fromJson(const Json& json)
{
    return {readText(json, "productId"), readBool(json, "soldOut"), readText(json, "at"), readText(json, "byUserId")};
}

Json PosSoldOut::toJson() const
{
    Json json = newObject(4);
    put(json, "productId", productId);
    put(json, "soldOut", soldOut);
    put(json, "at", at);
    put(json, "byUserId", byUserId);
    return json;
}

PosLocalPrinter PosLocalPrinter::fromJson(const Json& json)
{
    return {readText(json, "name"), readBool(json, "isDefault")};
}

PosRestaurantConfig PosRestaurantConfig::fromJson(const Json& json)
{
    PosRestaurantConfig c;
    c.restaurantId = readText(json, "restaurantId");
    c.centerId = readText(json, "centerId");
    c.revision = readInt(json, "revision");
    c.areas = readList<PosArea>(json, "areas");
    c.tables = readList<PosTable>(json, "tables");
    c.floorItems = readList<PosFloorItem>(json, "floorItems");
    c.stations = readList<PosStation>(json, "stations");
    c.printers = readList<PosPrinter>(json, "printers");
    c.optionGroups = readList<PosOptionGroup>(json, "optionGroups");
    c.productSettings = readList<PosProductSetting>(json, "productSettings");
    c.categorySettings = readList<PosCategorySetting>(json, "categorySettings");
    c.settings = readRecord<PosSettings>(json, "settings");
    c.updatedAt = readText(json, "updatedAt");
    c.updatedByUserId = readText(json, "updatedByUserId");
    c.stockItems = readList<PosStockItem>(json, "stockItems");
    c.recipes = readList<PosRecipe>(json, "recipes");
    c.mobileLayout = wireObjectOrNull(at(json, "mobileLayout"));
    return c;
}

Json PosRestaurantConfig::toJson() const
{
    Json json = newObject(17);
    put(json, "restaurantId", restaurantId);
    put(json, "centerId", centerId);
    put(json, "revision", revision);
    putList(json, "areas", areas);
    putList(json, "tables", tables);
    putList(json, "floorItems", floorItems);
    putList(json, "stations", stations);
    putList(json, "printers", printers);
    putList(json, "optionGroups", optionGroups);
    putList(json, "productSettings", productSettings);
    putList(json, "categorySettings", categorySettings);
    putJson(json, "settings", settings.toJson());
    put(json, "updatedAt", updatedAt);
    put(json, "updatedByUserId", updatedByUserId);
    if (!stockItems.isEmpty())
        putList(json, "stockItems", stockItems);
    if (!recipes.isEmpty())
        putList(json, "recipes", recipes);
    if (mobileLayout)
        putJson(json, "mobileLayout", *mobileLayout);
    return json;
}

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

std::optional<PosCategorySetting> PosRestaurantConfig::categorySetting(const QString& category) const
{
    return firstOf(categorySettings, [&](const PosCategorySetting& c) { return c.category == category; });
}

QList<PosOptionGroup> PosRestaurantConfig::optionGroupsOf(const QString& productId) const
{
    QList<PosOptionGroup> result;
    const auto setting = productSetting(productId);
    if (!setting || !setting->optionGroupIds)
        return result;
    for (const QString& groupId : *setting->optionGroupIds) {
        if (auto group = firstOf(optionGroups, [&](const PosOptionGroup& g) { return g.id == groupId; }))
            result.push_back(*group);
    }
    return result;
}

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
