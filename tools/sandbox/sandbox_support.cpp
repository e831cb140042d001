/*
 * Gives the sandbox's handlers their clock, random identifiers and JSON field readers. Random
 * texts and numbers all draw on fillRandom, which throws when OpenSSL delivers nothing, so no
 * caller goes on with a zeroed buffer. A field that breaks its rule is raised as an HttpError, and
 * errorBody turns such an error into the JSON answer.
 */
#include "sandbox_support.h"

#include "base/instant.h"

#include <QDateTime>

#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <cstdio>

namespace sandbox {

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string isoAt(qint64 ms)
{
    // The "Z" is literal text in the format, so it is true only because the instant is built in
    // UTC; 0 gives 1970-01-01T00:00:00.000Z.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString();
}

std::string nowIso()
{
    return isoAt(nowMs());
}

std::optional<qint64> parseIso(const Json& value)
{
    return core::parseInstantMs(value);
}

const QTimeZone& istanbulZone()
{
    static const QTimeZone zone = QTimeZone(QByteArrayLiteral("Europe/Istanbul")).isValid() ? QTimeZone(QByteArrayLiteral("Europe/Istanbul"))
                                                                                            : QTimeZone(3 * 3600);
    return zone;
}

namespace {
void fillRandom(unsigned char* out, int count)
{
    if (RAND_bytes(out, count) != 1) {
        throw std::runtime_error("no random bytes");
    }
}
} // namespace

std::string randomHex(int bytes)
{
    std::string raw(static_cast<std::size_t>(bytes), '\0');
    fillRandom(reinterpret_cast<unsigned char*>(raw.data()), bytes);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(raw.size() * 2);
    // The unsigned type keeps the shift from giving a negative index; byte 0xAF becomes "af".
    for (unsigned char c : raw) {
        text.push_back(kDigits[c >> 4]);
        text.push_back(kDigits[c & 15]);
    }
    return text;
}

std::string newUuid()
{
    std::array<unsigned char, 16> b {};
    fillRandom(b.data(), static_cast<int>(b.size()));
    // The top four bits become the version, 4: 0xAB turns into 0x4B.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    // The top two bits become the variant, 10: 0xFF turns into 0xBF.
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3], b[4], b[5], b[6],
                  b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

int randomBetween(int low, int high)
{
    // An empty or reversed range answers low, which also keeps the span below from being zero.
    if (high <= low) {
        return low;
    }
    unsigned int r = 0;
    fillRandom(reinterpret_cast<unsigned char*>(&r), sizeof r);
    // The added 1 makes high reachable: 0 to 999999 is a span of 1000000.
    return low + static_cast<int>(r % static_cast<unsigned int>(high - low + 1));
}

std::string sixDigitCode()
{
    char text[8];
    // Padding keeps small draws six digits long: 42 becomes "000042".
    std::snprintf(text, sizeof text, "%06d", randomBetween(0, 999999));
    return text;
}

Json errorBody(const HttpError& error)
{
    Json body = Json::object();
    body["statusCode"] = error.status;
    body["code"] = error.code;
    body["message"] = error.message;
    // Details join the top level last, so one named "code" would replace the member set above.
    if (error.details.is_object()) {
        for (const auto& [key, value] : error.details.items()) {
            body[key] = value;
        }
    }
    return body;
}

std::string str(const Json& object, const char* key)
{
    if (!object.is_object()) {
        return {};
    }
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

qint64 wholeNumber(const Json& body, const char* key, qint64 low, qint64 high)
{
    const auto it = body.find(key);
    // A fraction or a number in quotes is refused like a missing field.
    if (it == body.end() || !(it->is_number_integer() || it->is_number_unsigned())) {
        throw HttpError(400, "VALIDATION_ERROR", std::string("Eksik ya da hatalı alan: ") + key + ".");
    }
    const qint64 value = it->get<qint64>();
    if (value < low || value > high) {
        throw HttpError(400, "VALIDATION_ERROR", std::string("Alan izin verilen aralıkta değil: ") + key + ".");
    }
    return value;
}

} // namespace sandbox
