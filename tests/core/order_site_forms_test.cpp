/*
 * Feeds the order site forms with stored site objects and typed text, then compares the message,
 * object or text that comes back. Limits, reserved words, colours and labels can come from an
 * "orderSite" section held as shared state, so a test that needs its own section installs it
 * through a scoped helper and the rest run on the built-in values. The look, delivery and discount
 * forms share one path: read a form from the site, edit its fields, then ask for problems or
 * changes. Written objects are mostly compared as dumped text, which makes the key order part of
 * the expectation.
 */
#include "domain/order_site.h"
#include "domain/order_site/order_site_commerce.h"
#include "domain/order_site/order_site_look.h"
#include "domain/order_site/order_site_record.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace core;
using namespace domain;

namespace {

/// Puts an asset's "orderSite" section in force for one test.
struct SiteAsset {
    // Wraps the section in an object under "orderSite" and parses the whole, so the argument must
    // be valid JSON text in itself. The result goes in through a static call and holds for all
    // code that runs until the destructor.
    explicit SiteAsset(const char* section) { OrderSiteContracts::use(parseJson(std::string(R"({"orderSite":)") + section + "}")); }
    // Puts an empty object in force, not the section that was there before. Two overlapping
    // helpers would therefore not restore the outer one; keep their scopes apart.
    ~SiteAsset() { OrderSiteContracts::use(Json::object()); }
};

// The one message for a wrong character, a hyphen at either end, a double hyphen and a slug that
// is too long for the fixed pattern.
const QString kPattern = q("Yalnız küçük harf, rakam ve tire kullanın.");

} // namespace

TEST(OrderSiteLook, SlugProblems)
{
    // No asset is in force here, so these are the built-in limits of 3 to 40 and the built-in
    // reserved words. "ab" has two valid letters and gets the length message, the padded slug
    // passes because the spaces around it are ignored, and a reserved word gets its own text
    // although it fits the pattern.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"ab", q("Site adresi 3–40 karakter olmalı.")},
        {"  kofte-evi  ", std::nullopt},
        {"-kofte", kPattern},
        {"kofte-", kPattern},
        {"kofte--evi", kPattern},
        {"Kofte", kPattern},
        {"admin", q("Bu adres kullanılamaz.")},
        {"velmora", q("Bu adres kullanılamaz.")},
        {"k0fte-3vi", std::nullopt},
    };
    // The slug is streamed into the failure message because one loop runs through the whole table.
    for (const auto& [slug, problem] : cases)
        EXPECT_EQ(orderSiteSlugProblem(q(slug)), problem) << slug;
}

TEST(OrderSiteLook, SlugLimitsComeFromTheAssetButThePatternStaysFixed)
{
    {
        // A key that is missing from the section keeps its built-in value: the message below says
        // 5–40 although only the minimum was given. The inner block ends this section before the
        // next one is installed.
        SiteAsset asset(R"({"ORDER_SITE_SLUG_MIN_LENGTH": 5, "ORDER_SITE_RESERVED_SLUGS": []})");
        EXPECT_EQ(orderSiteSlugProblem(q("abcd")), q("Site adresi 5–40 karakter olmalı."));
        // The empty list replaces the built-in reserved words instead of adding to them, and five
        // letters just meet the new minimum.
        EXPECT_EQ(orderSiteSlugProblem(q("admin")), std::nullopt);
    }
    SiteAsset asset(R"({"ORDER_SITE_SLUG_MAX_LENGTH": 60})");
    // 45 letters are within the asset's 60 and each is a valid character, so the length check lets
    // them through. The pattern still refuses them: raising the maximum in the asset does not by
    // itself allow longer slugs.
    EXPECT_EQ(orderSiteSlugProblem(QString(45, u'a')), kPattern);
}

TEST(OrderSiteLook, SlugFieldDropsWhatASlugCannotHold)
{
    // Capitals are dropped, not lowered. Ç, ğ, the space, K and ö go, which leaves "i" and "fte".
    EXPECT_EQ(orderSiteSlugInput(q("Çiğ Köfte")), q("ifte"));
    EXPECT_EQ(orderSiteSlugInput(q("kofte-evi_2!")), q("kofte-evi2"));
}

TEST(OrderSiteLook, SlugFieldNamesWhatItDropped)
{
    struct Case {
        const char* typed;
        QStringList dropped;
    };
    // Each dropped character is listed once, in the order it first appears: "Köfte Evi!! abc" has
    // two spaces and two exclamation marks but gives one of each. The emoji takes two UTF-16 units
    // in a QString and must come back as one entry, not as two halves.
    const Case cases[] = {
        {"Köfte Evi!! abc", {q("K"), q("ö"), q(" "), q("E"), q("!")}},
        {"ABC ş-x", {q("A"), q("B"), q("C"), q(" "), q("ş")}},
        {"kofte-evi-2", {}},
        {"", {}},
        {"a😀b", {q("😀")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orderSiteSlugDropped(q(c.typed)), c.dropped) << c.typed;
    EXPECT_EQ(orderSiteSlugDroppedNote({}), QString());
    // A space between quotation marks would be hard to see, so the note names it with a word.
    EXPECT_EQ(orderSiteSlugDroppedNote({q("K"), q(" ")}),
              q("Site adresi yalnız küçük harf (a–z), rakam ve tire alır; alınmayan karakterler: “K”, boşluk."));
}

TEST(OrderSiteLook, FormChangesAndProblems)
{
    // The site has no accent colour on purpose: the form has to fill in its default without
    // reporting that as a change.
    const Json site = {{"displayName", "Köfte Evi"}, {"description", "Izgara"}, {"slug", "Kötü Slug"}, {"showPhone", true}};
    OrderSiteLookForm form = OrderSiteLookForm::fromSite(site);
    EXPECT_EQ(form.accent, q("VIOLET"));
    EXPECT_TRUE(form.changes(site).empty());
    // A stored slug that today's rules reject is not questioned while it stays.
    EXPECT_EQ(form.slugProblem(site), std::nullopt);
    form.accent = q("MINT");
    // One edit sends one key. Unedited fields stay out of the body, including the stored slug.
    EXPECT_EQ(form.changes(site).dump(), R"({"accentColor":"MINT"})");
    // Spaces around the name do not count, so " A " has one character and misses the minimum of
    // two.
    form.displayName = q(" A ");
    EXPECT_EQ(form.nameProblem(), q("Görünen ad en az 2 karakter olmalı."));
    form.displayName = q("  Yeni Ad  ");
    form.showPhone = false;
    // The name is sent trimmed. The keys follow a fixed order, not the order of the edits: the
    // accent was changed first but stands second.
    EXPECT_EQ(form.changes(site).dump(), R"({"displayName":"Yeni Ad","accentColor":"MINT","showPhone":false})");
}

TEST(OrderSiteLook, SwatchesWithoutAssetColoursAreTheDefault)
{
    // With no asset colours an accent code still needs something to show: the default colour, and
    // the code itself as its label.
    EXPECT_EQ(orderSiteAccentColour(q("CORAL")), QColor(q("#5B4BDB")));
    EXPECT_EQ(orderSiteAccentLabel(q("CORAL")), q("CORAL"));
    SiteAsset asset(R"({"ORDER_SITE_ACCENT_COLORS": {"CORAL": "#FF6F61", "RED": "red"}, "ORDER_SITE_ACCENT_LABELS": {"CORAL": "Mercan"}})");
    EXPECT_EQ(orderSiteAccentColour(q("CORAL")), QColor(q("#FF6F61")));
    // QColor knows "red" as a colour name, so the default here shows that an asset value has to
    // meet a stricter form than what QColor can read.
    EXPECT_EQ(orderSiteAccentColour(q("RED")), QColor(q("#5B4BDB")));
    EXPECT_EQ(orderSiteAccentLabel(q("CORAL")), q("Mercan"));
}

TEST(OrderSiteDelivery, Problems)
{
    struct Case {
        bool card, cash;
        // The fields hold text as typed, with a comma for decimals. All four have the same type,
        // so a swapped pair would compile; the order here is the order of the call below.
        const char *fee, *free, *min, *prep;
        std::optional<QString> problem;
    };
    // The rows sit on the borders: a fee of 500 passes and 500,01 does not, and 4 and 121 minutes
    // lie just outside 5–120. An empty fee or minimum is accepted, and an empty free delivery
    // amount means there is none, while a typed "0" there is refused.
    const Case cases[] = {
        {true, true, "", "", "", "20", std::nullopt},
        {true, true, "500", "", "0", "20", std::nullopt},
        {true, true, "500,01", "", "0", "20", q("Teslimat ücreti en fazla 500 ₺ olabilir.")},
        {true, true, "abc", "", "0", "20", q("Teslimat ücretini kontrol edin.")},
        {true, true, "10", "0", "0", "20", q("Ücretsiz teslimat tutarını kontrol edin.")},
        {true, true, "10", "", "-5", "20", q("Min sipariş tutarını kontrol edin.")},
        {true, true, "10", "", "0", "4", q("Hazırlık süresi 5–120 dakika olmalı.")},
        {true, true, "10", "", "0", "121", q("Hazırlık süresi 5–120 dakika olmalı.")},
        {false, false, "10", "", "0", "20", q("En az bir ödeme yöntemi seçin.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orderSiteDeliveryProblem(c.card, c.cash, q(c.fee), q(c.free), q(c.min), q(c.prep)), c.problem)
            << c.fee << '|' << c.free << '|' << c.min << '|' << c.prep;
    }
}

TEST(OrderSiteDelivery, OnlyChangedKeysAreSent)
{
    // Payment methods are missing here, and the form takes them as switched on, which shows in the
    // body expected further down.
    const Json site = {{"minOrderKurus", 0},        {"customerDeliveryFeeKurus", 0}, {"freeDeliveryOverKurus", 60000},
                       {"maxDeliveryMeters", 2700}, {"preparationMinutes", 20},      {"autoAccept", true}};
    OrderSiteDeliveryForm form = OrderSiteDeliveryForm::fromSite(site);
    // Amounts are stored in kuruş and edited in lira: 60000 / 100 = 600.
    EXPECT_EQ(form.freeOver, q("600"));
    // The stored 2700 metres are kept as they are. Rounding on load would make an untouched form
    // report a change.
    EXPECT_EQ(orderSiteKilometres(form.radius), q("2,7"));
    // The stored value has three states, shown as "ON" for true and "FOLLOW" for null.
    EXPECT_EQ(form.autoAccept, q("ON"));
    form.minOrder.clear();
    form.fee.clear();
    EXPECT_TRUE(form.changes(site).empty()) << "empty fields count as 0";
    // Unlike the fee and the minimum, clearing this field sends null and not 0: no threshold is a
    // different setting from a threshold of zero.
    form.freeOver.clear();
    form.card = false;
    form.autoAccept = q("FOLLOW");
    // The nearest step of 500 metres: 3260 / 500 is 6.52, which rounds to 7 steps, or 3500.
    form.radius = orderSiteSnapMeters(3260);
    // Switching off the card sends both payment methods, since the pair is written as one object.
    EXPECT_EQ(form.changes(site).dump(),
              R"({"freeDeliveryOverKurus":null,"maxDeliveryMeters":3500,"paymentMethods":{"cash":true,"card":false},"autoAccept":null})");

    // A stored null and "FOLLOW" send nothing.
    const Json following = {{"autoAccept", nullptr}};
    EXPECT_FALSE(OrderSiteDeliveryForm::fromSite(following).changes(following).contains("autoAccept"));
}

TEST(OrderSiteDelivery, MoneyAndDistanceTexts)
{
    // Kuruş are written only when there are some, and then with two digits. There is no thousands
    // separator, which suits a text that goes into an input field.
    EXPECT_EQ(tlInput(1500), q("15"));
    EXPECT_EQ(tlInput(1550), q("15,50"));
    EXPECT_EQ(tlInput(150000), q("1500"));
    EXPECT_EQ(orderSiteKilometres(5000), q("5"));
    EXPECT_EQ(orderSiteKilometres(2500), q("2,5"));
    // 1249 metres are 2.498 steps of 500 and go down to 1000; 1250 are exactly 2.5 and go up.
    EXPECT_EQ(orderSiteSnapMeters(1249), 1000);
    EXPECT_EQ(orderSiteSnapMeters(1250), 1500);
}

TEST(OrderSiteDiscount, FormProblemsAndObject)
{
    struct Case {
        bool active;
        const char *type, *value, *min, *label;
        // Null where the row expects a problem; the built object is then not compared.
        const char* discount;
        std::optional<QString> problem;
    };
    // A discount that is switched off may have an empty value, which is simply left out. In the
    // amount row "12,5" becomes 1250 kuruş, the label is trimmed, and a minimum basket of "0" is
    // left out instead of being written as zero. An empty value and a value out of range have
    // different messages.
    const Case cases[] = {
        {true, "PERCENT", "0", "", "", nullptr, q("İndirim %1–90 olmalı.")},
        {true, "PERCENT", "91", "", "", nullptr, q("İndirim %1–90 olmalı.")},
        {true, "PERCENT", "", "", "", nullptr, q("İndirim yüzdesini girin.")},
        {false, "PERCENT", "", "", "", R"({"active":false,"type":"PERCENT"})", std::nullopt},
        {true, "AMOUNT", "12,5", "0", " Öğle ", R"({"active":true,"type":"AMOUNT","amountKurus":1250,"label":"Öğle"})", std::nullopt},
        {true, "AMOUNT", "0", "", "", nullptr, q("İndirim tutarını kontrol edin.")},
        {true, "AMOUNT", "", "", "", nullptr, q("İndirim tutarını girin.")},
        {true, "PERCENT", "10", "x", "", nullptr, q("En az sepeti kontrol edin.")},
        {true, "PERCENT", "10", "350", "", R"({"active":true,"type":"PERCENT","percent":10,"minBasketKurus":35000})", std::nullopt},
    };
    for (const Case& c : cases) {
        OrderSiteDiscountForm form;
        form.active = c.active;
        form.type = q(c.type);
        form.value = q(c.value);
        form.minBasket = q(c.min);
        form.label = q(c.label);
        const auto built = form.build();
        EXPECT_EQ(built.problem, c.problem) << c.type << ' ' << c.value;
        if (c.discount) {
            EXPECT_EQ(built.discount.dump(), c.discount);
        }
    }
}

TEST(OrderSiteDiscount, ChangesAreJudgedOnTheNormalForm)
{
    // The stored minimum of 0 is the point of this test: the form shows it as empty and builds no
    // key for it. Comparing the raw objects would report a change nobody made.
    const Json site = {{"discount", {{"active", true}, {"type", "PERCENT"}, {"percent", 10}, {"minBasketKurus", 0}}}};
    OrderSiteDiscountForm form = OrderSiteDiscountForm::fromSite(site);
    EXPECT_EQ(form.minBasket, QString());
    EXPECT_FALSE(form.hasChanges(site));
    // A label of spaces trims to nothing and is left out, just like a label that was never set.
    form.label = q("  ");
    EXPECT_FALSE(form.hasChanges(site));
    // 95 is above the limit of 90, so no valid discount can be built to compare with the stored
    // one.
    form.value = q("95");
    EXPECT_TRUE(form.hasChanges(site)) << "a discount with a problem counts as changed";
    form.value = q("15");
    EXPECT_TRUE(form.hasChanges(site));
}

TEST(OrderSiteDiscount, Arithmetic)
{
    const Json tenPercent = {{"active", true}, {"type", "PERCENT"}, {"percent", 10}};
    // Ten percent of 19999 is 1999.9, and the fraction of a kuruş is cut off, not rounded up.
    EXPECT_EQ(orderSiteDiscountKurus(19999, tenPercent), 1999);
    EXPECT_EQ(orderSiteDiscountKurus(0, tenPercent), 0);
    EXPECT_EQ(orderSiteDiscountKurus(19999, {{"active", false}, {"type", "PERCENT"}, {"percent", 10}}), 0);
    // An amount larger than the basket is capped at the basket, so the total cannot drop below
    // zero.
    EXPECT_EQ(orderSiteDiscountKurus(5000, {{"active", true}, {"type", "AMOUNT"}, {"amountKurus", 9000}}), 5000);
    // The basket of 5000 is below the minimum of 6000, so nothing is taken off.
    EXPECT_EQ(orderSiteDiscountKurus(5000, {{"active", true}, {"type", "PERCENT"}, {"percent", 10}, {"minBasketKurus", 6000}}), 0);
    // The discount comes first here and the basket second, the reverse of orderSiteDiscountKurus.
    const auto pricing = orderSitePricing(tenPercent, 20000);
    EXPECT_EQ(pricing.discountKurus, 2000);
    EXPECT_EQ(pricing.totalKurus, 18000);
    EXPECT_EQ(orderSiteDiscountExample(tenPercent), q("200 ₺ sepette müşteri 180 ₺ öder"));
    // The example uses a basket of 200 ₺ or the minimum basket, whichever is larger. With 350 ₺ it
    // shows 35000 - 3500 = 31500 kuruş; a minimum of 150 ₺ leaves it at 200 ₺.
    EXPECT_EQ(orderSiteDiscountExample({{"active", true}, {"type", "PERCENT"}, {"percent", 10}, {"minBasketKurus", 35000}}),
              q("350 ₺ sepette müşteri 315 ₺ öder"));
    EXPECT_EQ(orderSiteDiscountExample({{"active", true}, {"type", "PERCENT"}, {"percent", 10}, {"minBasketKurus", 15000}}),
              q("200 ₺ sepette müşteri 180 ₺ öder"));
}

TEST(OrderSiteRecord, WriteBodyCarriesTheVersionOfAnExistingSiteOnly)
{
    // The version is added after the changes, and only when the site exists and its "updatedAt" is
    // not empty. A site object marked as not existing sends none even if it carries a time.
    const Json changes = {{"pause", "UNTIL_DAY_END"}};
    EXPECT_EQ(orderSiteWriteBody(Json(), changes).dump(), R"({"pause":"UNTIL_DAY_END"})");
    EXPECT_EQ(orderSiteWriteBody({{"exists", false}, {"updatedAt", "t1"}}, changes).dump(), R"({"pause":"UNTIL_DAY_END"})");
    EXPECT_EQ(orderSiteWriteBody({{"exists", true}, {"updatedAt", ""}}, changes).dump(), R"({"pause":"UNTIL_DAY_END"})");
    EXPECT_EQ(orderSiteWriteBody({{"exists", true}, {"updatedAt", "t1"}}, changes).dump(), R"({"pause":"UNTIL_DAY_END","expectedUpdatedAt":"t1"})");
}

TEST(OrderSiteRecord, AddressesFromTheCloudAreOpenedOnlyOnTheExpectedHosts)
{
    const QString api = q("https://api.velmora.app/v1");
    // A host passes when it is the expected domain or a subdomain of it. The match has to fall on
    // a dot, so a longer name that merely ends in the same letters is refused, and so is the
    // expected name used as the front part of another host. Other schemes, user details in the
    // address and addresses without a host are refused too.
    const std::pair<const char*, bool> cases[] = {
        {"https://api.velmora.app/v1/order-site-qr/x.png", true},
        {"https://velmora.app/siparis/kofte-evi", true},
        {"https://cdn.velmora.app/qr.png", true},
        {"http://velmora.app/siparis/kofte-evi", true},
        {"https://velmora.app.evil.test/siparis", false},
        {"https://evilvelmora.app/x", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://velmora.app/x", false},
        {"https://user:pw@velmora.app/x", false},
        {"/relative/path", false},
        {"", false},
    };
    for (const auto& [address, allowed] : cases)
        EXPECT_EQ(orderSiteSafeAddress(q(address), api).has_value(), allowed) << address;
}

TEST(OrderSiteRecord, ProductsAndCategories)
{
    // Null and the empty string are skipped, so the indexes used below count the five remaining
    // names.
    const Json site = {{"categories", {"Izgara", nullptr, "", "Çorba", "İçecek", "Tatlı", "Salata"}},
                       {"products", {{{"productId", "p1"}, {"name", "Köfte"}}}}};
    const QStringList categories = orderSiteCategories(site);
    EXPECT_EQ(categories, (QStringList {q("Izgara"), q("Çorba"), q("İçecek"), q("Tatlı"), q("Salata")}));
    // True moves an entry one place towards the front: index 2 changes places with index 1. A move
    // past either end gives back the list unchanged.
    EXPECT_EQ(movedCategory(categories, 2, true), (QStringList {q("Izgara"), q("İçecek"), q("Çorba"), q("Tatlı"), q("Salata")}));
    EXPECT_EQ(movedCategory(categories, 0, true), categories);
    EXPECT_EQ(movedCategory(categories, 4, false), categories);
    EXPECT_EQ(orderSiteProduct(site, q("p1")).dump(), R"({"productId":"p1","name":"Köfte"})");
    // An unknown product still gives an object with its id, so a caller can read it without a
    // separate case for a missing product.
    EXPECT_EQ(orderSiteProduct(site, q("gone")).dump(), R"({"productId":"gone"})");
    EXPECT_EQ(orderSiteVisibilityChange(q("p1"), true).dump(), R"({"productOverrides":{"p1":{"hidden":true}}})");
    // An empty description is sent as null, not as an empty string.
    EXPECT_EQ(orderSiteDescriptionChange(q("p1"), QString()).dump(), R"({"productOverrides":{"p1":{"siteDescription":null}}})");
    EXPECT_EQ(orderSiteCategoryOrderChange({q("A"), q("B")}).dump(), R"({"categoryOrder":["A","B"]})");
    EXPECT_EQ(orderSiteShareText({{"displayName", "Köfte Evi"}, {"url", "https://velmora.app/siparis/k"}}),
              q("Köfte Evi · Online sipariş: https://velmora.app/siparis/k"));
    EXPECT_EQ(orderSiteImageUrl(q("https://api.velmora.app/v1"), QString()), std::nullopt);
    // The path is appended to the whole base. Resolving it as a URL reference would lose the
    // "/v1", because the path starts with a slash.
    EXPECT_EQ(orderSiteImageUrl(q("https://api.velmora.app/v1"), q("/i/logo.jpg")), q("https://api.velmora.app/v1/i/logo.jpg"));
}
