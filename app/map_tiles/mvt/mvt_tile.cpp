#include "map_tiles/mvt/mvt_tile.h"

#include <cstring>
#include <limits>

namespace maps {

void PropertyMap::set(const QString& key, const MvtValue& value)
{
    if (m_entries.size() <= kIndexedAbove) {
        for (auto& entry : m_entries) {
            if (entry.first == key) {
                entry.second = value;
                return;
            }
        }
        m_entries.emplace_back(key, value);
        if (m_entries.size() > kIndexedAbove) {
            m_index.reserve(qsizetype(m_entries.size()) * 2);
            for (std::size_t i = 0; i < m_entries.size(); ++i)
                m_index.insert(m_entries[i].first, i);
        }
        return;
    }
    const auto known = m_index.constFind(key);
    if (known != m_index.constEnd()) {
        m_entries[known.value()].second = value;
        return;
    }
    m_index.insert(key, m_entries.size());
    m_entries.emplace_back(key, value);
}

const MvtValue* PropertyMap::find(const QString& key) const
{
    if (m_entries.size() > kIndexedAbove) {
        const auto known = m_index.constFind(key);
        return known == m_index.constEnd() ? nullptr : &m_entries[known.value()].second;
    }
    for (const auto& entry : m_entries) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

namespace {

// Tags of the fields this decoder knows: field number << 3 | wire type.
constexpr quint64 kTileLayer = 26;
constexpr quint64 kLayerName = 10;
constexpr quint64 kLayerFeature = 18;
constexpr quint64 kLayerKey = 26;
constexpr quint64 kLayerValue = 34;
constexpr quint64 kLayerExtent = 40;
constexpr quint64 kLayerVersion = 120;
constexpr quint64 kValueString = 10;
constexpr quint64 kValueFloat = 21;
constexpr quint64 kValueDouble = 25;
constexpr quint64 kValueInt = 32;
constexpr quint64 kValueUint = 40;
constexpr quint64 kValueSint = 48;
constexpr quint64 kValueBool = 56;
constexpr quint64 kFeatureId = 8;
constexpr quint64 kFeatureTags = 18;
constexpr quint64 kFeatureType = 24;
constexpr quint64 kFeatureGeometry = 34;

[[noreturn]] void fail(const char* message)
{
    throw MvtFormatError(message);
}

// A view of one message inside the input buffer. Nested messages get their own reader over a
// sub-range; nothing is copied.
class Reader {
public:
    Reader(const unsigned char* begin, const unsigned char* end)
        : m_pos(begin)
        , m_end(end)
    {
    }

    [[nodiscard]] bool atEnd() const { return m_pos >= m_end; }

    quint64 varint(const char* truncated = "truncated varint")
    {
        // Most varints of a tile (commands, small deltas, indexes, tags) are one byte long.
        if (m_pos < m_end && *m_pos < 0x80) [[likely]]
            return *m_pos++;
        return longVarint(truncated);
    }

    // A length-delimited range; `message` names the fault when it is negative or too long.
    Reader sub(const char* message)
    {
        const qint64 length = qint64(varint());
        if (length < 0 || length > m_end - m_pos)
            fail(message);
        Reader inner(m_pos, m_pos + length);
        m_pos += length;
        return inner;
    }

    QString text()
    {
        const Reader range = sub("truncated string");
        return QString::fromUtf8(reinterpret_cast<const char*>(range.m_pos), range.m_end - range.m_pos);
    }

    template <typename T>
    T fixed(const char* truncated)
    {
        if (m_end - m_pos < qint64(sizeof(T)))
            fail(truncated);
        T value;
        std::memcpy(&value, m_pos, sizeof(T)); // the wire is little-endian, as is every host we build for
        m_pos += sizeof(T);
        return value;
    }

    void skip(quint64 tag)
    {
        switch (tag & 7u) {
        case 0:
            varint();
            return;
        case 1:
            advance(8);
            return;
        case 2: {
            const qint64 length = qint64(varint());
            if (length < 0)
                fail("truncated field");
            advance(length);
            return;
        }
        case 5:
            advance(4);
            return;
        default:
            throw MvtFormatError("unsupported wire type " + std::to_string(tag & 7u));
        }
    }

    // Packed varints, each cut to its low 32 bits, into `room`, grown (never shrunk) to one entry
    // per byte of the field, as no varint is shorter; answers how many were read. `room` is
    // scratch space reused across features.
    std::size_t packedInto(std::vector<quint32>& room)
    {
        Reader range = packedRange();
        if (room.size() < std::size_t(range.m_end - range.m_pos))
            room.resize(std::size_t(range.m_end - range.m_pos));
        return range.readAllInto(room.data());
    }

private:
    // A varint that is not one byte long (or is cut off).
    quint64 longVarint(const char* truncated)
    {
        // Past one byte, two are the common length (coordinate deltas, larger indexes).
        if (m_end - m_pos >= 2 && m_pos[1] < 0x80) {
            const quint64 value = quint64(m_pos[0] & 0x7F) | quint64(m_pos[1]) << 7;
            m_pos += 2;
            return value;
        }
        quint64 value = 0;
        for (int i = 0; i < 10; ++i) {
            if (m_pos >= m_end)
                fail(truncated);
            const unsigned char byte = *m_pos++;
            value |= quint64(byte & 0x7F) << (7 * i); // bits past 64 fall off, as they should
            if (!(byte & 0x80))
                return value;
        }
        fail("varint too long");
    }

    Reader packedRange()
    {
        const qint64 length = qint64(varint());
        if (length < 0 || length > m_end - m_pos)
            fail("truncated packed field");
        Reader range(m_pos, m_pos + length);
        m_pos += length;
        return range;
    }

    // Reads this whole range as varints into `out`, which has room for all of them.
    std::size_t readAllInto(quint32* out)
    {
        quint32* next = out;
        while (m_pos < m_end)
            *next++ = quint32(varint("truncated varint in packed field"));
        return std::size_t(next - out);
    }

    void advance(qint64 count)
    {
        if (count > m_end - m_pos)
            fail("truncated field");
        m_pos += count;
    }

    const unsigned char* m_pos;
    const unsigned char* m_end;
};

MvtValue decodeValue(Reader reader)
{
    MvtValue value;
    while (!reader.atEnd()) {
        const quint64 tag = reader.varint();
        switch (tag) {
        case kValueString:
            value = reader.text();
            break;
        case kValueFloat:
            value = double(reader.fixed<float>("truncated float"));
            break;
        case kValueDouble:
            value = reader.fixed<double>("truncated double");
            break;
        case kValueInt:
        case kValueUint:
            value = qint64(reader.varint());
            break;
        case kValueSint: {
            const quint64 raw = reader.varint();
            value = qint64(raw >> 1) ^ -qint64(raw & 1);
            break;
        }
        case kValueBool:
            value = reader.varint() != 0;
            break;
        default:
            reader.skip(tag);
        }
    }
    return value;
}

// Scratch arrays of one decoding, reused across its features so that it allocates little more
// than what it keeps; they grow to the tile's largest geometry a few times per tile.
struct Scratch {
    std::vector<quint32> geometry; // one feature's command integers
    std::vector<quint32> tags; // one feature's tags, before they are copied out at their length
    std::vector<float> part; // the part being read; never shorter than `geometry`
    std::vector<Reader> features; // one layer's feature messages
};

// Collects parts into the caller's buffer, which has room for as many coordinates as the
// geometry has integers (each coordinate takes one), and keeps those with enough points.
class GeometryBuilder {
public:
    GeometryBuilder(MvtFeature& feature, float* part)
        : m_feature(feature)
        , m_part(part)
        , m_end(part)
    {
    }

    void open()
    {
        m_open = true;
        m_end = m_part;
    }
    [[nodiscard]] bool isOpen() const { return m_open; }

    void add(qint64 x, qint64 y)
    {
        m_end[0] = float(x);
        m_end[1] = float(y);
        m_end += 2;
    }

    void finish()
    {
        if (!m_open)
            return;
        m_open = false;
        const std::size_t points = std::size_t(m_end - m_part) / 2;
        const std::size_t least = m_feature.type == MvtGeomType::point ? 1 : m_feature.type == MvtGeomType::lineString ? 2 : 3;
        if (points < least)
            return;
        float minX = m_minX;
        float minY = m_minY;
        float maxX = m_maxX;
        float maxY = m_maxY;
        for (const float* p = m_part; p != m_end; p += 2) {
            minX = std::min(minX, p[0]);
            maxX = std::max(maxX, p[0]);
            minY = std::min(minY, p[1]);
            maxY = std::max(maxY, p[1]);
        }
        m_minX = minX;
        m_minY = minY;
        m_maxX = maxX;
        m_maxY = maxY;
        m_feature.parts.emplace_back(m_part, m_end);
    }

    void storeBox()
    {
        m_feature.minX = m_minX;
        m_feature.minY = m_minY;
        m_feature.maxX = m_maxX;
        m_feature.maxY = m_maxY;
    }

private:
    MvtFeature& m_feature;
    float* const m_part;
    float* m_end;
    bool m_open = false;
    float m_minX = std::numeric_limits<float>::infinity();
    float m_minY = std::numeric_limits<float>::infinity();
    float m_maxX = -std::numeric_limits<float>::infinity();
    float m_maxY = -std::numeric_limits<float>::infinity();
};

qint64 zigzag32(quint32 value)
{
    return qint64(value >> 1) ^ -qint64(value & 1);
}

// Decodes `n` command integers into parts; false when the feature is to be dropped. `part` has
// room for `n` coordinates.
bool decodeGeometry(MvtFeature& feature, const quint32* commands, std::size_t n, float* part)
{
    GeometryBuilder builder(feature, part);
    qint64 x = 0;
    qint64 y = 0;
    std::size_t i = 0;
    while (i < n) {
        const quint32 command = commands[i] & 7;
        std::size_t count = commands[i] >> 3;
        ++i;
        if (command == 7)
            continue; // ClosePath: rings are kept open
        if (command != 1 && command != 2)
            return false;
        count = std::min(count, (n - i) / 2);
        if (command == 1) {
            for (std::size_t k = 0; k < count; ++k, i += 2) {
                x += zigzag32(commands[i]);
                y += zigzag32(commands[i + 1]);
                if (feature.type == MvtGeomType::point) {
                    if (!builder.isOpen())
                        builder.open();
                } else {
                    builder.finish();
                    builder.open();
                }
                builder.add(x, y);
            }
        } else {
            if (!builder.isOpen())
                return false;
            for (std::size_t k = 0; k < count; ++k, i += 2) {
                x += zigzag32(commands[i]);
                y += zigzag32(commands[i + 1]);
                builder.add(x, y);
            }
        }
    }
    builder.finish();
    builder.storeBox();
    return !feature.parts.empty();
}

bool decodeFeature(Reader reader, MvtFeature& feature, Scratch& s)
{
    std::size_t commands = 0;
    quint64 type = 0;
    while (!reader.atEnd()) {
        const quint64 tag = reader.varint();
        switch (tag) {
        case kFeatureId:
            feature.id = qint64(reader.varint());
            break;
        case kFeatureTags: {
            const std::size_t count = reader.packedInto(s.tags);
            feature.tags.assign(s.tags.data(), s.tags.data() + count);
            break;
        }
        case kFeatureType:
            type = reader.varint();
            break;
        case kFeatureGeometry:
            commands = reader.packedInto(s.geometry);
            break;
        default:
            reader.skip(tag);
        }
    }
    feature.type = type <= 3 ? MvtGeomType(type) : MvtGeomType::unknown;
    if (feature.type == MvtGeomType::unknown || commands == 0)
        return false;
    if (s.part.size() < commands)
        s.part.resize(commands);
    return decodeGeometry(feature, s.geometry.data(), commands, s.part.data());
}

MvtLayer decodeLayer(Reader reader, Scratch& s)
{
    MvtLayer layer;
    std::vector<Reader>& features = s.features;
    features.clear();
    while (!reader.atEnd()) {
        const quint64 tag = reader.varint();
        switch (tag) {
        case kLayerName:
            layer.name = reader.text();
            break;
        case kLayerFeature:
            features.push_back(reader.sub("truncated message"));
            break;
        case kLayerKey:
            layer.keys.push_back(reader.text());
            break;
        case kLayerValue:
            layer.values.push_back(decodeValue(reader.sub("truncated message")));
            break;
        case kLayerExtent:
            layer.extent = qint64(reader.varint());
            break;
        case kLayerVersion:
            reader.varint();
            break;
        default:
            reader.skip(tag);
        }
    }
    // Every coordinate is read against the extent; a layer without a positive one has no scale.
    if (layer.extent <= 0)
        fail("invalid layer extent");
    layer.features.reserve(features.size());
    for (const Reader& range : features) {
        MvtFeature feature;
        if (decodeFeature(range, feature, s))
            layer.features.push_back(std::move(feature));
    }
    return layer;
}

} // namespace

void decodeMvtLayers(const char* data, std::size_t size, const std::function<void(MvtLayer&&)>& take)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(data);
    Reader reader(begin, begin + size);
    Scratch s;
    while (!reader.atEnd()) {
        const quint64 tag = reader.varint();
        if (tag == kTileLayer)
            take(decodeLayer(reader.sub("truncated message"), s));
        else
            reader.skip(tag);
    }
}

MvtTile decodeMvt(const char* data, std::size_t size)
{
    MvtTile tile;
    decodeMvtLayers(data, size, [&tile](MvtLayer&& layer) { tile.layers.push_back(std::move(layer)); });
    return tile;
}

MvtTile decodeMvt(const QByteArray& bytes)
{
    return decodeMvt(bytes.constData(), std::size_t(bytes.size()));
}

PropertyMap decodeProperties(const MvtFeature& feature, const MvtLayer& layer, const QSet<QString>* wanted)
{
    PropertyMap properties;
    const std::size_t keyCount = std::size_t(layer.keys.size());
    for (std::size_t i = 0; i + 1 < feature.tags.size(); i += 2) {
        const quint32 keyIndex = feature.tags[i];
        const quint32 valueIndex = feature.tags[i + 1];
        if (keyIndex >= keyCount || valueIndex >= layer.values.size())
            continue;
        const QString& key = layer.keys[qsizetype(keyIndex)];
        if (wanted && !wanted->contains(key))
            continue;
        properties.set(key, layer.values[valueIndex]);
    }
    return properties;
}

} // namespace maps
