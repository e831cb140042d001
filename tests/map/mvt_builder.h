/*
 * Assembles tiles from the inside out: Pb appends encoded fields to a byte array, the value,
 * feature and layer functions return finished bytes, and the next level wraps those bytes as a
 * length-prefixed field. Values are not validated on the way, so a test can leave fields out, pass
 * numbers outside the format or append raw bytes. The field structs are often filled by position,
 * so the order of their members matters.
 */
#pragma once

// Writes Mapbox Vector Tile protobufs by hand, field by field after the public format, so tests
// can build ordinary, odd and hostile tiles.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstring>
#include <optional>
#include <vector>

namespace map_testing {

class Pb {
public:
    Pb& varint(quint64 value)
    {
        // Seven bits go out per byte, lowest first, with the high bit set while more follow: 300
        // becomes AC 02. Zero still writes one byte.
        while (value >= 0x80) {
            m_out.append(char((value & 0x7F) | 0x80));
            value >>= 7;
        }
        m_out.append(char(value));
        return *this;
    }
    // Field 3 with wire type 2 gives 3 * 8 + 2 = 26. The wire type is not masked or checked, so
    // tests can write unsupported ones.
    Pb& tag(quint32 field, quint32 wire) { return varint((quint64(field) << 3) | wire); }
    Pb& varintField(quint32 field, quint64 value) { return tag(field, 0).varint(value); }
    Pb& bytesField(quint32 field, const QByteArray& bytes)
    {
        tag(field, 2).varint(quint64(bytes.size()));
        m_out.append(bytes);
        return *this;
    }
    Pb& textField(quint32 field, const QString& text) { return bytesField(field, text.toUtf8()); }
    Pb& packedField(quint32 field, const std::vector<quint32>& values)
    {
        // The length prefix counts bytes, not values, so the values are encoded into a separate
        // buffer first.
        Pb inner;
        for (quint32 v : values)
            inner.varint(v);
        return bytesField(field, inner.bytes());
    }
    Pb& floatField(quint32 field, float value)
    {
        tag(field, 5);
        char raw[4];
        std::memcpy(raw, &value, 4);
        m_out.append(raw, 4);
        return *this;
    }
    Pb& doubleField(quint32 field, double value)
    {
        tag(field, 1);
        char raw[8];
        std::memcpy(raw, &value, 8);
        m_out.append(raw, 8);
        return *this;
    }
    Pb& raw(const QByteArray& bytes)
    {
        m_out.append(bytes);
        return *this;
    }
    // The reference lives only as long as this Pb, so a chain on a temporary must be copied within
    // the same expression, as textValue does by returning by value.
    [[nodiscard]] const QByteArray& bytes() const { return m_out; }

private:
    QByteArray m_out;
};

inline quint32 zigzag(qint32 value)
{
    // Small magnitudes stay short: 0, -1, 1, -2 become 0, 1, 2, 3. The right shift gives all ones
    // for a negative value, which flips the doubled bits.
    return (quint32(value) << 1) ^ quint32(value >> 31);
}

inline quint32 command(quint32 id, quint32 count)
{
    // The count sits above three bits of id, so command(1, 1) is 9 and command(2, 3) is 26. A
    // count has 29 bits at most.
    return (id & 7) | (count << 3);
}

inline QByteArray textValue(const QString& text)
{
    return Pb().textField(1, text).bytes();
}
inline QByteArray intValue(qint64 value)
{
    return Pb().varintField(4, quint64(value)).bytes();
}
inline QByteArray boolValue(bool value)
{
    return Pb().varintField(7, value ? 1 : 0).bytes();
}

// An unset optional or an empty vector leaves its field out of the bytes. The type is a plain
// number so that undefined types can be written too.
struct FeatureFields {
    std::optional<quint64> id;
    std::optional<quint64> type;
    std::vector<quint32> tags;
    std::vector<quint32> geometry;
};

inline QByteArray feature(const FeatureFields& fields)
{
    Pb pb;
    if (fields.id)
        pb.varintField(1, *fields.id);
    if (!fields.tags.empty())
        pb.packedField(2, fields.tags);
    if (fields.type)
        pb.varintField(3, *fields.type);
    if (!fields.geometry.empty())
        pb.packedField(4, fields.geometry);
    return pb.bytes();
}

struct LayerFields {
    std::optional<QString> name;
    std::vector<QByteArray> features;
    QStringList keys;
    std::vector<QByteArray> values;
    std::optional<quint64> extent;
    // True puts features ahead of the keys and values their tags point at, so a decoder cannot
    // resolve tags while reading.
    bool featuresFirst = true;
};

inline QByteArray layer(const LayerFields& fields)
{
    Pb pb;
    pb.varintField(15, 2);
    if (fields.name)
        pb.textField(1, *fields.name);
    auto features = [&] {
        for (const auto& f : fields.features)
            pb.bytesField(2, f);
    };
    if (fields.featuresFirst)
        features();
    for (const auto& k : fields.keys)
        pb.textField(3, k);
    for (const auto& v : fields.values)
        pb.bytesField(4, v);
    if (!fields.featuresFirst)
        features();
    if (fields.extent)
        pb.varintField(5, *fields.extent);
    return pb.bytes();
}

inline QByteArray tile(const std::vector<QByteArray>& layers)
{
    Pb pb;
    for (const auto& l : layers)
        pb.bytesField(3, l);
    return pb.bytes();
}

/// A point feature at (x, y) with the given tag pairs.
inline QByteArray pointFeature(qint32 x, qint32 y, std::vector<quint32> tags = {}, std::optional<quint64> id = std::nullopt)
{
    return feature({id, 1, std::move(tags), {command(1, 1), zigzag(x), zigzag(y)}});
}

/// A closed square ring of side `side` at (x, y).
inline QByteArray squareFeature(qint32 x, qint32 y, qint32 side, std::vector<quint32> tags = {})
{
    // Each pair is a step from the previous point: side 4 at (0, 0) visits (4, 0), (4, 4) and (0,
    // 4), and the close command stands in for repeating the start.
    return feature({std::nullopt,
                    3,
                    std::move(tags),
                    {command(1, 1), zigzag(x), zigzag(y), command(2, 3), zigzag(side), zigzag(0), zigzag(0), zigzag(side), zigzag(-side), zigzag(0),
                     command(7, 1)}});
}

} // namespace map_testing
