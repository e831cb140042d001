// The preparation reference.

#include "map_tile_reference/reference.h"

#include <QSet>

#include <algorithm>
#include <optional>

namespace tile_reference {

namespace {

// Turns the raw bytes of a vector tile into layers whose features carry named, typed properties.
// Each layer message is read in full first, gathering its name, keys, values and undecoded
// features; only then are the features decoded and their tag indexes resolved against the key and
// value tables. The used-layers map decides which layers stay and which properties are copied.
// Value messages become style values here: both float kinds as double, the integer kinds as
// qint64, and a message without a known field as a default value.
maps::Value refStyleValue(protozero::pbf_reader valueReader)
{
    maps::Value value;
    while (valueReader.next()) {
        switch (valueReader.tag()) {
        case 1: {
            const protozero::data_view text = valueReader.get_view();
            value = maps::Value(QString::fromUtf8(text.data(), qsizetype(text.size())));
            break;
        }
        case 2:
            value = maps::Value(double(valueReader.get_float()));
            break;
        case 3:
            value = maps::Value(valueReader.get_double());
            break;
        case 4:
            value = maps::Value(qint64(valueReader.get_int64()));
            break;
        case 5:
            value = maps::Value(qint64(valueReader.get_uint64()));
            break;
        case 6:
            value = maps::Value(qint64(valueReader.get_sint64()));
            break;
        case 7:
            value = maps::Value(valueReader.get_bool());
            break;
        default:
            valueReader.skip();
        }
    }
    return value;
}

} // namespace

std::vector<RefPreparedLayer> referencePrepare(const QByteArray& bytes, const maps::UsedLayers& used)
{
    std::vector<RefPreparedLayer> layers;
    protozero::pbf_reader tile(bytes.constData(), std::size_t(bytes.size()));
    while (tile.next(3)) {
        protozero::pbf_reader layerReader = tile.get_message();
        QString name;
        std::uint32_t extent = 4096;
        std::vector<QString> keys;
        std::vector<maps::Value> values;
        // Features are only noted here, since a layer may list them before its keys, values or
        // extent. The views point into the caller's bytes and own nothing.
        std::vector<protozero::data_view> featureViews;
        while (layerReader.next()) {
            switch (layerReader.tag()) {
            case 1: {
                const protozero::data_view text = layerReader.get_view();
                name = QString::fromUtf8(text.data(), qsizetype(text.size()));
                break;
            }
            case 2:
                featureViews.push_back(layerReader.get_view());
                break;
            case 3: {
                const protozero::data_view text = layerReader.get_view();
                keys.push_back(QString::fromUtf8(text.data(), qsizetype(text.size())));
                break;
            }
            case 4:
                values.push_back(refStyleValue(layerReader.get_message()));
                break;
            case 5:
                extent = layerReader.get_uint32();
                break;
            default:
                layerReader.skip();
            }
        }
        std::vector<RefFeature> decoded;
        for (const auto& view : featureViews) {
            RefFeature feature;
            if (refFeature(view, feature))
                decoded.push_back(std::move(feature));
        }

        // The lookup comes after decoding, so features of a layer nobody uses are decoded too and
        // then dropped.
        const auto use = used.constFind(name);
        if (use == used.constEnd())
            continue;
        // No set means that every key of the layer is wanted; an empty set keeps the features but
        // none of their properties.
        const std::optional<QSet<QString>>& wanted = *use;
        // One flag per key index, so the tag loop tests an index instead of hashing a string for
        // every tag.
        std::vector<char> wantedKeys;
        for (const QString& key : keys)
            wantedKeys.push_back(!wanted || wanted->contains(key));
        const std::size_t most = wanted ? std::size_t(wanted->size()) : keys.size();
        std::vector<RefPreparedFeature> features;
        features.reserve(decoded.size());
        for (RefFeature& feature : decoded) {
            RefPreparedFeature prepared {feature.id, feature.type, std::move(feature.parts), {}};
            // Ten tags make five pairs; with two wanted keys, room for two is enough, because a
            // name is stored once.
            prepared.properties.reserve(std::min(feature.tags.size() / 2, most));
            // Tags are pairs of key index and value index; a lone last one is ignored.
            for (std::size_t i = 0; i + 1 < feature.tags.size(); i += 2) {
                const std::uint32_t key = feature.tags[i];
                const std::uint32_t value = feature.tags[i + 1];
                // The range checks must come first: wantedKeys has exactly one entry per key.
                if (key >= keys.size() || value >= values.size() || !wantedKeys[key])
                    continue;
                // Compared by text, as two key indexes may hold the same name. The later value
                // wins but keeps the place of the first.
                auto same = std::find_if(prepared.properties.begin(), prepared.properties.end(),
                                         [&](const auto& property) { return property.first == keys[key]; });
                if (same != prepared.properties.end())
                    same->second = values[value];
                else
                    prepared.properties.emplace_back(keys[key], values[value]);
            }
            features.push_back(std::move(prepared));
        }
        if (!features.empty())
            layers.push_back(RefPreparedLayer {name, extent, std::move(features)});
    }
    return layers;
}

} // namespace tile_reference
