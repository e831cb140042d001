/*
 * Builds the ordered menu once and answers lookups from it. PosCatalog::build filters and groups
 * the products, sorts categories and products, and lays everything out in one flat list. A
 * category is then a slice of that list, given by its first index and count, an id leads to an
 * index, and the folded names stand at the same indexes as their products. Searching therefore
 * folds only the query, through posSearchPieces. quickProductsOf works on a finished catalog and
 * looks its ids up with find.
 */
#include "pos/models/catalog.h"

#include "base/text.h"

#include <QSet>

#include <algorithm>

namespace pos {

namespace {

// These are ordinary sort numbers and not a separate "last" group: a product configured with 10000
// comes after the products that have no order.
constexpr qint64 kNoProductOrder = 9999;
constexpr qint64 kNoCategoryOrder = 100000;

// Keeps the folded name beside the product, so the name is folded once instead of at every
// comparison, and can be moved into the catalog afterwards.
struct Sorted {
    PosMenuProduct product;
    QString folded;
    qint64 order = kNoProductOrder;
};

} // namespace

PosCatalog PosCatalog::build(const QList<PosMenuProduct>& products, const std::optional<PosRestaurantConfig>& config)
{
    // Points into config, which the caller keeps alive for the whole call; the catalog itself
    // keeps none of these pointers.
    QHash<QString, const PosProductSetting*> settings;
    QHash<QString, qint64> categoryOrders;
    if (config) {
        for (const PosProductSetting& setting : config->productSettings) {
            // The first setting for an id wins. A plain insert would replace it with a later
            // duplicate.
            if (!settings.contains(setting.productId))
                settings.insert(setting.productId, &setting);
        }
        for (const PosCategorySetting& setting : config->categorySettings) {
            if (!categoryOrders.contains(setting.category))
                categoryOrders.insert(setting.category, setting.sortOrder);
        }
    }

    QHash<QString, QList<Sorted>> byCategory;
    // Remembers the order in which categories were first met, because a QHash has no dependable
    // order. The stable sort below falls back on it for ties.
    QStringList names;
    for (const PosMenuProduct& product : products) {
        if (!product.active)
            continue;
        const PosProductSetting* setting = settings.value(product.id, nullptr);
        if (setting && setting->posHidden.value_or(false))
            continue;
        // Trimming serves only the blank test, so names that differ in outer blanks stay separate
        // categories. Products already filed under "Diğer" share the group with the blank ones.
        const QString category = product.category.trimmed().isEmpty() ? kOtherCategory : product.category;
        auto it = byCategory.find(category);
        if (it == byCategory.end()) {
            it = byCategory.insert(category, {});
            names.append(category);
        }
        // Tests whether an order is present, not its value, so a configured 0 is kept and sorts
        // before 1.
        const qint64 order = setting && setting->sortOrder ? *setting->sortOrder : kNoProductOrder;
        it->append({product, core::trFold(product.name), order});
    }

    struct CategoryKey {
        QString name;
        qint64 order;
        QString folded;
    };
    std::vector<CategoryKey> keys;
    keys.reserve(size_t(names.size()));
    // Keys come from the products, so a configured category without a visible product does not
    // appear.
    for (const QString& name : names)
        keys.push_back({name, config ? categoryOrders.value(name, kNoCategoryOrder) : kNoCategoryOrder, core::trFold(name)});
    std::stable_sort(keys.begin(), keys.end(),
                     [](const CategoryKey& a, const CategoryKey& b) { return a.order != b.order ? a.order < b.order : a.folded < b.folded; });

    PosCatalog catalog;
    for (const CategoryKey& key : keys) {
        QList<Sorted>& list = byCategory[key.name];
        std::stable_sort(list.begin(), list.end(),
                         [](const Sorted& a, const Sorted& b) { return a.order != b.order ? a.order < b.order : a.folded < b.folded; });
        catalog.m_categories.append(key.name);
        // Must be read before the loop appends, while the size is still the index of the
        // category's first product. Example: categories of 3 and 2 products get the first indexes
        // 0 and 3.
        catalog.m_firstOfCategory.insert(key.name, catalog.m_products.size());
        catalog.m_countOfCategory.insert(key.name, list.size());
        for (Sorted& entry : list) {
            // The id is indexed before the product is moved away in the append below. With a
            // duplicate id both products stay in the lists, but find returns the first in catalog
            // order.
            if (!catalog.m_indexOfId.contains(entry.product.id))
                catalog.m_indexOfId.insert(entry.product.id, catalog.m_products.size());
            catalog.m_products.append(std::move(entry.product));
            catalog.m_foldedNames.append(std::move(entry.folded));
        }
    }
    return catalog;
}

QList<PosMenuProduct> PosCatalog::productsOf(const std::optional<QString>& category) const
{
    if (!category)
        return {};
    const auto first = m_firstOfCategory.constFind(*category);
    if (first == m_firstOfCategory.constEnd())
        return {};
    return m_products.mid(*first, m_countOfCategory.value(*category));
}

QList<PosMenuProduct> PosCatalog::search(const QString& query) const
{
    const QStringList pieces = posSearchPieces(query);
    QList<PosMenuProduct> found;
    // Needed because all_of is true for an empty range: without this exit a blank query would
    // return the whole catalog.
    if (pieces.isEmpty())
        return found;
    for (qsizetype i = 0; i < m_products.size(); ++i) {
        const QString& name = m_foldedNames[i];
        // Pieces may match in any order and inside words: "ke ad" finds the folded name "adana
        // kebap".
        const bool all = std::all_of(pieces.begin(), pieces.end(), [&name](const QString& piece) { return name.contains(piece); });
        if (all)
            found.append(m_products[i]);
    }
    return found;
}

const PosMenuProduct* PosCatalog::find(const QString& productId) const
{
    const auto it = m_indexOfId.constFind(productId);
    // The pointer leads into the catalog's own list, so it is valid only as long as that catalog
    // lives and is not assigned to.
    return it == m_indexOfId.constEnd() ? nullptr : &m_products[*it];
}

QList<PosMenuProduct> quickProductsOf(const PosCatalog& catalog, const QStringList& pinnedIds, const QStringList& sellerIds)
{
    QList<PosMenuProduct> quick;
    QSet<QString> taken;
    for (const QString& id : pinnedIds) {
        const PosMenuProduct* product = catalog.find(id);
        if (product && !taken.contains(id)) {
            taken.insert(id);
            quick.append(*product);
        }
    }
    int sellers = 0;
    for (const QString& id : sellerIds) {
        // Only sellers really added are counted, so ids that are unknown or already pinned use up
        // no place. Example: of ten known sellers with two pinned, the other eight all fit.
        if (sellers >= kQuickSellerLimit)
            break;
        const PosMenuProduct* product = catalog.find(id);
        if (product && !taken.contains(id)) {
            taken.insert(id);
            quick.append(*product);
            ++sellers;
        }
    }
    return quick;
}

QStringList posSearchPieces(const QString& query)
{
    const QString folded = core::trFold(query);
    QStringList pieces;
    qsizetype start = -1;
    // Runs one step past the last character and treats the end as a blank, which closes a piece
    // that reaches the end. The size test comes first, so the character there is not read.
    // Example: "a  bc" is cut at 1 and at 5, giving "a" and "bc".
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        const bool blank = i == folded.size() || folded[i].isSpace();
        if (blank && start >= 0) {
            pieces.append(folded.mid(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return pieces;
}

} // namespace pos
