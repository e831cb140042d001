// The catalog of the product picker: what it shows, in which order, and how names are searched.

#include "base/text.h"
#include "kit_support.h"
#include "pos/models/catalog.h"

#include <gtest/gtest.h>

using kit_test::q;
using namespace pos;

namespace {

// Every product has the same price, so products differ only in the fields a test sets. Active is
// the default because most cases need a product that is shown.
PosMenuProduct item(const char* id, const char* name, const char* category, bool active = true)
{
    PosMenuProduct p;
    p.id = q(id);
    p.name = q(name);
    p.category = q(category);
    p.active = active;
    p.priceKurus = 1000;
    return p;
}

// Keeps the order of the list, so comparing names checks the sorting as well as the selection.
QStringList names(const QList<PosMenuProduct>& products)
{
    QStringList result;
    for (const PosMenuProduct& p : products)
        result.append(p.name);
    return result;
}

// An empty order or hidden flag means that the setting exists but leaves that point open, which
// differs from 0 or false.
PosProductSetting setting(const char* id, std::optional<qint64> order, std::optional<bool> hidden = std::nullopt)
{
    PosProductSetting s;
    s.productId = q(id);
    s.sortOrder = order;
    s.posHidden = hidden;
    return s;
}

TEST(TrFold, DottedAndDotlessIThenLowerCase)
{
    EXPECT_EQ(core::trFold(q("ISPANAK")), q("ıspanak"));
    EXPECT_EQ(core::trFold(q("İçecek")), q("içecek"));
    EXPECT_EQ(core::trFold(q("Çay")), q("çay"));
    EXPECT_EQ(core::trFold(q("ŞİŞ Köfte")), q("şiş köfte"));
}

TEST(CatalogSearch, TurkishFoldingOfNames)
{
    // Three products sit in the category "İçecek", yet searching "içe" must find only "İçecek
    // paketi": the search looks at names, not at categories.
    const PosCatalog catalog = PosCatalog::build({item("1", "ISPANAK", "Ana"), item("2", "İçecek paketi", "Menü"), item("3", "Çay", "İçecek"),
                                                  item("4", "Su bardak", "İçecek"), item("5", "Maden suyu", "İçecek")},
                                                 std::nullopt);
    EXPECT_EQ(names(catalog.search(q("ıspanak"))), QStringList {q("ISPANAK")});
    EXPECT_EQ(names(catalog.search(q("İSPANAK"))), QStringList()); // dotted capital folds to "i", not "ı"
    EXPECT_EQ(names(catalog.search(q("içe"))), QStringList {q("İçecek paketi")});
    EXPECT_EQ(names(catalog.search(q("ic"))), QStringList()); // ç is not c
    EXPECT_EQ(names(catalog.search(q("çay"))), QStringList {q("Çay")});
    EXPECT_EQ(names(catalog.search(q("cay"))), QStringList()); // marks stay
    // A blank search finds nothing, not the whole catalog.
    EXPECT_EQ(names(catalog.search(q("   "))), QStringList());
    EXPECT_EQ(names(catalog.search(q("su bardak"))), QStringList {q("Su bardak")});
    // The search text is trimmed and folded, and may match inside a name: "su" is found in "Maden
    // suyu". That product comes first although it was passed in after "Su bardak".
    EXPECT_EQ(names(catalog.search(q("  SU  "))), (QStringList {q("Maden suyu"), q("Su bardak")})); // catalog order
}

TEST(CatalogBuild, HiddenInactiveAndBlankCategories)
{
    PosRestaurantConfig config;
    config.productSettings = {setting("hidden", std::nullopt, true), setting("shown", std::nullopt, false)};
    // A category of blanks or without text goes under "Diğer", but trimming serves only that
    // check: "Ana " keeps its space and stays apart from "Ana". A hidden flag of false shows the
    // product just as no setting does.
    const PosCatalog catalog = PosCatalog::build({item("hidden", "Gizli", "Ana"), item("inactive", "Pasif", "Ana", false),
                                                  item("shown", "Görünen", "Ana"), item("plain", "Ayarsız", "Ana"), item("blank", "Boş", "   "),
                                                  item("empty", "Hiç", ""), item("spaced", "Boşluklu", "Ana ")},
                                                 config);
    EXPECT_EQ(catalog.categories(), (QStringList {q("Ana"), q("Ana "), q("Diğer")}));
    EXPECT_EQ(names(catalog.productsOf(q("Ana"))), (QStringList {q("Ayarsız"), q("Görünen")}));
    EXPECT_EQ(names(catalog.productsOf(q("Diğer"))), (QStringList {q("Boş"), q("Hiç")}));
    // No category and an unknown category both give an empty list, not an error.
    EXPECT_EQ(catalog.productsOf(std::nullopt).size(), 0);
    EXPECT_EQ(catalog.productsOf(q("Yok")).size(), 0);
    EXPECT_TRUE(catalog.search(q("gizli")).isEmpty());
    EXPECT_TRUE(catalog.search(q("pasif")).isEmpty());
    EXPECT_TRUE(PosCatalog().isEmpty());
}

TEST(CatalogBuild, SortOrdersThenFoldedNames)
{
    PosRestaurantConfig config;
    // The names run against the numbers so that neither rule can pass for the other: "Aaa" has
    // 10000 and must come last, "Xxx" has 5 and must precede "Mmm". The product "none" has no
    // setting and sorts as 9999, next to "top", where the name decides.
    config.productSettings = {setting("b", 1), setting("a", 1), setting("low", 5), setting("top", 9999), setting("nine", 10000)};
    PosCategorySetting tatli;
    tatli.category = q("Tatlı");
    tatli.sortOrder = 1;
    PosCategorySetting late;
    late.category = q("Zeytinyağlı");
    // One above the 100000 of categories without a setting. By folded name alone "Zeytinyağlı"
    // would precede "Çorbalar", since z is U+007A and ç is U+00E7, so its last place comes from
    // the number.
    late.sortOrder = 100001;
    config.categorySettings = {tatli, late};
    const PosCatalog catalog = PosCatalog::build({item("nine", "Aaa", "Ana"), item("top", "Zzz", "Ana"), item("none", "Mmm", "Ana"),
                                                  item("b", "Ilık", "Ana"), item("a", "İnce", "Ana"), item("low", "Xxx", "Ana"),
                                                  item("t", "Sütlaç", "Tatlı"), item("z", "Fasulye", "Zeytinyağlı"), item("c", "Çorba", "Çorbalar")},
                                                 config);
    // Order 1 by folded name ("ince" before "ılık": ı is U+0131), then 5, then 9999 (set or not), then 10000.
    EXPECT_EQ(names(catalog.productsOf(q("Ana"))), (QStringList {q("İnce"), q("Ilık"), q("Xxx"), q("Mmm"), q("Zzz"), q("Aaa")}));
    // Categories: Tatlı (1), then the unset ones at 100000 by folded name, then 100001.
    EXPECT_EQ(catalog.categories(), (QStringList {q("Tatlı"), q("Ana"), q("Çorbalar"), q("Zeytinyağlı")}));
}

TEST(QuickProducts, PinnedFirstThenAtMostEightSellers)
{
    QList<PosMenuProduct> products;
    QStringList pinned;
    QStringList sellers;
    for (int i = 0; i < 30; ++i) {
        const QByteArray id = "p" + QByteArray::number(i);
        products.append(item(id.constData(), id.constData(), "Ana"));
    }
    // Ten pinned products, more than the eight allowed for sellers, to show that the limit does
    // not cut the pinned ones.
    for (int i = 0; i < 10; ++i)
        pinned.append(QStringLiteral("p%1").arg(i));
    pinned.append(QStringLiteral("p3")); // twice: once
    pinned.append(QStringLiteral("unknown")); // not in the catalog
    for (int i = 5; i < 21; ++i)
        sellers.append(QStringLiteral("p%1").arg(i)); // p5..p9 already pinned
    const PosCatalog catalog = PosCatalog::build(products, std::nullopt);
    // Sellers run from p5 to p20. Five are pinned already, which leaves p10 to p20, and the first
    // eight of those are p10 to p17.
    const QList<PosMenuProduct> quick = quickProductsOf(catalog, pinned, sellers);
    QStringList ids;
    for (const PosMenuProduct& p : quick)
        ids.append(p.id);
    QStringList expected;
    for (int i = 0; i < 10; ++i)
        expected.append(QStringLiteral("p%1").arg(i));
    // The limit counts only sellers that are really added. Were the pinned ones counted too, the
    // list would end at p12.
    for (int i = 10; i < 18; ++i)
        expected.append(QStringLiteral("p%1").arg(i));
    EXPECT_EQ(ids, expected);
}

} // namespace
