// The working copies of the point-of-sale settings pages: kitchen routing, product exceptions,
// what the stations page writes, option group rules, discount presets, thresholds and lists.

#include "pos/models/config_edits.h"

#include <gtest/gtest.h>

using namespace pos;

namespace {

// Holds one example of each way a stationId can be stored: p-own names a station, p-null has the
// key with null, and p-vat has no such key. The categories repeat the first two, and hot is the
// default. The tests below rely on these ids, on bar being inactive and listed last despite its
// lower sort order, and on pr-1 being the sole printer.
PosRestaurantConfig routingConfig()
{
    return PosRestaurantConfig::fromJson(Json::parse(R"({
        "revision": 3,
        "stations": [{"id": "hot", "name": "Sıcak", "sortOrder": 1, "active": true},
                     {"id": "bar", "name": "Bar", "sortOrder": 0, "active": false}],
        "printers": [{"id": "pr-1", "name": "Mutfak"}],
        "productSettings": [{"productId": "p-own", "stationId": "bar"},
                            {"productId": "p-null", "stationId": null},
                            {"productId": "p-vat", "vatRatePercent": 20}],
        "categorySettings": [{"category": "Izgara", "stationId": "hot", "sortOrder": 0},
                             {"category": "Tatlı", "stationId": null, "sortOrder": 1}],
        "settings": {"defaultStationId": "hot"}
    })"));
}

} // namespace

// The rule asks the product setting first, then the category setting, then the default station. A
// stored null ends the search with no kitchen, while a missing key passes the question on to the
// next level. An empty result therefore means that nothing is sent to a kitchen.
TEST(KitchenRouting, FollowsProductThenCategoryThenDefault)
{
    const PosRestaurantConfig config = routingConfig();
    struct Case {
        const char* product;
        const char* category;
        std::optional<QString> station;
        const char* why;
    };
    const Case cases[] = {
        {"p-own", "Izgara", QStringLiteral("bar"), "a product setting with a station wins"},
        {"p-null", "Izgara", std::nullopt, "a product setting with null: no kitchen"},
        {"p-vat", "Tatlı", std::nullopt, "a setting without the key follows its category (null there)"},
        {"p-vat", "Izgara", QStringLiteral("hot"), "a setting without the key follows its category"},
        {"p-free", "Çorba", QStringLiteral("hot"), "a category without a setting follows the default"},
    };
    // The names hold Turkish letters, so they are decoded as UTF-8 before the lookup. The reason
    // is printed on failure to tell which row broke.
    for (const Case& c : cases)
        EXPECT_EQ(kitchenStationOf(config, QString::fromUtf8(c.product), QString::fromUtf8(c.category)), c.station) << c.why;
    // With the default gone, p-free has neither a product nor a category setting to fall back on,
    // so the search runs out and gives no kitchen.
    PosRestaurantConfig noDefault = config;
    noDefault.settings.defaultStationId.reset();
    EXPECT_EQ(kitchenStationOf(noDefault, QStringLiteral("p-free"), QStringLiteral("Çorba")), std::nullopt);
}

// Choices go into the draft, come out as settings lists, and are then read by kitchenStationOf, so
// the writing side and the reading side have to agree on what null and a missing entry mean.
TEST(KitchenRouting, ChoicesOfThePageWriteWhatTheRuleReads)
{
    StationsDraft draft;
    draft.take(routingConfig());
    draft.setProducts(QList<StationsProduct> {{QStringLiteral("p-a"), QStringLiteral("A"), QStringLiteral("Çorba")},
                                              {QStringLiteral("p-b"), QStringLiteral("B"), QStringLiteral("Izgara")}});
    // The product list's categories come first, then the stored ones not on the menu.
    EXPECT_EQ(draft.categoryList(), (QStringList {QStringLiteral("Çorba"), QStringLiteral("Izgara"), QStringLiteral("Tatlı")}));
    // Izgara is stored with hot. Choosing to inherit must remove its entry from the written list,
    // because an entry with a null station would mean no kitchen instead.
    draft.categoryChoices.insert(QStringLiteral("Izgara"), kInheritStation); // follows the default station
    draft.categoryChoices.insert(QStringLiteral("Çorba"), kNoKitchen);
    ProductSettingEdit station;
    station.station = QStringLiteral("bar");
    draft.setProductEdit(QStringLiteral("p-a"), station);
    ProductSettingEdit none;
    none.station = kNoKitchen;
    draft.setProductEdit(QStringLiteral("p-b"), none);
    // p-own is stored with bar. An edit with no values of its own has to remove that setting, or
    // the product would keep going to the bar.
    draft.setProductEdit(QStringLiteral("p-own"), ProductSettingEdit()); // back to its category: no setting

    // The two lists are replaced and everything else stays as stored, so the default is still hot
    // when the rule runs on the result.
    PosRestaurantConfig written = routingConfig();
    written.categorySettings = draft.categoryInput();
    written.productSettings = draft.productInput();
    EXPECT_EQ(kitchenStationOf(written, QStringLiteral("p-a"), QStringLiteral("Çorba")), QStringLiteral("bar"));
    EXPECT_EQ(kitchenStationOf(written, QStringLiteral("p-b"), QStringLiteral("Izgara")), std::nullopt);
    // p-own no longer has a setting and Izgara no longer has an entry, so the search falls through
    // both levels to the default, hot.
    EXPECT_EQ(kitchenStationOf(written, QStringLiteral("p-own"), QStringLiteral("Izgara")), QStringLiteral("hot"))
        << "an inherited category follows the default station";
    // p-x has no product setting, so it shows the category level alone: the null written for Çorba
    // stops the search before the default is reached.
    EXPECT_EQ(kitchenStationOf(written, QStringLiteral("p-x"), QStringLiteral("Çorba")), std::nullopt);
    // Çorba, Izgara and Tatlı stand at positions 0, 1 and 2. Izgara inherits and is left out, yet
    // Tatlı keeps 2 rather than moving up to 1. The size is asserted first because the next lines
    // index the list.
    ASSERT_EQ(written.categorySettings.size(), 2);
    EXPECT_EQ(written.categorySettings[0], (PosCategorySetting {QStringLiteral("Çorba"), std::nullopt, 0}));
    EXPECT_EQ(written.categorySettings[1], (PosCategorySetting {QStringLiteral("Tatlı"), std::nullopt, 2}))
        << "positions count the skipped categories";
}

// A stored setting is turned into an edit and back. An explicit null station becomes kNoKitchen on
// the page and must return as null, not as a missing key, since the two route differently.
TEST(ProductSettingEdits, ReadAndWriteTheStoredShape)
{
    PosProductSetting stored;
    stored.productId = QStringLiteral("p");
    stored.stationId = Opt<QString>::null();
    stored.vatRatePercent = 8; // not among the choices: kept as it is
    stored.optionGroupIds = QStringList {QStringLiteral("g")};
    // Being visible is the normal state, so a stored false is dropped on the way back and the
    // written setting has no posHidden key.
    stored.posHidden = false;
    const ProductSettingEdit edit = ProductSettingEdit::of(stored);
    EXPECT_EQ(edit.station, kNoKitchen);
    EXPECT_EQ(edit.vat, 8);
    const auto back = edit.toSetting(QStringLiteral("p"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), Json::parse(R"({"productId":"p","stationId":null,"vatRatePercent":8,"optionGroupIds":["g"]})"))
        << "false is never written";

    EXPECT_FALSE(ProductSettingEdit().toSetting(QStringLiteral("p"))) << "nothing of its own: no setting";
    // A sort order alone is enough to keep the setting alive. Without this, saving the page would
    // lose the product's stored position.
    ProductSettingEdit ordered;
    ordered.sortOrder = 4;
    EXPECT_TRUE(ordered.toSetting(QStringLiteral("p"))) << "a stored sort order keeps the setting";
}

// Whether the draft is dirty depends on comparing its present values with those taken at load, not
// on a flag set by edits, so typing the old name back makes it clean again.
TEST(StationsDrafts, SnapshotFollowsEditsAndUndo)
{
    StationsDraft draft;
    draft.take(routingConfig());
    EXPECT_FALSE(draft.dirty());
    ASSERT_EQ(draft.stations.size(), 2);
    EXPECT_EQ(draft.stations[0].id, QStringLiteral("bar")) << "sorted by sort order";
    draft.stations[0].name = QStringLiteral("Bar 2");
    EXPECT_TRUE(draft.dirty());
    draft.stations[0].name = QStringLiteral("Bar");
    EXPECT_FALSE(draft.dirty()) << "an edit undone by hand leaves the page clean";

    // Removing a station must leave no reference to it. hot was both the default and the choice
    // for Izgara, so the default is cleared and the category goes back to inheriting.
    draft.removeStation(QStringLiteral("hot"));
    EXPECT_EQ(draft.defaultStationId, std::nullopt);
    EXPECT_EQ(draft.categoryChoices.value(QStringLiteral("Izgara")), kInheritStation);
    EXPECT_TRUE(draft.defaultStationChanged());

    StationsDraft full;
    full.take(routingConfig());
    // addStation reports false once the limit is reached, which ends the loop. The draft starts
    // with two stations, so the new ids run from s-2 upwards and do not clash with hot or bar.
    while (full.addStation(QStringLiteral("s-%1").arg(full.stations.size()))) { }
    EXPECT_EQ(full.stations.size(), kMaxStations);
    EXPECT_EQ(full.validate(), QStringLiteral("İstasyon adları 1–40 karakter olmalı.")) << "new stations have no name";
    EXPECT_EQ(stationDisplayName(full.stations.last()), QStringLiteral("Adsız istasyon"));

    StationsDraft printerGone;
    printerGone.take(routingConfig());
    // Both stations have valid names here, so validation gets past the name rule and reaches the
    // printer check. The config knows only pr-1, so pr-gone cannot be resolved.
    printerGone.stations[0].printerId = QStringLiteral("pr-gone");
    EXPECT_EQ(printerGone.validate(), QStringLiteral("Bir istasyonun yazıcısı artık yok; yeniden seçin."));
}

// The inherit entry comes first with the caller's label, the stations follow in their given order,
// and the no-kitchen entry closes the list. A name of blanks is shown with the fallback text, and
// an inactive station stays selectable but is marked.
TEST(StationChoices, InheritStationsAndNoKitchen)
{
    const QList<StationEdit> stations {{QStringLiteral("a"), QStringLiteral("Izgara"), std::nullopt, true},
                                       {QStringLiteral("b"), QStringLiteral("  "), std::nullopt, false}};
    const QList<StationChoice> expected {{kInheritStation, QStringLiteral("Kategoriye göre")},
                                         {QStringLiteral("a"), QStringLiteral("Izgara")},
                                         {QStringLiteral("b"), QStringLiteral("Adsız istasyon (pasif)")},
                                         {kNoKitchen, QStringLiteral("Mutfağa gönderme")}};
    EXPECT_EQ(stationChoices(stations, QStringLiteral("Kategoriye göre")), expected);
}

// The query and the product texts are folded to plain letters before comparing, and the category
// is searched too: "ç" finds Ayran only through İçecek. The results are positions in the list, not
// product ids, so product "1" is reported as 0. A blank query matches everything.
TEST(ProductSearch, FoldsBothSides)
{
    const QList<StationsProduct> products {{QStringLiteral("1"), QStringLiteral("Çoban Salata"), QStringLiteral("Salata")},
                                           {QStringLiteral("2"), QStringLiteral("Cacık"), QStringLiteral("Meze")},
                                           {QStringLiteral("3"), QStringLiteral("Ayran"), QStringLiteral("İçecek")}};
    EXPECT_EQ(matchingProducts(products, QStringLiteral("ç")), (QList<int> {0, 1, 2}));
    EXPECT_EQ(matchingProducts(products, QStringLiteral("coban")), (QList<int> {0}));
    EXPECT_EQ(matchingProducts(products, QStringLiteral("icecek")), (QList<int> {2}));
    EXPECT_EQ(matchingProducts(products, QStringLiteral("  ")), (QList<int> {0, 1, 2}));
}

TEST(OptionGroupForm, RulesInOrder)
{
    const QList<OptionDraft> one {{QStringLiteral("o"), QStringLiteral(" Acı "), QStringLiteral("5"), true}};
    struct Case {
        const char* name;
        const char* min;
        const char* max;
        const char* error;
    };
    // Each row breaks one rule and satisfies those checked before it. The row with 11 uses a
    // maximum of 12, so the range of the minimum is at fault and not the comparison; 3 and 2 are
    // each in range, which leaves only their order wrong.
    const Case cases[] = {
        {" ", "0", "1", "Grup adı 1–60 karakter olmalı."},
        {"Sos", "11", "12", "En az 0–10 olmalı."},
        {"Sos", "0", "0", "En çok 1–20 olmalı."},
        {"Sos", "3", "2", "En az seçim en çok seçimden büyük olamaz."},
    };
    for (const Case& c : cases) {
        const auto result = optionGroupFromForm(QStringLiteral("g"), QString::fromUtf8(c.name), QString::fromUtf8(c.min), QString::fromUtf8(c.max),
                                                one);
        // The form returns either an error text or a group. Asserting the alternative first keeps
        // std::get from throwing on the wrong one.
        ASSERT_TRUE(std::holds_alternative<QString>(result)) << c.error;
        EXPECT_EQ(std::get<QString>(result), QString::fromUtf8(c.error));
    }
    EXPECT_EQ(std::get<QString>(optionGroupFromForm(QStringLiteral("g"), QStringLiteral("Sos"), QStringLiteral("0"), QStringLiteral("1"), {})),
              QStringLiteral("En az bir seçenek ekleyin."));
    // A negative price difference is refused, and the message starts with the option's name so
    // that the user can find the row.
    const QList<OptionDraft> negative {{QStringLiteral("o"), QStringLiteral("Acı"), QStringLiteral("-5"), true}};
    EXPECT_EQ(std::get<QString>(optionGroupFromForm(QStringLiteral("g"), QStringLiteral("Sos"), QStringLiteral("0"), QStringLiteral("1"), negative)),
              QStringLiteral("Acı için fiyat farkını kontrol edin."));

    // Surrounding blanks are trimmed from the group name, the minimum and the option name. The
    // price text "5" is in lira and is stored as 500 kuruş.
    const auto group = optionGroupFromForm(QStringLiteral("g"), QStringLiteral(" Sos "), QStringLiteral(" 0"), QStringLiteral("1"), one);
    ASSERT_TRUE(std::holds_alternative<PosOptionGroup>(group));
    const auto& made = std::get<PosOptionGroup>(group);
    EXPECT_EQ(made.name, QStringLiteral("Sos"));
    EXPECT_EQ(made.options[0], (PosOption {QStringLiteral("o"), QStringLiteral("Acı"), 500, true}));
    // A blank price counts as no difference, not as an error. optionPriceText mirrors this by
    // showing 0 as empty text, so an untouched price field reads back as 0.
    const QList<OptionDraft> blank {{QStringLiteral("o"), QStringLiteral("Acı"), QStringLiteral("   "), false}};
    EXPECT_EQ(
        std::get<PosOptionGroup>(optionGroupFromForm(QStringLiteral("g"), QStringLiteral("Sos"), QStringLiteral("0"), QStringLiteral("1"), blank))
            .options[0]
            .priceDeltaKurus,
        0);
    EXPECT_EQ(optionPriceText(0), QString());
    EXPECT_EQ(optionPriceText(1250), QStringLiteral("12,50"));
}

TEST(BoundedIntegers, TrimsAndChecksBounds)
{
    EXPECT_EQ(parseBoundedInt(QStringLiteral(" 7 "), 1, 40), 7);
    // 0 and 41 lie just outside the range of 1 to 40. "7a" must fail as a whole instead of being
    // read as 7, and empty or blank text gives no value rather than 0.
    for (const char* text : {"0", "41", "7a", "", " "})
        EXPECT_EQ(parseBoundedInt(QString::fromLatin1(text), 1, 40), std::nullopt) << text;
}

TEST(DiscountPresets, ParseAndShow)
{
    // The percent sign may be typed and is skipped. A percentage is stored as the plain number 10,
    // whereas the amount "25,00" below is stored in kuruş as 2500, so value has no meaning without
    // its kind.
    const auto percent = parseDiscountPreset({}, PosDiscountKind::percent, QStringLiteral("Öğrenci"), QStringLiteral("%10"));
    ASSERT_TRUE(std::holds_alternative<PosDiscountPreset>(percent));
    EXPECT_EQ(std::get<PosDiscountPreset>(percent).value, 10);
    EXPECT_EQ(discountPresetText(std::get<PosDiscountPreset>(percent)), QStringLiteral("Öğrenci · %10"));
    EXPECT_EQ(std::get<QString>(parseDiscountPreset({}, PosDiscountKind::percent, QStringLiteral("Öğrenci"), QStringLiteral("10,5"))),
              QStringLiteral("Yüzde 1–100 arası tam sayı olmalı."));
    const auto amount = parseDiscountPreset({}, PosDiscountKind::amount, QStringLiteral("Kahve"), QStringLiteral("25,00"));
    EXPECT_EQ(std::get<PosDiscountPreset>(amount).value, 2500);
    EXPECT_EQ(discountPresetText(std::get<PosDiscountPreset>(amount)), QStringLiteral("Kahve · 25,00 TL"));
    // Names are compared without regard to case, so the capital spelling collides with the
    // existing Öğrenci although the percentage differs.
    const QList<PosDiscountPreset> existing {std::get<PosDiscountPreset>(percent)};
    EXPECT_EQ(std::get<QString>(parseDiscountPreset(existing, PosDiscountKind::percent, QStringLiteral("ÖĞRENCI"), QStringLiteral("5"))),
              QStringLiteral("Bu adla bir hazır indirim var."));
    // Twelve presets fill the list. "A" still gets the name error, and only "Ab", which passes the
    // name rule, reaches the limit on the count.
    QList<PosDiscountPreset> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append({QString::number(i), QStringLiteral("P%1").arg(i), PosDiscountKind::percent, 5});
    EXPECT_EQ(std::get<QString>(parseDiscountPreset(twelve, PosDiscountKind::percent, QStringLiteral("A"), QStringLiteral("5"))),
              QStringLiteral("Ad 2–24 karakter olmalı."))
        << "the name rule comes first";
    EXPECT_EQ(std::get<QString>(parseDiscountPreset(twelve, PosDiscountKind::percent, QStringLiteral("Ab"), QStringLiteral("5"))),
              QStringLiteral("En fazla 12 hazır indirim eklenebilir."));
}

TEST(SettingsPage, ChangesThresholdsAndLists)
{
    // The defaults carry a VAT rate of 10, so setting 20 and then 10 ends where it began. Only
    // keys whose final value differs are returned, which keeps an update down to what the user
    // changed.
    Json loaded = PosSettings().toJson();
    Json edited = loaded;
    edited["defaultVatRatePercent"] = 20;
    edited["defaultVatRatePercent"] = 10;
    EXPECT_TRUE(settingsChanges(loaded, edited).empty()) << "a change undone is no change";
    edited["receiptFooter"] = "Yine bekleriz";
    EXPECT_EQ(settingsChanges(loaded, edited), Json({{"receiptFooter", "Yine bekleriz"}}));

    // The yellow threshold is checked first, then the red one, then their order. Equal values are
    // refused, so with yellow at 30 the smallest accepted red is 31.
    EXPECT_EQ(thresholdProblem(QString(), QStringLiteral("20")), QStringLiteral("Sarı eşik 1–120 dakika olmalı."));
    EXPECT_EQ(thresholdProblem(QStringLiteral("10"), QStringLiteral("241")), QStringLiteral("Kırmızı eşik 2–240 dakika olmalı."));
    EXPECT_EQ(thresholdProblem(QStringLiteral("30"), QStringLiteral("30")), QStringLiteral("Kırmızı eşik sarı eşikten büyük olmalı."));
    EXPECT_EQ(thresholdProblem(QStringLiteral("30"), QStringLiteral("31")), std::nullopt);

    // The default void reasons already include this text, which makes it a duplicate. The last two
    // arguments are the largest number of entries and the longest text, so 61 letters are one too
    // many.
    const QStringList reasons = PosSettings().voidReasons;
    EXPECT_EQ(textListProblem(reasons, QStringLiteral("Yanlış giriş"), 20, 60), QStringLiteral("Bu kayıt zaten var."));
    EXPECT_EQ(textListProblem(reasons, QString(61, QLatin1Char('a')), 20, 60), QStringLiteral("1–60 karakter yazın."));
    // The new text is neither a duplicate nor too long, so the full list of twenty is the only
    // reason left to refuse it.
    QStringList twenty;
    for (int i = 0; i < 20; ++i)
        twenty.append(QString::number(i));
    EXPECT_EQ(textListProblem(twenty, QStringLiteral("yeni"), 20, 60), QStringLiteral("En fazla 20 kayıt eklenebilir."));
}
