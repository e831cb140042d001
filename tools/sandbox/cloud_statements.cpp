// The cloud's statements: the sales statement of a period (delivery orders of every channel with
// the table checks of the point-of-sale side, by channel, payment group and day, with the order
// list paged), the restaurant's balance statement with its center (settlement, money movements,
// finished courier orders), and Excel files of both, downloaded once through an unguessable
// address. The records and their figures are statement_figures.cpp's; the live board's orders
// join today's figures as they come.

#include "cloud.h"
#include "statement_figures.h"
#include "statement_workbooks.h"

#include <httplib.h>

#include <algorithm>

namespace sandbox {

namespace {

// Counted from the moment the export is stored. The same instant is sent to the client as
// expiresAt and compared again when the file is asked for.
constexpr qint64 kExportLifetimeMs = 15 * 60 * 1000;

// Reads a comma-separated query parameter. A missing parameter gives an empty list, and empty
// parts are dropped before trimming, so "A, B,,C" gives A, B and C.
QStringList listParam(const httplib::Request& request, const char* name)
{
    QStringList list;
    if (!request.has_param(name)) {
        return list;
    }
    for (const QString& part : QString::fromStdString(request.get_param_value(name)).split(u',', Qt::SkipEmptyParts)) {
        list << part.trimmed();
    }
    return list;
}

// The request body's counterpart of listParam. A missing key gives an empty list, but a key that
// is present must hold an array of strings: null, a single text or an array with one number in it
// is refused with 400 instead of being read as "no filter".
QStringList listOf(const Json& body, const char* key)
{
    QStringList list;
    const auto it = body.find(key);
    if (it == body.end()) {
        return list;
    }
    if (!it->is_array()) {
        throw HttpError(400, "VALIDATION_ERROR", std::string("Liste bekleniyordu: ") + key + ".");
    }
    for (const Json& item : *it) {
        if (!item.is_string()) {
            throw HttpError(400, "VALIDATION_ERROR", std::string("Liste bekleniyordu: ") + key + ".");
        }
        list << QString::fromStdString(item.get<std::string>());
    }
    return list;
}

// The fallback stands in only for a missing parameter. Text that is no whole number, or a negative
// one, is refused with 400. There is no upper bound here, so a caller that needs one clamps the
// result itself.
qint64 pageNumber(const httplib::Request& request, const char* name, qint64 fallback)
{
    if (!request.has_param(name)) {
        return fallback;
    }
    const auto parsed = core::parseWholeNumber(QString::fromStdString(request.get_param_value(name)));
    if (!parsed || *parsed < 0) {
        throw HttpError(400, "VALIDATION_ERROR", std::string("Sayfa bilgisi hatalı: ") + name + ".");
    }
    return *parsed;
}

// Keeps a missing parameter apart from an empty one: "?period=" gives an empty text, so a caller's
// value_or default does not replace it.
std::optional<std::string> param(const httplib::Request& request, const char* name)
{
    if (!request.has_param(name)) {
        return std::nullopt;
    }
    return request.get_param_value(name);
}

// As param, but for a body field. A missing key gives nullopt, while a field holding null or a
// number is refused with 400.
std::optional<std::string> bodyText(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw HttpError(400, "VALIDATION_ERROR", std::string("Metin bekleniyordu: ") + key + ".");
    }
    return it->get<std::string>();
}

} // namespace

// Builds a new list from the live board at each call, so a statement shows the orders as they
// stand at that moment. It takes no lock of its own.
std::vector<SaleOrder> Cloud::liveSales() const
{
    std::vector<SaleOrder> sales;
    for (const Json& order : m_orders) {
        if (str(order, "restaurantId") == kRestaurantId) {
            sales.push_back(liveSale(order));
        }
    }
    return sales;
}

void Cloud::installStatements(httplib::Server& server)
{
    using W = Write;
    {
        // The state is created and seeded before the routes are registered, because their handlers
        // dereference m_statements without a null check.
        std::lock_guard lock(m_mutex);
        m_statements = std::make_shared<StatementState>();
        seedStatementHistory(*m_statements, nowMs());
    }
    route(server, "GET", "/statements/sales", W::none, [this](Call& call) {
        const httplib::Request& request = call.request;
        const std::string period = param(request, "period").value_or("TODAY");
        // Read once and passed to both selectionOf and salesOf, so the period's bounds and the
        // figures cannot fall on two sides of midnight.
        const qint64 now = nowMs();
        const SalesSelection selection = selectionOf(period, param(request, "from"), param(request, "to"), listParam(request, "sources"),
                                                     listParam(request, "channels"), listParam(request, "paymentGroups"), now,
                                                     m_statements->firstDay);
        // A limit out of range is moved to the nearest bound, not refused: 0 becomes 1 and 500
        // becomes 200. A missing one is 100.
        const qint64 limit = std::clamp<qint64>(pageNumber(request, "limit", 100), 1, 200);
        const qint64 offset = pageNumber(request, "offset", 0);
        // The entries of result.orders are dereferenced further down, so the live list is kept in
        // a local that lasts as long as the result.
        const std::vector<SaleOrder> live = liveSales();
        SalesResult result = salesOf(*m_statements, live, selection, now);
        Json items = Json::array();
        // Pages the finished list: with 250 orders, offset 200 and limit 100 give rows 200 to 249,
        // and an offset past the end gives an empty list. The summary was worked out before this
        // cut, so its figures are the same on each page.
        for (qint64 i = offset; i < qint64(result.orders.size()) && i < offset + limit; ++i) {
            items.push_back(orderRow(*result.orders[std::size_t(i)]));
        }
        result.summary["orders"]["items"] = items;
        return result.summary;
    });

    route(server, "GET", R"(/statements/restaurants/([^/]+))", W::none, [this](Call& call) {
        call.ownRestaurant();
        const std::string period = param(call.request, "period").value_or("THIS_MONTH");
        // Checked here so that rangeOf receives a known period. A missing period has already
        // become THIS_MONTH, but an empty one arrives as empty text.
        if (!knownPeriod(period)) {
            throw HttpError(400, "VALIDATION_ERROR", "Dönem tanınmadı.");
        }
        const qint64 now = nowMs();
        const StatementRange range = rangeOf(period, param(call.request, "from"), param(call.request, "to"), now, m_statements->firstDay);
        return balanceOf(*m_statements, liveSales(), range, now);
    });

    // A seeded order of the sales history opens like any other order.
    route(server, "GET", R"(/orders/(sale-[0-9]+))", W::none, [this](Call& call) {
        const std::string id = call.request.matches[1].str();
        for (const SaleOrder& sale : m_statements->orders) {
            if (str(sale.order, "id") == id) {
                return sale.order;
            }
        }
        throw HttpError(404, "NOT_FOUND", "Sipariş bulunamadı.");
    });

    route(server, "POST", "/statements/exports", W::idempotent, [this](Call& call) {
        const Json& body = call.body;
        const std::string kind = str(body, "kind");
        // Branches off before the ownership check below, so this kind leaves its own checks to
        // serviceFeeExport.
        if (kind == "RESTAURANT_FEES") {
            return serviceFeeExport(call);
        }
        if (str(body, "id") != kRestaurantId) {
            throw HttpError(403, "FORBIDDEN", "Bu işlem için yetkiniz yok.");
        }
        // An export has no default period, unlike the two GET routes: a missing one goes on as
        // empty text.
        const std::string period = bodyText(body, "period").value_or("");
        const qint64 now = nowMs();
        // Downloads not taken in time are forgotten.
        for (auto it = m_statements->exports.begin(); it != m_statements->exports.end();) {
            // erase returns the entry after the removed one, which is why the loop header has no
            // step of its own. Stepping an erased iterator would be undefined.
            it = it->second.expiresMs <= now ? m_statements->exports.erase(it) : std::next(it);
        }
        StoredExport stored;
        stored.expiresMs = now + kExportLifetimeMs;
        if (kind == "SALES") {
            const QStringList sources = listOf(body, "sources");
            const QStringList groups = listOf(body, "paymentGroups");
            const SalesSelection selection = selectionOf(period, bodyText(body, "from"), bodyText(body, "to"), sources, listOf(body, "channels"),
                                                         groups, now, m_statements->firstDay);
            const std::vector<SaleOrder> live = liveSales();
            const SalesResult result = salesOf(*m_statements, live, selection, now);
            // The workbook gets the whole result; limit and offset belong to the list route alone.
            stored.bytes = salesWorkbook(result, selection.range, salesFilterWords(sources, groups));
            stored.fileName = "satislar-" + dayText(selection.range.from) + ".xlsx";
        } else if (kind == "RESTAURANT") {
            if (!knownPeriod(period)) {
                throw HttpError(400, "VALIDATION_ERROR", "Dönem tanınmadı.");
            }
            const StatementRange range = rangeOf(period, bodyText(body, "from"), bodyText(body, "to"), now, m_statements->firstDay);
            stored.bytes = balanceWorkbook(balanceOf(*m_statements, liveSales(), range, now), range);
            stored.fileName = "hesap-ozeti-" + dayText(range.from) + ".xlsx";
        } else {
            throw HttpError(400, "VALIDATION_ERROR", "Bu rapor türü tanınmadı.");
        }
        // The download route's pattern accepts exactly 32 characters of 0-9 and a-f, and a file
        // name of letters, digits, dot, underscore and hyphen. A change to the token or the names
        // must keep to that pattern or change it too.
        const std::string token = randomHex(16);
        const std::string path = "/statements/exports/" + token + "/" + stored.fileName;
        // The path and the expiry text are taken from stored before the next line moves it away.
        const std::string expiresAt = isoAt(stored.expiresMs);
        m_statements->exports[token] = std::move(stored);
        return Json {{"path", path}, {"expiresAt", expiresAt}};
    });

    // The browser downloads the file without the session: the unguessable address is the right
    // to it, for a quarter of an hour.
    serveOpenFile(
        server, R"(/statements/exports/([0-9a-f]{32})/([A-Za-z0-9._-]+))", [this](const httplib::Request& request, httplib::Response& response) {
            // This handler takes m_mutex itself, since it reads the exports map that the POST
            // route fills and sweeps.
            std::lock_guard lock(m_mutex);
            const auto it = m_statements->exports.find(request.matches[1].str());
            // An unknown token, an expired entry and a wrong file name get the same 404. The
            // expiry is tested here as well because the sweep runs only when another export is
            // requested.
            if (it == m_statements->exports.end() || it->second.expiresMs <= nowMs() || it->second.fileName != request.matches[2].str()) {
                response.status = 404;
                response.set_content(errorBody(HttpError(404, "NOT_FOUND", "Dosya bulunamadı ya da süresi doldu.")).dump(), "application/json");
                return;
            }
            response.status = 200;
            response.set_header("Content-Disposition", "attachment; filename=\"" + it->second.fileName + "\"");
            response.set_header("Cache-Control", "no-store");
            // The length is passed explicitly: a workbook is a zip archive with zero bytes in it,
            // and a plain C string would end at the first one.
            response.set_content(std::string(it->second.bytes.constData(), std::size_t(it->second.bytes.size())),
                                 "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        });
}

} // namespace sandbox
