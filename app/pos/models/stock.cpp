/*
 * Converts stock quantities between thousandths and typed or displayed text, maps the stock
 * records to and from JSON, and looks up cards and recipes. Each record has one constant field
 * table; its `fromJson` reads through that table and, where the record can also be written,
 * `toJson` writes through the same one, so a key is spelled once for both directions. Movement
 * pages and the stock view are only read. The lookups run over the two lists held by
 * `PosStockSetup`, whose order matters because duplicates are kept.
 */
#include "pos/models/stock.h"

#include "pos/models/wire_fields.h"

#include <QRegularExpression>

#include <algorithm>

namespace pos {

// Splits the magnitude into whole units and a remainder, builds each as text and puts the sign in
// front last. For -1500 the parts are "1" and "500", the zeros are cut to leave "5", and the
// result is "-1,5".
QString formatStockMilli(qint64 milli)
{
    // The magnitude is taken unsigned so that the most negative value does not overflow.
    const quint64 magnitude = milli < 0 ? quint64(0) - quint64(milli) : quint64(milli);
    const QString digits = QString::number(magnitude / 1000);
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A dot goes before a digit when the count of digits still to come, this one included, is
        // a multiple of three. "1234567" gets dots at i = 1 (6 left) and i = 4 (3 left); the i > 0
        // test keeps "123" from starting with a dot.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += QLatin1Char('.');
        grouped += digits[i];
    }
    // The padding keeps the place value: a remainder of 50 becomes "050" and then "05", where a
    // bare "50" would shrink to "5" and read as five tenths. A remainder of 0 is cut down to
    // nothing, so no comma is written.
    QString fraction = QStringLiteral("%1").arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
    while (!fraction.isEmpty() && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // The sign comes from the input and not from the whole part, which is 0 for -500 and would
    // lose the minus of "-0,5".
    QString text = milli < 0 ? QStringLiteral("-") : QString();
    text += grouped;
    if (!fraction.isEmpty())
        text += QLatin1Char(',') + fraction;
    return text;
}

QString formatStockQuantity(qint64 milli, PosStockUnit unit)
{
    const QString label = labelOf(unit);
    // Without a label the blank is left out too, so the text never ends in a space.
    return label.isEmpty() ? formatStockMilli(milli) : formatStockMilli(milli) + QLatin1Char(' ') + label;
}

std::optional<qint64> parseStockMilli(const QString& text)
{
    // The trim takes tabs and no-break spaces off the ends, but inside the text only the plain
    // space is removed: "1 250" is read as 1250, while a tab between digits makes the match below
    // fail.
    const QString compact = jsTrim(text).remove(QLatin1Char(' '));
    // Both "." and "," are decimal signs here, so "1.234" gives 1234 thousandths, although
    // `formatStockMilli` uses the dot for grouping.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,13})(?:[.,]([0-9]{1,3}))?$"));
    const QRegularExpressionMatch match = pattern.match(compact);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 whole = match.captured(1).toLongLong();
    // Padding on the right and cutting to three digits scales the decimals to thousandths: "5"
    // becomes "500", "25" becomes "250" and "125" stays 125.
    const qint64 fraction = match.hasCaptured(2) ? (match.captured(2) + QStringLiteral("00")).left(3).toLongLong() : 0;
    return whole * 1000 + fraction; // 13 digits times 1000 stays far below 2^63
}

namespace {

// The order of the entries is the order of the keys in the written JSON.
constexpr auto kStockItemFields = wireFields<PosStockItem>(
    wireField("id", &PosStockItem::id), wireField("name", &PosStockItem::name), wireField("unit", &PosStockItem::unit),
    wireField("criticalLevelMilli", &PosStockItem::criticalLevelMilli, kOmitWhenEmpty), wireField("autoSoldOut", &PosStockItem::autoSoldOut),
    wireField("active", &PosStockItem::active), wireField("sortOrder", &PosStockItem::sortOrder));

constexpr auto kRecipeComponentFields = wireFields<PosRecipeComponent>(wireField("stockItemId", &PosRecipeComponent::stockItemId),
                                                                       wireField("quantityMilli", &PosRecipeComponent::quantityMilli));

constexpr auto kRecipeFields = wireFields<PosRecipe>(wireField("productId", &PosRecipe::productId), wireField("components", &PosRecipe::components));

constexpr auto kStockLevelFields = wireFields<PosStockLevel>(
    wireField("stockItemId", &PosStockLevel::stockItemId), wireField("levelMilli", &PosStockLevel::levelMilli),
    wireField("startedAt", &PosStockLevel::startedAt), wireField("lastCountAt", &PosStockLevel::lastCountAt),
    wireField("lastMovementAt", &PosStockLevel::lastMovementAt), wireField("hubEpoch", &PosStockLevel::hubEpoch),
    wireField("version", &PosStockLevel::version), wireField("updatedAt", &PosStockLevel::updatedAt));

constexpr auto kStockMovementFields = wireFields<PosStockMovement>(
    wireField("id", &PosStockMovement::id), wireField("stockItemId", &PosStockMovement::stockItemId), wireField("kind", &PosStockMovement::kind),
    wireField("quantityMilli", &PosStockMovement::quantityMilli), wireField("deltaMilli", &PosStockMovement::deltaMilli),
    wireField("levelAfterMilli", &PosStockMovement::levelAfterMilli), wireField("unitCostKurus", &PosStockMovement::unitCostKurus),
    wireField("note", &PosStockMovement::note), wireField("checkId", &PosStockMovement::checkId),
    wireField("consumptionId", &PosStockMovement::consumptionId), wireField("at", &PosStockMovement::at),
    wireField("byUserId", &PosStockMovement::byUserId));

constexpr auto kStockMovementPageFields = wireFields<PosStockMovementPage>(wireField("movements", &PosStockMovementPage::movements),
                                                                           wireField("nextBefore", &PosStockMovementPage::nextBefore));

constexpr auto kStockViewFields = wireFields<PosStockView>(wireField("levels", &PosStockView::levels));

} // namespace

PosStockItem PosStockItem::fromJson(const Json& json)
{
    return kStockItemFields.read(json);
}

Json PosStockItem::toJson() const
{
    return kStockItemFields.write(*this);
}

bool PosStockItem::isCritical(qint64 levelMilli) const
{
    // A card without a critical level is never critical. With a limit of 2000, a level of 2000 is
    // critical, 2001 is not, and neither is 0.
    return levelMilli > 0 && criticalLevelMilli && levelMilli <= *criticalLevelMilli;
}

// Starts from a full copy and overwrites only what was passed. `newActive` has no "keep" state, so
// a caller that changes something else must pass the current flag.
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
    // Presence is tested apart from the value, since a present null has to reach the copy and
    // empty its critical level, while an absent one leaves it as it was.
    if (newCriticalLevelMilli.present())
        copy.criticalLevelMilli = newCriticalLevelMilli.value();
    return copy;
}

PosRecipeComponent PosRecipeComponent::fromJson(const Json& json)
{
    return kRecipeComponentFields.read(json);
}

Json PosRecipeComponent::toJson() const
{
    return kRecipeComponentFields.write(*this);
}

PosRecipe PosRecipe::fromJson(const Json& json)
{
    return kRecipeFields.read(json);
}

Json PosRecipe::toJson() const
{
    return kRecipeFields.write(*this);
}

PosStockLevel PosStockLevel::fromJson(const Json& json)
{
    return kStockLevelFields.read(json);
}

Json PosStockLevel::toJson() const
{
    return kStockLevelFields.write(*this);
}

PosStockMovement PosStockMovement::fromJson(const Json& json)
{
    return kStockMovementFields.read(json);
}

Json PosStockMovement::toJson() const
{
    return kStockMovementFields.write(*this);
}

QString PosStockMovement::formatDelta(PosStockUnit unit) const
{
    const QString text = formatStockQuantity(deltaMilli, unit);
    // A fall already carries the minus from `formatStockMilli`, so only a rise needs a sign added;
    // a change of 0 gets none.
    return deltaMilli >= 1 ? QLatin1Char('+') + text : text;
}

PosStockMovementPage PosStockMovementPage::fromJson(const Json& json)
{
    return kStockMovementPageFields.read(json);
}

PosStockView PosStockView::fromJson(const Json& json)
{
    return kStockViewFields.read(json);
}

PosStockSetup::PosStockSetup(QList<PosStockItem> items, QList<PosRecipe> recipes)
    : m_items(std::move(items))
    , m_recipes(std::move(recipes))
{
}

std::optional<PosStockItem> PosStockSetup::item(const QString& id) const
{
    // Walking from the back makes the last duplicate win without removing the earlier ones from
    // the list. The caller gets a copy.
    for (auto it = m_items.crbegin(); it != m_items.crend(); ++it) {
        if (it->id == id)
            return *it;
    }
    return std::nullopt;
}

std::optional<PosRecipe> PosStockSetup::recipeOf(const QString& productId) const
{
    // Same backward search as in `item`, so a later recipe for a product hides an earlier one.
    for (auto it = m_recipes.crbegin(); it != m_recipes.crend(); ++it) {
        if (it->productId == productId)
            return *it;
    }
    return std::nullopt;
}

QList<PosStockItem> PosStockSetup::sortedItems() const
{
    // Sort key of one card. The lower-cased name is computed once per card instead of in each
    // comparison, and `index` leads back to the card in `m_items`.
    struct Keyed {
        qint64 sortOrder;
        QString name;
        qsizetype index;
    };
    std::vector<Keyed> keys;
    keys.reserve(std::size_t(m_items.size()));
    for (qsizetype i = 0; i < m_items.size(); ++i)
        keys.push_back({m_items[i].sortOrder, m_items[i].name.toLower(), i});
    // Cards with equal sort order and equal lower-cased name keep their list order, because the
    // sort is stable.
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
        if (a.sortOrder != b.sortOrder)
            return a.sortOrder < b.sortOrder;
        // This is no language-aware order: "ç" comes after "z".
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
        // The search stops at the first matching component, so a recipe that lists the card twice
        // still adds its product once. Recipes hidden from `recipeOf` by a later duplicate are
        // scanned as well, so a product can appear more than once.
        const bool uses = std::any_of(recipe.components.cbegin(), recipe.components.cend(),
                                      [&](const PosRecipeComponent& c) { return c.stockItemId == stockItemId; });
        if (uses)
            result.push_back(recipe.productId);
    }
    return result;
}

} // namespace pos
