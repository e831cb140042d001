#include "pos/models/stock.h"

#include <QRegularExpression>

#include <algorithm>

namespace pos {

QString formatStockMilli(qint64 milli)
{
    // The magnitude is taken unsigned so that the most negative value does not overflow.
    const quint64 magnitude = milli < 0 ? quint64(0) - quint64(milli) : quint64(milli);
    const QString digits = QString::number(magnitude / 1000);
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += QLatin1Char('.');
        grouped += digits[i];
    }
    QString fraction = QStringLiteral("%1").arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
    while (!fraction.isEmpty() && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    QString text = milli < 0 ? QStringLiteral("-") : QString();
    text += grouped;
    if (!fraction.isEmpty())
        text += QLatin1Char(',') + fraction;
    return text;
}

QString formatStockQuantity(qint64 milli, PosStockUnit unit)
{
    const QString label = labelOf(unit);
    return label.isEmpty() ? formatStockMilli(milli) : formatStockMilli(milli) + QLatin1Char(' ') + label;
}

std::optional<qint64> parseStockMilli(const QString& text)
{
    const QString compact = jsTrim(text).remove(QLatin1Char(' '));
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,13})(?:[.,]([0-9]{1,3}))?$"));
    const QRegularExpressionMatch match = pattern.match(compact);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 whole = match.captured(1).toLongLong();
    const qint64 fraction = match.hasCaptured(2) ? (match.captured(2) + QStringLiteral("00")).left(3).toLongLong() : 0;
    return whole * 1000 + fraction; // 13 digits times 1000 stays far below 2^63
}

PosStockItem PosStockItem::fromJson(const Json& json)
{
    PosStockItem s;
    s.id = readText(json, "id");
    s.name = readText(json, "name");
    s.unit = readEnum<PosStockUnit>(json, "unit");
    s.criticalLevelMilli = readIntOrNull(json, "criticalLevelMilli");
    s.autoSoldOut = readBool(json, "autoSoldOut");
    s.active = readBool(json, "active", true);
    s.sortOrder = readInt(json, "sortOrder");
    return s;
}

Json PosStockItem::toJson() const
{
    Json json = Json::object();
    put(json, "id", id);
    put(json, "name", name);
    put(json, "unit", unit);
    if (criticalLevelMilli)
        put(json, "criticalLevelMilli", *criticalLevelMilli);
    put(json, "autoSoldOut", autoSoldOut);
    put(json, "active", active);
    put(json, "sortOrder", sortOrder);
    return json;
}

bool PosStockItem::isCritical(qint64 levelMilli) const
{
    return levelMilli > 0 && criticalLevelMilli && levelMilli <= *criticalLevelMilli;
}

PosStockItem PosStockItem::copyWith(bool newActive, std::optional<QString> newName, std::optional<PosStockUnit> newUnit,
                                    std::optional<bool> newAutoSoldOut, const Opt<qint64>& newCriticalLevelMilli) const
{
    PosStockItem copy = *this;
    copy.active = newActive;
    if (newName)
        copy.name = std::move(*newName);
    if (newUnit)
        copy.unit = *newUnit;
    if (newAutoSoldOut)
        copy.autoSoldOut = *newAutoSoldOut;
    if (newCriticalLevelMilli.present())
        copy.criticalLevelMilli = newCriticalLevelMilli.value();
    return copy;
}

PosRecipeComponent PosRecipeComponent::fromJson(const Json& json)
{
    return {readText(json, "stockItemId"), readInt(json, "quantityMilli")};
}

Json PosRecipeComponent::toJson() const
{
    Json json = Json::object();
    put(json, "stockItemId", stockItemId);
    put(json, "quantityMilli", quantityMilli);
    return json;
}

PosRecipe PosRecipe::fromJson(const Json& json)
{
    return {readText(json, "productId"), readList<PosRecipeComponent>(json, "components")};
}

Json PosRecipe::toJson() const
{
    Json json = Json::object();
    put(json, "productId", productId);
    putList(json, "components", components);
    return json;
}

PosStockLevel PosStockLevel::fromJson(const Json& json)
{
    PosStockLevel l;
    l.stockItemId = readText(json, "stockItemId");
    l.levelMilli = readInt(json, "levelMilli");
    l.startedAt = readTextOrNull(json, "startedAt");
    l.lastCountAt = readTextOrNull(json, "lastCountAt");
    l.lastMovementAt = readTextOrNull(json, "lastMovementAt");
    l.hubEpoch = readInt(json, "hubEpoch", 1);
    l.version = readInt(json, "version", 1);
    l.updatedAt = readText(json, "updatedAt");
    return l;
}

Json PosStockLevel::toJson() const
{
    Json json = Json::object();
    put(json, "stockItemId", stockItemId);
    put(json, "levelMilli", levelMilli);
    put(json, "startedAt", startedAt);
    put(json, "lastCountAt", lastCountAt);
    put(json, "lastMovementAt", lastMovementAt);
    put(json, "hubEpoch", hubEpoch);
    put(json, "version", version);
    put(json, "updatedAt", updatedAt);
    return json;
}

PosStockMovement PosStockMovement::fromJson(const Json& json)
{
    PosStockMovement m;
    m.id = readText(json, "id");
    m.stockItemId = readText(json, "stockItemId");
    m.kind = readEnum<PosStockMovementKind>(json, "kind");
    m.quantityMilli = readInt(json, "quantityMilli");
    m.deltaMilli = readInt(json, "deltaMilli");
    m.levelAfterMilli = readInt(json, "levelAfterMilli");
    m.unitCostKurus = readIntOrNull(json, "unitCostKurus");
    m.note = readTextOrNull(json, "note");
    m.checkId = readTextOrNull(json, "checkId");
    m.consumptionId = readTextOrNull(json, "consumptionId");
    m.at = readText(json, "at");
    m.byUserId = readText(json, "byUserId");
    return m;
}

Json PosStockMovement::toJson() const
{
    Json json = Json::object();
    put(json, "id", id);
    put(json, "stockItemId", stockItemId);
    put(json, "kind", kind);
    put(json, "quantityMilli", quantityMilli);
    put(json, "deltaMilli", deltaMilli);
    put(json, "levelAfterMilli", levelAfterMilli);
    put(json, "unitCostKurus", unitCostKurus);
    put(json, "note", note);
    put(json, "checkId", checkId);
    put(json, "consumptionId", consumptionId);
    put(json, "at", at);
    put(json, "byUserId", byUserId);
    return json;
}

QString PosStockMovement::formatDelta(PosStockUnit unit) const
{
    const QString text = formatStockQuantity(deltaMilli, unit);
    return deltaMilli >= 1 ? QLatin1Char('+') + text : text;
}

PosStockMovementPage PosStockMovementPage::fromJson(const Json& json)
{
    return {readList<PosStockMovement>(json, "movements"), readTextOrNull(json, "nextBefore")};
}

PosStockView PosStockView::fromJson(const Json& json)
{
    return {readList<PosStockLevel>(json, "levels")};
}

PosStockSetup::PosStockSetup(QList<PosStockItem> items, QList<PosRecipe> recipes)
    : m_items(std::move(items))
    , m_recipes(std::move(recipes))
{
}

std::optional<PosStockItem> PosStockSetup::item(const QString& id) const
{
    for (auto it = m_items.crbegin(); it != m_items.crend(); ++it) {
        if (it->id == id)
            return *it;
    }
    return std::nullopt;
}

std::optional<PosRecipe> PosStockSetup::recipeOf(const QString& productId) const
{
    for (auto it = m_recipes.crbegin(); it != m_recipes.crend(); ++it) {
        if (it->productId == productId)
            return *it;
    }
    return std::nullopt;
}

QList<PosStockItem> PosStockSetup::sortedItems() const
{
    struct Keyed {
        qint64 sortOrder;
        QString name;
        qsizetype index;
    };
    std::vector<Keyed> keys;
    keys.reserve(std::size_t(m_items.size()));
    for (qsizetype i = 0; i < m_items.size(); ++i)
        keys.push_back({m_items[i].sortOrder, m_items[i].name.toLower(), i});
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
        if (a.sortOrder != b.sortOrder)
            return a.sortOrder < b.sortOrder;
        return a.name < b.name; // UTF-16 code unit order
    });
    QList<PosStockItem> result;
    result.reserve(m_items.size());
    for (const Keyed& key : keys)
        result.push_back(m_items[key.index]);
    return result;
}

QStringList PosStockSetup::productsUsing(const QString& stockItemId) const
{
    QStringList result;
    for (const PosRecipe& recipe : m_recipes) {
        const bool uses = std::any_of(recipe.components.cbegin(), recipe.components.cend(),
                                      [&](const PosRecipeComponent& c) { return c.stockItemId == stockItemId; });
        if (uses)
            result.push_back(recipe.productId);
    }
    return result;
}

} // namespace pos
