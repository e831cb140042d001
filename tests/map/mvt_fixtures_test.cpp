// Runs the public suite of valid and invalid vector tiles (the npm package @mapbox/mvt-fixtures,
// unpacked by scripts/setup) through the decoder: a valid tile decodes to what the suite's JSON
// says it holds, an invalid one fails with a format error or decodes without crashing.

#include "base/json.h"
#include "map_tiles/core/gzip.h"
#include "map_tiles/mvt/mvt_tile.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cmath>

using maps::MvtValue;

namespace {

// The ".." steps are resolved in the text of the path alone, so this returns a path whether or not
// the suite is unpacked; IsInstalled checks that it is.
QString suiteFolder()
{
    return QDir::cleanPath(testing_support::testDataPath(QStringLiteral("../../.cache/mvt-fixtures")));
}

// A file that cannot be opened reads as empty bytes, so a caller cannot tell a missing file from
// an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Supplies the parameters of MvtFixture, so it runs while tests are being registered, before any
// of them starts. A missing folder gives an empty list and so no fixture tests, not an error.
std::vector<std::string> fixtureNames()
{
    std::vector<std::string> names;
    QDir dir(suiteFolder() + QStringLiteral("/fixtures"));
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        names.push_back(name.toStdString());
    return names;
}

// The geometry as the public format defines it, read straight from the suite's command list:
// parts as MoveTo/LineTo build them, with the least point counts of each type.
std::vector<std::vector<float>> referenceParts(int type, const Json& commands)
{
    std::vector<quint32> c;
    for (const auto& v : commands)
        c.push_back(quint32(v.get<quint64>()));
    std::vector<std::vector<float>> parts;
    std::vector<float> part;
    bool open = false;
    // Counted in points: 1 for points, 2 for lines, 3 for polygons.
    const std::size_t least = type == 1 ? 1 : type == 2 ? 2 : 3;
    // Ends the running part and keeps it only if it has enough points. A line of a lone MoveTo
    // holds two floats, one point, and is dropped.
    auto finish = [&] {
        if (open && part.size() / 2 >= least)
            parts.push_back(part);
        part.clear();
        open = false;
    };
    // The cursor runs on through all commands and parts, because the parameters are steps from the
    // last position; resetting it at a MoveTo would shift every later part.
    qint64 x = 0, y = 0;
    std::size_t i = 0;
    // Undoes the zigzag coding of signed steps: 0, 1, 2, 3 become 0, -1, 1, -2.
    auto zz = [](quint32 v) { return qint64(v >> 1) ^ -qint64(v & 1); };
    while (i < c.size()) {
        // The low three bits are the command and the rest its repeat count: 9 is one MoveTo, 26 is
        // three LineTo.
        const quint32 id = c[i] & 7;
        std::size_t count = c[i] >> 3;
        ++i;
        // ClosePath has no parameters to step over. The ring stays as it is, without its first
        // point repeated at the end.
        if (id == 7)
            continue;
        // An unknown command gives up the whole geometry, including parts already finished, so the
        // caller treats the feature as having none.
        if (id != 1 && id != 2)
            return {};
        if (id == 2 && !open)
            return {};
        // A count larger than the pairs left is cut down, which keeps the reads below inside the
        // list: a count of 5 with four integers left reads two pairs.
        count = std::min(count, (c.size() - i) / 2);
        for (std::size_t k = 0; k < count; ++k) {
            x += zz(c[i++]);
            y += zz(c[i++]);
            // For lines and polygons each MoveTo point begins a new part. For points only the
            // first one does, so a multipoint gathers in a single part.
            if (id == 1 && !(type == 1 && open)) {
                if (type != 1)
                    finish();
                open = true;
            }
            part.push_back(float(x));
            part.push_back(float(y));
        }
    }
    finish();
    return parts;
}

MvtValue referenceValue(const Json& v)
{
    MvtValue out;
    // An object with none of these kinds leaves the default MvtValue. A float is read as float
    // before it is widened, since 0.1 rounded to float differs from 0.1 as a double and the values
    // are compared exactly.
    for (const auto& [kind, value] : v.items()) {
        if (kind == "string_value")
            out = QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump()); // the suite writes one as a bare number
        else if (kind == "float_value")
            out = double(value.get<float>());
        else if (kind == "double_value")
            out = value.get<double>();
        else if (kind == "int_value" || kind == "sint_value")
            out = value.get<qint64>();
        else if (kind == "uint_value")
            out = qint64(value.get<quint64>());
        else if (kind == "bool_value")
            out = value.get<bool>();
    }
    return out;
}

class MvtFixture : public testing::TestWithParam<std::string> { };

} // namespace

TEST(MvtFixtureSuite, IsInstalled)
{
    // Needed because a missing suite otherwise leaves MvtFixture without tests, and the run would
    // pass having checked nothing.
    ASSERT_TRUE(QFile::exists(suiteFolder() + QStringLiteral("/fixtures/001/tile.mvt")))
        << "run scripts/setup: it unpacks the public vector tile suite into " << suiteFolder().toStdString();
    EXPECT_GE(fixtureNames().size(), 70u);
}

TEST_P(MvtFixture, DecodesAsTheSuiteSays)
{
    const QString folder = suiteFolder() + QStringLiteral("/fixtures/") + QString::fromStdString(GetParam());
    const QByteArray bytes = readFile(folder + QStringLiteral("/tile.mvt"));
    const Json info = core::parseJson(readFile(folder + QStringLiteral("/info.json")).toStdString());
    const Json expected = core::parseJson(readFile(folder + QStringLiteral("/tile.json")).toStdString());
    // A fixture without a v2 flag counts as invalid.
    const bool valid = info["validity"].value("v2", false);

    maps::MvtTile tile;
    // Only the format error is an accepted way to fail; another exception type escapes and fails
    // the test, for invalid tiles too.
    try {
        tile = maps::decodeMvt(bytes);
    } catch (const maps::MvtFormatError& e) {
        EXPECT_FALSE(valid) << "a valid tile was rejected: " << e.what();
        return;
    }
    if (!valid)
        return; // read without crashing; the decoder is lenient where the format allows it

    const auto& layers = expected.value("layers", Json::array());
    // Fatal, because the loop below indexes both lists with the same number. The other ASSERT size
    // checks stand before their loops for the same reason.
    ASSERT_EQ(tile.layers.size(), layers.size());
    for (std::size_t li = 0; li < layers.size(); ++li) {
        const Json& want = layers[li];
        const maps::MvtLayer& got = tile.layers[li];
        EXPECT_EQ(got.name.toStdString(), want.value("name", std::string()));
        EXPECT_EQ(got.extent, want.value("extent", 4096));
        ASSERT_EQ(std::size_t(got.keys.size()), want.value("keys", Json::array()).size());
        for (std::size_t k = 0; k < want["keys"].size(); ++k)
            EXPECT_EQ(got.keys[qsizetype(k)].toStdString(), want["keys"][k].get<std::string>());
        ASSERT_EQ(got.values.size(), want.value("values", Json::array()).size());
        for (std::size_t v = 0; v < got.values.size(); ++v)
            EXPECT_EQ(got.values[v], referenceValue(want["values"][v])) << "value " << v;

        static const Json none = Json::array();
        const Json& features = want.contains("features") ? want["features"] : none;
        // The decoder is expected to leave out features of unknown type or without a usable part,
        // so the suite's list is filtered the same way before the counts are compared. The
        // pointers refer into the parsed JSON and copy nothing.
        std::vector<const Json*> kept;
        for (const auto& f : features) {
            const int type = f.value("type", 0);
            if (type >= 1 && type <= 3 && !referenceParts(type, f.value("geometry", Json::array())).empty())
                kept.push_back(&f);
        }
        ASSERT_EQ(got.features.size(), kept.size());
        for (std::size_t fi = 0; fi < kept.size(); ++fi) {
            const Json& f = *kept[fi];
            const maps::MvtFeature& g = got.features[fi];
            EXPECT_EQ(g.id, f.value("id", qint64(0)));
            EXPECT_EQ(int(g.type), f.value("type", 0));
            std::vector<quint32> tags;
            for (const auto& t : f.value("tags", Json::array()))
                tags.push_back(t.get<quint32>());
            // Tags are compared as raw indexes into keys and values, not as resolved attributes.
            EXPECT_EQ(g.tags, tags);
            EXPECT_EQ(g.parts, referenceParts(f["type"].get<int>(), f["geometry"]));
        }
    }
}

// The folder name becomes part of the test name, as in fixture_001.
INSTANTIATE_TEST_SUITE_P(Suite, MvtFixture, testing::ValuesIn(fixtureNames()),
                         [](const testing::TestParamInfo<std::string>& param) { return "fixture_" + param.param; });
// Lets the suite be empty without a failure of its own, so that a missing download is reported by
// IsInstalled with its hint.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MvtFixture);

TEST(MvtFixtureSuite, RealWorldTilesDecode)
{
    QDirIterator it(suiteFolder() + QStringLiteral("/real-world"), {QStringLiteral("*.mvt"), QStringLiteral("*.mvt.gz")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int tiles = 0;
    std::size_t features = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        // Plain and gzipped files take the same way through here.
        const QByteArray bytes = maps::maybeGunzip(readFile(path));
        try {
            const auto tile = maps::decodeMvt(bytes);
            EXPECT_FALSE(tile.layers.empty()) << path.toStdString();
            for (const auto& layer : tile.layers)
                features += layer.features.size();
        } catch (const std::exception& e) {
            // Caught inside the loop, so one bad tile is reported with its path and the rest are
            // still read.
            ADD_FAILURE() << path.toStdString() << ": " << e.what();
        }
        ++tiles;
    }
    // Without these lower bounds an empty folder would pass, as the loop would not run at all.
    EXPECT_GT(tiles, 100);
    EXPECT_GT(features, 10000u);
}
