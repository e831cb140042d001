// Labels in the map view end to end: a small Kadıköy of named streets (straight, curved and drawn
// right to left across tile edges), neighbourhood names, an Arabic-script name and restaurants
// with and without their icon, served as vector tiles, prepared on workers, laid out by the
// symbols jobs and placed, faded and drawn by the view's own label painter. Saves the review
// image map-labels.png beside the test program.

#include "label_fixture.h"

#include "map_tiles/layer/map_camera.h"
#include "map_tiles/render/geometry_clipper.h"
#include "map_tiles/view/map_view.h"

#include "support/run_task.h"

#include "platform/trace_section.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>

#include <gtest/gtest.h>

using namespace map_testing;
using testing_support::waitUntil;

namespace {

/// Display zoom of the test; data tiles are one level coarser.
constexpr int kZoom = 16;

// A street in absolute world pixels, so one list serves whichever tile is asked for. The order of
// the points is the drawing direction, which the upright-text checks depend on.
struct WorldLine {
    QString name;
    std::vector<QPointF> points; // world pixels at kZoom
};
// The value in layer is both the vector tile layer the point is written to and the source-layer
// the style reads. Places leave icon unset, since their style layer reads the name alone.
struct WorldPoint {
    QString layer;
    QString name;
    QPointF at;
    QString icon;
};

/// Features in world pixels at zoom 16 around the seeded restaurant, cut into tiles on request.
struct LabelWorld {
    // The tests move the view here, so in the 900 by 600 view this point lies at (450, 300). It
    // must be declared before edgeX, whose initialiser reads it. Rounding to a multiple of 512
    // leaves edgeX at most 256 pixels away, so the edge is on screen.
    QPointF centre = maps::MapCamera::project({40.9871, 29.0267}, kZoom);
    /// A data tile edge (zoom 15) near the centre, in zoom-16 pixels.
    double edgeX = std::round(centre.x() / 512) * 512;
    std::vector<WorldLine> lines;
    // The first test takes the restaurant as points[3], so new points belong at the end.
    std::vector<WorldPoint> points;

    LabelWorld()
    {
        const double y0 = centre.y();
        lines.push_back({QStringLiteral("İstanbul Caddesi"), {{centre.x() - 900, y0 + 120}, {centre.x() + 900, y0 + 120}}});
        // World y grows downwards, so the angles from -160 to -20 degrees trace the upper part of
        // a circle from left to right: from about 364 pixels left of the centre and 71 below it,
        // over a top 100 above it, to 124 right and 71 below. The first test expects this street's
        // name to be set glyph by glyph.
        std::vector<QPointF> arc;
        for (int i = 0; i <= 60; ++i) {
            const double t = (-160 + 140.0 * i / 60) * M_PI / 180;
            arc.emplace_back(centre.x() - 120 + 260 * std::cos(t), y0 + 160 + 260 * std::sin(t));
        }
        lines.push_back({QStringLiteral("Bağdat Caddesi"), arc});
        // Drawn right to left.
        lines.push_back({QStringLiteral("Moda Caddesi"), {{centre.x() + 420, y0 - 230}, {centre.x() + 120, y0 + 60}}});
        // Exactly on the edge between two data tiles: it falls on x 4096 of the left tile and x 0
        // of the right one, so both carry it and the view has to show it once.
        points.push_back({QStringLiteral("place"), QStringLiteral("Kadıköy"), {edgeX, y0 - 250}, {}});
        points.push_back({QStringLiteral("place"), QStringLiteral("Iğdır Sokağı"), {centre.x() - 330, y0 - 180}, {}});
        points.push_back({QStringLiteral("place"), QStringLiteral("بيروت"), {centre.x() + 300, y0 + 220}, {}});
        points.push_back({QStringLiteral("poi"), QStringLiteral("Sandbox Köfte Evi"), {centre.x() - 60, y0 - 90}, QStringLiteral("restaurant")});
        points.push_back({QStringLiteral("poi"), QStringLiteral("Eksik İkon Büfe"), {centre.x() + 230, y0 + 40}, QStringLiteral("lokanta")});
    }

    // Encodes the part of the world that belongs to one tile: streets are clipped to the buffered
    // tile, points are kept when inside or just beside it, and land lies under both. The result
    // depends on the key and the two lists alone, so repeated loads give the same tile.
    [[nodiscard]] QByteArray tileBytes(const maps::TileKey& key) const
    {
        // Takes zoom-16 pixels to pixels of the key's own zoom; for a zoom-15 tile it is 0.5.
        const double scale = std::exp2(double(key.z()) - kZoom);
        // A tile is 256 pixels or 4096 units wide, hence the factor 16. At zoom 15 one world pixel
        // becomes 0.5 * 16 = 8 units, so a point 512 world pixels right of the tile's left edge
        // lands on 4096.
        auto toTile = [&](QPointF p) { return QPointF((p.x() * scale - double(key.x()) * 256) * 16, (p.y() * scale - double(key.y()) * 256) * 16); };
        // Streets run on for 256 units past each side, 32 world pixels at zoom 15. Cut at the edge
        // itself, the rounded ends of the 12 pixel stroke would fall inside the picture.
        const maps::ClipRect buffer {-256, -256, 4352, 4352};
        std::vector<QByteArray> roads;
        QStringList roadKeys {QStringLiteral("name")};
        std::vector<QByteArray> roadValues;
        for (const WorldLine& line : lines) {
            // The clipper takes x and y as alternating numbers in one flat list, and its runs come
            // back in the same form.
            maps::PointList flat;
            for (const QPointF& p : line.points) {
                const QPointF t = toTile(p);
                flat.push_back(float(t.x()));
                flat.push_back(float(t.y()));
            }
            // A street that leaves the buffered tile and returns gives several runs. They become
            // parts of one feature and so share one name.
            const maps::ClippedRuns runs = maps::clipPolyline(flat, buffer, false);
            std::vector<Points> parts;
            for (const auto& run : runs.runs) {
                Points part;
                for (std::size_t i = 0; i + 1 < run.size(); i += 2)
                    part.emplace_back(int(std::lround(run[i])), int(std::lround(run[i + 1])));
                parts.push_back(part);
            }
            // Leaving before anything is appended keeps features and values in step: a street that
            // misses the tile uses up no value index.
            if (parts.empty())
                continue;
            // Tags are pairs of key index and value index. Key 0 is the name, and the value index
            // is the size of the list before the name is appended, so the second street kept in a
            // tile gets {0, 1}. With the two appends swapped, each index would be one too high.
            roads.push_back(lineFeature(parts, {0, quint32(roadValues.size())}));
            roadValues.push_back(textValue(line.name));
        }
        std::map<QString, std::vector<QByteArray>> pointLayers;
        std::map<QString, std::vector<QByteArray>> pointValues;
        for (const WorldPoint& p : points) {
            const QPointF t = toTile(p.at);
            // Points up to 64 units outside are kept, 8 world pixels at zoom 15, so one on or near
            // an edge goes into the tiles on both sides.
            if (t.x() < -64 || t.y() < -64 || t.x() > 4160 || t.y() > 4160)
                continue;
            auto& values = pointValues[p.layer];
            // A point appends two values to its own layer's list, name first and icon second. The
            // third point of a layer finds four values there, so its tags are {0, 4, 1, 5}.
            const quint32 nameIndex = quint32(values.size());
            values.push_back(textValue(p.name));
            values.push_back(textValue(p.icon));
            pointLayers[p.layer].push_back(
                pointsFeature({QPoint(int(std::lround(t.x())), int(std::lround(t.y())))}, {0, nameIndex, 1, nameIndex + 1}));
        }
        // Land is added for any key, so a tile without streets or points still has something to
        // draw.
        std::vector<QByteArray> layers {namedLayer(QStringLiteral("land"), {squareFeature(-64, -64, 4224)})};
        if (!roads.empty())
            layers.push_back(namedLayer(QStringLiteral("road"), roads, roadKeys, roadValues));
        for (auto& [name, features] : pointLayers)
            layers.push_back(namedLayer(name, features, {QStringLiteral("name"), QStringLiteral("icon")}, pointValues[name]));
        return tile(layers);
    }
};

// Answers tile requests from a LabelWorld that it refers to but does not own. The world must
// outlive the layer that loads through it, which is why the tests declare the world before the
// view.
class WorldProvider final : public maps::VectorTileProvider {
public:
    explicit WorldProvider(const LabelWorld& world)
        : m_world(world)
    {
    }
    int minzoom() const override { return 0; }
    int maxzoom() const override { return 18; }
    QString cacheKey() const override { return QStringLiteral("test://labels"); }
    QCoro::Task<maps::TileResponse> load(maps::TileKey key, core::CancellationTokenPtr) override
    {
        co_return maps::TileResponse::data(m_world.tileBytes(key));
    }
    void dispose() override { }

private:
    const LabelWorld& m_world;
};

// The source name must match the key in optionsFor. Street names set no symbol-spacing, so the
// style standard's default of 250 pixels applies. Restaurant text starts 1.2 * 12 = 14.4 pixels
// below its point, which keeps it off the icon's centre, where a pixel is checked. Uppercase is
// set for places alone, so those are looked up by their upper-cased text.
const char* kLayers = R"([
  {"id": "bg", "type": "background", "paint": {"background-color": "#aad3df"}},
  {"id": "land", "type": "fill", "source": "city", "source-layer": "land", "paint": {"fill-color": "#f2efe9"}},
  {"id": "road", "type": "line", "source": "city", "source-layer": "road",
   "layout": {"line-cap": "round", "line-join": "round"}, "paint": {"line-color": "#ffffff", "line-width": 12}},
  {"id": "road-name", "type": "symbol", "source": "city", "source-layer": "road",
   "layout": {"symbol-placement": "line", "text-field": ["get", "name"], "text-size": 13, "text-font": ["Noto Sans Regular"]},
   "paint": {"text-color": "#555555", "text-halo-color": "#ffffff", "text-halo-width": 1.5}},
  {"id": "poi", "type": "symbol", "source": "city", "source-layer": "poi",
   "layout": {"icon-image": ["get", "icon"], "text-field": ["get", "name"], "text-offset": [0, 1.2], "text-anchor": "top",
              "text-size": 12, "text-font": ["Noto Sans Bold"]},
   "paint": {"text-color": "#9a4a1f", "text-halo-color": "#ffffff", "text-halo-width": 1.5}},
  {"id": "place", "type": "symbol", "source": "city", "source-layer": "place",
   "layout": {"text-field": ["get", "name"], "text-size": 16, "text-font": ["Noto Sans Bold"], "text-transform": "uppercase"},
   "paint": {"text-color": "#333333", "text-halo-color": "#ffffff", "text-halo-width": 2}}
])";

// The provider inside the result refers to the given world, so the world has to live longer than
// the options and the view that uses them.
std::shared_ptr<maps::VectorTileLayerOptions> optionsFor(const LabelWorld& world, std::shared_ptr<SilentLogger> logger)
{
    auto options = std::make_shared<maps::VectorTileLayerOptions>();
    options->theme = themeOf(kLayers);
    options->tileProviders = std::make_shared<const maps::TileProviders>(
        QHash<QString, maps::VectorTileProviderPtr> {{QStringLiteral("city"), std::make_shared<WorldProvider>(world)}});
    options->rasterSources = std::make_shared<const maps::RasterSources>();
    options->sprites = spriteSheet(20, 2);
    options->logger = std::move(logger);
    // A null cache means nothing is kept on disk, and the zero raster budget below keeps no
    // finished images either, so each test prepares and draws its own tiles.
    options->diskCacheOpener = [](maps::LoggerPtr) -> QCoro::Task<maps::ByteCachePtr> { co_return maps::ByteCachePtr(); };
    options->rasterCacheBytes = 0;
    return options;
}

// Settles the view, paints it through grab, then checks the image and the painter's record of its
// last frame against each other and against the world's coordinates.
TEST(MapLabels, TheViewShowsStreetPlaceAndRestaurantLabelsOnceEach)
{
    const LabelWorld world;
    const auto options = optionsFor(world, std::make_shared<SilentLogger>());

    maps::MapView view;
    view.resize(900, 600);
    view.setZoomLimits(4, 20);
    view.setLayerOptions(options);
    view.show();
    view.moveTo(maps::MapCamera::unproject(world.centre, kZoom), kZoom);
    ASSERT_TRUE(waitUntil([&] { return view.layer()->isSettled(); }, 20000));
    // The label painter is the view's own, installed by default.
    auto* labels = dynamic_cast<maps::LabelPainter*>(view.layer()->labelEngine());
    // The cast gives null for another kind of label engine, and the checks below need this
    // painter's record of the frame.
    ASSERT_TRUE(labels);
    const QImage image = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_TRUE(image.save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("map-labels.png"))));

    // At zoom 16 a world pixel is a view pixel, so a shift is enough. The restaurant, 60 left of
    // and 90 above the centre, lands on (390, 210).
    auto screenOf = [&](QPointF world16) { return world16 - world.centre + QPointF(450, 300); };
    // Holds pointers to the frame's entries, not copies, so the view must not paint again until
    // the last check is done. Looking up a text that was not drawn gives an empty list.
    std::map<QString, std::vector<const maps::DrawableSymbol*>> shown;
    for (const maps::DrawableSymbol& d : labels->lastFrame()) {
        // Anything below 1 would be a label still fading after the view reported itself settled.
        EXPECT_EQ(d.opacity, 1) << d.placed.symbol->text.toStdString();
        shown[d.placed.symbol->text].push_back(&d);
    }
    // The neighbourhood on the tile edge comes from both tiles and is drawn once, upper-cased with
    // the plain capital I, in full across the edge.
    ASSERT_EQ(shown[QStringLiteral("KADIKÖY")].size(), 1u);
    const QPointF edge = screenOf({world.edgeX, world.centre.y() - 250});
    EXPECT_NEAR(shown[QStringLiteral("KADIKÖY")][0]->placed.anchor.x(), edge.x(), 0.01);
    // The strip runs from 30 to 3 pixels left of the tile edge. Ink there shows that the name was
    // not cut off where the right-hand tile begins.
    EXPECT_GT(inkIn(image, QRect(int(edge.x()) - 30, int(edge.y()) - 8, 28, 16)), 0);
    EXPECT_EQ(shown[QStringLiteral("IĞDIR SOKAĞI")].size(), 1u);
    EXPECT_EQ(shown[QStringLiteral("بيروت")].size(), 1u);

    // Street names: along their lines, upright, no two of one street closer than half the spacing.
    for (const QString& street : {QStringLiteral("İstanbul Caddesi"), QStringLiteral("Bağdat Caddesi"), QStringLiteral("Moda Caddesi")}) {
        const auto& labelsOf = shown[street];
        ASSERT_FALSE(labelsOf.empty()) << street.toStdString();
        for (std::size_t i = 0; i < labelsOf.size(); ++i) {
            for (std::size_t j = i + 1; j < labelsOf.size(); ++j) {
                const QPointF d = labelsOf[i]->placed.anchor - labelsOf[j]->placed.anchor;
                // Half of the default spacing of 250. The distance is measured straight between
                // the anchors, which on the arc is less than the way along the street.
                EXPECT_GE(std::hypot(d.x(), d.y()), 125) << street.toStdString();
            }
            if (labelsOf[i]->glyphs.empty()) {
                // A positive cosine means a turn of less than 90 degrees either way. The
                // right-to-left street runs at about 136 degrees, cosine -0.72; turned round to
                // read upright it is at about -44 degrees, cosine 0.72.
                EXPECT_GT(std::cos(labelsOf[i]->angle), 0) << street.toStdString();
            }
            for (const maps::CurvedGlyph& g : labelsOf[i]->glyphs)
                EXPECT_GT(std::cos(g.angle), 0) << street.toStdString();
        }
    }
    // The loop above has already ended the test if a street had no label, so front() has an
    // element.
    EXPECT_FALSE(shown[QStringLiteral("Bağdat Caddesi")].front()->glyphs.empty()) << "bent along the curve";
    EXPECT_TRUE(shown[QStringLiteral("İstanbul Caddesi")].front()->glyphs.empty()) << "one straight text";

    // The restaurant with its icon from the sprite; the one whose icon is missing shows its name alone.
    ASSERT_EQ(shown[QStringLiteral("Sandbox Köfte Evi")].size(), 1u);
    EXPECT_TRUE(shown[QStringLiteral("Sandbox Köfte Evi")][0]->icon);
    EXPECT_TRUE(shown[QStringLiteral("Sandbox Köfte Evi")][0]->text);
    const QPointF restaurant = screenOf(world.points[3].at);
    EXPECT_TRUE(near(image.pixelColor(restaurant.toPoint()), QColor(0xe0, 0x6a, 0x1b), 10)) << describe(image.pixelColor(restaurant.toPoint()));
    ASSERT_EQ(shown[QStringLiteral("Eksik İkon Büfe")].size(), 1u);
    EXPECT_FALSE(shown[QStringLiteral("Eksik İkon Büfe")][0]->icon);
    EXPECT_TRUE(shown[QStringLiteral("Eksik İkon Büfe")][0]->text);
    EXPECT_EQ(view.layer()->failedJobs(), 0);
    view.clearLayer();
}

// A profile of the map shows the frame's work by name: the pump, each rasterize and symbols job
// and the label painter's frame, each closed on the thread that opened it.
TEST(MapLabels, TheFramesWorkIsMarkedOnTheTracingTimeline)
{
    // Receives the trace records through its file handle, and must stay open until the previous
    // marker has been put back.
    QTemporaryFile markers;
    ASSERT_TRUE(markers.open());
    const int previous = platform::setTraceMarkerForTesting(markers.handle());
    const LabelWorld world;
    const auto logger = std::make_shared<SilentLogger>();
    {
        // The view lives in a block of its own so that it is cleared and destroyed while the
        // marker still writes to this file. Sections that close during the teardown are then
        // recorded too.
        maps::MapView view;
        view.resize(600, 400);
        view.setZoomLimits(4, 20);
        view.setLayerOptions(optionsFor(world, logger));
        view.show();
        view.moveTo(maps::MapCamera::unproject(world.centre, kZoom), kZoom);
        ASSERT_TRUE(waitUntil([&] { return view.layer()->isSettled(); }, 20000));
        view.grab();
        view.clearLayer();
    }
    platform::setTraceMarkerForTesting(previous);

    // The records were written through the same handle, which leaves the position at their end.
    markers.seek(0);
    const QString pid = QString::number(QCoreApplication::applicationPid());
    // Closing records carry no name, so this list serves as a count: it must never run below zero
    // and must end empty.
    QStringList open;
    QSet<QString> seen;
    // The test writes all markers to one file, so "B" and "E" records arrive back to back.
    const QString all = QString::fromUtf8(markers.readAll());
    // Names are matched lazily up to the start of the next record, because nothing separates them.
    // In "B|42|VT symbolsE|42" the first match gives pid 42 and "VT symbols"; the lookahead leaves
    // "E|42" unread for the second.
    static const QRegularExpression record(QStringLiteral("(B\\|(\\d+)\\|(VT [a-z ]+?)(?=B\\||E\\||$))|(E\\|(\\d+))"));
    for (auto it = record.globalMatch(all); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Group 1 is filled for an opening record; for a closing one it is empty and the pid is in
        // group 5.
        if (m.capturedLength(1) > 0) {
            EXPECT_EQ(m.captured(2), pid);
            open.push_back(m.captured(3));
            seen.insert(m.captured(3));
        } else {
            EXPECT_EQ(m.captured(5), pid);
            // Must come before pop_back, which may not be called on an empty list.
            ASSERT_FALSE(open.isEmpty()) << "a section closed that was never opened";
            open.pop_back();
        }
    }
    EXPECT_TRUE(open.isEmpty()) << open.join(QLatin1Char(',')).toStdString();
    for (const char* name : {"VT render pump", "VT rasterize", "VT symbols", "VT labels"})
        EXPECT_TRUE(seen.contains(QString::fromLatin1(name))) << name;
}

} // namespace
