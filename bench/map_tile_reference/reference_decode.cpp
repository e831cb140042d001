// The decoding reference: the reader this benchmark has always measured decoding against.

#include "map_tile_reference/reference.h"

#include <algorithm>

namespace tile_reference {

namespace {

// Reads a vector tile with protozero into plain structs, layer by layer. referenceDecode gathers a
// layer's name, keys, values and raw feature views, then passes each view to refFeature, which
// reads the id, type and tags and leaves the geometry to refGeometry. That last step replays the
// drawing commands and splits the points into parts of alternating x and y floats. Its scratch
// vectors are static, so calls must not overlap on different threads.
void refGeometry(RefFeature& feature, protozero::pbf_reader::const_uint32_iterator begin, protozero::pbf_reader::const_uint32_iterator end)
{
    // Scratch space reused across features, parts copied out at their exact length: the same
    // allocation pattern as the decoder under test.
    static std::vector<std::uint32_t> commands;
    static std::vector<float> part;
    commands.assign(begin, end);
    part.clear();
    std::int64_t x = 0, y = 0;
    std::size_t i = 0;
    while (i < commands.size()) {
        // The low three bits are the command and the rest is its repeat count: 9 is command 1
        // once, 314 is command 2 with 39 points.
        const std::uint32_t id = commands[i] & 7;
        std::size_t count = commands[i] >> 3;
        ++i;
        // Command 7 closes a ring and has no parameters, so the next word is already a command.
        // The ring's first point is not repeated at its end.
        if (id == 7)
            continue;
        // Keeps a count that is too large from reading past the end: a count of 39 with 10 words
        // left becomes 5 points.
        count = std::min(count, (commands.size() - i) / 2);
        for (std::size_t k = 0; k < count; ++k) {
            // Each pair is an offset from the previous point, and the position carries on across
            // parts, so x and y are not reset at a MoveTo.
            x += protozero::decode_zigzag32(commands[i++]);
            y += protozero::decode_zigzag32(commands[i++]);
            // A MoveTo starts a new part, except in a point feature, where all points stay
            // together in one part.
            if (id == 1 && !(feature.type == 1 && !part.empty())) {
                if (!part.empty())
                    feature.parts.emplace_back(part.begin(), part.end());
                part.clear();
            }
            part.push_back(float(x));
            part.push_back(float(y));
        }
    }
    // Parts are stored when the next one begins, so the last one has to be stored here.
    if (!part.empty())
        feature.parts.emplace_back(part.begin(), part.end());
}

} // namespace

bool refFeature(protozero::data_view view, RefFeature& feature)
{
    protozero::pbf_reader featureReader(view);
    // Only the position of the geometry is noted while reading. Splitting it depends on the type,
    // and protobuf fields may come in any order.
    protozero::pbf_reader::const_uint32_iterator gBegin, gEnd;
    bool hasGeometry = false;
    while (featureReader.next()) {
        switch (featureReader.tag()) {
        case 1:
            feature.id = featureReader.get_uint64();
            break;
        case 2: {
            auto range = featureReader.get_packed_uint32();
            feature.tags.assign(range.begin(), range.end());
            break;
        }
        case 3:
            feature.type = featureReader.get_enum();
            break;
        case 4: {
            auto range = featureReader.get_packed_uint32();
            gBegin = range.begin();
            gEnd = range.end();
            hasGeometry = true;
            break;
        }
        default:
            featureReader.skip();
        }
    }
    // An accepted feature may still have no parts, if its geometry field is empty. On false the
    // struct may be partly filled, and referenceDecode drops it.
    if (feature.type >= 1 && feature.type <= 3 && hasGeometry) {
        refGeometry(feature, gBegin, gEnd);
        return true;
    }
    return false;
}

std::vector<RefLayer> referenceDecode(const QByteArray& bytes)
{
    std::vector<RefLayer> layers;
    protozero::pbf_reader tile(bytes.constData(), std::size_t(bytes.size()));
    while (tile.next(3)) {
        protozero::pbf_reader layerReader = tile.get_message();
        RefLayer layer;
        // The views point into the caller's bytes and copy nothing, so the bytes have to stay
        // alive until the features are decoded below.
        std::vector<protozero::data_view> features;
        while (layerReader.next()) {
            switch (layerReader.tag()) {
            case 1:
                layer.name = layerReader.get_string();
                break;
            case 2:
                features.push_back(layerReader.get_view());
                break;
            case 3:
                layer.keys.push_back(layerReader.get_string());
                break;
            case 4: {
                protozero::pbf_reader valueReader = layerReader.get_message();
                RefValue value;
                while (valueReader.next()) {
                    switch (valueReader.tag()) {
                    case 1:
                        value.value = valueReader.get_string();
                        break;
                    case 2:
                        value.value = double(valueReader.get_float());
                        break;
                    case 3:
                        value.value = valueReader.get_double();
                        break;
                    case 4:
                        value.value = valueReader.get_int64();
                        break;
                    case 5:
                        // Values above the signed 64-bit range wrap to negative numbers.
                        value.value = std::int64_t(valueReader.get_uint64());
                        break;
                    case 6:
                        value.value = valueReader.get_sint64();
                        break;
                    case 7:
                        value.value = valueReader.get_bool();
                        break;
                    default:
                        valueReader.skip();
                    }
                }
                // A value without a known field is added too, as an empty one, because tags refer
                // to values by index.
                layer.values.push_back(std::move(value));
                break;
            }
            case 5:
                layer.extent = layerReader.get_uint32();
                break;
            // protozero needs each field to be read or skipped before next() is called again.
            default:
                layerReader.skip();
            }
        }
        for (const auto& view : features) {
            RefFeature feature;
            if (refFeature(view, feature))
                layer.features.push_back(std::move(feature));
        }
        layers.push_back(std::move(layer));
    }
    return layers;
}

} // namespace tile_reference
