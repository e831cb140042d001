#pragma once

// Stock cards, recipes, levels and movements. Quantities are signed thousandths of the card's
// unit ("milli": 1000 is one piece, kilogram, litre or portion).

#include "pos/models/wire.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace pos {

enum class PosStockUnit { piece, kg, liter, portion, unknown };
enum class PosStockMovementKind { stockIn, stockOut, waste, count, consumption, unknown };

template <>
struct WireEnumTable<PosStockUnit> {
    static constexpr std::string_view typeName = "PosStockUnit";
    static constexpr PosStockUnit fallback = PosStockUnit::unknown;
    static constexpr std::array<WireEnumEntry<PosStockUnit>, 5> entries {{
        {PosStockUnit::piece, "piece", "PIECE", "adet"},
        {PosStockUnit::kg, "kg", "KG", "kg"},
        {PosStockUnit::liter, "liter", "LITER", "lt"},
        {PosStockUnit::portion, "portion", "PORTION", "porsiyon"},
        {PosStockUnit::unknown, "unknown", "", ""},
    }};
};

template <>
struct WireEnumTable<PosStockMovementKind> {
    static constexpr std::string_view typeName = "PosStockMovementKind";
    static constexpr PosStockMovementKind fallback = PosStockMovementKind::unknown;
    static constexpr std::array<WireEnumEntry<PosStockMovementKind>, 6> entries {{
        {PosStockMovementKind::stockIn, "stockIn", "IN", "Giriş"},
        {PosStockMovementKind::stockOut, "stockOut", "OUT", "Çıkış"},
        {PosStockMovementKind::waste, "waste", "WASTE", "Fire"},
        {PosStockMovementKind::count, "count", "COUNT", "Sayım"},
        {PosStockMovementKind::consumption, "consumption", "CONSUMPTION", "Satış"},
        {PosStockMovementKind::unknown, "unknown", "", "Hareket"},
    }};
};

/// Thousandths as Turkish decimal text: "." groups the integer digits, "," and up to three
/// decimals without trailing zeros, "-" in front of a negative value (1234567 → "1.234,567").
[[nodiscard]] QString formatStockMilli(qint64 milli);
/// `formatStockMilli`, then a blank and the unit's label when it has one.
[[nodiscard]] QString formatStockQuantity(qint64 milli, PosStockUnit unit);
/// A typed quantity as thousandths: blanks removed, 1 to 13 digits, optionally "." or "," and 1
/// to 3 digits; no sign, no thousands separator. Nothing for anything else.
[[nodiscard]] std::optional<qint64> parseStockMilli(const QString& text);

struct PosStockItem {
    QString id;
    QString name;
    PosStockUnit unit = PosStockUnit::unknown;
    std::optional<qint64> criticalLevelMilli; // critical at or below this level
    bool autoSoldOut = false;
    bool active = true;
    qint64 sortOrder = 0;

    static PosStockItem fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;

    /// An empty or negative stock is never critical.
    [[nodiscard]] bool isCritical(qint64 levelMilli) const;
    [[nodiscard]] QString format(qint64 milli) const { return formatStockQuantity(milli, unit); }
    /// Same id and sort order; a present critical level replaces the old one (null clears it).
    [[nodiscard]] PosStockItem copyWith(bool active, std::optional<QString> name = {}, std::optional<PosStockUnit> unit = {},
                                        std::optional<bool> autoSoldOut = {}, const Opt<qint64>& criticalLevelMilli = {}) const;
    friend bool operator==(const PosStockItem&, const PosStockItem&) = default;
};

struct PosRecipeComponent {
    QString stockItemId;
    qint64 quantityMilli = 0; // per unit of the product

    static PosRecipeComponent fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosRecipeComponent&, const PosRecipeComponent&) = default;
};

struct PosRecipe {
    QString productId;
    QList<PosRecipeComponent> components;

    static PosRecipe fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosRecipe&, const PosRecipe&) = default;
};

struct PosStockLevel {
    QString stockItemId;
    qint64 levelMilli = 0; // may be negative
    std::optional<QString> startedAt;
    std::optional<QString> lastCountAt;
    std::optional<QString> lastMovementAt;
    qint64 hubEpoch = 1;
    qint64 version = 1;
    QString updatedAt;

    static PosStockLevel fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] PosEntityVersion entityVersion() const { return {hubEpoch, version}; }
    friend bool operator==(const PosStockLevel&, const PosStockLevel&) = default;
};

struct PosStockMovement {
    QString id;
    QString stockItemId;
    PosStockMovementKind kind = PosStockMovementKind::unknown;
    qint64 quantityMilli = 0; // as entered; for a count the counted level
    qint64 deltaMilli = 0; // signed change of the level
    qint64 levelAfterMilli = 0;
    std::optional<qint64> unitCostKurus;
    std::optional<QString> note;
    std::optional<QString> checkId;
    std::optional<QString> consumptionId;
    QString at;
    QString byUserId;

    static PosStockMovement fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    /// The change with its unit, "+" in front of a rise.
    [[nodiscard]] QString formatDelta(PosStockUnit unit) const;
    friend bool operator==(const PosStockMovement&, const PosStockMovement&) = default;
};

struct PosStockMovementPage {
    QList<PosStockMovement> movements;
    std::optional<QString> nextBefore; // cursor of the next, older page

    static PosStockMovementPage fromJson(const Json& json);
};

/// The cloud's stock answer; only the levels are kept.
struct PosStockView {
    QList<PosStockLevel> levels;

    static PosStockView fromJson(const Json& json);
};

/// An index over stock cards and recipes.
class PosStockSetup {
public:
    PosStockSetup() = default;
    PosStockSetup(QList<PosStockItem> items, QList<PosRecipe> recipes);

    [[nodiscard]] const QList<PosStockItem>& items() const { return m_items; }
    [[nodiscard]] const QList<PosRecipe>& recipes() const { return m_recipes; }
    /// The card with that id (the later of two with one id), active or not.
    [[nodiscard]] std::optional<PosStockItem> item(const QString& id) const;
    /// The recipe of the product (the later of two).
    [[nodiscard]] std::optional<PosRecipe> recipeOf(const QString& productId) const;
    /// By sort order, then by lower-cased name.
    [[nodiscard]] QList<PosStockItem> sortedItems() const;
    /// The products whose recipe uses the card, in recipe order, once per recipe.
    [[nodiscard]] QStringList productsUsing(const QString& stockItemId) const;

private:
    QList<PosStockItem> m_items;
    QList<PosRecipe> m_recipes;
};

} // namespace pos
