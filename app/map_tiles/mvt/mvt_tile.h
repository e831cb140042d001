#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace maps {

/// A malformed vector tile; the message names the first fault found.
class MvtFormatError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class MvtGeomType { unknown, point, lineString, polygon };

/// A property value: absent (no recognised field), text, real, 64-bit integer or boolean.
using MvtValue = std::variant<std::monostate, QString, double, qint64, bool>;

/// Feature properties in first-seen key order; a repeated key keeps its place and takes the
/// later value. Small maps search their entries; past `kIndexedAbove` entries a key index keeps
/// `set` and `find` constant-time, so a feature with thousands of keys decodes in linear time.
class PropertyMap final {
public:
    static constexpr std::size_t kIndexedAbove = 16;

    void set(const QString& key, const MvtValue& value);
    [[nodiscard]] const MvtValue* find(const QString& key) const;
    [[nodiscard]] bool contains(const QString& key) const { return find(key) != nullptr; }
    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    [[nodiscard]] bool empty() const { return m_entries.empty(); }
    [[nodiscard]] const std::vector<std::pair<QString, MvtValue>>& entries() const { return m_entries; }

    friend bool operator==(const PropertyMap& a, const PropertyMap& b) { return a.m_entries == b.m_entries; }

private:
    std::vector<std::pair<QString, MvtValue>> m_entries;
    QHash<QString, std::size_t> m_index; // key → entry position; filled once the map is large
};

struct MvtFeature {
    qint64 id = 0;
    MvtGeomType type = MvtGeomType::unknown;
    /// Key and value indexes in pairs.
    std::vector<quint32> tags;
    /// One array per point set, line or ring: x, y, x, y … in tile units. Rings stay open.
    std::vector<std::vector<float>> parts;
    float minX = 0;
    float minY = 0;
    float maxX = 0;
    float maxY = 0;
};

struct MvtLayer {
    QString name;
    qint64 extent = 4096;
    QStringList keys;
    std::vector<MvtValue> values;
    std::vector<MvtFeature> features;
};

struct MvtTile {
    std::vector<MvtLayer> layers;
};

/// Decodes one uncompressed Mapbox Vector Tile (version 2). Never reads outside `bytes`; throws
/// `MvtFormatError` on the first fault, so no partial tile is answered. Features of unknown type,
/// without geometry or with unusable geometry are left out without error.
[[nodiscard]] MvtTile decodeMvt(const QByteArray& bytes);
[[nodiscard]] MvtTile decodeMvt(const char* data, std::size_t size);

/// The same decoding, handing each layer to `take` as soon as it is read, so that a caller who
/// keeps only part of each layer never holds the whole decoded tile. On a fault it throws
/// `MvtFormatError` after the layers before the fault were taken.
void decodeMvtLayers(const char* data, std::size_t size, const std::function<void(MvtLayer&&)>& take);

/// The feature's properties: every tag pair when `wanted` is null, else only the wanted keys.
/// Pairs whose indexes fall outside the layer's tables are skipped.
[[nodiscard]] PropertyMap decodeProperties(const MvtFeature& feature, const MvtLayer& layer, const QSet<QString>* wanted = nullptr);

} // namespace maps
