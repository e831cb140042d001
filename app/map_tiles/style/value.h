#pragma once

// The value model of map style expressions: null, booleans, integers, doubles, texts (UTF-16),
// arrays, objects and colours. Arrays and objects are shared and immutable; two of them are the
// same value only when they are the same instance.

#include <QHash>
#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace maps {

/// sRGB with alpha, each channel a fraction 0..1 (not premultiplied).
struct Color {
    double a = 0;
    double r = 0;
    double g = 0;
    double b = 0;

    [[nodiscard]] static Color fromBytes(int alpha, int red, int green, int blue)
    {
        return {alpha / 255.0, red / 255.0, green / 255.0, blue / 255.0};
    }
    [[nodiscard]] static Color black() { return {1, 0, 0, 0}; }
    [[nodiscard]] static Color transparent() { return {0, 0, 0, 0}; }

    friend bool operator==(const Color&, const Color&) = default;
};

/// Equality of `size` UTF-16 code units. Property keys and their values (class names, kinds) are
/// a few units long: compared here, most unequal ones end at the first unit, where a call to
/// memcmp would cost more than the whole compare.
[[nodiscard]] inline bool sameUnits(const QChar* left, const QChar* right, qsizetype size)
{
    constexpr qsizetype kInlineUnits = 16;
    if (size > kInlineUnits)
        return std::memcmp(left, right, static_cast<std::size_t>(size) * sizeof(QChar)) == 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (left[i] != right[i])
            return false;
    }
    return true;
}

/// Equality of two texts by UTF-16 code units, inline: most unequal keys differ in length, and
/// texts that share their storage are equal without a look at it.
[[nodiscard]] inline bool sameText(const QString& a, const QString& b)
{
    const qsizetype size = a.size();
    if (size != b.size())
        return false;
    const QChar* left = a.constData();
    const QChar* right = b.constData();
    return left == right || sameUnits(left, right, size);
}

class Value;
class ValueMap;
using ValueArray = std::vector<Value>;
using ArrayRef = std::shared_ptr<const ValueArray>;
using MapRef = std::shared_ptr<const ValueMap>;

class Value {
public:
    enum class Kind : std::uint8_t { Null, Boolean, Integer, Double, Text, Array, Object, Color };

    Value() = default;
    Value(std::nullptr_t) { }
    Value(bool value)
        : m_kind(Kind::Boolean)
    {
        m_scalar.boolean = value;
    }
    Value(qint64 value)
        : m_kind(Kind::Integer)
    {
        m_scalar.integer = value;
    }
    Value(int value)
        : Value(static_cast<qint64>(value))
    {
    }
    Value(double value)
        : m_kind(Kind::Double)
    {
        m_scalar.real = value;
    }
    Value(QString text)
        : m_kind(Kind::Text)
        , m_text(std::move(text))
    {
    }
    Value(const char* text)
        : Value(QString::fromUtf8(text))
    {
    }
    Value(ArrayRef array)
        : m_kind(array ? Kind::Array : Kind::Null)
        , m_shared(std::move(array))
    {
    }
    Value(MapRef object)
        : m_kind(object ? Kind::Object : Kind::Null)
        , m_shared(std::move(object))
    {
    }
    Value(const Color& color)
        : m_kind(Kind::Color)
    {
        m_scalar.color = color;
    }

    [[nodiscard]] static Value array(ValueArray elements) { return Value(std::make_shared<const ValueArray>(std::move(elements))); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] bool isNull() const { return m_kind == Kind::Null; }
    [[nodiscard]] bool isBoolean() const { return m_kind == Kind::Boolean; }
    [[nodiscard]] bool isNumber() const { return m_kind == Kind::Integer || m_kind == Kind::Double; }
    [[nodiscard]] bool isInteger() const { return m_kind == Kind::Integer; }
    [[nodiscard]] bool isDouble() const { return m_kind == Kind::Double; }
    [[nodiscard]] bool isText() const { return m_kind == Kind::Text; }
    [[nodiscard]] bool isArray() const { return m_kind == Kind::Array; }
    [[nodiscard]] bool isObject() const { return m_kind == Kind::Object; }
    [[nodiscard]] bool isColor() const { return m_kind == Kind::Color; }

    [[nodiscard]] bool boolean() const { return m_scalar.boolean; }
    [[nodiscard]] qint64 integer() const { return m_scalar.integer; }
    [[nodiscard]] double real() const { return m_scalar.real; }
    /// A number of either kind as a double; only for numbers.
    [[nodiscard]] double numberValue() const { return m_kind == Kind::Integer ? static_cast<double>(m_scalar.integer) : m_scalar.real; }
    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] const Color& color() const { return m_scalar.color; }
    [[nodiscard]] const ValueArray& arrayItems() const;
    [[nodiscard]] const ValueMap& objectMap() const;
    /// Identity of an array or object (for the same-instance rule), null for other kinds.
    [[nodiscard]] const void* instance() const { return m_shared.get(); }

    /// Same kind and same content, except that arrays and objects must be the same instance.
    /// Integers and doubles are different kinds here (the loose rule lives in `looseEquals`).
    [[nodiscard]] bool strictlyEquals(const Value& other) const;

private:
    Kind m_kind = Kind::Null;
    union Scalar {
        bool boolean;
        qint64 integer;
        double real;
        Color color;
    } m_scalar {.color = {}};
    QString m_text;
    std::shared_ptr<const void> m_shared;
};

/// A small map from text keys to values that keeps its keys in first-seen order. Feature
/// properties hold a handful of keys, so a flat list beats hashing; a map that grows past
/// `kIndexedFrom` keys (outside data can hold thousands) also keeps a hash of key to place, so
/// filling it stays linear.
class ValueMap {
public:
    using Entry = std::pair<QString, Value>;

    ValueMap() = default;
    explicit ValueMap(std::vector<Entry> entries);

    /// Sets a key: an existing key keeps its place and takes the new value.
    void insert(const QString& key, Value value);
    [[nodiscard]] const Value* find(const QString& key) const;
    [[nodiscard]] bool contains(const QString& key) const { return find(key) != nullptr; }
    [[nodiscard]] const std::vector<Entry>& entries() const { return m_entries; }
    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    [[nodiscard]] bool empty() const { return m_entries.empty(); }
    /// Room for `count` keys without growing.
    void reserve(std::size_t count) { m_entries.reserve(count); }

    /// Same keys in the same order with strictly equal values.
    friend bool operator==(const ValueMap& a, const ValueMap& b);

    /// The one shared empty map (contexts without a feature point at it).
    [[nodiscard]] static const ValueMap& emptyMap();

    static constexpr std::size_t kIndexedFrom = 16;

private:
    std::vector<Entry> m_entries;
    QHash<QString, std::size_t> m_index; ///< empty below kIndexedFrom keys
};

inline const ValueArray& Value::arrayItems() const
{
    return *static_cast<const ValueArray*>(m_shared.get());
}

inline const ValueMap& Value::objectMap() const
{
    return *static_cast<const ValueMap*>(m_shared.get());
}

/// Hash and equality for lookups by normalised key (`matchKey`): strict equality.
struct ValueKeyHash {
    std::size_t operator()(const Value& value) const noexcept;
};
struct ValueKeyEqual {
    bool operator()(const Value& a, const Value& b) const noexcept { return a.strictlyEquals(b); }
};

/// A fixed set of lookup keys (normalised by `matchKey`), each with a slot number. A few keys are
/// compared in place, where most compares end at the kind or the length; many are hashed. Text
/// keys, the labels of nearly every match and "in" of real styles, are also kept in a compact
/// list of their own, so that a text needle is compared with texts only, length first.
class KeyIndex {
public:
    /// Adds `key` with `slot`; a key already there takes the new slot.
    void insertOrAssign(Value key, int slot);
    /// The slot of `key` (strict equality), or -1.
    [[nodiscard]] int find(const Value& key) const
    {
        if (!m_hashed.empty()) {
            const auto it = m_hashed.find(key);
            return it == m_hashed.end() ? -1 : it->second;
        }
        if (key.isText()) {
            const QString& text = key.text();
            const qsizetype size = text.size();
            for (const auto& [known, slot] : m_texts) {
                if (known.size() == size && sameUnits(known.constData(), text.constData(), size))
                    return slot;
            }
            return -1;
        }
        for (const auto& [known, slot] : m_entries) {
            if (known.strictlyEquals(key))
                return slot;
        }
        return -1;
    }
    [[nodiscard]] std::size_t size() const { return m_entries.size(); }

private:
    static constexpr std::size_t kScanLimit = 8;
    std::vector<std::pair<Value, int>> m_entries;
    std::vector<std::pair<QString, int>> m_texts; ///< the text keys of m_entries, below the hashing limit
    std::unordered_map<Value, int, ValueKeyHash, ValueKeyEqual> m_hashed; // only beyond kScanLimit keys
};

inline bool Value::strictlyEquals(const Value& other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::Null:
        return true;
    case Kind::Boolean:
        return m_scalar.boolean == other.m_scalar.boolean;
    case Kind::Integer:
        return m_scalar.integer == other.m_scalar.integer;
    case Kind::Double:
        return m_scalar.real == other.m_scalar.real;
    case Kind::Text:
        return sameText(m_text, other.m_text);
    case Kind::Color:
        return m_scalar.color == other.m_scalar.color;
    case Kind::Array:
    case Kind::Object:
        return m_shared == other.m_shared;
    }
    return false;
}

inline const Value* ValueMap::find(const QString& key) const
{
    if (!m_index.isEmpty()) {
        const auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? nullptr : &m_entries[*it].second;
    }
    for (const auto& entry : m_entries) {
        if (sameText(entry.first, key))
            return &entry.second;
    }
    return nullptr;
}

} // namespace maps
