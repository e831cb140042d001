/*
 * Covers the way from coordinates and metres to the distance text of an order. A usable route
 * distance is shown as it is; otherwise the label falls back to the straight line between pickup
 * and dropoff, marked with a leading "~", and without two known points there is no label. The
 * tests take the text format, the haversine formula, the label and the check for known points in
 * turn.
 */
#include "domain/distance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace core;
using namespace domain;

TEST(Distance, FormatTable)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Below a kilometre the text rounds to tens, so 4 gives 0 m and 5 gives 10 m. 995 would round
    // to 1000 m and therefore switches to 1,0 km; likewise 9950 would round to 10,0 and drops the
    // decimal.
    const std::pair<double, const char*> cases[] = {
        {0, "0 m"},       {4, "0 m"},       {5, "10 m"},     {994, "990 m"},   {995, "1,0 km"},          {1234, "1,2 km"},
        {1250, "1,3 km"}, {9949, "9,9 km"}, {9950, "10 km"}, {12500, "13 km"}, {20015114.4, "20015 km"},
    };
    for (const auto& [meters, expected] : cases)
        EXPECT_EQ(formatDistance(meters), QString::fromUtf8(expected)) << meters;
    // Even -0.001, which would round to zero, gets no text.
    for (double bad : {-1.0, -0.001, inf, -inf, std::nan("")})
        EXPECT_FALSE(formatDistance(bad).has_value()) << bad;
}

TEST(Distance, Haversine)
{
    // Half the circumference: pi times a radius of about 6371008.8 m.
    EXPECT_NEAR(haversineMeters({0, 10}, {0, -170}), 20015114.4, 0.1); // antipodes
    EXPECT_EQ(haversineMeters({41.0, 29.0}, {41.0, 29.0}), 0.0);
    // Kadıköy to Beşiktaş across the Bosphorus: about 5.8 km north and 1.7 km west.
    const double d = haversineMeters({40.9903, 29.0290}, {41.0422, 29.0083});
    // The square root of 5.8² + 1.7² is about 6.04 km, well inside the 60 m tolerance.
    EXPECT_NEAR(d, 6'030, 60);
    EXPECT_DOUBLE_EQ(d, haversineMeters({41.0422, 29.0083}, {40.9903, 29.0290}));
}

TEST(Distance, OrderLabelTable)
{
    // A route distance of 0 is a real value and wins over the points. Sent as text it is not used,
    // though coordinates sent as text are. A hundredth of a degree of latitude is about 1112 m,
    // hence "~1,1 km".
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {R"({"routeDistanceMeters":0,"pickup":{"point":{"latitude":41,"longitude":29}},"dropoff":{"point":{"latitude":41.1,"longitude":29}}})",
         QStringLiteral("0 m")},
        {R"({"routeDistanceMeters":2345.6})", QStringLiteral("2,3 km")},
        {R"({"routeDistanceMeters":"2345"})", std::nullopt},
        {R"({"routeDistanceMeters":-5,"pickup":{"point":{"latitude":41,"longitude":29}},"dropoff":{"point":{"latitude":41.01,"longitude":29}}})",
         QStringLiteral("~1,1 km")},
        {R"({"routeDistanceMeters":"2345","pickup":{"point":{"latitude":41,"longitude":29}},"dropoff":{"point":{"latitude":"41.01","longitude":"29"}}})",
         QStringLiteral("~1,1 km")},
        {R"({"pickup":{"point":{"latitude":41,"longitude":29}},"dropoff":{"point":{"latitude":41,"longitude":29}}})", QStringLiteral("~0 m")},
        {R"({"pickup":{"point":{"latitude":0,"longitude":0}},"dropoff":{"point":{"latitude":41,"longitude":29}}})", std::nullopt},
        {R"({"pickup":{"point":{"latitude":41,"longitude":29}},"dropoff":{"point":{"latitude":0,"longitude":0}}})", std::nullopt},
        {R"({"pickup":{"point":{"latitude":41,"longitude":29}},"dropoff":{"point":{"latitude":95,"longitude":29}}})", std::nullopt},
        {R"({"pickup":{"point":{"latitude":41,"longitude":29}}})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& [order, expected] : cases)
        EXPECT_EQ(orderDistanceLabel(Json::parse(order)), expected) << order;

    // A route distance that is not finite cannot be written in JSON text; built in memory it
    // falls back to the straight line.
    Json o = Json::parse(R"({"pickup":{"point":{"latitude":41,"longitude":29}},"dropoff":{"point":{"latitude":41.01,"longitude":29}}})");
    o["routeDistanceMeters"] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(orderDistanceLabel(o), QStringLiteral("~1,1 km"));
}

TEST(Distance, KnownPoints)
{
    // Only the pair 0, 0 means "not known"; a single zero coordinate is a valid place.
    EXPECT_FALSE(knownPoint(Json::parse(R"({"latitude":0,"longitude":0})")).has_value());
    EXPECT_TRUE(knownPoint(Json::parse(R"({"latitude":0,"longitude":0.0001})")).has_value());
    EXPECT_FALSE(knownPoint(Json::parse(R"({"latitude":"x","longitude":1})")).has_value());
}
