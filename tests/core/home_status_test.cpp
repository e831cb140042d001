/*
 * Covers the small status texts and lights of the home screen: marketplace connections, courier
 * availability, the cloud connection and the signed-in user. The two helpers turn JSON into the
 * cloud records these functions take, so the cases also depend on what fromJson keeps of a wrongly
 * typed field. The remaining inputs are built directly. Missing or unclear data has to end in a
 * neutral result such as grey, a dash or no line.
 */
#include "domain/home_status.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace core;
using namespace cloud;
using namespace domain;

namespace {

// The result of fromJson is dereferenced unchecked, so the text has to describe an acceptable
// record; the texts used here carry at least an id.
MarketplaceConnection connection(const char* text)
{
    return *MarketplaceConnection::fromJson(parseJson(text)).record;
}

// Unlike connection(), this hands on the optional itself, so a text that yields no record can be
// passed to the functions as well.
std::optional<CourierAvailability> availability(const char* text)
{
    return CourierAvailability::fromJson(parseJson(text)).record;
}

} // namespace

TEST(HomeStatus, MarketplaceLight)
{
    // The light needs the status ACTIVE and goes out only on a real boolean false in storeOpen. A
    // missing field or the text "false" leaves it on, but an open store cannot light a paused
    // connection or one without a status.
    const std::pair<const char*, bool> cases[] = {
        {R"({"id":"k","status":"ACTIVE"})", true},
        {R"({"id":"k","status":"ACTIVE","storeOpen":true})", true},
        {R"({"id":"k","status":"ACTIVE","storeOpen":false})", false},
        {R"({"id":"k","status":"ACTIVE","storeOpen":"false"})", true},
        {R"({"id":"k","status":"PAUSED","storeOpen":true})", false},
        {R"({"id":"k","storeOpen":true})", false},
    };
    for (const auto& [text, on] : cases)
        EXPECT_EQ(marketplaceLightOn(connection(text)), on) << text;
}

TEST(HomeStatus, LabelsAddDisplayNamesOnlyForSharedProviders)
{
    // The display name is the connection's first non-blank "displayName", "externalStoreName"
    // or "externalStoreId".
    const MarketplaceConnection a = connection(R"({"id":"a","provider":"YEMEKSEPETI","displayName":" Kadıköy "})");
    // The blank display name is passed over, so this connection is called "Moda" after its store
    // name.
    const MarketplaceConnection b = connection(R"({"id":"b","provider":"YEMEKSEPETI","displayName":"  ","externalStoreName":"Moda"})");
    const MarketplaceConnection c = connection(R"({"id":"c","provider":"UBER_EATS","displayName":"Merkez"})");
    const MarketplaceConnection d = connection(R"({"id":"d","provider":"NEW_ONE"})");
    // a and b share a provider and need their names to be told apart. c and d are the only ones of
    // theirs, so "Merkez" is left out, and the unknown provider of d is shown by its code.
    const std::vector<MarketplaceConnection> all {a, b, c, d};
    EXPECT_EQ(marketplaceLightLabel(a, all), QStringLiteral("YMS · Kadıköy"));
    EXPECT_EQ(marketplaceMessageLabel(b, all), QStringLiteral("Yemeksepeti · Moda"));
    EXPECT_EQ(marketplaceLightLabel(c, all), QStringLiteral("TGO"));
    EXPECT_EQ(marketplaceMessageLabel(c, all), QStringLiteral("Trendyol Go"));
    EXPECT_EQ(marketplaceLightLabel(d, all), QStringLiteral("NEW_ONE"));
    // The list decides, not the connection: the same a loses its name once b is no longer there.
    EXPECT_EQ(marketplaceLightLabel(a, {a}), QStringLiteral("YMS"));
    // A shared provider whose connection has no display name shows the code alone.
    const MarketplaceConnection e = connection(R"({"id":"e","provider":"YEMEKSEPETI","label":"Not a name field"})");
    EXPECT_EQ(marketplaceLightLabel(e, {a, e}), QStringLiteral("YMS"));
    EXPECT_EQ(marketplaceMessageLabel(e, {a, e}), QStringLiteral("Yemeksepeti"));
}

TEST(HomeStatus, CourierLightAndNearestLine)
{
    // Tones are compared by exact case, so "green" is unknown and turns grey, the same as having
    // no availability.
    EXPECT_EQ(courierStatusColor(availability(R"({"tone":"GREEN"})")), lightColours::on);
    EXPECT_EQ(courierStatusColor(availability(R"({"tone":"RED"})")), lightColours::off);
    EXPECT_EQ(courierStatusColor(availability(R"({"tone":"YELLOW"})")), lightColours::amber);
    EXPECT_EQ(courierStatusColor(availability(R"({"tone":"green"})")), lightColours::grey);
    EXPECT_EQ(courierStatusColor(std::nullopt), lightColours::grey);
    EXPECT_EQ(courierStatusColor(availability("[]")), lightColours::grey);

    // Minutes are rounded to the nearest whole number and then raised to at least 1: 12.6 gives
    // 13, while 0.3 and -5 both give 1. Minutes sent as text give no line.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"minutes":0.3})", "En yakın kurye ~1 dk"},
        {R"({"minutes":12.6})", "En yakın kurye ~13 dk"},
        {R"({"minutes":-5})", "En yakın kurye ~1 dk"},
        {R"({"minutes":"7"})", nullptr},
        {R"({})", nullptr},
    };
    for (const auto& [text, line] : cases) {
        const auto got = nearestCourierLine(availability(text));
        if (line)
            EXPECT_EQ(got, QString::fromUtf8(line)) << text;
        else
            EXPECT_FALSE(got) << text;
    }
    // The value lies far beyond any integer type. Only the presence of a line is checked, since
    // its exact number is not part of the rule.
    CourierAvailability huge;
    huge.minutes = 1e300;
    EXPECT_TRUE(nearestCourierLine(huge).has_value());
}

TEST(HomeStatus, CloudStatusTable)
{
    const StaffAccess owner(RestaurantStaffRole::owner);
    const StaffAccess kitchen(RestaurantStaffRole::kitchen);
    struct Case {
        bool online, loading, live;
        const StaffAccess* access;
        const char* label;
        StatusTone tone;
        const char* detail;
    };
    // The order of the checks matters here. While offline, loading decides between connecting and
    // offline, and a live flag does not help. While online, the live flag decides and loading is
    // ignored. Without it the owner sees a warning, but the kitchen role is still told it is
    // connected. Success has an empty label and speaks only through its detail.
    const Case cases[] = {
        {false, true, false, &owner, "Bağlanıyor", StatusTone::warning, "Bağlanıyor"},
        {false, false, true, &owner, "Çevrimdışı", StatusTone::danger, "Sunucuya ulaşılamıyor."},
        {true, false, false, &owner, "Bağlanıyor", StatusTone::warning, "Bağlanıyor"},
        {true, false, false, &kitchen, "", StatusTone::success, "Bağlı"},
        {true, true, true, &owner, "", StatusTone::success, "Bağlı"},
    };
    for (const Case& c : cases) {
        const CloudStatus status = cloudConnectionStatus(c.online, c.loading, c.live, *c.access);
        EXPECT_EQ(status.label, QString::fromUtf8(c.label));
        EXPECT_EQ(status.tone, c.tone);
        EXPECT_EQ(status.detail, QString::fromUtf8(c.detail));
    }
}

TEST(HomeStatus, InitialsFollowTurkishUpperCasing)
{
    // Initials come from the first two words, so "Kaya" adds nothing, and repeated blanks do not
    // count as words. Turkish casing turns i into İ and ı into I, which default upper-casing would
    // merge into one letter. Without any word the result is "R".
    const std::pair<const char*, const char*> cases[] = {
        {"ibrahim ılgaz", "İI"}, {"  Ayşe   Nur  Kaya ", "AN"}, {"", "R"}, {"   ", "R"}, {"çağla", "Ç"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(initials(QString::fromUtf8(name)), QString::fromUtf8(expected)) << name;
}

TEST(HomeStatus, UserLine)
{
    // The role appears only when there is no full name to stand beside the address. A null user
    // gives a dash, without even the role.
    EXPECT_EQ(userLine(parseJson(R"({"fullName":"Ali","email":"a@b.c"})"), RestaurantStaffRole::owner), QStringLiteral("Ali · a@b.c"));
    EXPECT_EQ(userLine(parseJson(R"({"email":"a@b.c"})"), RestaurantStaffRole::waiter), QStringLiteral("a@b.c · Garson"));
    EXPECT_EQ(userLine(Json(), RestaurantStaffRole::owner), QStringLiteral("—"));
    EXPECT_EQ(shortcutHint(), QStringLiteral("Ctrl+1–9: ekran değiştir   ·   F5: yenile"));
}
