// The cloud's request pipeline: a route reads its body, knows its caller and passes the rights
// table (rights.h) before its handler runs, answers a repeated idempotent write with the answer
// stored the first time, and wraps what the handler returns as {"data": …}; with the reading of
// a request's path that every handler shares.

#include "cloud.h"
#include "rights.h"

#include <httplib.h>

#include <QString>

#include <algorithm>

namespace sandbox {

namespace {

// Turns plain handlers into HTTP endpoints. The wrapper that route registers takes m_mutex, parses
// the body, lets authenticate find the caller and admit check the rights rows, looks for a stored
// answer and only then runs the handler. An HttpError thrown at one of these steps ends the
// request and becomes the JSON error answer. Tokens are read from m_accessTokens, which the
// sign-in code fills, and finished keyed writes are kept in m_idempotent. Files registered with
// serveOpenFile go round this pipeline and answer for themselves.
bool isWriteMethod(const std::string& method)
{
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

} // namespace

// The index counts the capture groups of the route's pattern: 0 is the whole path, 1 the first
// group. In /restaurants/R/staff/S, id(1) is R and id(2) is S. A group the pattern lacks gives an
// empty string.
std::string Cloud::Call::id(std::size_t index) const
{
    return request.matches[index].str();
}

void Cloud::Call::ownRestaurant(std::size_t index) const
{
    // The namespace qualifier is needed: inside the class the bare name finds this method and not
    // the free function.
    sandbox::ownRestaurant(request, index);
}

void ownRestaurant(const httplib::Request& request, std::size_t index)
{
    if (request.matches[index].str() != kRestaurantId) {
        throw HttpError(403, "FORBIDDEN", "Bu işlem için yetkiniz yok.");
    }
}

// Reads and changes m_accessTokens, so it has to run with m_mutex held, as it does inside route.
Cloud::Caller Cloud::authenticate(const httplib::Request& request)
{
    const std::string header = request.get_header_value("Authorization");
    static const std::string kBearer = "Bearer ";
    // rfind from position 0 matches only at the start, and the match is case-sensitive. The size
    // test refuses a header with nothing after the prefix. For "Bearer abc" the size is 10 and
    // substr(7) leaves "abc".
    if (header.rfind(kBearer, 0) != 0 || header.size() == kBearer.size()) {
        throw HttpError(401, "UNAUTHENTICATED", "Oturumunuz kapandı. Yeniden giriş yapın.");
    }
    const auto it = m_accessTokens.find(header.substr(kBearer.size()));
    if (it == m_accessTokens.end()) {
        throw HttpError(401, "TOKEN_INVALID", "Oturumunuz kapandı. Yeniden giriş yapın.");
    }
    // The expiry moment itself already counts as expired. The entry is dropped here, so a second
    // try with the same token gets TOKEN_INVALID instead of TOKEN_EXPIRED.
    if (it->second.expiresAtMs <= nowMs()) {
        m_accessTokens.erase(it);
        throw HttpError(401, "TOKEN_EXPIRED", "Oturumunuzun süresi doldu. Yeniden giriş yapın.");
    }
    // The account is looked up on each request, so a suspension, a removal or a new role takes
    // effect on tokens issued earlier.
    const Account* account = accountById(it->second.userId);
    if (!account || !account->active || account->rejected) {
        throw HttpError(401, "TOKEN_INVALID", "Oturumunuz kapandı. Yeniden giriş yapın.");
    }
    return {account->staff};
}

void Cloud::admit(const Caller& caller, const std::string& method, const std::string& pattern, const httplib::Request& request,
                  const Json& body) const
{
    // The pattern is the text given at registration, not the path of this request, because the
    // rights rows are found by that text.
    const std::vector<Right> rows = rowsOf(cloudRights(), method, pattern);
    // The lookup lets a row be chosen by a value in the request. A query parameter wins over a
    // body field of the same name, and a body field that is not a string counts as absent.
    const Right* row = decidingRow(rows, [&](const std::string& key) -> std::optional<std::string> {
        if (request.has_param(key))
            return request.get_param_value(key);
        if (body.is_object() && body.contains(key) && body[key].is_string())
            return body[key].get<std::string>();
        return std::nullopt;
    });
    // Settings are read afresh on each call, so a changed configuration applies from the next
    // request. The is_object test is needed because value() throws on JSON that is not an object.
    const Json settings = m_posConfig.is_object() ? m_posConfig.value("settings", Json()) : Json();
    if (!admits(row, caller.staff.role, permissionsOf(caller.staff.role, settings))) {
        throw HttpError(403, "FORBIDDEN", "Bu işlem için yetkiniz yok.");
    }
}

void Cloud::noteServed(const std::string& method, const std::string& pattern)
{
    m_served.emplace_back(method, pattern);
}

// The handler runs without route's lock, body parsing or error conversion, so it must lock m_mutex
// itself before touching shared state and must fill in the whole response.
void Cloud::serveOpenFile(httplib::Server& server, const std::string& pattern, RawHandler handler)
{
    noteServed("GET", pattern);
    const std::vector<Right> rows = rowsOf(cloudRights(), "GET", pattern);
    // Decided once, at registration. No row, or more than one, leaves the file closed.
    const bool open = rows.size() == 1 && rows.front().gate == Gate::open;
    server.Get(kCloudVersionPrefix + pattern, [open, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
        if (!open) {
            // Not listed as a public file: refused to everyone until the table says otherwise.
            response.status = 403;
            response.set_content(errorBody(HttpError(403, "FORBIDDEN", "Bu işlem için yetkiniz yok.")).dump(), "application/json");
            return;
        }
        handler(request, response);
    });
}

void Cloud::route(httplib::Server& server, const char* method, const std::string& pattern, Write write, Handler handler)
{
    noteServed(method, pattern);
    const std::vector<Right> rows = rowsOf(cloudRights(), method, pattern);
    // A route is open only when its one row says so; anything else asks for a session first.
    const bool open = rows.size() == 1 && rows.front().gate == Gate::open;
    auto wrapped = [this, open, routeMethod = std::string(method), pattern, write, handler = std::move(handler)](const httplib::Request& request,
                                                                                                                 httplib::Response& response) {
        // Held until the answer is written, so handlers run one at a time and may use the cloud's
        // members without locking. It also joins the search for a stored answer with the later
        // store: a repeat that arrives meanwhile waits, then finds the answer.
        std::lock_guard lock(m_mutex);
        std::string idempotencySlot;
        std::string fingerprint;
        try {
            Call call {request, Json::object(), std::nullopt};
            if (isWriteMethod(request.method)) {
                if (request.body.empty()) {
                    call.body = Json::object();
                } else {
                    // With false as the last argument a parse error gives a discarded value and no
                    // exception. Arrays and bare values are refused too, so handlers can rely on
                    // the body being an object.
                    Json parsed = Json::parse(request.body, nullptr, false);
                    if (parsed.is_discarded() || !parsed.is_object()) {
                        throw HttpError(400, "INVALID_BODY", "Gönderilen bilgi okunamadı.");
                    }
                    call.body = std::move(parsed);
                }
            }
            // This comes before the stored answers are searched, so a replay also needs a valid
            // session and the right to the route.
            if (!open) {
                call.caller = authenticate(request);
                admit(*call.caller, routeMethod, pattern, request, call.body);
            }
            const bool keyed = write == Write::idempotent || (write == Write::optional && request.has_header("Idempotency-Key"));
            if (keyed) {
                const std::string key = request.get_header_value("Idempotency-Key");
                if (key.empty()) {
                    throw HttpError(400, "IDEMPOTENCY_KEY_REQUIRED", "İşlem anahtarı eksik; işlem yapılmadı.");
                }
                if (key.size() > 200) {
                    throw HttpError(400, "IDEMPOTENCY_KEY_REQUIRED", "İşlem anahtarı çok uzun; işlem yapılmadı.");
                }
                // The staff id is part of the slot, so two people who send the same key do not
                // meet: "u1" with key "k9" uses "u1\nk9". On an open route the id part is empty.
                idempotencySlot = (call.caller ? call.caller->staff.id : std::string()) + "\n" + key;
                // Built from the actual path and the parsed body, so the same key on another
                // record or with other values is a conflict, while different spacing in the JSON
                // is not.
                fingerprint = request.method + " " + request.path + "\n" + call.body.dump();
                const auto stored = m_idempotent.find(idempotencySlot);
                if (stored != m_idempotent.end()) {
                    if (stored->second.fingerprint != fingerprint) {
                        throw HttpError(409, "IDEMPOTENCY_KEY_REUSED", "Bu işlem anahtarı başka bir işlemde kullanıldı.");
                    }
                    response.status = stored->second.status;
                    response.set_header("Idempotent-Replayed", "true");
                    response.set_content(stored->second.body, "application/json");
                    return;
                }
            }
            Json data = handler(call);
            const std::string body = Json {{"data", std::move(data)}}.dump();
            response.status = 200;
            response.set_content(body, "application/json");
            // Reached only when the handler returned. A refused request stores nothing, so the
            // caller can correct it and send it again with the same key.
            if (!idempotencySlot.empty()) {
                m_idempotent[idempotencySlot] = {fingerprint, 200, body};
            }
        } catch (const HttpError& error) {
            response.status = error.status;
            response.set_content(errorBody(error).dump(), "application/json");
        }
    };
    const std::string m = method;
    const std::string full = kCloudVersionPrefix + pattern;
    if (m == "GET") {
        server.Get(full, wrapped);
    } else if (m == "POST") {
        server.Post(full, wrapped);
    } else if (m == "PUT") {
        server.Put(full, wrapped);
    } else if (m == "PATCH") {
        server.Patch(full, wrapped);
    } else {
        server.Delete(full, wrapped);
    }
}

// Cuts one page out of rows already filtered and ordered by the caller. With 45 rows, offset 40
// and limit 10, items holds rows 40 to 44 and total is 45. An offset past the end gives an empty
// list, not an error.
Json Cloud::pageOf(const std::vector<Json>& rows, const httplib::Request& request, int defaultLimit) const
{
    auto number = [&](const char* name, qint64 fallback) -> qint64 {
        if (!request.has_param(name)) {
            return fallback;
        }
        const auto parsed = core::parseWholeNumber(QString::fromStdString(request.get_param_value(name)));
        if (!parsed || *parsed < 0) {
            throw HttpError(400, "VALIDATION_ERROR", std::string("Sayfa bilgisi hatalı: ") + name + ".");
        }
        return *parsed;
    };
    // An out-of-range limit is adjusted, not refused: 0 becomes 1 and 500 becomes 200. The answer
    // carries the adjusted number, so a client should step by that one.
    const qint64 limit = std::clamp<qint64>(number("limit", defaultLimit), 1, 200);
    const qint64 offset = number("offset", 0);
    Json items = Json::array();
    for (qint64 i = offset; i < static_cast<qint64>(rows.size()) && i < offset + limit; ++i) {
        items.push_back(rows[static_cast<std::size_t>(i)]);
    }
    return {{"items", items}, {"total", rows.size()}, {"offset", offset}, {"limit", limit}};
}

} // namespace sandbox
