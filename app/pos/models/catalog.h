#pragma once

// The categorised active menu that the product picker and browser show: built from the store's
// menu products and configuration, ordered by the configured sort orders and Turkish-folded
// names, and searched by name. Plain values; no widget or store.

#include "pos/models/config.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pos {

/// The category of products whose category text is empty or only blanks.
inline const QString kOtherCategory = QStringLiteral("Diğer");
/// How many best sellers the quick row shows at most (pinned products are not counted).
inline constexpr int kQuickSellerLimit = 8;

class PosCatalog final {
public:
    /// The empty catalog (no categories).
    PosCatalog() = default;

    /// The active products not hidden by their product setting, grouped by category (names kept
    /// exactly; blank ones become "Diğer"). Products are ordered by their setting's sortOrder
    /// (9999 without one), then by `trFold` of the name; categories by their category setting's
    /// sortOrder (100000 without one), then by `trFold` of the name.
    [[nodiscard]] static PosCatalog build(const QList<PosMenuProduct>& products, const std::optional<PosRestaurantConfig>& config);

    [[nodiscard]] const QStringList& categories() const { return m_categories; }
    [[nodiscard]] bool isEmpty() const { return m_categories.isEmpty(); }
    /// The category's products in order; empty for an unknown or absent name.
    [[nodiscard]] QList<PosMenuProduct> productsOf(const std::optional<QString>& category) const;
    /// Every product of the catalog, categories in order.
    [[nodiscard]] const QList<PosMenuProduct>& allProducts() const { return m_products; }
    /// The products whose folded name contains every blank-separated piece of the folded query,
    /// in catalog order; empty when the query has no piece.
    [[nodiscard]] QList<PosMenuProduct> search(const QString& query) const;
    /// The product with this id, or null.
    [[nodiscard]] const PosMenuProduct* find(const QString& productId) const;

private:
    QStringList m_categories;
    QList<PosMenuProduct> m_products; // catalog order
    QStringList m_foldedNames; // parallel to m_products
    QHash<QString, qsizetype> m_firstOfCategory; // index of a category's first product
    QHash<QString, qsizetype> m_countOfCategory;
    QHash<QString, qsizetype> m_indexOfId;
};

/// The quick row: every pinned id that is in the catalog, in pinned order, once each; then up
/// to `kQuickSellerLimit` seller ids that are in the catalog and not already taken.
[[nodiscard]] QList<PosMenuProduct> quickProductsOf(const PosCatalog& catalog, const QStringList& pinnedIds, const QStringList& sellerIds);

/// The query's pieces: `trFold` of the query split at runs of white space, empty pieces dropped.
[[nodiscard]] QStringList posSearchPieces(const QString& query);

} // namespace pos
