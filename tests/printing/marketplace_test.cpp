/*
 * Checks the marketplace functions with small JSON inputs and the exact text or state name each
 * should give. Texts, states and number endings come from a contract asset held in static state,
 * so the fixture empties it around each test, and a test then either installs a tiny asset with
 * use() or reads the full one with load(). Where a pause is involved, a test clock has to exist
 * before the call, because the result depends on whether the pause is still ahead. The order tests
 * at the end use plain TEST and install no asset.
 */
#include "cloud/marketplace.h"
#include "domain/marketplace_contracts.h"
#include "domain/marketplaces/marketplace_store_status.h"

#include "support/test_clock.h"

#include <gtest/gtest.h>

using namespace core;
using namespace cloud;
using namespace domain;

namespace {

// Starts each test with an empty asset and leaves an empty one behind, so neither a small asset
// from use() nor the full one from load() reaches the next test.
class MarketplaceContractsTest : public testing::Test {
protected:
    void SetUp() override { MarketplaceContracts::use(Json::object()); }
    void TearDown() override { MarketplaceContracts::use(Json::object()); }
};

// Gives an optional that holds a value even for {}, which the table needs: an empty record means a
// pending connection, while nullopt means there is none.
std::optional<Json> record(const char* json)
{
    return Json::parse(json);
}

} // namespace

TEST_F(MarketplaceContractsTest, ConnectionStates)
{
    // The test clock stands at 2025-03-05 09:00 UTC.
    testing_support::TestClock clock;
    struct Case {
        const char* provider;
        std::optional<Json> record;
        const char* state;
    };
    // The cases fix which fact wins. GETIR_YEMEK is legacy whatever its record says, then comes a
    // missing record, then DISABLED, which beats a failed check. A center closure also beats a
    // failed check, and a missing check beats a pause and a closed store. A pause counts only
    // while it lies ahead: 10:00 is after the clock's 09:00 and gives PAUSED, 08:00 is over and
    // leaves the answer to storeOpen.
    const Case cases[] = {
        {"YEMEKSEPETI", std::nullopt, "NOT_CONNECTED"},
        {"GETIR_YEMEK", std::nullopt, "GETIR_LEGACY"},
        {"GETIR_YEMEK", record(R"({"status": "ACTIVE", "testStatus": "PASSED"})"), "GETIR_LEGACY"},
        {"UBER_EATS", record(R"({"status": "DISABLED", "testStatus": "FAILED"})"), "DISABLED"},
        {"UBER_EATS", record(R"({"status": "ACTIVE", "storeOpen": false, "storePausedUntil": "2025-03-05T10:00:00Z"})"), "NOT_CHECKED"},
        {"YEMEKSEPETI", record(R"({"status": "ACTIVE"})"), "OPEN"},
        {"YEMEKSEPETI", record(R"({"status": "ACTIVE", "storeClosedBy": "CENTER", "testStatus": "FAILED"})"), "CLOSED_BY_CENTER"},
        {"MIGROS_YEMEK", record(R"({"status": "ACTIVE", "testStatus": "FAILED"})"), "CHECK_FAILED"},
        {"UBER_EATS", record(R"({"status": "ACTIVE", "testStatus": "PASSED", "storePausedUntil": "2025-03-05T10:00:00Z"})"), "PAUSED"},
        {"UBER_EATS", record(R"({"status": "ACTIVE", "testStatus": "PASSED", "storePausedUntil": "2025-03-05T08:00:00Z"})"), "OPEN"},
        {"UBER_EATS", record(R"({"status": "ACTIVE", "testStatus": "PASSED", "storePausedUntil": "2025-03-05T08:00:00Z",
                               "storeOpen": false})"),
         "CLOSED_BY_RESTAURANT"},
        {"UBER_EATS", record(R"({"status": "ACTIVE", "testStatus": "PASSED", "storePausedUntil": "yarın"})"), "OPEN"},
        {"UBER_EATS", record(R"({"status": "ACTIVE", "testStatus": "PASSED", "storeOpen": "false"})"), "OPEN"},
        {"UBER_EATS", record(R"({"status": "PENDING", "testStatus": "FAILED"})"), "CHECK_FAILED"},
        {"UBER_EATS", record(R"({"status": "active"})"), "NOT_CHECKED"},
        {"YEMEKSEPETI", record(R"({"status": "PENDING", "testStatus": "FAILED"})"), "PENDING_YEMEKSEPETI"},
        {"MIGROS_YEMEK", record(R"({})"), "PENDING_MIGROS"},
    };
    // Values of the wrong kind are ignored: an unreadable pause time and the string "false" for
    // storeOpen both leave the store OPEN. YEMEKSEPETI differs from UBER_EATS in two rows: it is
    // OPEN without any testStatus, and while it is PENDING a failed check does not show.
    for (const Case& c : cases) {
        EXPECT_EQ(marketplaceConnectionState(QString::fromUtf8(c.provider), c.record), QString::fromUtf8(c.state))
            << c.provider << " " << (c.record ? c.record->dump() : "none");
    }
}

TEST_F(MarketplaceContractsTest, TextLookupFillsPlaceholders)
{
    MarketplaceContracts::use(Json::parse(R"({"marketplace": {"MARKETPLACE_TEXT": {
        "storeNumber": "Mağaza no: {id}", "count": 5, "resultFailed": "{label}: {reason} {label}"}}})"));
    EXPECT_EQ(mpText(QStringLiteral("storeNumber"), Json {{"id", 42}}), QStringLiteral("Mağaza no: 42"));
    // Without values the placeholder stays visible instead of turning into an empty gap.
    EXPECT_EQ(mpText(QStringLiteral("storeNumber")), QStringLiteral("Mağaza no: {id}"));
    // Both uses of {label} are filled, while {reason}, for which no value was given, is left as it
    // is.
    EXPECT_EQ(mpText(QStringLiteral("resultFailed"), Json {{"label", "TGO"}}), QStringLiteral("TGO: {reason} TGO"));
    // An unknown key comes back as itself; AssetHoldsEveryTextKey builds on this to find missing
    // texts.
    EXPECT_EQ(mpText(QStringLiteral("noSuchKey")), QStringLiteral("noSuchKey"));
    EXPECT_EQ(mpText(QStringLiteral("count")), QStringLiteral("5"));
}

TEST_F(MarketplaceContractsTest, WithoutTheAssetEverythingFallsBack)
{
    EXPECT_EQ(mpText(QStringLiteral("screenTitle")), QStringLiteral("screenTitle"));
    // The state is worked out from the record and survives without the asset; its label falls back
    // to the state's name and its tone to neutral.
    const auto p = marketplaceConnectionPresentation(QStringLiteral("YEMEKSEPETI"), std::nullopt);
    EXPECT_EQ(p.state, QStringLiteral("NOT_CONNECTED"));
    EXPECT_EQ(p.label, QStringLiteral("NOT_CONNECTED"));
    EXPECT_EQ(p.tone, QStringLiteral("neutral"));
    EXPECT_TRUE(p.actions.isEmpty());
    EXPECT_FALSE(p.explanation);
    EXPECT_FALSE(p.live());
    EXPECT_EQ(MarketplaceContracts::yemeksepetiLocked(), QString());
    EXPECT_EQ(turkishTimeDative(QStringLiteral("14:30")), QStringLiteral("14:30"));
}

// The label is built from the pause's end in Istanbul time plus a dative ending that follows the
// last number spoken: the minutes, or the hour when the minutes are 00.
TEST_F(MarketplaceContractsTest, PausedLabelTakesTheDativeClock)
{
    // Each pause below ends after this clock's 09:00 UTC; an earlier end would count as over and
    // give OPEN, not PAUSED.
    testing_support::TestClock clock;
    MarketplaceContracts::load();
    struct Case {
        const char* until; // UTC; Istanbul is three hours ahead
        const char* label;
    };
    // For 18:00 UTC the label's clock reads 21:00; the minutes are 00, so the hour decides and its
    // last digit picks units[1]. For 17:00 UTC it reads 20:00; that hour ends in 0, so its tens
    // digit picks tens[2].
    const Case cases[] = {
        {"2025-03-05T11:30:00Z", "14:30'a kadar kapalı"}, // tens[3]
        {"2025-03-05T18:00:00Z", "21:00'e kadar kapalı"}, // a full hour: units[1]
        {"2025-03-05T20:59:00Z", "23:59'a kadar kapalı"}, // units[9]
        {"2025-03-05T21:00:00Z", "00:00'a kadar kapalı"}, // midnight: tens[0]
        {"2025-03-05T21:05:00Z", "00:05'e kadar kapalı"}, // units[5]
        {"2025-03-05T17:00:00Z", "20:00'ye kadar kapalı"}, // tens[2]
    };
    for (const Case& c : cases) {
        Json connection = {{"status", "ACTIVE"}, {"testStatus", "PASSED"}, {"storePausedUntil", c.until}};
        const auto p = marketplaceConnectionPresentation(QStringLiteral("UBER_EATS"), connection);
        EXPECT_EQ(p.state, QStringLiteral("PAUSED"));
        EXPECT_EQ(p.label, QString::fromUtf8(c.label)) << c.until;
        EXPECT_TRUE(p.live());
        EXPECT_EQ(p.tone, QStringLiteral("danger"));
    }
}

// One state, one word: a live store reads the same, in the same tone, on the marketplaces home
// (the connection's state from the asset) as on the settings and schedule pages (the store
// state's fixed words).
TEST_F(MarketplaceContractsTest, ALiveStoreReadsTheSameOnEveryPage)
{
    testing_support::TestClock clock; // 2025-03-05T09:00:00Z
    MarketplaceContracts::load();
    // The same situation in two shapes: connection is the record behind the home page, state the
    // store state behind the other pages. Both halves of a case must be changed together.
    struct Case {
        const char* what;
        const char* connection;
        const char* state;
    };
    const Case cases[] = {
        {"paused", R"({"status": "ACTIVE", "testStatus": "PASSED", "storePausedUntil": "2025-03-05T20:09:00Z"})",
         R"({"closedBy": "PAUSE", "pausedUntil": "2025-03-05T20:09:00Z", "open": false})"},
        {"closed by the restaurant", R"({"status": "ACTIVE", "testStatus": "PASSED", "storeOpen": false})",
         R"({"closedBy": "RESTAURANT", "open": false})"},
        {"closed by the center", R"({"status": "ACTIVE", "testStatus": "PASSED", "storeClosedBy": "CENTER"})",
         R"({"closedBy": "CENTER", "open": false})"},
        {"open", R"({"status": "ACTIVE", "testStatus": "PASSED"})", R"({"closedBy": null, "open": true})"},
    };
    // Turns the tone enum into the asset's words so that both sides compare as text. Any further
    // tone becomes "other", which is not a tone word of the asset and so can't match by accident.
    const auto toneOf = [](core::StatusTone tone) {
        switch (tone) {
        case core::StatusTone::success:
            return QStringLiteral("success");
        case core::StatusTone::warning:
            return QStringLiteral("warning");
        case core::StatusTone::danger:
            return QStringLiteral("danger");
        default:
            return QStringLiteral("other");
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto home = marketplaceConnectionPresentation(QStringLiteral("MIGROS_YEMEK"), record(c.connection));
        ASSERT_TRUE(home.live());
        const Json state = Json::parse(c.state);
        EXPECT_EQ(home.label, marketplaceStoreStateText(state, QStringLiteral("MIGROS_YEMEK")));
        EXPECT_EQ(home.tone, toneOf(marketplaceStateTone(state, QStringLiteral("MIGROS_YEMEK"))));
    }
}

TEST_F(MarketplaceContractsTest, DativeEndingsFromTheirLists)
{
    // The entries carry their own index, so a result shows which list and position was used. tens
    // ends at index 2, which leaves 14:30 without an ending.
    MarketplaceContracts::use(Json::parse(R"({"marketplace": {"TURKISH_NUMBER_DATIVE": {
        "units": ["u0", "u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8", "u9"], "tens": ["t0", "t1", "t2"]}}})"));
    // 12:05 takes its last digit, 5, and gets u5; 12:20 ends in 0 and takes its tens digit for t2.
    // With full hours the hour is used: 9:00 gives u9 and 00:00 gives t0. A one-digit hour is
    // accepted but a one-digit minute is not. Spaces around a valid time are removed, whereas text
    // that is no time comes back untouched, spaces included.
    const struct {
        const char* clock;
        const char* text;
    } cases[] = {
        {"14:30", "14:30"}, // tens[3] is beyond the list: no ending
        {"9:00", "9:00u9"},   {"00:00", "00:00t0"}, {"12:05", "12:05u5"}, {" 10:00 ", "10:00t1"},
        {"12:20", "12:20t2"}, {"1430", "1430"},     {"14:3", "14:3"},     {" saat ", " saat "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(turkishTimeDative(QString::fromUtf8(c.clock)), QString::fromUtf8(c.text)) << c.clock;
}

TEST_F(MarketplaceContractsTest, PresentationOfTheAssetStates)
{
    MarketplaceContracts::load();
    const auto failed = marketplaceConnectionPresentation(
        QStringLiteral("UBER_EATS"), record(R"({"status": "ACTIVE", "testStatus": "FAILED", "lastErrorMessage": "  Anahtar hatalı "})"));
    EXPECT_EQ(failed.state, QStringLiteral("CHECK_FAILED"));
    EXPECT_EQ(failed.explanation, QStringLiteral("Anahtar hatalı"));
    EXPECT_EQ(failed.tone, QStringLiteral("danger"));
    EXPECT_FALSE(failed.actions.isEmpty());
    EXPECT_FALSE(failed.live());

    // A message of nothing but spaces counts as absent, and some other non-empty explanation takes
    // its place.
    const auto blank = marketplaceConnectionPresentation(QStringLiteral("UBER_EATS"),
                                                         record(R"({"status": "ACTIVE", "testStatus": "FAILED", "lastErrorMessage": "  "})"));
    EXPECT_TRUE(blank.explanation && !blank.explanation->isEmpty());
    EXPECT_NE(blank.explanation, QStringLiteral("  "));

    // Every state the derivation can give has its label, tone and actions in the asset, and every
    // action a state offers has a label entry.
    const QStringList states {"GETIR_LEGACY", "NOT_CONNECTED",        "DISABLED", "CLOSED_BY_CENTER",    "CHECK_FAILED",  "NOT_CHECKED",
                              "PAUSED",       "CLOSED_BY_RESTAURANT", "OPEN",     "PENDING_YEMEKSEPETI", "PENDING_MIGROS"};
    const QStringList tones {"success", "warning", "danger", "info", "neutral"};
    // The names are the same eleven that ConnectionStates expects; a new state has to be added
    // here by hand to be covered.
    for (const QString& state : states) {
        const Json entry = objAt(MarketplaceContracts::states(), state.toStdString());
        EXPECT_FALSE(textAt(entry, "label").isEmpty()) << state.toStdString();
        EXPECT_TRUE(tones.contains(textAt(entry, "tone"))) << state.toStdString();
        for (const Json& action : field(entry, "actions"))
            EXPECT_TRUE(MarketplaceContracts::actionLabels().contains(action.get<std::string>())) << state.toStdString();
    }
    for (const char* pause : {"ONE_HOUR", "FOUR_HOURS", "UNTIL_TOMORROW"})
        EXPECT_FALSE(textAt(MarketplaceContracts::pauseLabels(), pause).isEmpty());
    EXPECT_TRUE(MarketplaceContracts::yemeksepetiLocked().contains(QStringLiteral("Yemeksepeti")));
}

// mpText returns an unknown key unchanged, so a text that differs from its key proves that the
// asset has it.
TEST_F(MarketplaceContractsTest, AssetHoldsEveryTextKey)
{
    MarketplaceContracts::load();
    const QStringList keys =
        QStringLiteral("addCardMigros addCardTgo addCardYemeksepeti addClosure addMarketplace addStore allClosed allMarketplaces allOpen apiKey "
                       "apiSecretKey brandWidePrice cancel changedElsewhere check close closeAllBody closeAllTitle closedForClosure "
                       "closedForHours closedForToday closeForToday closeOneBody closeOneTitle closeUntilMorning closeUntilOpened "
                       "closeUntilReopened closureActive closureEndBeforeStart closureEndPassed closureEnds closureMarketplaces "
                       "closureNoMarketplace closureNote closureNoteHint closuresEmpty closuresHelp closureStarts closuresTitle codeNotReady "
                       "commonSettings commonSettingsSubtitle connect connected connectedStores connectTgo copy copyCode "
                       "deliveryTimeUnreadable detailsChanged discardAndContinue discardChanges disconnect disconnectBody disconnectReason "
                       "disconnectTitle done editHours emptyState fetchStores fixDetails getirCard keysRequired keysTogether lastCheck "
                       "migrosReference migrosReferenceHelp next noMatchingProduct noMatchingStore noStores onSale openAll preparation "
                       "preparationHelp preparationInvalid providerPassive providerSyncError reconnect removeBody removeClosure "
                       "removeClosureBody removeClosureTitle removeConnection removeReason removeTitle resultFailed resultFallbackReason "
                       "resultOk retry sameHoursEverywhere samePriceEverywhere save scheduleSubtitle scheduleTitle screenTitle send sent "
                       "settings someClosed store storeNumber storeSearch supplierId tgoKeysHelp tgoSavedAccount unmatchedHelp "
                       "unmatchedTitle unsupportedSection updateDetails velmoraHoursNote velmoraHoursNotSet waitingApproval weeklyHours "
                       "weeklyHoursHelp workingHoursConfirm workingHoursDiffer workingHoursUnreadable yemeksepetiCode yemeksepetiForwarded "
                       "yemeksepetiHoursInPanel yemeksepetiSendTitle yemeksepetiVendorCode yemeksepetiWarningCourier "
                       "yemeksepetiWarningOneProgram")
            .split(u' ');
    // Guards the list itself: a lost space would merge two keys and change the count. Update the
    // number together with the list.
    ASSERT_EQ(keys.size(), 125);
    for (const QString& key : keys)
        EXPECT_NE(mpText(key), key) << key.toStdString();

    // The placeholders each key is filled with are the ones its text uses.
    const std::pair<const char*, QStringList> placeholders[] = {
        {"closeAllBody", {"count"}},           {"closeOneTitle", {"label"}}, {"onSale", {"active", "total"}},    {"providerSyncError", {"message"}},
        {"resultFailed", {"label", "reason"}}, {"resultOk", {"label"}},      {"someClosed", {"open", "closed"}}, {"storeNumber", {"id"}},
        {"unsupportedSection", {"provider"}},
    };
    // Fills just the listed names and then looks for a leftover brace. With closeOneTitle only
    // {label} is filled, so a text that also used {store} would keep its brace and fail.
    for (const auto& [key, names] : placeholders) {
        Json values = Json::object();
        for (const QString& name : names)
            values[name.toStdString()] = "X";
        EXPECT_FALSE(mpText(QString::fromUtf8(key), values).contains(u'{')) << key;
    }
}

TEST_F(MarketplaceContractsTest, ClockTextsAndSummaries)
{
    MarketplaceContracts::use(Json::parse(R"({"marketplace": {"MARKETPLACE_TEXT": {
        "allOpen": "hepsi açık", "allClosed": "hepsi kapalı", "someClosed": "{open}/{closed}", "onSale": "{active}/{total}"}}})"));
    EXPECT_EQ(istanbulClock(QStringLiteral("2025-07-01T21:05:00Z")), QStringLiteral("00:05"));
    // The three-hour shift is applied before the date is taken, so 21:30 UTC on 31 December
    // becomes 1 January.
    EXPECT_EQ(marketplaceShortDate(QStringLiteral("2025-12-31T21:30:00Z")), QStringLiteral("01.01 00:30"));
    EXPECT_EQ(istanbulClock(QStringLiteral("dün")), QStringLiteral("—"));
    EXPECT_EQ(marketplaceShortDate(QString()), QStringLiteral("—"));

    // The arguments are the open and the closed count. Zero closed gives the all-open text, even
    // when there is no store at all.
    EXPECT_EQ(marketplaceOverallStatusText(0, 0), QStringLiteral("hepsi açık"));
    EXPECT_EQ(marketplaceOverallStatusText(3, 0), QStringLiteral("hepsi açık"));
    EXPECT_EQ(marketplaceOverallStatusText(0, 2), QStringLiteral("hepsi kapalı"));
    EXPECT_EQ(marketplaceOverallStatusText(1, 2), QStringLiteral("1/2"));

    EXPECT_EQ(marketplaceOnSaleText(Json::parse(R"({"totalCount": 3, "onSaleCount": 1})")), QStringLiteral("1/3"));
    // Without totals the entries are counted. The bare 5 is no object and is left out, which makes
    // the total 3; the string "true" is not a boolean, so just the first entry is on sale.
    EXPECT_EQ(marketplaceOnSaleText(Json::parse(R"({"entries": [{"active": true}, {"active": "true"}, 5, {}]})")), QStringLiteral("1/3"));

    EXPECT_TRUE(connectionNotes(Json::object()).isEmpty());
    // The failed count arrives as a string here and is still read as 2. The verification note
    // comes before the one about failed orders.
    EXPECT_EQ(connectionNotes(Json::parse(R"({"pendingVerification": true, "failedPackageCount": "2"})")),
              (QStringList {QStringLiteral("Yeni anahtarlar doğrulanıyor; eski bağlantı çalışmaya devam ediyor."),
                            QStringLiteral("2 sipariş alınamadı, otomatik tekrar deneniyor.")}));
}

TEST(MarketplaceOrderFacts, StagesAndFulfilment)
{
    // The status is trimmed and lower-cased to form the stage, so "  Picking " becomes picking. A
    // status without a wording of its own, such as Returned, keeps its stage and gets the general
    // label; a blank or missing one has neither.
    const struct {
        const char* order;
        std::optional<QString> stage;
        std::optional<QString> label;
    } stages[] = {
        {R"({"marketplacePackageStatus": "  Picking "})", QStringLiteral("picking"), QStringLiteral("Hazırlanıyor")},
        {R"({"marketplacePackageStatus": "UNSUPPLIED"})", QStringLiteral("unsupplied"), QStringLiteral("Pazaryerinde reddedildi")},
        {R"({"marketplacePackageStatus": "Returned"})", QStringLiteral("returned"), QStringLiteral("Pazaryeri durumu güncellendi")},
        {R"({"marketplacePackageStatus": "  "})", std::nullopt, std::nullopt},
        {R"({})", std::nullopt, std::nullopt},
    };
    for (const auto& s : stages) {
        const Json order = Json::parse(s.order);
        EXPECT_EQ(marketplaceStage(order), s.stage) << s.order;
        EXPECT_EQ(marketplaceStageLabel(order), s.label) << s.order;
    }

    // Unlike the stage, the fulfilment value must match in exact case: customer_pickup gets no
    // label.
    const struct {
        const char* order;
        std::optional<QString> label;
    } fulfilments[] = {
        {R"({"marketplaceFulfillment": "MARKETPLACE_COURIER"})", QStringLiteral("Trendyol Go kuryesi teslim alacak")},
        {R"({"marketplaceFulfillment": "CUSTOMER_PICKUP"})", QStringLiteral("Müşteri gelip alacak")},
        {R"({"marketplaceFulfillment": "DRONE"})", std::nullopt},
        {R"({"marketplaceFulfillment": "customer_pickup"})", std::nullopt},
    };
    for (const auto& f : fulfilments) {
        const Json order = Json::parse(f.order);
        EXPECT_EQ(marketplaceFulfillmentLabel(order), f.label) << f.order;
        EXPECT_EQ(marketplaceFulfilled(order), f.label.has_value()) << f.order;
    }
}

TEST(MarketplaceOrderFacts, MoneyLines)
{
    using Lines = std::vector<std::pair<QString, qint64>>;
    // Lines appear in pairs or not at all: the subtotal, then the discount as a negative amount. A
    // missing or zero discount gives an empty list. The discount may be a string, so "250" becomes
    // -250, but a string subtotal drops both lines; 125.0 is taken as the whole number 125. A
    // blank discount label falls back to the standard word, and any other is trimmed.
    const struct {
        const char* order;
        Lines lines;
    } cases[] = {
        {R"({"marketplaceDiscountKurus": 1, "marketplaceSubtotalKurus": 10000, "marketplaceDiscountLabel": " "})",
         {{"Ara toplam", 10000}, {"İndirim", -1}}},
        {R"({"marketplaceDiscountKurus": "250", "marketplaceSubtotalKurus": 125.0, "marketplaceDiscountLabel": " Kupon "})",
         {{"Ara toplam", 125}, {"Kupon", -250}}},
        {R"({"marketplaceDiscountKurus": 100, "marketplaceSubtotalKurus": "10000"})", {}},
        {R"({"marketplaceDiscountKurus": 0, "marketplaceSubtotalKurus": 10000})", {}},
        {R"({"marketplaceSubtotalKurus": 10000})", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(marketplaceMoneyLines(Json::parse(c.order)), c.lines) << c.order;
}

TEST(MarketplaceOrderFacts, RejectionReasons)
{
    // All six reasons need STORE delivery with neither a fulfilment value nor a pickup choice. A
    // fulfilment text, even the unknown SOMETHING, or a selected pickup removes 624 and 626. The
    // MANUAL order gets its reasons through marketplaceProvider and, having no delivery type, the
    // short list. YEMEKSEPETI gives an empty list.
    const struct {
        const char* order;
        QStringList ids;
    } cases[] = {
        {R"({"source": "GETIR_YEMEK", "marketplaceDeliveryType": "STORE"})", {"621", "622", "623", "624", "626", "627"}},
        {R"({"source": "GETIR_YEMEK", "marketplaceDeliveryType": "STORE", "marketplaceFulfillment": "MARKETPLACE_COURIER"})",
         {"621", "622", "623", "627"}},
        {R"({"source": "UBER_EATS", "marketplaceDeliveryType": "STORE", "marketplaceFulfillment": "SOMETHING"})", {"621", "622", "623", "627"}},
        {R"({"source": "UBER_EATS", "marketplaceDeliveryType": "STORE", "marketplaceStorePickupSelected": true})", {"621", "622", "623", "627"}},
        {R"({"source": "MANUAL", "marketplaceProvider": "UBER_EATS"})", {"621", "622", "623", "627"}},
        {R"({"source": "YEMEKSEPETI", "marketplaceDeliveryType": "STORE"})", {}},
    };
    for (const auto& c : cases) {
        QStringList ids;
        for (const auto& [id, label] : tgoRejectionReasonsFor(Json::parse(c.order)))
            ids << id;
        EXPECT_EQ(ids, c.ids) << c.order;
    }
    EXPECT_EQ(tgoRejectionReasonsFor(Json {{"source", "UBER_EATS"}}).front().second, QStringLiteral("Tedarik problemi"));
}

TEST(MarketplaceOrderFacts, OutboundIssue)
{
    // An issue exists only for an object whose state is FAILED or RETRYING; DONE and the bare
    // string "FAILED" give none. The issue's own message wins after trimming, and each of the two
    // states has a standard text for when it is missing.
    const struct {
        const char* order;
        std::optional<QString> badge;
        bool failed;
        std::optional<QString> message;
    } cases[] = {
        {R"({"marketplaceOutboundIssue": {"state": "FAILED"}})", QStringLiteral("Pazaryeri güncellenemedi"), true,
         QStringLiteral("Bu siparişin durumu pazaryerine iletilemedi.")},
        {R"({"marketplaceOutboundIssue": {"state": "RETRYING", "message": " Bekleniyor "}})", QStringLiteral("Pazaryerine iletiliyor"), false,
         QStringLiteral("Bekleniyor")},
        {R"({"marketplaceOutboundIssue": {"state": "RETRYING"}})", QStringLiteral("Pazaryerine iletiliyor"), false,
         QStringLiteral("Bu siparişin durumu pazaryerine iletiliyor; otomatik tekrar deneniyor.")},
        {R"({"marketplaceOutboundIssue": {"state": "DONE", "message": "x"}})", std::nullopt, false, std::nullopt},
        {R"({"marketplaceOutboundIssue": "FAILED"})", std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const Json order = Json::parse(c.order);
        EXPECT_EQ(marketplaceIssueBadge(order), c.badge) << c.order;
        EXPECT_EQ(marketplaceIssueFailed(order), c.failed) << c.order;
        EXPECT_EQ(marketplaceIssueMessage(order), c.message) << c.order;
        EXPECT_EQ(marketplaceOutboundIssue(order).has_value(), c.badge.has_value()) << c.order;
    }
}
