/*
 * Checks how a guide document becomes help entries that are looked up by key. The guide is static
 * state: use() puts a parsed document in place, load() brings in the packaged one, of() and
 * entries() read it and clear() empties it. Each test therefore holds a GuideReset, so that what
 * it put there does not reach the next test.
 */
#include "domain/restaurant_help.h"

#include <gtest/gtest.h>

using namespace core;
using namespace domain;

namespace {
// Clears in the destructor, so the reset also runs when a failed ASSERT leaves the test early.
struct GuideReset {
    ~GuideReset() { RestaurantHelp::clear(); }
};
} // namespace

TEST(RestaurantHelp, EntriesNeedTitleAndParts)
{
    GuideReset reset;
    // In "ok" the string "skip" is no object and is dropped, which leaves one part. Its numeric
    // value 12 is read as the text "12", and of the three shapes only the object stays, not 3 or
    // "x". The other entries lack a usable title, have no parts or are not objects.
    RestaurantHelp::use(parseJson(R"({"guide":{"RESTAURANT_HELP":{
        "ok":{"title":"Başlık","parts":[{"heading":"H","value":12,"text":"T","shapes":[{"kind":"pin"},3,"x"]},"skip"]},
        "noParts":{"title":"Başlık","parts":[]},
        "noTitle":{"parts":[{"text":"T"}]},
        "blankTitle":{"title":"","parts":[{"text":"T"}]},
        "notObject":5}}})"));
    const auto ok = RestaurantHelp::of(QStringLiteral("ok"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->title, QStringLiteral("Başlık"));
    ASSERT_EQ(ok->parts.size(), 1u);
    EXPECT_EQ(ok->parts[0].value, QStringLiteral("12"));
    EXPECT_EQ(ok->parts[0].shapes.size(), 1u);
    // "missing" is not in the document at all; the caller sees the same empty result as for a
    // rejected entry.
    for (const char* key : {"noParts", "noTitle", "blankTitle", "notObject", "missing"})
        EXPECT_FALSE(RestaurantHelp::of(QString::fromLatin1(key))) << key;
}

TEST(RestaurantHelp, CallCourierGetsItsBuiltInPartOnce)
{
    GuideReset reset;
    // Built-in parts alone never make an entry.
    EXPECT_FALSE(RestaurantHelp::of(QStringLiteral("callCourier")));
    RestaurantHelp::use(parseJson(R"({"guide":{"RESTAURANT_HELP":{"callCourier":{"title":"Kurye","parts":[{"text":"A"}]}}}})"));
    auto entry = RestaurantHelp::of(QStringLiteral("callCourier"));
    ASSERT_TRUE(entry);
    // One part comes from the document and the built-in one is placed after it, so index 1 is the
    // built-in part.
    ASSERT_EQ(entry->parts.size(), 2u);
    EXPECT_EQ(entry->parts[1].heading, QStringLiteral("Kontör"));
    EXPECT_EQ(entry->parts[1].shapes.size(), 5u);

    // This document already carries the text about running out of Kontör, so nothing is added and
    // the count stays at one.
    RestaurantHelp::use(parseJson(R"({"guide":{"RESTAURANT_HELP":{"callCourier":{"title":"Kurye","parts":[
        {"text":"Kontör bittiğinde kurye çağrılamaz; siparişi kendiniz götürebilirsiniz."}]}}}})"));
    entry = RestaurantHelp::of(QStringLiteral("callCourier"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->parts.size(), 1u);
}

TEST(RestaurantHelp, BrokenDocumentsEmptyTheGuide)
{
    GuideReset reset;
    // An array where an object is expected, and then a null document, must both be taken without
    // an exception and leave no entries.
    RestaurantHelp::use(parseJson(R"({"guide":[1]})"));
    EXPECT_TRUE(RestaurantHelp::entries().empty());
    RestaurantHelp::use(Json());
    EXPECT_TRUE(RestaurantHelp::entries().empty());
}

TEST(RestaurantHelp, PackagedGuideCoversTheScreensKeys)
{
    GuideReset reset;
    RestaurantHelp::load();
    for (const char* key : {"addressPin",
                            "autoAccept",
                            "callCourier",
                            "cashReturn",
                            "courierStatus",
                            "marketplace",
                            "marketplaceAreas",
                            "marketplaceCommonSettings",
                            "marketplacePause",
                            "marketplaceSchedule",
                            "marketplaceYemeksepeti",
                            "menuEdit",
                            "menus",
                            "orderSite",
                            "receiptAutoPrint",
                            "receiptCompat",
                            "receiptHeader",
                            "receiptLines",
                            "receiptPrintMode",
                            "selfDelivery",
                            "serviceFee",
                            "undeliverableReturn"}) {
        const auto entry = RestaurantHelp::of(QString::fromLatin1(key));
        // Ends the test at the first key without an entry, since the result is dereferenced next;
        // the key in the message tells which one is gone.
        ASSERT_TRUE(entry) << key;
        for (const auto& part : entry->parts)
            EXPECT_FALSE(part.text.isEmpty()) << key;
    }
}
