#pragma once

// The small rules every stock screen shares: the status of a stock card, who may manage stock,
// how a typed or keyed quantity becomes thousandths, the level after a movement, how a moment
// is shown; the rows of the stock page; the card, recipe and counted-product rules of the stock
// cards editor; the texts of the movement kinds.

#include "base/staff_access.h"
#include "pos/models/config.h"
#include "pos/models/stock.h"
#include "ui/icons.h"
#include "ui/status.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace pos::client {
class PosStore;
} // namespace pos::client

namespace pos::kit {
class StatusChip;
} // namespace pos::kit

namespace features::stock {

// ----- statuses

/// The state of one stock card; the declared order is a ranking (later is worse).
enum class StockStatus { notEntered, ok, critical, out };

/// "Girilmedi", "Yeterli", "Kritik", "Bitti".
[[nodiscard]] QString stockStatusLabel(StockStatus status);
[[nodiscard]] ui::StatusTone stockStatusTone(StockStatus status);
[[nodiscard]] ui::Icon stockStatusIcon(StockStatus status);
/// "notEntered", "ok", "critical", "out".
[[nodiscard]] QString stockStatusName(StockStatus status);
/// The chip of a status (label, tone and icon).
[[nodiscard]] pos::kit::StatusChip* makeStockStatusChip(StockStatus status, QWidget* parent = nullptr);

/// No level, or one never started: not entered (also when sold into the negative); zero or
/// less: out; at or below the critical level: critical; else ok.
[[nodiscard]] StockStatus stockStatusOf(const pos::PosStockItem& item, const std::optional<pos::PosStockLevel>& level);
/// True exactly when the access holds the stock-manage permission.
[[nodiscard]] bool canManageStock(const core::StaffAccess& access);

// ----- quantities

/// Only kilograms and litres take fractions.
[[nodiscard]] bool stockUnitAllowsDecimals(pos::PosStockUnit unit);
/// The thousandths a typed text stands for: trimmed; "12," reads as 12 for kg and litre; whole
/// numbers only for the other units; at most 10^12 thousandths; none otherwise.
[[nodiscard]] std::optional<qint64> parseStockInput(const QString& text, pos::PosStockUnit unit);
/// The keypad text after one key ("C", "⌫", "," or ".", a digit); at most 9 integer digits and
/// 3 decimals, "," as the decimal separator; any other key leaves the text as it is.
[[nodiscard]] QString stockInputPress(const QString& text, const QString& key, pos::PosStockUnit unit);
/// The keypad text of a quantity (its magnitude, without group dots).
[[nodiscard]] QString stockInputText(qint64 milli);
/// The level after a movement: an entry adds, a count sets, every other kind takes away.
[[nodiscard]] qint64 stockLevelAfter(qint64 levelMilli, pos::PosStockMovementKind kind, qint64 quantityMilli);
/// "Bugün 14:05", "Dün 23:59", "07.03 14:05" or "07.03.2025 14:05" in Istanbul time (UTC+3)
/// relative to `now`; "—" for an absent or unreadable instant.
[[nodiscard]] QString stockWhenText(const std::optional<QString>& instant, const QDateTime& now);

// ----- movement kinds

/// "Stok girişi", "Stok çıkışı", "Fire", "Sayım", else the kind's label.
[[nodiscard]] QString stockKindTitle(pos::PosStockMovementKind kind);
[[nodiscard]] ui::Icon stockKindIcon(pos::PosStockMovementKind kind);
/// "<label> kaydedildi. Yeni stok: <level>".
[[nodiscard]] QString stockSavedText(pos::PosStockMovementKind kind, const QString& levelText);
/// The note shown before an entry into a card sold before anything was entered.
[[nodiscard]] QString stockSoldBeforeEntryText(const pos::PosStockItem& card, qint64 levelMilli);

// ----- the stock page's rows

enum class StockFilter { all, critical, out };
/// "all", "critical", "out" (the ids of the filter tabs).
[[nodiscard]] QString stockFilterName(StockFilter filter);
[[nodiscard]] std::optional<StockFilter> stockFilterOf(const QString& name);

struct StockRow {
    pos::PosStockItem item;
    std::optional<pos::PosStockLevel> level;
    StockStatus status = StockStatus::notEntered;
    QString nameKey; // searchKey of the name, made once per row
};

/// The saved configuration's cards while the store has not reached its revision, else the
/// store's own setup (empty without a store or configuration).
[[nodiscard]] pos::PosStockSetup shownStockSetup(const pos::client::PosStore* store, const std::optional<pos::PosRestaurantConfig>& saved);
/// One row per active card of the setup, in sorted order, with the store's levels.
[[nodiscard]] QList<StockRow> stockRows(const pos::PosStockSetup& setup, const pos::client::PosStore* store);
/// The rows that pass the filter and contain the folded search text, in their order.
[[nodiscard]] QList<StockRow> filterStockRows(const QList<StockRow>& rows, StockFilter filter, const QString& search);
/// The row's level with its unit, or "—".
[[nodiscard]] QString stockLevelText(const StockRow& row);
/// The card's critical level with its unit, or "—".
[[nodiscard]] QString stockCriticalText(const pos::PosStockItem& item);

// ----- cards, recipes and counted products

inline constexpr int kStockNameMax = 40;
inline constexpr qsizetype kStockCardsMax = 500;
inline constexpr qint64 kStockCriticalMax = 1000000000000LL;
inline constexpr qint64 kRecipeQuantityMax = 1000000000LL;
inline constexpr qsizetype kRecipeLinesMax = 20;

/// The name trimmed, "I" → "ı", "İ" → "i", lower-cased; nothing else folded.
[[nodiscard]] QString stockNameKey(const QString& name);
/// "Ad 1–40 karakter olmalı.", "Bu adla bir stok kartı var." or none.
[[nodiscard]] std::optional<QString> stockNameProblem(const QString& name, const QList<pos::PosStockItem>& cards,
                                                      const std::optional<QString>& ownId);
/// The largest sort order plus one (0 without cards), within 0..9999.
[[nodiscard]] qint64 nextStockSortOrder(const QList<pos::PosStockItem>& cards);
/// "<quantity> <card name>" per component, joined by ", ".
[[nodiscard]] QString recipeSummary(const pos::PosRecipe& recipe, const pos::PosStockSetup& setup);
/// The recipes with the card taken out; a recipe left without components is dropped.
[[nodiscard]] QList<pos::PosRecipe> recipesWithout(const QList<pos::PosRecipe>& recipes, const QString& stockItemId);
/// The product's name trimmed, cut to 40 characters and trimmed again.
[[nodiscard]] QString countedStockName(const pos::PosMenuProduct& product);
/// A warning when a card of the counted name is kept in kg or litres.
[[nodiscard]] std::optional<QString> countedProductProblem(const pos::PosMenuProduct& product, const QList<pos::PosStockItem>& cards);

struct CountedSetup {
    pos::PosStockItem card;
    QList<pos::PosStockItem> cards;
    QList<pos::PosRecipe> recipes;
};
/// The card (found, reactivated or new) and the lists to write, or none.
[[nodiscard]] std::optional<CountedSetup> countedProductSetup(const pos::PosMenuProduct& product, const QList<pos::PosStockItem>& cards,
                                                              const QList<pos::PosRecipe>& recipes);
/// The product picker's match: an empty query matches all; else the folded name or category
/// contains the folded, trimmed query.
[[nodiscard]] bool stockProductMatches(const pos::PosMenuProduct& product, const QString& query);

} // namespace features::stock
