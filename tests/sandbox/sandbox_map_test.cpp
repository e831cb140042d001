// The sandbox's map server: the style, sprites and the PMTiles archive that scripts/setup builds,
// read by the application's own style reader and drawn by the map view around the seeded
// restaurant (review images sandbox-map-z*.png in the build's tests folder).

#include "sandbox_process.h"

#include "map_tiles/labels/label_painter.h"
#include "map_tiles/provider/core_tile_http_client.h"
#include "map_tiles/style/style_reader.h"
#include "map_tiles/view/map_view.h"
#include "net/http_client.h"
#include "net/http_client.h"

#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

using namespace sandbox_tests;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Collects warnings in a list instead of printing them, for the style reader and the layer
// options, which share one instance. A warning therefore never fails a test by itself.
class QuietLogger final : public maps::Logger {
public:
    void warn(const QString& message) override { warnings.append(message); }
    QStringList warnings;
};

// Plain HTTP requests only, with no map code involved, so a failure here points at the server or
// at map files that were not built, rather than at the reader or the view.
TEST(SandboxMap, ServesTheStyleSpritesAndArchiveWithByteRanges)
{
    SandboxProcess sandbox;
    auto cloud = sandbox.cloud();
    const auto style = get(*cloud, "/map/style.json");
    ASSERT_EQ(style.status, 200);
    // The source names the archive with no host or port; those come from the cloud's own address,
    // which the next test puts into the style URL.
    EXPECT_EQ(style.body.at("sources").at("kadikoy").at("url"), "pmtiles://kadikoy.pmtiles");
    for (const char* path : {"/map/sprite.json", "/map/sprite@2x.json"}) {
        const auto sprite = get(*cloud, path);
        ASSERT_EQ(sprite.status, 200) << path << " (scripts/setup builds the sandbox map)";
        EXPECT_TRUE(sprite.body.contains("park-pattern"));
    }
    // Both ends of a byte range count, so 0-126 asks for 127 bytes, the length of a PMTiles
    // version 3 header. Status 206 shows that the range was honoured; a 200 would mean the whole
    // archive was sent.
    const auto head = cloud->Get("/map/kadikoy.pmtiles", {{"Range", "bytes=0-126"}});
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 206);
    ASSERT_EQ(head->body.size(), 127u);
    EXPECT_EQ(head->body.substr(0, 7), "PMTiles");
    // The byte after the seven-letter magic holds the format version.
    EXPECT_EQ(int(head->body[7]), 3);
    EXPECT_EQ(get(*cloud, "/map/elsewhere.json").status, 404);
}

// Runs the whole path: the style is read over HTTP, a layer is built from it, and the drawn pixels
// and placed labels are checked at four zooms.
TEST(SandboxMap, TheProgramsStyleReaderAndMapViewShowKadikoy)
{
    SandboxProcess sandbox;
    maps::installCoreTileHttpClient();
    const auto logger = std::make_shared<QuietLogger>();
    auto client = std::make_shared<maps::CoreTileHttpClient>(std::make_shared<net::HttpClient>());
    maps::StyleReader reader(QStringLiteral("http://127.0.0.1:%1/map/style.json").arg(sandbox.cloudPort()), std::nullopt, {}, logger, client, false);
    const auto style = runTask(reader.read());
    ASSERT_TRUE(style);
    ASSERT_TRUE(style->sprites.has_value());
    // A ratio of 2 means that the reader took the @2x sheet rather than the plain one.
    EXPECT_EQ(style->sprites->pixelRatio, 2);

    // The options start from the style and are then adjusted. They are moved into a shared const
    // object below, so changes have to come before setLayerOptions().
    auto options = maps::VectorTileLayerOptions::forStyle(*style);
    options.logger = logger;
    // The opener hands back an empty cache pointer, so nothing drawn here comes from tiles an
    // earlier run left on disk.
    options.diskCacheOpener = [](maps::LoggerPtr) -> QCoro::Task<maps::ByteCachePtr> { co_return maps::ByteCachePtr(); };
    options.rasterCacheBytes = 0;
    maps::MapView view;
    view.resize(1000, 700);
    view.setZoomLimits(4, 20);
    view.setLayerOptions(std::make_shared<const maps::VectorTileLayerOptions>(std::move(options)));
    view.show();

    // Latitude comes first, then longitude.
    const maps::GeoPoint restaurant {40.9871, 29.0267};
    // Compared for exact equality below, so these must match the fill colours of the served style;
    // blended edge pixels count as neither.
    const QColor water(0xaa, 0xd3, 0xdf);
    const QColor land(0xf2, 0xef, 0xe9);
    for (double zoom : {6.0, 11.0, 15.0, 17.0}) {
        view.moveTo(restaurant, zoom);
        // Tiles load and draw asynchronously. A grab before the layer settles could catch a
        // half-drawn map, so each zoom gets up to 20 seconds.
        ASSERT_TRUE(waitUntil([&] { return view.layer()->isSettled(); }, 20000)) << zoom;
        const QImage image = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_TRUE(image.save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sandbox-map-z%1.png").arg(int(zoom)))));
        // Water and land both show; the Black Sea north of İstanbul is water at every zoom that reaches it.
        int waterPixels = 0;
        int landPixels = 0;
        // Looks at every tenth pixel in both directions, which for a 1000 by 700 image is 7000
        // samples.
        for (int y = 0; y < image.height(); y += 10) {
            for (int x = 0; x < image.width(); x += 10) {
                const QColor c = image.pixelColor(x, y);
                waterPixels += c == water ? 1 : 0;
                landPixels += c == land ? 1 : 0;
            }
        }
        EXPECT_GT(waterPixels, 0) << zoom;
        EXPECT_GT(landPixels, 0) << zoom;
        // Labels show by default: street names from zoom 15 on, with the restaurant and its icon.
        if (zoom >= 15) {
            const auto* labels = dynamic_cast<const maps::LabelPainter*>(view.layer()->labelEngine());
            ASSERT_TRUE(labels);
            bool withIcon = false;
            int streets = 0;
            for (const maps::DrawableSymbol& label : labels->lastFrame()) {
                const QString& text = label.placed.symbol->text;
                // One label must carry the name with both its icon and its text; an icon without
                // text, or the reverse, does not count.
                withIcon = withIcon || (text == QStringLiteral("Sandbox Köfte Evi") && label.icon && label.text);
                // Counts labels, not distinct streets, so a name placed twice adds two. At least
                // four are needed.
                streets += text.endsWith(QStringLiteral(" Sokak")) || text.endsWith(QStringLiteral(" Caddesi")) ? 1 : 0;
            }
            EXPECT_TRUE(withIcon) << zoom;
            EXPECT_GT(streets, 3) << zoom;
        }
    }
    EXPECT_EQ(view.layer()->failedJobs(), 0);
    // The layer goes before the style is disposed, because its options were built from that style.
    view.clearLayer();
    style->dispose();
}

} // namespace
