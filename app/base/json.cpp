#include "base/json.h"
#include "base/json_fwd.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace core {

namespace {

const Json& nullJson()
{
    static const Json null;
    return null;
}

std::optional<double> parseReal(const QString& text)
{
    QByteArray bytes = text.trimmed().toUtf8();
    if (bytes.startsWith('+')) {
        bytes.remove(0, 1);
        if (bytes.startsWith('-'))
            return std::nullopt;
    }
    if (bytes.isEmpty())
        return std::nullopt;
    // from_chars reads the C locale's notation whatever the process locale says: after
    // setlocale() on a Turkish desktop, strtod would want a decimal comma. It reads no
    // hexadecimal either, which a cloud number never is.
    double value = 0;
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // Out of the double range (1e400) reads as unreadable rather than as a guess.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace

// A double converts to qint64 only inside [-2^63, 2^63); outside that the cast is undefined.
std::optional<qint64> truncateToInt64(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double truncated = std::trunc(value);
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (truncated < -kLimit || truncated >= kLimit)
        return std::nullopt;
    return static_cast<qint64>(truncated);
}

Json obj(const Json& value)
{
    return value.is_object() ? value : Json::object();
}

std::vector<Json> rows(const Json& value)
{
    std::vector<Json> result;
    if (!value.is_array())
        return result;
    for (const auto& element : value) {
        if (element.is_object())
            result.push_back(element);
    }
    return result;
}

QString textOf(const Json& value, const QString& fallback)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return fallback;
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    default:
        return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

std::optional<qint64> parseWholeNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    int start = 0;
    if (trimmed[0] == u'-' || trimmed[0] == u'+')
        start = 1;
    if (start == trimmed.size())
        return std::nullopt;
    for (int i = start; i < trimmed.size(); ++i) {
        if (trimmed[i] < u'0' || trimmed[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

qint64 integer(const Json& value, qint64 fallback)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            return u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()) ? fallback : static_cast<qint64>(u);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float())
        return truncateToInt64(value.get<double>()).value_or(fallback);
    if (value.is_string())
        return parseWholeNumber(textOf(value)).value_or(fallback);
    return fallback;
}

double number(const Json& value, double fallback)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return parseReal(textOf(value)).value_or(fallback);
    return fallback;
}

const Json& field(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullJson();
    auto it = object.find(key);
    return it == object.end() ? nullJson() : *it;
}

bool nestedDeeperThan(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

Json parseJson(std::string_view text, std::size_t maxBytes)
{
    // Deep nesting is refused before parsing: the value's copies and comparisons recurse once per
    // level, and tens of thousands of "[" from outside would end in a stack overflow.
    if (text.size() > maxBytes || nestedDeeperThan(text, kMaxJsonDepth))
        return Json();
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return Json();
    return parsed;
}

} // namespace core

// The body Q_DECLARE_METATYPE(Json) gives it: the type registers once, under the name "Json".
int QMetaTypeId<Json>::qt_metatype_id()
{
    Q_CONSTINIT static QBasicAtomicInt metatype_id = Q_BASIC_ATOMIC_INITIALIZER(0);
    if (const int id = metatype_id.loadAcquire())
        return id;
    constexpr auto arr = QtPrivate::typenameHelper<Json>();
    auto name = arr.data();
    if (QByteArrayView(name) == "Json") {
        const int id = qRegisterNormalizedMetaType<Json>(name);
        metatype_id.storeRelease(id);
        return id;
    }
    const int newId = qRegisterMetaType<Json>("Json");
    metatype_id.storeRelease(newId);
    return newId;
}
