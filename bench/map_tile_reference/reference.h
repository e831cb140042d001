#pragma once

// The references of the tile benchmark, plain readers built on protozero. Each is compiled in a
// file of its own, so that what the benchmark around them holds cannot change how the compiler
// treats them (inlining budgets are shared within a file).

#include "map_tiles/pipeline/prepared_tile.h"
#include "map_tiles/style/value.h"

#include <protozero/pbf_reader.hpp>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tile_reference {

struct RefValue {
    std::variant<std::monostate, std::string, double, std::int64_t, bool> value;
};
struct RefFeature {
    std::uint64_t id = 0;
    std::uint32_t type = 0;
    std::vector<std::uint32_t> tags;
    std::vector<std::vector<float>> parts;
};
struct RefLayer {
    std::string name;
    std::uint32_t extent = 4096;
    std::vector<std::string> keys;
    std::vector<RefValue> values;
    std::vector<RefFeature> features;
};

// The decoding reference: layers, keys, values, features, tags and geometry into float parts.
std::vector<RefLayer> referenceDecode(const QByteArray& bytes);

// One feature with its tags and its geometry in parts, shared by both references; false for a
// feature of unknown type or without geometry, which is left out.
bool refFeature(protozero::data_view view, RefFeature& feature);

// The preparation reference: the same reading with keys read straight into QString and values
// straight into style values, the forms a prepared tile holds (so nothing is converted twice),
// then for each feature of a used layer the list of the properties the style reads, a repeated
// key keeping its place and taking the later value.
struct RefPreparedFeature {
    std::uint64_t id = 0;
    std::uint32_t type = 0;
    std::vector<std::vector<float>> parts;
    std::vector<std::pair<QString, maps::Value>> properties;
};
struct RefPreparedLayer {
    QString name;
    std::uint32_t extent = 4096;
    std::vector<RefPreparedFeature> features;
};

std::vector<RefPreparedLayer> referencePrepare(const QByteArray& bytes, const maps::UsedLayers& used);

} // namespace tile_reference
