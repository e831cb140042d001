// The address draft: option lists level by level, choices and points, the one-line text,
// loading and prefilling, and the catalogue point of a saved address.

#include "domain/address/address_draft.h"

#include "base/api_exception.h"

#include "support/fake_cloud.h"
#include "support/run_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace testing_support;
using domain::AddressDraft;

namespace {

// Without `at` the entry has no "point" key at all, which is how the tests make a catalogue entry
// whose place is unknown. The pair is latitude first, then longitude.
Json option(const std::string& label, std::optional<std::pair<double, double>> at = std::nullopt)
{
    Json o = {{"label", label}};
    if (at)
        o["point"] = {{"latitude", at->first}, {"longitude", at->second}};
    return o;
}

// Wraps options in the answer the draft accepts; with another status, such as UNAVAILABLE below,
// the same shape makes it throw.
Json available(Json options)
{
    return {{"status", "AVAILABLE"}, {"options", std::move(options)}};
}

/// A lookup that records every request text and answers from a table (or with `fallback`).
struct RecordingLookup {
    std::shared_ptr<std::vector<QString>> requests = std::make_shared<std::vector<QString>>();
    std::shared_ptr<std::map<QString, Json>> answers = std::make_shared<std::map<QString, Json>>();

    // The answer is taken by value so that it lives in the coroutine's own frame and stays valid
    // after the lambda that started it has returned.
    static QCoro::Task<Json> answer(Json data) { co_return data; }

    domain::AddressLookup fn() const
    {
        // The lambda holds its own shared pointers, so it keeps working when the recorder was a
        // temporary, and it sees answers added to the table after the draft was built.
        auto seen = requests;
        auto table = answers;
        return [seen, table](QString request) {
            seen->push_back(request);
            // The whole request text is the key. A wrong encoding or parameter order therefore
            // finds nothing and yields an empty list, which the size checks in the tests then
            // catch.
            const auto found = table->find(request);
            return answer(found != table->end() ? found->second : available(Json::array()));
        };
    }
};

core::MapPoint at(double latitude, double longitude)
{
    return {latitude, longitude};
}

} // namespace

// Walks from province to building number. Each request must carry the labels chosen so far,
// percent-encoded as UTF-8: İ is the bytes C4 B0 and so becomes %C4%B0.
TEST(AddressDraft, WalksItsLevelsWithFormEncodingAndCachesEachLevel)
{
    RecordingLookup lookup;
    const QString base = QStringLiteral("/registration/address-options?");
    (*lookup.answers)[base + "level=PROVINCE"] = available({option("İstanbul", {{41.0, 28.9}}), option("Ankara")});
    (*lookup.answers)[base + "level=DISTRICT&province=%C4%B0stanbul"] = available({option("Kadıköy", {{40.99, 29.03}})});
    (*lookup.answers)[base + "level=NEIGHBORHOOD&province=%C4%B0stanbul&district=Kad%C4%B1k%C3%B6y"] = available({option("Caferağa")});
    (*lookup.answers)[base + "level=STREET&province=%C4%B0stanbul&district=Kad%C4%B1k%C3%B6y&neighborhood=Cafera%C4%9Fa"] = available(
        {option("General Asım Gündüz Caddesi", {{40.9872, 29.0268}})});
    const QString buildings = base
                              + "level=BUILDING_NUMBER&province=%C4%B0stanbul&district=Kad%C4%B1k%C3%B6y&neighborhood=Cafera%C4%9Fa"
                                "&street=General+As%C4%B1m+G%C3%BCnd%C3%BCz+Caddesi";
    (*lookup.answers)[buildings] = available({option("20", {{40.98712, 29.02671}})});

    // The lookup answers everything here, so the draft gets no cloud client.
    AddressDraft draft(nullptr, AddressDraft::kRegistrationOptionsPath, lookup.fn());
    const char* chosen[] = {"İstanbul", "Kadıköy", "Caferağa", "General Asım Gündüz Caddesi", "20"};
    // The order inside the loop matters: a level has to be chosen before the next one is asked,
    // because its label goes into the next request.
    for (int level = 0; level < domain::kAddressLevelCount; ++level) {
        const std::vector<Json> options = runTask(draft.options(level));
        ASSERT_EQ(options.size(), level == 0 ? 2u : 1u) << level;
        EXPECT_EQ(core::textAt(options.front(), "label"), QString::fromUtf8(chosen[level]));
        draft.choose(level, options.front());
    }
    ASSERT_EQ(lookup.requests->size(), 5u);
    EXPECT_EQ(lookup.requests->back(), buildings) << "a space is written as +";

    // Every level answers from the cache now; a refresh asks again.
    draft.choose(domain::kProvinceLevel, option("İstanbul"));
    (void)runTask(draft.options(domain::kProvinceLevel));
    (void)runTask(draft.options(domain::kDistrictLevel));
    // Choosing the same province again still clears the levels below it, yet both lists come from
    // the cache, so the count stays at five.
    EXPECT_EQ(lookup.requests->size(), 5u);
    (void)runTask(draft.options(domain::kDistrictLevel, true));
    // The second argument skips the cached list, which makes this the sixth request.
    EXPECT_EQ(lookup.requests->size(), 6u);

    // A level whose previous level is empty has no options and asks nothing.
    EXPECT_TRUE(runTask(draft.options(domain::kStreetLevel)).empty());
    EXPECT_EQ(lookup.requests->size(), 6u);
}

// Of the five entries two survive: the empty label, the second "İzmir" and the bare string
// "metin", which is no object, are dropped.
TEST(AddressDraft, OptionListsDropEmptyAndRepeatedLabelsAndFailWhenNotAvailable)
{
    RecordingLookup lookup;
    const QString provinces = QStringLiteral("/maps/restaurant-address-options?level=PROVINCE");
    (*lookup.answers)[provinces] = available({option("İzmir"), option(""), option("İzmir", {{38.4, 27.1}}), option("izmir"), "metin"});
    AddressDraft draft(nullptr, AddressDraft::kDefaultOptionsPath, lookup.fn());
    const std::vector<Json> options = runTask(draft.options(0));
    ASSERT_EQ(options.size(), 2u);
    // The first of two equal labels wins as it stands. Equality with an option without a point
    // shows that the duplicate's point was not merged in.
    EXPECT_EQ(options[0], option("İzmir"));
    EXPECT_EQ(options[1], option("izmir")) << "case counts";

    (*lookup.answers)[provinces] = {{"status", "UNAVAILABLE"}, {"options", Json::array()}};
    // Without this the list cached by the first call would answer, and the changed status would
    // never be seen.
    draft.optionCache.clear();
    try {
        (void)runTask(draft.options(0));
        // Reached only if no exception was thrown; it fails the test and leaves it.
        FAIL() << "an unavailable catalogue answered";
    } catch (const core::ApiException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Adres seçenekleri alınamadı."));
        // The failure comes from the status text inside the answer, not from an HTTP error, so the
        // code is 0.
        EXPECT_EQ(error.statusCode(), 0);
    }
    EXPECT_TRUE(draft.optionCache.empty()) << "nothing is cached on failure";
}

// Uses the real client against the fake server, with nobody signed in, to check that registration
// works before an account has a session.
TEST(AddressDraft, RegistrationDraftAsksTheCloudWithoutASession)
{
    FakeCloud cloud(FakeHttpServer::Mode::Http);
    cloud.onJson("GET", "/registration/address-options", {{"data", available({option("Caferağa")})}});
    // The factory returns a plain pointer; the test takes ownership of it.
    std::unique_ptr<AddressDraft> draft(AddressDraft::registration(*cloud.api));
    // Setting the values directly stands in for two choices. The neighbourhood level needs its
    // district filled before it asks anything.
    draft->values = {{"province", "İstanbul"}, {"district", "Kadıköy"}};
    const std::vector<Json> options = runTask(draft->options(domain::kNeighborhoodLevel));
    ASSERT_EQ(options.size(), 1u);
    const auto requests = cloud.requests("GET", "/registration/address-options");
    // Must stop the test on a mismatch, since the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_EQ(requests[0].queryValue("level"), "NEIGHBORHOOD");
    EXPECT_EQ(requests[0].queryValue("province"), "İstanbul");
    EXPECT_EQ(requests[0].queryValue("district"), "Kadıköy");
}

// Follows one draft through choices with and without points, to show which point applies at each
// step and what a change higher up takes away.
TEST(AddressDraft, ChoicesSetPointsAndClearLaterLevels)
{
    AddressDraft draft(nullptr, AddressDraft::kDefaultOptionsPath, RecordingLookup {}.fn());
    draft.choose(0, option("İstanbul", {{41.0, 28.9}}));
    draft.choose(1, option("Kadıköy", {{40.99, 29.03}}));
    draft.choose(2, option("Moda"));
    draft.update(QStringLiteral("apartmentNumber"), QStringLiteral(" 3 "));
    // "Moda" has no point, so the start steps back one level to the district, not to the province
    // at 41.0, 28.9.
    EXPECT_EQ(draft.mapStart(), (domain::AddressMapStart {at(40.99, 29.03), 13})) << "the district's point without a neighbourhood point";

    // A street without a point: complete, but without a point it needs a pin.
    draft.choose(3, option("Bahariye"));
    // Province, district, neighbourhood and street are enough; the building number is still empty
    // here.
    EXPECT_TRUE(draft.complete());
    EXPECT_FALSE(draft.point);
    EXPECT_TRUE(draft.needsPin());
    EXPECT_TRUE(draft.pinRequired());

    // A building number without a point falls back to the street's point, not exact.
    draft.choose(3, option("Bahariye", {{40.9897, 29.0300}}));
    draft.choose(4, option("12"));
    EXPECT_EQ(draft.point, at(40.9897, 29.0300));
    EXPECT_FALSE(draft.exactPoint);
    // This is where the two questions differ: the street's point is enough for needsPin to be
    // false, but pinRequired stays true because that point is not exact.
    EXPECT_TRUE(draft.pinRequired());
    EXPECT_FALSE(draft.needsPin());

    // With its own point the building is exact and needs no pin.
    draft.choose(4, option("12", {{40.98921, 29.02968}}));
    EXPECT_TRUE(draft.exactPoint);
    EXPECT_FALSE(draft.pinRequired());
    // The order is neighbourhood, street, building, apartment, then district/province. The
    // apartment number is shown as typed, so " 3 " leaves two spaces after "Daire:".
    EXPECT_EQ(core::toStd(draft.fullText()), "Moda, Bahariye, No: 12, Daire:  3 , Kadıköy/İstanbul");

    // A new province takes the lower levels and the point along; free text stays.
    const quint64 before = draft.generation;
    draft.choose(0, option("Ankara"));
    // A moved generation is what lets the draft tell an answer to an older request from a current
    // one; the late-answer test below relies on it.
    EXPECT_GT(draft.generation, before);
    for (const char* key : {"district", "neighborhood", "street", "buildingNumber"})
        EXPECT_EQ(draft.value(QString::fromLatin1(key)), QString()) << key;
    EXPECT_FALSE(draft.point);
    // If the street's point survived, a later building without a point could fall back to a place
    // in the old province.
    EXPECT_FALSE(draft.streetPoint);
    EXPECT_EQ(draft.value(QStringLiteral("apartmentNumber")), QStringLiteral(" 3 "));
    // Unlike the one-line text, the components are trimmed, so " 3 " becomes "3", and emptied
    // levels are left out. Comparing the dump also fixes the key order, province first.
    EXPECT_EQ(draft.components().dump(), R"({"province":"Ankara","apartmentNumber":"3"})");
    EXPECT_TRUE(draft.canSelect(1));
    // A level opens only when the one before it is filled: the province is set, the district was
    // just cleared.
    EXPECT_FALSE(draft.canSelect(2));
}

// Missing parts vanish together with their label and comma, as the cases below show one by one.
TEST(AddressDraft, FullTextReadsTheDraftAsOneLine)
{
    AddressDraft draft(nullptr);
    draft.values = {{"province", "İstanbul"}, {"district", "Kadıköy"}, {"neighborhood", "Moda"}, {"street", "Bahariye"}, {"buildingNumber", "12"}};
    EXPECT_EQ(core::toStd(draft.fullText()), "Moda, Bahariye, No: 12, Kadıköy/İstanbul");
    draft.values = {{"province", "İstanbul"}};
    // The slash stays as soon as either the province or the district is present, and goes only
    // when both are missing.
    EXPECT_EQ(core::toStd(draft.fullText()), "/İstanbul");
    draft.values = {{"district", "Kadıköy"}, {"additionalText", ""}};
    EXPECT_EQ(core::toStd(draft.fullText()), "Kadıköy/");
    draft.values = {};
    EXPECT_EQ(draft.fullText(), QString());
}

TEST(AddressDraft, LoadAndPinsFollowTheSavedAddress)
{
    AddressDraft draft(nullptr);
    // Mixed input on purpose: padded text, an empty string, a number where text is expected and a
    // latitude given as text. The result is trimmed, without the empty part, with 7 as "7" and
    // 40.98 read as a number.
    draft.load({{"components", {{"province", " İstanbul "}, {"district", "Kadıköy"}, {"buildingNumber", ""}, {"street", 7}}},
                {"point", {{"latitude", "40.98"}, {"longitude", 29.02}}},
                {"pinSource", "MANUAL"}});
    EXPECT_EQ(draft.components().dump(), R"({"province":"İstanbul","district":"Kadıköy","street":"7"})");
    EXPECT_TRUE(draft.manualPin);
    EXPECT_TRUE(draft.exactPoint);
    EXPECT_EQ(draft.point, at(40.98, 29.02));
    EXPECT_TRUE(draft.edited);

    // Latitude 95 lies outside -90 to 90, so the whole point is refused although the longitude is
    // valid.
    draft.load({{"components", {{"province", "İstanbul"}}}, {"point", {{"latitude", 95}, {"longitude", 29}}}, {"pinSource", "MANUAL"}});
    EXPECT_FALSE(draft.point);
    // The first load left this true; a load without a usable point has to reset it.
    EXPECT_FALSE(draft.exactPoint);
    // The flag follows pinSource alone, so it can be true while there is no point.
    EXPECT_TRUE(draft.manualPin);

    // Created after both loads, so that it counts only what the pins emit.
    QSignalSpy changes(&draft, &AddressDraft::changed);
    draft.placePin({{"latitude", "kuzey"}, {"longitude", 29}});
    EXPECT_EQ(changes.count(), 0) << "an unreadable pin changes nothing";
    const quint64 generation = draft.generation;
    draft.notice = QStringLiteral("uyarı");
    draft.placePin({{"latitude", 40.5}, {"longitude", "29.5"}});
    EXPECT_EQ(draft.point, at(40.5, 29.5));
    // The longitude came in as the text "29.5" and goes out as a number.
    EXPECT_EQ(draft.pointJson().dump(), R"({"latitude":40.5,"longitude":29.5})");
    EXPECT_TRUE(draft.manualPin);
    // Placing a pin also clears a notice that was showing.
    EXPECT_FALSE(draft.notice);
    EXPECT_EQ(draft.generation, generation) << "a pin does not move the generation";
    // Point, flag and notice change together under a single signal.
    EXPECT_EQ(changes.count(), 1);
}

// The first update proves that the spy does hear this draft; only then does the unchanged count
// after dispose mean anything.
TEST(AddressDraft, DisposedDraftNotifiesNobody)
{
    AddressDraft draft(nullptr);
    QSignalSpy changes(&draft, &AddressDraft::changed);
    draft.update(QStringLiteral("additionalText"), QStringLiteral("Kat 2"));
    EXPECT_EQ(changes.count(), 1);
    draft.dispose();
    draft.update(QStringLiteral("additionalText"), QStringLiteral("Kat 3"));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(draft.disposed);
}

// Gives each test a fresh fake cloud with a signed-in session, which the address-context request
// needs for its Authorization header.
class AddressDraftContext : public testing::Test {
protected:
    void SetUp() override { cloud.signIn(); }

    // The pickup address carries a street so that a test can show it is not taken over. The point
    // is optional because it decides whether the draft asks for a context.
    static Json restaurant(bool withPoint)
    {
        Json pickup = {{"components", {{"province", "İstanbul"}, {"district", "Kadıköy"}, {"street", "Moda"}}}};
        if (withPoint)
            pickup["point"] = {{"latitude", 40.98}, {"longitude", 29.02}};
        return {{"id", "rest-1"}, {"pickupAddress", pickup}};
    }

    FakeCloud cloud {FakeHttpServer::Mode::Http};
};

// Covers two stages: the pickup address fills province and district at once, then the context
// answer, if a point allowed the request, replaces them.
TEST_F(AddressDraftContext, PrefillsFromThePickupAddressAndItsContext)
{
    cloud.onJson("GET", "/maps/address-context", {{"data", {{"context", {{"province", "İstanbul"}, {"district", "Beşiktaş"}}}}}});
    AddressDraft draft(cloud.api.get());
    draft.initialize(restaurant(false));
    EXPECT_EQ(draft.value(QStringLiteral("district")), QStringLiteral("Kadıköy"));
    EXPECT_EQ(draft.value(QStringLiteral("street")), QString()) << "only province and district are taken";
    EXPECT_FALSE(draft.restaurantPoint);
    EXPECT_FALSE(draft.notice);
    // Gives a request started by mistake the chance to go out before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(cloud.count("GET", "/maps/address-context"), 0) << "no pickup point, no request";

    draft.initialize(restaurant(true));
    EXPECT_EQ(draft.restaurantPoint, at(40.98, 29.02));
    // The pickup point is used directly, with 17 instead of the 13 seen for a district's point.
    EXPECT_EQ(draft.mapStart(), (domain::AddressMapStart {at(40.98, 29.02), 17}));
    // The answer comes through the event loop, so the district is still "Kadıköy" right after
    // initialize and the test has to wait for the new one.
    ASSERT_TRUE(waitUntil([&] { return draft.value(QStringLiteral("district")) == QStringLiteral("Beşiktaş"); }));
    const auto requests = cloud.requests("GET", "/maps/address-context");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].queryValue("latitude"), "40.98");
    EXPECT_EQ(requests[0].queryValue("longitude"), "29.02");
    EXPECT_TRUE(requests[0].hasHeader("Authorization"));
}

// A failed request does not reach the caller as an exception: the draft keeps what the pickup
// address gave and explains itself in the notice.
TEST_F(AddressDraftContext, FailedContextLeavesANoticeUntilAChoice)
{
    cloud.onJson("GET", "/maps/address-context", {{"message", "Hata."}}, 500);
    AddressDraft draft(cloud.api.get());
    draft.initialize(restaurant(true));
    ASSERT_TRUE(waitUntil([&] { return draft.notice.has_value(); }, 15000));
    EXPECT_EQ(*draft.notice, QStringLiteral("Divavudaın ili alınamadı. İl seçerek devam edebilirsiniz."));
    EXPECT_EQ(draft.value(QStringLiteral("district")), QStringLiteral("Kadıköy"));
    draft.choose(0, option("İstanbul"));
    EXPECT_FALSE(draft.notice);
}

// Holds the server's answer back, resets the draft to another restaurant, then releases the answer
// and checks that it changes nothing.
TEST_F(AddressDraftContext, LateAnswerAfterAResetIsDropped)
{
    auto gate = cloud.server.gate();
    cloud.on("GET", "/maps/address-context", [gate](const RecordedRequest&) {
        // Blocks the answer until the test opens the gate, which fixes the order of reset and
        // answer without relying on timing.
        gate->wait();
        return FakeResponse::json({{"data", {{"context", {{"province", "Eski İl"}, {"district", "Eski İlçe"}}}}}});
    });
    AddressDraft draft(cloud.api.get());
    draft.initialize(restaurant(true));
    // The request must have reached the server before the reset; otherwise no answer of an older
    // generation would be under way.
    ASSERT_TRUE(cloud.server.waitForRequests("GET", "/v1/maps/address-context", 1));
    // This restaurant has no point, so the reset sends no context request of its own that could
    // overwrite Ankara.
    Json other = restaurant(false);
    other["pickupAddress"]["components"] = {{"province", "Ankara"}, {"district", "Çankaya"}};
    draft.reset(other);
    EXPECT_EQ(draft.value(QStringLiteral("province")), QStringLiteral("Ankara"));
    // Starts after the reset, whose own signals must not count.
    QSignalSpy changes(&draft, &AddressDraft::changed);
    cloud.onJson("GET", "/ping", {{"data", true}});
    gate->open();
    // The answer arrives and is read (before a request sent after it), but belongs to an older
    // generation.
    (void)runTask(cloud.api->get(QStringLiteral("/ping")));
    // A few rounds let work that the answer queued run before the checks.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(draft.value(QStringLiteral("province")), QStringLiteral("Ankara"));
    EXPECT_EQ(draft.value(QStringLiteral("district")), QStringLiteral("Çankaya"));
    EXPECT_FALSE(draft.notice);
    EXPECT_EQ(changes.count(), 0);
}

// The building is asked first and gives an exact point; if it is not found, the street is asked
// and gives an inexact one.
TEST(AddressCatalogPoint, FindsTheBuildingElseTheStreetByFoldedLabel)
{
    RecordingLookup lookup;
    // At street level the street's name is the search text; at building level it is a filter and
    // the number is searched. The spaces around " MODA CADDESİ " are gone in both.
    const QString streetQuery = QStringLiteral("/maps/restaurant-address-options?level=STREET&province=%C4%B0stanbul"
                                               "&district=Kad%C4%B1k%C3%B6y&neighborhood=Cafera%C4%9Fa&query=MODA+CADDES%C4%B0");
    const QString buildingQuery = QStringLiteral("/maps/restaurant-address-options?level=BUILDING_NUMBER&province=%C4%B0stanbul"
                                                 "&district=Kad%C4%B1k%C3%B6y&neighborhood=Cafera%C4%9Fa&street=MODA+CADDES%C4%B0&query=12");
    (*lookup.answers)[buildingQuery] = available({option("12", {{40.98395, 29.02632}})});
    (*lookup.answers)[streetQuery] = available({option("Bahariye Caddesi", {{40.9897, 29.03}}), option("Moda Caddesi", {{40.984, 29.0262}})});
    Json components = {
        {"province", "İstanbul"}, {"district", "Kadıköy"}, {"neighborhood", "Caferağa"}, {"street", " MODA CADDESİ "}, {"buildingNumber", " 12 "}};

    auto found = runTask(domain::catalogPointFor(components, lookup.fn()));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->point, at(40.98395, 29.02632));
    EXPECT_TRUE(found->exact);

    // The table has no request for 99, so the building list comes back empty.
    components["buildingNumber"] = "99";
    found = runTask(domain::catalogPointFor(components, lookup.fn()));
    ASSERT_TRUE(found) << "an unknown building falls back to the street";
    EXPECT_EQ(found->point, at(40.984, 29.0262)) << "the folded-equal street, not the first option";
    // A street's point only says roughly where the building is, so the caller must not take it as
    // exact.
    EXPECT_FALSE(found->exact);

    // A street the catalogue does not list gives nothing rather than the first street's point.
    (*lookup.answers)[streetQuery] = available({option("Bahariye Caddesi", {{40.9897, 29.03}})});
    EXPECT_FALSE(runTask(domain::catalogPointFor(components, lookup.fn())));

    // The lookups above have already been recorded, so only the difference from here counts.
    const std::size_t asked = lookup.requests->size();
    // Spaces alone count as empty once trimmed.
    components["street"] = "  ";
    EXPECT_FALSE(runTask(domain::catalogPointFor(components, lookup.fn())));
    EXPECT_EQ(lookup.requests->size(), asked) << "an empty street asks nothing";
}

// The search text is cut to 80 characters, but labels are compared with the full 85, so the
// request alone cannot decide the match.
TEST(AddressCatalogPoint, LongQueriesAreCutButComparedWhole)
{
    RecordingLookup lookup;
    const QString street = QString(85, QLatin1Char('s'));
    Json components = {{"province", "P"}, {"district", "D"}, {"neighborhood", "N"}, {"street", core::toStd(street)}};
    // No building number is given, so this street request is the only one.
    const QString request = QStringLiteral("/maps/restaurant-address-options?level=STREET&province=P&district=D&neighborhood=N&query=")
                            + QString(80, QLatin1Char('s'));
    (*lookup.answers)[request] = available({option(core::toStd(QString(80, QLatin1Char('s'))), {{1, 2}}), option(core::toStd(street), {{3, 4}})});
    const auto found = runTask(domain::catalogPointFor(components, lookup.fn()));
    ASSERT_EQ(lookup.requests->size(), 1u);
    EXPECT_EQ(lookup.requests->front(), request);
    ASSERT_TRUE(found);
    // The 80-character label at 1, 2 equals the cut search text and comes first; picking it would
    // mean the comparison used the cut text.
    EXPECT_EQ(found->point, at(3, 4));
}

// The pairs keep their given order. A space becomes +, so a real + has to become %2B; Ş is the two
// bytes C5 9E. Of the signs at the end ~ _ - and . stay as they are, while * is encoded.
TEST(AddressQuery, FormEncodesEveryByte)
{
    EXPECT_EQ(domain::addressQuery({{"level", "STREET"}, {"street", "Şair Nedim Cd. 7/A & B"}, {"q", "a+b~_-.*"}}),
              QStringLiteral("level=STREET&street=%C5%9Eair+Nedim+Cd.+7%2FA+%26+B&q=a%2Bb~_-.%2A"));
}
