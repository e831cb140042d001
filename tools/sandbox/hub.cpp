/*
 * Runs a point-of-sale hub in memory and serves it over HTTP and an event WebSocket on one port. A
 * Front takes each accepted socket and either passes it to openSubscriber or relays it to a
 * private httplib server. A command goes through route's lock and authentication into command(),
 * which applies it, appends an Op to m_ops and queues deliver() for the subscribers. An op's
 * position in m_ops is its seq, from which a returning client catches up. Handlers run on
 * httplib's threads under m_mutex, while sockets live on the hub's Qt thread, so events cross by a
 * queued call.
 */
#include "hub.h"

#include "rights.h"
#include "pos_sales.h"
#include "hub_payload.h"
#include "print_bridge.h"
#include "ws_peer.h"
#include "listen_queue.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace sandbox {

namespace {

constexpr const char* kHubVersion = "0.3.0";
constexpr const char* kInstallId = "c0a80001-0000-4000-8000-000000000021";
// Shared with the application: the hub key is the first 16 hex digits of SHA-256(prefix + hub id).
constexpr const char* kHubKeyPrefix = "velmora-hub-key";
// The most that Front peeks at while waiting for the end of a request head. A client that fills it
// without sending the blank line is cut off.
constexpr int kMaxHeadBytes = 64 * 1024;
constexpr qint64 kMaxClientFrame = 64 * 1024;
constexpr int kBusinessDayStartHour = 4;

// Depends on nothing but the two constants, so the key is the same on each run. Sixteen hex digits
// are the first 8 of the digest's 32 bytes.
std::string hubKey()
{
    const QByteArray digest = QCryptographicHash::hash(QByteArray(kHubKeyPrefix) + QByteArray(kHubId), QCryptographicHash::Sha256).toHex();
    return digest.left(16).toStdString();
}

void answerError(httplib::Response& response, const HttpError& error)
{
    response.status = error.status;
    // The client keeps the whole error body as the failure's details (a version conflict
    // carries the hub's current "check" there).
    Json body = {{"code", error.code}, {"message", error.message}};
    // Details are written after code and message, so a detail using one of those two names would
    // replace it. An error without details adds nothing.
    for (const auto& [key, value] : error.details.items()) {
        body[key] = value;
    }
    response.set_content(body.dump(), "application/json");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// One subscriber of the event WebSocket: frames out, and the client's control frames in.

class Hub::Subscriber final : public WsPeer {
public:
    Subscriber(QTcpSocket* socket, QObject* parent)
        : WsPeer(socket, kMaxClientFrame, parent)
    {
    }
    // The highest op this subscriber is already covered for, by replay or by delivery. deliver()
    // skips anything at or below it, which keeps an op from arriving twice.
    qint64 lastSeq = 0;
    void closeStream() { closeWith(1001); } // going away
};

// ---------------------------------------------------------------------------------------------
// The front of one accepted connection: an event-stream upgrade or a pass-through to httplib.

class Hub::Front final : public QObject {
public:
    // Takes the socket over from the QTcpServer, so that the two live and die together. When the
    // client goes away, the private connection is aborted and the Front deletes itself; nobody
    // else has to keep track of it.
    Front(Hub* hub, QTcpSocket* down)
        : QObject(hub)
        , m_hub(hub)
        , m_down(down)
    {
        down->setParent(this);
        connect(down, &QTcpSocket::readyRead, this, &Front::downReadable);
        connect(down, &QTcpSocket::disconnected, this, [this] {
            if (m_up)
                m_up->abort();
            deleteLater();
        });
    }

private:
    // Decides once per connection where it goes. The head is peeked, not read, so a plain request
    // stays whole in the buffer for httplib to parse. An incomplete head simply waits for the next
    // readyRead.
    void downReadable()
    {
        if (m_proxying) {
            forward();
            return;
        }
        const QByteArray head = m_down->peek(std::min<qint64>(m_down->bytesAvailable(), kMaxHeadBytes));
        const int end = head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_down->bytesAvailable() >= kMaxHeadBytes)
                m_down->abort();
            return;
        }
        const QByteArray request = head.left(end + 4);
        const QList<QByteArray> parts = request.left(request.indexOf("\r\n")).split(' ');
        // A request line without a target gives an empty one, which is no event path, so the
        // connection is relayed and httplib answers the malformed request.
        const QByteArray target = parts.size() >= 2 ? parts[1] : QByteArray();
        // The query is cut off before comparing, because the event stream's address carries the
        // token, the device and the cursor there.
        const bool eventPath = target.split('?').value(0) == "/hub/v1/events" || PrintAgent::isAgentPath(target);
        const bool upgrade = request.toLower().contains("\r\nupgrade: websocket");
        if (eventPath && upgrade) {
            // Reads exactly the head, so frames the client sent right behind it stay in the socket
            // for the WebSocket side.
            m_down->read(request.size());
            // The Front's own handlers are removed before the handover; otherwise they would still
            // react to a socket that is no longer its own. The socket is still its Qt child,
            // though, and children are deleted with their parent, so the new owner must reparent
            // it before the deferred delete runs.
            disconnect(m_down, nullptr, this, nullptr);
            QTcpSocket* socket = m_down;
            m_down = nullptr;
            m_hub->openSubscriber(socket, request);
            deleteLater();
            return;
        }
        // Set before connecting and never cleared: bytes that arrive while the private connection
        // is being made go to forward(), which leaves them buffered. Later requests on the same
        // kept-alive connection are relayed without being looked at again.
        m_proxying = true;
        m_up = new QTcpSocket(this);
        connect(m_up, &QTcpSocket::connected, this, &Front::forward);
        connect(m_up, &QTcpSocket::readyRead, this, [this] {
            if (m_down)
                m_down->write(m_up->readAll());
        });
        connect(m_up, &QTcpSocket::disconnected, this, [this] {
            if (m_down)
                m_down->disconnectFromHost();
        });
        // The private server closing after its answer is the normal end (handled above); only a
        // connection that never came about leaves the client without an answer.
        connect(m_up, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError && m_down)
                m_down->abort();
        });
        m_up->connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(m_hub->m_httpPort));
    }

    // Runs on the private socket's connected signal and on each arrival from the client. Until the
    // connection stands it does nothing, and the first call after that sends the buffered head
    // together with whatever followed it.
    void forward()
    {
        if (m_up && m_down && m_up->state() == QAbstractSocket::ConnectedState) {
            m_up->write(m_down->readAll());
        }
    }

    Hub* m_hub;
    // Becomes null once the socket has been handed to openSubscriber.
    QTcpSocket* m_down;
    QTcpSocket* m_up = nullptr;
    bool m_proxying = false;
};

// ---------------------------------------------------------------------------------------------

Hub::Hub(Cloud& cloud, QObject* parent)
    : QObject(parent)
    , m_cloud(cloud)
    , m_businessDate(seededHistoryEnd())
{
}

Hub::~Hub()
{
    // A std::thread destroyed while still joinable ends the program, so the server thread must be
    // stopped and joined here even if nobody called close().
    close();
}

// Starts the private server first and opens the public port last, so no client can connect before
// the routes and the private port exist. Returns the public port, or -1. If the public port cannot
// be taken, the private server is already running and goes on until close() or the destructor.
int Hub::listen(int port)
{
    m_http = std::make_unique<httplib::Server>();
    // httplib takes ownership of the pool it is handed. The 16 threads also serve idle kept-alive
    // connections; the handlers made by route() still run one at a time under m_mutex.
    m_http->new_task_queue = [] { return new httplib::ThreadPool(16); };
    m_http->set_keep_alive_timeout(5);
    m_http->set_payload_max_length(1 << 20);
    install(*m_http);
    // Port 0 lets the system choose a free one. Front reads it from m_httpPort for its own
    // connection, so it must be known before the public port opens.
    m_httpPort = bindWithLongQueue(*m_http, "127.0.0.1", 0);
    if (m_httpPort <= 0) {
        return -1;
    }
    m_httpThread = std::thread([server = m_http.get()] { server->listen_after_bind(); });
    // httplib's stop() works on a running server, so a close() that came before the thread got
    // going could leave the join waiting. Spinning here rules that out.
    while (!m_http->is_running()) {
        std::this_thread::yield();
    }
    {
        std::lock_guard lock(m_mutex);
        publishOpenTables();
    }
    m_front = new QTcpServer(this);
    connect(m_front, &QTcpServer::newConnection, this, &Hub::onFrontConnection);
    if (!m_front->listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
        return -1;
    }
    // Read back from the socket, so a caller that passed port 0 learns the real port.
    m_port = m_front->serverPort();
    return m_port;
}

// Subscribers are told first, then new connections stop, then the private server is stopped and
// joined. Do not call it while holding m_mutex: a handler waiting for that lock would keep the
// join from ending. Resetting m_http makes a second call, such as the destructor's, skip the stop
// and the join.
void Hub::close()
{
    for (const auto& subscriber : m_subscribers) {
        // The list holds guarded pointers that turn null when a subscriber is deleted, hence the
        // test here and in the other loops.
        if (subscriber)
            subscriber->closeStream();
    }
    if (m_front) {
        m_front->close();
    }
    if (m_http) {
        m_http->stop();
        if (m_httpThread.joinable())
            m_httpThread.join();
        m_http.reset();
    }
}

void Hub::onFrontConnection()
{
    // Takes everything that is pending, so one signal is enough for several connections. Each
    // Front is a child of the hub and deletes itself when its client leaves.
    while (QTcpSocket* socket = m_front->nextPendingConnection()) {
        new Front(this, socket);
    }
}

// For callers outside a route, such as the WebSocket side, so it takes m_mutex itself;
// authenticate() does the same match under the lock route() already holds. Token and device id
// must belong to the same record, a revoked record does not count, and an empty token never
// matches.
bool Hub::tokenValid(const std::string& token, const std::string& deviceId)
{
    std::lock_guard lock(m_mutex);
    for (const Device& device : m_devices) {
        if (!device.revoked && !token.empty() && device.token == token && device.deviceId == deviceId) {
            return true;
        }
    }
    return false;
}

// Returns copies made under the lock, so the caller can read them while commands go on changing
// the originals.
std::vector<Json> Hub::checksSnapshot() const
{
    std::lock_guard lock(m_mutex);
    return {m_checks.begin(), m_checks.end()};
}

// A seq means something only together with its epoch: openSubscriber refuses to replay from a
// cursor of another epoch.
Json Hub::cursorJson(qint64 seq) const
{
    return {{"hubEpoch", m_epoch}, {"seq", seq}};
}

// Replayed and live operations are both built here, so a client needs no separate handling for
// what it missed.
Json Hub::opEvent(const Op& op) const
{
    return {{"type", "op"}, {"cursor", cursorJson(op.seq)}, {"opType", op.opType}, {"actorUserId", op.actorUserId}, {"after", op.after}};
}

// Turns a WebSocket request into a subscriber, or refuses it. The key and the token are checked
// before the upgrade is accepted, because an HTTP status can no longer be sent afterwards. Print
// agent addresses branch off first, with tokenValid passed along for their own check.
void Hub::openSubscriber(QTcpSocket* socket, const QByteArray& request)
{
    if (PrintAgent::isAgentPath(request.left(request.indexOf("\r\n")).split(' ').value(1)))
        return PrintAgent::of(this, [this](const std::string& token, const std::string& device) { return tokenValid(token, device); })
            .open(socket, request);
    auto refuse = [socket](const char* status, const Json& body) { refuseUpgrade(socket, status, QByteArray::fromStdString(body.dump())); };
    const QList<QByteArray> requestLine = request.left(request.indexOf('\n')).trimmed().split(' ');
    const QUrl url(QString::fromUtf8(requestLine.value(1)));
    const QUrlQuery query(url);
    const auto key = webSocketKey(request);
    if (!key) {
        refuse("400 Bad Request", {{"code", "VALIDATION_ERROR"}, {"message", "Bağlantı isteği okunamadı."}});
        return;
    }
    // The credentials come in the address because a browser's WebSocket cannot set request
    // headers. FullyDecoded undoes the percent escapes, so the text compares equal to the stored
    // token.
    const std::string token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toStdString();
    const std::string device = query.queryItemValue(QStringLiteral("device"), QUrl::FullyDecoded).toStdString();
    if (!tokenValid(token, device)) {
        refuse("401 Unauthorized", {{"code", "HUB_TOKEN_INVALID"}, {"message", "Ana bilgisayar bağlantısı yenilenmeli."}});
        return;
    }
    acceptWebSocket(socket, *key);

    auto* subscriber = new Subscriber(socket, this);
    // Pointers of departed subscribers are cleared out whenever a new one arrives, which keeps the
    // list from growing with each reconnect.
    m_subscribers.erase(std::remove_if(m_subscribers.begin(), m_subscribers.end(), [](const auto& s) { return s.isNull(); }), m_subscribers.end());
    m_subscribers.emplace_back(subscriber);

    // Where the client stands: "<epoch>.<seq>". Replay what it missed, or ask it to start over.
    const QStringList after = query.queryItemValue(QStringLiteral("after")).split(QLatin1Char('.'));
    bool epochOk = false;
    bool seqOk = false;
    const qint64 epoch = after.value(0).toLongLong(&epochOk);
    const qint64 seq = after.value(1).toLongLong(&seqOk);
    std::vector<Json> replay;
    qint64 newest = 0;
    {
        // The lock covers both the count and the copying, so hello's cursor and the replay
        // describe the same state even while commands are arriving.
        std::lock_guard lock(m_mutex);
        newest = static_cast<qint64>(m_ops.size());
        subscriber->sendText(QByteArray::fromStdString(Json({{"type", "hello"}, {"cursor", cursorJson(newest)}}).dump()));
        // With epoch 3 and 40 operations, "3.35" replays 36 to 40 and "3.40" replays nothing.
        // "3.50" is told CURSOR_AHEAD, "2.35" EPOCH_CHANGED, and a client without a cursor
        // CURSOR_TOO_OLD, because neither number can be read.
        if (!epochOk || !seqOk || after.size() != 2 || epoch != m_epoch || seq > newest || seq < 0) {
            const char* reason = (epochOk && epoch != m_epoch) ? "EPOCH_CHANGED" : (seqOk && seq > newest ? "CURSOR_AHEAD" : "CURSOR_TOO_OLD");
            replay.push_back({{"type", "snapshot-required"}, {"reason", reason}});
        } else {
            for (const Op& op : m_ops) {
                if (op.seq > seq)
                    replay.push_back(opEvent(op));
            }
        }
    }
    for (const Json& event : replay) {
        subscriber->sendText(QByteArray::fromStdString(event.dump()));
    }
    // An op counted in newest may still have its deliver() queued; this mark makes that call skip
    // the subscriber. An op added after the lock was released has a higher seq, and its queued
    // delivery waits for this function to return, so it is neither lost nor sent ahead of the
    // replay.
    subscriber->lastSeq = newest;
}

// A notice without a cursor: it is not in m_ops, so a client that is away does not get it on
// reconnecting. A configuration without a revision counts as revision 0.
void Hub::announceMasterUpdate()
{
    std::string version;
    {
        const Json config = m_cloud.posConfig();
        version = "sandbox-" + std::to_string(config.value("revision", 0));
    }
    const QByteArray text = QByteArray::fromStdString(Json({{"type", "master-updated"}, {"masterVersion", version}}).dump());
    for (const auto& subscriber : m_subscribers) {
        if (subscriber) {
            subscriber->sendText(text);
        }
    }
}

// Sends to whoever is connected now, leaving lastSeq alone, so such an event is neither numbered
// nor replayed. An operation belongs in deliver() instead.
void Hub::broadcast(const Json& event)
{
    const QByteArray text = QByteArray::fromStdString(event.dump());
    for (const auto& subscriber : m_subscribers) {
        if (subscriber)
            subscriber->sendText(text);
    }
}

// Sends an operation to the subscribers that are behind it and moves their mark. With seq 41, one
// standing at 40 gets it, while one whose replay already reached 41 is passed over.
void Hub::deliver(const Json& event, qint64 seq)
{
    const QByteArray text = QByteArray::fromStdString(event.dump());
    for (const auto& subscriber : m_subscribers) {
        if (subscriber && seq > subscriber->lastSeq) {
            subscriber->sendText(text);
            subscriber->lastSeq = seq;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Records

Json Hub::meJson(const SeedStaff& staff, const std::string& deviceId) const
{
    // The device's user record carries the rights the restaurant's settings widened.
    const Json config = m_cloud.posConfig();
    // value() throws on anything but an object, so a configuration that is not one is replaced by
    // an empty settings value, as in permissionsOf below.
    const Json permissions = permissionListOf(staff.role, config.is_object() ? config.value("settings", Json()) : Json());
    return {{"userId", staff.id},
            {"fullName", staff.fullName},
            {"restaurantStaffRole", staff.role},
            {"kitchenStationIds", staff.kitchenStationIds},
            {"permissions", permissions},
            {"deviceId", deviceId}};
}

// The port given is the public one of the front; the private httplib port is not told to clients.
Json Hub::infoJson() const
{
    return {{"hubKey", hubKey()},     {"hubEpoch", m_epoch}, {"state", "READY"}, {"version", kHubVersion},
            {"serverTime", nowIso()}, {"cloudOnline", true}, {"port", m_port},   {"hostName", "localhost"}};
}

// Builds a complete default configuration from the seed data, then lays the cloud's copy over it.
// The defaults make sure a device finds the basic keys even when the cloud keeps none of them.
Json Hub::configJson() const
{
    Json stations = Json::array({
        {{"id", kHotStationId}, {"name", "Sıcak Mutfak"}, {"sortOrder", 0}, {"active", true}, {"printerId", nullptr}},
        {{"id", kBarStationId}, {"name", "Bar"}, {"sortOrder", 1}, {"active", true}, {"printerId", nullptr}},
    });
    Json categories = Json::array();
    std::set<std::string> seen;
    int order = 0;
    for (const SeedProduct& product : seedProducts()) {
        // insert().second is true just for the first product of a category, so that product
        // decides the category's station, and categories are numbered in the order they first
        // appear.
        if (seen.insert(product.category).second) {
            categories.push_back({{"category", product.category}, {"stationId", product.stationId}, {"sortOrder", order++}});
        }
    }
    // quickProductIds picks seed products by position, so the seed list must hold at least eight,
    // and reordering it changes the quick buttons.
    Json settings = {
        {"defaultVatRatePercent", 10},
        {"businessDayStartHour", kBusinessDayStartHour},
        {"defaultStationId", kHotStationId},
        {"receiptPrinterId", nullptr},
        {"receiptHeader", kRestaurantName},
        {"receiptFooter", "Bilgi fişidir. Mali değeri yoktur."},
        {"paymentMethods", Json::array({"CASH", "CARD", "MEAL_VOUCHER", "TRANSFER", "ON_ACCOUNT", "OTHER"})},
        {"mealVoucherBrands", Json::array({"Edenred (Ticket)", "Pluxee (Sodexo)", "Multinet", "Setcard", "Metropol", "Tokenflex", "Paye"})},
        {"voidReasons", Json::array({"Müşteri vazgeçti", "Yanlış giriş", "Ürün bozuk", "Geç kaldı"})},
        {"discountReasons", Json::array({"Müdavim", "Personel", "Kampanya"})},
        {"complimentaryReasons", Json::array({"Müdavim", "Şikâyet", "Personel", "Tadım"})},
        {"kitchenYellowAfterMinutes", 10},
        {"kitchenRedAfterMinutes", 20},
        {"waiterSeesAllTables", true},
        {"waitersCanTakePayment", false},
        {"cashiersCanDiscount", false},
        {"requireGuestCount", false},
        {"printBillOnRequest", true},
        {"discountPresets", Json::array()},
        {"quickProductIds", Json::array({seedProducts()[6].id, seedProducts()[7].id})}};
    Json config = {{"restaurantId", kRestaurantId},
                   {"centerId", kCenterId},
                   {"revision", 1},
                   {"areas", seedFloor("areas")},
                   {"tables", seedFloor("tables")},
                   {"floorItems", seedFloor("floorItems")},
                   {"stations", stations},
                   {"printers", Json::array()},
                   {"optionGroups", Json::array()},
                   {"productSettings", Json::array()},
                   {"categorySettings", categories},
                   {"settings", settings},
                   {"updatedAt", isoAt(nowMs() - 24LL * 60 * 60 * 1000)},
                   {"updatedByUserId", seedStaff()[0].id},
                   {"stockItems", stockItemsJson()}};
    // The parts the settings pages keep in the cloud follow the cloud's copy.
    const Json kept = m_cloud.posConfig();
    // A key the cloud has replaces the whole default value, with no merging inside it: a kept
    // settings object carrying one field would drop the other defaults. recipes has no default
    // above and appears only when the cloud has it.
    for (const char* key : {"revision", "areas", "tables", "floorItems", "stations", "printers", "optionGroups", "productSettings",
                            "categorySettings", "settings", "stockItems", "recipes"}) {
        if (kept.contains(key)) {
            config[key] = kept[key];
        }
    }
    return config;
}

// The short form of a check that the table view needs. It reads a const object with [], which must
// not meet a missing key, so a field added here has to be set in createCheck too.
Json Hub::occupancyOf(const Json& check) const
{
    return {{"id", check["id"]},
            {"tableId", check["tableId"]},
            {"number", check["number"]},
            {"status", check["status"]},
            {"guestCount", check["guestCount"]},
            {"openedAt", check["openedAt"]},
            {"hubEpoch", check["hubEpoch"]},
            {"version", check["version"]}};
}

// Everything a device needs to start, together with the cursor it was read at. The route's lock
// covers the whole build, so a client that opens the event stream with this cursor gets exactly
// the operations that came later.
Json Hub::bootstrapJson(const Caller& caller) const
{
    Json products = Json::array();
    for (const SeedProduct& product : seedProducts()) {
        products.push_back({{"id", product.id},
                            {"name", product.name},
                            {"category", product.category},
                            {"priceKurus", product.priceKurus},
                            {"active", product.active}});
    }
    Json staff = Json::array();
    for (const SeedStaff& member : seedStaff()) {
        staff.push_back({{"userId", member.id}, {"fullName", member.fullName}, {"restaurantStaffRole", member.role}});
    }
    Json soldOut = Json::array();
    for (const auto& [id, mark] : m_soldOut) {
        soldOut.push_back(mark);
    }
    Json openChecks = Json::array();
    Json occupancy = Json::array();
    Json kitchenChecks = Json::array();
    for (const Json& check : m_checks) {
        // An open check is listed whatever its business date, so a table left open overnight stays
        // visible. The kitchen list below goes the other way: any status counts, but only the
        // current business date and only checks with kitchen lines.
        if (str(check, "status") == "OPEN") {
            openChecks.push_back(check);
            occupancy.push_back(occupancyOf(check));
        }
        const Json view = kitchenViewOf(check);
        if (!view["lines"].empty() && str(check, "businessDate") == m_businessDate)
            kitchenChecks.push_back(view);
    }
    Json levels = Json::array();
    for (const auto& [id, level] : m_stockLevels) {
        levels.push_back(level);
    }
    return {
        {"cursor", cursorJson(static_cast<qint64>(m_ops.size()))},
        {"serverTime", nowIso()},
        {"hub",
         {{"hubId", kHubId}, {"restaurantId", kRestaurantId}, {"restaurantName", kRestaurantName}, {"hubEpoch", m_epoch}, {"version", kHubVersion}}},
        {"openBusinessDate", m_businessDate},
        {"me", meJson(caller.staff, caller.device.deviceId)},
        {"masterVersion", "sandbox-1"},
        {"config", configJson()},
        {"products", products},
        {"staff", staff},
        {"soldOut", soldOut},
        {"stockLevels", levels},
        {"openChecks", openChecks},
        {"kitchenChecks", kitchenChecks},
        {"occupancy", occupancy},
        {"openShift", openShift() ? *openShift() : Json(nullptr)},
        {"sync", {{"cloudOnline", true}, {"pendingOps", 0}, {"lastPushAt", nowIso()}, {"dayEndOverdue", false}, {"clockSuspect", false}}}};
}

// ---------------------------------------------------------------------------------------------
// Checks

Json& Hub::checkById(const std::string& id)
{
    // Hands out a reference into the store, so what a caller writes is the check itself. An
    // unknown id throws 404, so there is no empty result to test for.
    for (Json& check : m_checks) {
        if (str(check, "id") == id)
            return check;
    }
    throw HttpError(404, "CHECK_NOT_FOUND", "Adisyon bulunamadı.");
}

// Gives a changed check its next version and new totals in one step, so a device never sees new
// figures under an old number. The version must already be a number, as createCheck sets it.
void Hub::touch(Json& check) const
{
    check["version"] = check["version"].get<qint64>() + 1;
    check["updatedAt"] = nowIso();
    recompute(check);
}

namespace {

/// A discount's amount on a base: basis points of it, or a fixed amount no larger than it.
qint64 discountOn(const Json& discount, qint64 base)
{
    // No discount is stored as null and gives 0. So does a base of zero, which is why a check with
    // nothing left to charge has no check discount to spread.
    if (!discount.is_object() || base <= 0)
        return 0;
    const qint64 value = discount.value("value", qint64(0));
    // The value is in hundredths of a percent, and the added 5000 rounds halves up: 1000 (10%) on
    // 1255 is 125.5 and gives 126.
    if (str(discount, "kind") == "PERCENT")
        return (base * value + 5000) / 10000;
    // A fixed 500 on a base of 300 takes 300, so the amount left does not fall below zero.
    return std::min(value, base);
}

} // namespace

// Works out every derived amount anew from prices, quantities, discounts and marks, so running it
// twice changes nothing. It must follow each change to lines, discounts or payments; touch() and
// createCheck call it for that.
void Hub::recompute(Json& check) const
{
    // The hub prices every line, then spreads the check discount over the lines that still
    // cost something, in proportion to what they cost; the last such line takes the remainder.
    qint64 gross = 0;
    qint64 voided = 0;
    qint64 complimentary = 0;
    qint64 lineDiscounts = 0;
    std::vector<Json*> charged;
    qint64 chargedBase = 0;
    for (Json& line : check["lines"]) {
        const qint64 amount = line["unitPriceKurus"].get<qint64>() * line["quantity"].get<qint64>();
        line["grossKurus"] = amount;
        // Reset before the branches below, since a line voided or given away after an earlier
        // pricing would otherwise keep its old net amount and discount.
        line["lineDiscountKurus"] = 0;
        line["checkDiscountShareKurus"] = 0;
        line["netKurus"] = 0;
        // A voided line counts in voidKurus alone and stays out of the gross. A complimentary one
        // is part of the gross and is taken off again in the total, so both remain visible in the
        // totals without being charged.
        if (!line["void"].is_null()) {
            voided += amount;
            continue;
        }
        gross += amount;
        if (!line["complimentary"].is_null()) {
            complimentary += amount;
            continue;
        }
        const qint64 discount = discountOn(line["discount"], amount);
        line["lineDiscountKurus"] = discount;
        line["netKurus"] = amount - discount;
        lineDiscounts += discount;
        chargedBase += amount - discount;
        // These pointers lead into check["lines"], so nothing may be added to or removed from that
        // array until the spreading is done.
        charged.push_back(&line);
    }
    const qint64 checkDiscount = discountOn(check["discount"], chargedBase);
    qint64 spread = 0;
    for (std::size_t i = 0; i < charged.size(); ++i) {
        Json& line = *charged[i];
        const qint64 base = line["netKurus"].get<qint64>();
        // Rounding down leaves a remainder, and the last line absorbs it: a discount of 100 over
        // three lines of 1000 gives 33, 33 and 34. The shares therefore add up to the check
        // discount exactly.
        const qint64 share = i + 1 == charged.size() ? checkDiscount - spread : (chargedBase > 0 ? checkDiscount * base / chargedBase : 0);
        spread += share;
        line["checkDiscountShareKurus"] = share;
        line["netKurus"] = base - share;
    }
    std::map<qint64, qint64> byRate;
    for (const Json& line : check["lines"]) {
        if (line["void"].is_null() && line["complimentary"].is_null()) {
            byRate[line["vatRatePercent"].get<qint64>()] += line["netKurus"].get<qint64>();
        }
    }
    // Equal to the sum of the lines' netKurus, because the shares add up exactly. The amounts per
    // VAT rate below therefore add up to this total as well.
    const qint64 total = gross - complimentary - lineDiscounts - checkDiscount;
    qint64 paid = 0;
    qint64 change = 0;
    for (const Json& payment : check["payments"]) {
        // A voided payment stays in the list but no longer counts, which is how voiding one raises
        // the balance again.
        if (payment["void"].is_null()) {
            paid += payment["amountKurus"].get<qint64>();
            change += payment["changeKurus"].get<qint64>();
        }
    }
    Json vat = Json::array();
    for (const auto& [rate, amount] : byRate) {
        // Prices include VAT, so the tax is taken out of the amount: 1000 at 10% is (10000 + 55) /
        // 110 = 91, leaving a base of 909. Half the divisor is added for rounding, and the base is
        // the difference, so the two always add up to the amount.
        const qint64 tax = (amount * rate + (100 + rate) / 2) / (100 + rate);
        vat.push_back({{"ratePercent", rate}, {"amountKurus", amount}, {"vatKurus", tax}, {"baseKurus", amount - tax}});
    }
    // The balance stops at zero: if lines are voided after 5000 was paid and the total falls to
    // 4000, it shows 0 and not -1000.
    check["totals"] = {{"grossKurus", gross},
                       {"complimentaryKurus", complimentary},
                       {"lineDiscountKurus", lineDiscounts},
                       {"checkDiscountKurus", checkDiscount},
                       {"voidKurus", voided},
                       {"totalKurus", total},
                       {"paidKurus", paid},
                       {"balanceKurus", std::max<qint64>(0, total - paid)},
                       {"changeKurus", change},
                       {"vat", vat}};
}

// Builds a line from a device's input without adding it to a check. The client chooses the
// product, options, quantity, course, note and hold; name, price, VAT rate and station are copied
// from the product, so a price sent along has no effect. The amounts start at 0 and are filled in
// by recompute().
Json Hub::lineFor(const Caller& caller, const Json& input) const
{
    if (!input.is_object()) {
        throw HttpError(400, "VALIDATION_ERROR", "Satır bilgisi okunamadı.");
    }
    const std::string productId = requiredText(input, "productId");
    const SeedProduct* product = productById(productId);
    if (!product) {
        throw HttpError(422, "PRODUCT_NOT_FOUND", "Ürün bulunamadı.");
    }
    // A product put back on sale keeps its mark with soldOut set to false, so finding a mark is
    // not enough; its flag decides.
    if (m_soldOut.contains(productId) && m_soldOut.at(productId).value("soldOut", false)) {
        throw HttpError(409, "PRODUCT_SOLD_OUT", "Bu ürün tükendi.");
    }
    const Json options = chosenOptions(productId, input.contains("optionIds") ? input["optionIds"] : Json(nullptr));
    // A held line stays out of a general send and of the send at closing; fireLines takes it only
    // when a list names it.
    const bool hold = input.value("hold", false) == true;
    return {{"id", requiredText(input, "lineId")},
            {"productId", product->id},
            {"name", product->name},
            {"category", product->category},
            {"unitBasePriceKurus", product->priceKurus},
            {"options", options},
            {"unitPriceKurus", product->priceKurus + optionsDelta(options)},
            {"quantity", requiredInteger(input, "quantity", 1, 999)},
            {"vatRatePercent", product->vatRatePercent},
            {"stationId", product->stationId},
            {"course", optionalInteger(input, "course", 1, 1, 9)},
            {"note", optionalText(input, "note")},
            {"sendState", hold ? "HELD" : "UNSENT"},
            {"kitchenStatus", nullptr},
            {"fireBatchId", nullptr},
            {"firedAt", nullptr},
            {"preparingAt", nullptr},
            {"readyAt", nullptr},
            {"servedAt", nullptr},
            {"void", nullptr},
            {"complimentary", nullptr},
            {"discount", nullptr},
            {"paidQuantity", 0},
            {"addedAt", nowIso()},
            {"addedByUserId", caller.staff.id},
            {"addedDeviceId", caller.device.deviceId},
            {"grossKurus", 0},
            {"lineDiscountKurus", 0},
            {"checkDiscountShareKurus", 0},
            {"netKurus", 0}};
}

std::set<std::string> Hub::permissionsOf(const Caller& caller) const
{
    // The restaurant's point-of-sale settings widen a waiter's or a cashier's rights.
    const Json config = m_cloud.posConfig();
    // The namespace is written out because the member of the same name hides the free function.
    return sandbox::permissionsOf(caller.staff.role, config.is_object() ? config.value("settings", Json()) : Json());
}

// Creates an open check and returns the stored one, not the local copy. It refuses an id already
// in use, whatever that check's status. A takeaway check gets null table fields even if the
// payload names a table.
Json& Hub::createCheck(const Caller& caller, const std::string& id, const Json& fields)
{
    const std::string now = nowIso();
    for (const Json& check : m_checks) {
        if (str(check, "id") == id)
            throw HttpError(409, "CHECK_EXISTS", "Bu adisyon zaten açılmış.");
    }
    const std::string orderType = str(fields, "orderType");
    if (orderType != "DINE_IN" && orderType != "TAKEAWAY") {
        throw HttpError(400, "VALIDATION_ERROR", "Adisyon türü tanınmadı.");
    }
    const SeedTable* table = nullptr;
    if (orderType == "DINE_IN") {
        table = tableById(str(fields, "tableId"));
        if (!table)
            throw HttpError(422, "TABLE_NOT_FOUND", "Masa bulunamadı.");
    }
    // Read everything that can be refused before the check takes a number.
    const Json label = optionalText(fields, "label");
    // The last step that can refuse the request. The number is drawn in the object below, so a
    // refused check leaves no gap in the numbering.
    const qint64 guestCount = optionalInteger(fields, "guestCount", 0, 0, 99);
    Json check = {{"id", id},
                  {"restaurantId", kRestaurantId},
                  {"hubId", kHubId},
                  {"hubEpoch", m_epoch},
                  {"number", m_nextCheckNumber++},
                  {"businessDate", m_businessDate},
                  {"orderType", orderType},
                  {"tableId", table ? Json(table->id) : Json(nullptr)},
                  {"tableName", table ? Json(table->name) : Json(nullptr)},
                  {"areaName", table ? Json(areaNameOf(*table)) : Json(nullptr)},
                  {"label", label},
                  {"guestCount", guestCount},
                  {"waiterUserId", caller.staff.id},
                  {"waiterName", caller.staff.fullName},
                  {"status", "OPEN"},
                  {"note", nullptr},
                  {"openedAt", now},
                  {"openedByUserId", caller.staff.id},
                  {"closedAt", nullptr},
                  {"closedByUserId", nullptr},
                  {"billRequestedAt", nullptr},
                  {"lines", Json::array()},
                  {"discount", nullptr},
                  {"payments", Json::array()},
                  {"equalSplit", nullptr},
                  {"mergedIntoCheckId", nullptr},
                  {"voidReason", nullptr},
                  {"voidedByUserId", nullptr},
                  {"totals", Json::object()},
                  {"version", 1},
                  {"updatedAt", now}};
    // Calls recompute() directly, not touch(), so a new check starts at version 1 with its totals
    // filled in.
    recompute(check);
    m_checks.push_back(std::move(check));
    return m_checks.back();
}

// Like the other operation methods, it returns the changed records grouped by kind ("checks",
// "occupancy"). command() copies these keys into the answer and sends the same object to the
// subscribers as the event's "after".
Json Hub::checkOpened(const Operation& op)
{
    const Json& check = createCheck(op.caller, requiredText(op.payload, "checkId"), op.payload);
    return {{"checks", Json::array({check})}, {"occupancy", Json::array({occupancyOf(check)})}};
}

// Changes only the fields the payload carries. A null guestCount counts as not sent, while label
// and note are rewritten whenever their key is present.
Json Hub::checkDetailsUpdated(const Operation& op)
{
    Json& check = openCheckFor(requiredText(op.payload, "checkId"), op.expectedVersion);
    if (op.payload.contains("guestCount") && !op.payload["guestCount"].is_null()) {
        check["guestCount"] = requiredInteger(op.payload, "guestCount", 0, 99);
    }
    if (op.payload.contains("label"))
        check["label"] = optionalText(op.payload, "label");
    if (op.payload.contains("note"))
        check["note"] = optionalText(op.payload, "note");
    return afterChange({&check});
}

Json Hub::checkLinesAdded(const Operation& op)
{
    Json& check = openCheckFor(requiredText(op.payload, "checkId"), op.expectedVersion);
    const Json lines = op.payload.value("lines", Json());
    if (!lines.is_array() || lines.empty() || lines.size() > 100) {
        throw HttpError(400, "VALIDATION_ERROR", "Eklenecek satır yok.");
    }
    // The lines are built aside first. If the third of five is sold out, lineFor throws and the
    // check has gained none of them.
    Json built = Json::array();
    for (const Json& input : lines) {
        built.push_back(lineFor(op.caller, input));
    }
    for (Json& line : built) {
        check["lines"].push_back(std::move(line));
    }
    return afterChange({&check});
}

// Sends lines to the kitchen. A missing or null lineIds means every unsent line; an empty list
// means none and ends in NOTHING_TO_FIRE. Entries that are not text are ignored.
Json Hub::checkLinesFired(const Operation& op)
{
    Json& check = openCheckFor(requiredText(op.payload, "checkId"), op.expectedVersion);
    std::set<std::string> wanted;
    const bool all = !op.payload.contains("lineIds") || op.payload["lineIds"].is_null();
    if (!all) {
        for (const Json& id : op.payload["lineIds"]) {
            if (id.is_string())
                wanted.insert(id.get<std::string>());
        }
    }
    const std::vector<std::string> firedIds = fireLines(check, all ? nullptr : &wanted, op.now);
    if (firedIds.empty())
        throw HttpError(409, "NOTHING_TO_FIRE", "Mutfağa gönderilecek satır yok.");
    Json after = afterChange({&check});
    after["kitchenChecks"] = Json::array({kitchenViewOf(check)});
    // Stock is drawn just for the lines sent by this call. update() replaces keys of the same
    // name, so whatever consumeStock returns wins over the entries set before it.
    after.update(consumeStock(check, firedIds));
    return after;
}

// Marks the chosen lines as sent under one shared batch id and returns their ids. Lines already
// fired are passed over, so a second send neither queues them again nor draws their stock twice.
// Voided lines are never sent.
std::vector<std::string> Hub::fireLines(Json& check, const std::set<std::string>* wanted, const std::string& now)
{
    // Without a list every unsent line goes; a list may also name held lines.
    const std::string batch = newUuid();
    std::vector<std::string> firedIds;
    for (Json& line : check["lines"]) {
        const bool unsent = str(line, "sendState") == "UNSENT" || (wanted && str(line, "sendState") == "HELD");
        if (line["void"].is_null() && unsent && (!wanted || wanted->contains(str(line, "id")))) {
            line["sendState"] = "FIRED";
            line["kitchenStatus"] = "QUEUED";
            line["fireBatchId"] = batch;
            line["firedAt"] = now;
            firedIds.push_back(str(line, "id"));
        }
    }
    return firedIds;
}

// Voids a line wholly or in part. Voiding 3 of 5 leaves the original line at 2 and adds a copy of
// 3 under voidLineId that carries the stamp; voiding all 5 stamps the original itself. voidLineId
// is required in both cases.
Json Hub::checkLineVoided(const Operation& op)
{
    Json& check = openCheckFor(requiredText(op.payload, "checkId"), op.expectedVersion);
    const std::string lineId = requiredText(op.payload, "lineId");
    const qint64 quantity = requiredInteger(op.payload, "quantity", 1, 999);
    const std::string voidLineId = requiredText(op.payload, "voidLineId");
    Json* target = nullptr;
    for (Json& line : check["lines"]) {
        // Lines already voided are not matched, so repeating the void under a new command id gives
        // 404 and does not overwrite the first stamp.
        if (str(line, "id") == lineId && line["void"].is_null())
            target = &line;
    }
    if (!target)
        throw HttpError(404, "LINE_NOT_FOUND", "Ürün adisyonda bulunamadı.");
    const qint64 have = (*target)["quantity"].get<qint64>();
    if (quantity > have)
        throw HttpError(400, "VALIDATION_ERROR", "İptal adedi satırdan fazla.");
    // wasFired is taken before the split, so the whole or partial void records whether the kitchen
    // already had the line.
    const Json stamp = {
        {"at", op.now}, {"byUserId", op.caller.staff.id}, {"reason", str(op.payload, "reason")}, {"wasFired", str(*target, "sendState") == "FIRED"}};
    if (quantity == have) {
        (*target)["void"] = stamp;
    } else {
        (*target)["quantity"] = have - quantity;
        Json voidLine = *target;
        voidLine["id"] = voidLineId;
        voidLine["quantity"] = quantity;
        voidLine["void"] = stamp;
        // target points into this same array, and push_back may move its elements, so target must
        // not be used after this line.
        check["lines"].push_back(std::move(voidLine));
    }
    return afterChange({&check});
}

Json Hub::checkBillRequested(const Operation& op)
{
    Json& check = openCheckFor(requiredText(op.payload, "checkId"), op.expectedVersion);
    check["billRequestedAt"] = op.now;
    return afterChange({&check});
}

// Records a payment against the open balance. Everything that can be refused is read and checked
// before settleAllocation and the push at the end, so a refused payment leaves the check as it
// was.
Json Hub::checkPaymentAdded(const Operation& op)
{
    Json& check = openCheckFor(requiredText(op.payload, "checkId"), op.expectedVersion);
    const std::string method = str(op.payload, "method");
    static const std::set<std::string> kMethods = {"CASH", "CARD", "MEAL_VOUCHER", "OTHER", "TRANSFER", "ON_ACCOUNT"};
    if (!kMethods.contains(method))
        throw HttpError(400, "VALIDATION_ERROR", "Ödeme yöntemi tanınmadı.");
    const qint64 amount = requiredInteger(op.payload, "amountKurus", 1, 100000000);
    const qint64 balance = check["totals"]["balanceKurus"].get<qint64>();
    if (amount > balance)
        throw HttpError(409, "PAYMENT_EXCEEDS_BALANCE", "Ödeme kalan tutardan büyük.");
    Json tendered = nullptr;
    qint64 change = 0;
    if (method == "CASH" && op.payload.contains("tenderedKurus") && !op.payload["tenderedKurus"].is_null()) {
        // The amount is also the lower bound, so cash that does not cover it is refused: paying
        // 8500 with 10000 gives 1500 in change. The payment counts with 8500, and tenderedKurus is
        // ignored for other methods.
        const qint64 given = requiredInteger(op.payload, "tenderedKurus", amount, 100000000);
        tendered = given;
        change = given - amount;
    }
    const std::string paymentId = requiredText(op.payload, "paymentId");
    // Voided payments are compared too, so an id cannot be used again. The current check goes with
    // the error, so the device can see what was recorded.
    for (const Json& earlier : check["payments"]) {
        if (str(earlier, "id") == paymentId)
            throw HttpError(409, "PAYMENT_EXISTS", "Bu ödeme zaten kaydedildi.", {{"check", check}});
    }
    const Json allocation = allocationOf(check, op.payload.value("allocation", Json {{"kind", "FULL"}}));
    Json payment = {{"id", paymentId},
                    {"method", method},
                    {"mealVoucherBrand", method == "MEAL_VOUCHER" ? optionalText(op.payload, "mealVoucherBrand") : Json(nullptr)}};
    if (method == "ON_ACCOUNT") {
        payment["accountId"] = requiredText(op.payload, "accountId");
        payment["accountName"] = optionalText(op.payload, "accountName");
    }
    payment["amountKurus"] = amount;
    payment["tenderedKurus"] = tendered;
    payment["changeKurus"] = change;
    payment["fiscalReceiptIssued"] = op.payload.value("fiscalReceiptIssued", false) == true;
    payment["allocation"] = allocation;
    const Json* shift = openShift();
    // A payment taken while no shift is open is still accepted and carries a null shiftId.
    payment["shiftId"] = shift ? (*shift)["id"] : Json(nullptr);
    payment["createdAt"] = op.now;
    payment["createdByUserId"] = op.caller.staff.id;
    payment["deviceId"] = op.caller.device.deviceId;
    payment["void"] = nullptr;
    // The allocation is stored with the payment, and checkPaymentVoided passes the same one back
    // with -1, so the two cancel out.
    settleAllocation(check, allocation, +1);
    check["payments"].push_back(payment);
    return afterChange({&check});
}

// The payment stays in the list with a void stamp, and recompute() then leaves it out of the paid
// sum. One that is already voided is not matched and gives 404, so its allocation cannot be taken
// back twice.
Json Hub::checkPaymentVoided(const Operation& op)
{
    Json& check = openCheckFor(requiredText(op.payload, "checkId"), op.expectedVersion);
    const std::string paymentId = requiredText(op.payload, "paymentId");
    for (Json& payment : check["payments"]) {
        if (str(payment, "id") == paymentId && payment["void"].is_null()) {
            payment["void"] = {{"at", op.now}, {"byUserId", op.caller.staff.id}, {"reason", str(op.payload, "reason")}};
            settleAllocation(check, payment["allocation"], -1);
            return afterChange({&check});
        }
    }
    throw HttpError(404, "PAYMENT_NOT_FOUND", "Ödeme bulunamadı.");
}

Json Hub::checkClosed(const Operation& op)
{
    Json& check = openCheckFor(requiredText(op.payload, "checkId"), op.expectedVersion);
    // Tested before anything is sent or drawn from stock, so a refused close has no side effects.
    // The check travels with the error to show what is still due.
    if (check["totals"]["balanceKurus"].get<qint64>() > 0) {
        throw HttpError(409, "CHECK_BALANCE_DUE", "Adisyonda ödenmemiş tutar var.", {{"check", check}});
    }
    // Lines nobody sent were sold all the same: they go to the kitchen with the close and draw
    // their recipes' stock, as a send would have done (held lines never get here).
    const std::vector<std::string> firedIds = fireLines(check, nullptr, op.now);
    check["status"] = "CLOSED";
    check["closedAt"] = op.now;
    check["closedByUserId"] = op.caller.staff.id;
    Json after = afterChange({&check});
    // When everything had been sent earlier, the answer has no kitchen part and no stock is drawn
    // again.
    if (!firedIds.empty()) {
        after["kitchenChecks"] = Json::array({kitchenViewOf(check)});
        after.update(consumeStock(check, firedIds));
    }
    return after;
}

Json Hub::checkVoided(const Operation& op)
{
    Json& check = openCheckFor(requiredText(op.payload, "checkId"), op.expectedVersion);
    for (const Json& payment : check["payments"]) {
        // Only payments still in force block the void; ones voided earlier do not.
        if (payment["void"].is_null()) {
            throw HttpError(409, "CHECK_HAS_PAYMENTS", "Ödemesi olan adisyon iptal edilemez; önce ödemeleri iptal edin.", {{"check", check}});
        }
    }
    const std::string reason = QString::fromStdString(str(op.payload, "reason")).trimmed().toStdString();
    // Counted on a QString, in characters and not bytes: a single "İ" takes two bytes in UTF-8 but
    // counts as one. Surrounding spaces were trimmed beforehand.
    if (QString::fromStdString(reason).size() < 2)
        throw HttpError(400, "VALIDATION_ERROR", "İptal nedeni en az 2 karakter olmalı.");
    check["status"] = "VOIDED";
    check["voidReason"] = reason;
    check["voidedByUserId"] = op.caller.staff.id;
    check["closedAt"] = op.now;
    return afterChange({&check});
}

// Setting soldOut to false stores a mark with false instead of removing it, so clients learn of
// the change and lineFor lets the product through. The flag must be a real boolean, so a missing
// one cannot be taken for "on sale".
Json Hub::productSoldOutSet(const Operation& op)
{
    const std::string productId = requiredText(op.payload, "productId");
    if (!productById(productId))
        throw HttpError(422, "PRODUCT_NOT_FOUND", "Ürün bulunamadı.");
    if (!op.payload.contains("soldOut") || !op.payload["soldOut"].is_boolean()) {
        throw HttpError(400, "VALIDATION_ERROR", "Eksik ya da hatalı alan: soldOut.");
    }
    Json mark = {{"productId", productId}, {"soldOut", op.payload["soldOut"]}, {"at", op.now}, {"byUserId", op.caller.staff.id}};
    m_soldOut[productId] = mark;
    m_autoSoldOut.erase(productId); // a person's mark is theirs from now on
    return {{"soldOut", Json::array({mark})}};
}

// The single way in for changes sent as commands. It checks the form, then the right, then whether
// the id was seen before, applies the change, and records it as the next operation. It relies on
// the lock route() holds: nothing may slip in between applying and numbering.
Json Hub::command(const Caller& caller, const Json& body)
{
    const std::string commandId = str(body, "commandId");
    const std::string type = str(body, "type");
    if (commandId.empty() || commandId.size() > 100 || type.empty()) {
        throw HttpError(400, "VALIDATION_ERROR", "Komut kimliği ya da türü eksik.");
    }
    if (!body.contains("payload") || !body["payload"].is_object()) {
        throw HttpError(400, "VALIDATION_ERROR", "Komut içeriği okunamadı.");
    }
    Json expectedVersion = body.value("expectedVersion", Json(nullptr));
    if (!expectedVersion.is_null() && !isInteger(expectedVersion)) {
        throw HttpError(400, "VALIDATION_ERROR", "Beklenen sürüm okunamadı.");
    }
    // The command's right is checked before anything is looked up, so a device without it
    // learns nothing about the checks, shifts or products it names.
    const std::vector<Right> rows = rowsOf(hubCommandRights(), "COMMAND", type);
    // Commands carry no query parameters, so the lookup that a rights row may ask for always finds
    // nothing.
    const Right* right = decidingRow(rows, [](const std::string&) { return std::nullopt; });
    if (!right)
        throw HttpError(422, "UNSUPPORTED_OPERATION", "Bu işlem deneme ana bilgisayarında desteklenmiyor.");
    if (!admits(right, caller.staff.role, permissionsOf(caller)))
        throw HttpError(403, "FORBIDDEN", "Bu işlem için yetkiniz yok.");
    // A repeated command id is the same command sent again: answer what it got the first time.
    const std::string fingerprint = type + "\n" + body["payload"].dump() + "\n" + expectedVersion.dump();
    // Lets a device that lost the answer send the command again without a second payment or check.
    // Only successful commands are kept, since a refusal throws before the result is stored, so a
    // refused command can be retried under the same id. The right is checked again on each repeat.
    if (const auto done = m_commandResults.find(commandId); done != m_commandResults.end()) {
        if (m_commandFingerprints[commandId] != fingerprint) {
            throw HttpError(409, "COMMAND_ID_REUSED", "Bu komut kimliği başka bir işlemde kullanıldı.");
        }
        return done->second;
    }
    // A refusal throws here, before an operation exists, so no seq is used up and nothing reaches
    // the subscribers.
    Json after = applyChecked(caller, body);
    syncAccountCharges(caller, type, body["payload"]);
    Op op;
    // Operations are numbered from 1 without gaps, so the size of m_ops is also the newest seq.
    // bootstrapJson and openSubscriber rely on that; removing old entries would break both.
    op.seq = static_cast<qint64>(m_ops.size()) + 1;
    op.opType = type;
    op.actorUserId = caller.staff.id;
    op.after = after;
    m_ops.push_back(op);
    Json result = {{"seq", op.seq}, {"opId", newUuid()}};
    for (const auto& [key, value] : after.items()) {
        result[key] = value;
    }
    m_commandResults[commandId] = result;
    m_commandFingerprints[commandId] = fingerprint;
    const Json event = opEvent(op);
    const qint64 seq = op.seq;
    // This runs on an httplib thread while the sockets belong to the hub's thread, so the send is
    // queued there. The lambda copies event and seq because it runs after this function has
    // returned. Queued calls run in order, so subscribers get operations by rising seq.
    QMetaObject::invokeMethod(
        this, [this, event, seq] { deliver(event, seq); }, Qt::QueuedConnection);
    return result;
}

// Called after the command was applied, because it looks the payment up in the stored check.
// Methods other than ON_ACCOUNT are skipped. A repeated command is answered earlier in command(),
// so it does not charge the account twice.
void Hub::syncAccountCharges(const Caller& caller, const std::string& type, const Json& payload)
{
    // The hub syncs its payments up; the cloud keeps the customer accounts they charge.
    if (type != "CHECK_PAYMENT_ADDED" && type != "CHECK_PAYMENT_VOIDED")
        return;
    const std::string checkId = str(payload, "checkId");
    const std::string paymentId = str(payload, "paymentId");
    for (const Json& check : m_checks) {
        if (str(check, "id") != checkId)
            continue;
        for (const Json& payment : check["payments"]) {
            if (str(payment, "id") != paymentId || str(payment, "method") != "ON_ACCOUNT")
                continue;
            if (type == "CHECK_PAYMENT_ADDED") {
                m_cloud.recordPosAccountCharge(check, payment, caller.staff.fullName);
            } else {
                m_cloud.voidPosAccountCharge(paymentId, str(payload, "reason"));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// HTTP API

Hub::Caller Hub::authenticate(const httplib::Request& request)
{
    // Relies on the lock route() holds, as it reads the device list and updates lastSeenAt. A
    // header without the "Bearer " prefix gives an empty token, which matches no record.
    const std::string header = request.get_header_value("Authorization");
    const std::string device = request.get_header_value("X-Velmora-Device");
    static const std::string kBearer = "Bearer ";
    const std::string token = header.rfind(kBearer, 0) == 0 ? header.substr(kBearer.size()) : std::string();
    for (Device& known : m_devices) {
        if (!known.revoked && !token.empty() && known.token == token && known.deviceId == device) {
            // A valid token whose member the cloud no longer knows ends in the same 401 as a wrong
            // token, so the device is asked to pair again.
            const auto staff = m_cloud.staffMember(known.userId);
            if (!staff)
                break;
            known.lastSeenAt = nowIso();
            return {known, *staff};
        }
    }
    throw HttpError(401, "HUB_TOKEN_INVALID", "Ana bilgisayar bağlantısı yenilenmeli.");
}

// Registers the routes. Going through the local route() gives each one the lock, the rights check
// and the error answer, and enters it in m_served. The rights rows are looked up once at
// registration, not on each request.
void Hub::install(httplib::Server& server)
{
    using Handler = std::function<Json(const httplib::Request&, const Json&, const Caller*)>;
    auto route = [this, &server](const char* method, const std::string& pattern, Handler handler) {
        m_served.emplace_back(method, pattern);
        const std::vector<Right> rows = rowsOf(hubRights(), method, pattern);
        // Open only when its one row says so; anything else, listed or not, needs a paired device
        // and then the row's permission (an unlisted route is refused to every device).
        const bool open = rows.size() == 1 && rows.front().gate == Gate::open;
        auto wrapped = [this, open, rows, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
            // Held from authentication to the finished answer, so handlers read and change the
            // hub's records without locking and a request sees one consistent state.
            std::lock_guard lock(m_mutex);
            try {
                Json body = Json::object();
                if (request.method == "POST" && !request.body.empty()) {
                    // The third argument turns off exceptions; broken text gives a discarded value
                    // and so a 400. Arrays and bare values are refused too, so handlers can count
                    // on an object. A GET or an empty POST gets an empty one.
                    body = Json::parse(request.body, nullptr, false);
                    if (body.is_discarded() || !body.is_object()) {
                        throw HttpError(400, "INVALID_BODY", "Gönderilen bilgi okunamadı.");
                    }
                }
                std::optional<Caller> caller;
                if (!open) {
                    caller = authenticate(request);
                    // One address may have several rows that depend on a query parameter, so the
                    // deciding row can only be picked now, with the request at hand.
                    const Right* row = decidingRow(rows, [&](const std::string& key) -> std::optional<std::string> {
                        if (request.has_param(key))
                            return request.get_param_value(key);
                        return std::nullopt;
                    });
                    if (!admits(row, caller->staff.role, permissionsOf(*caller)))
                        throw HttpError(403, "FORBIDDEN", "Bu işlem için yetkiniz yok.");
                }
                const Json answer = handler(request, body, caller ? &*caller : nullptr);
                // Runs after each successful POST, whether or not it touched a check, and still
                // under the lock. A refused request throws past it.
                if (request.method == "POST")
                    publishOpenTables();
                response.status = 200;
                // A handler that returns null answers 200 with an empty body, as revoke and unpair
                // do.
                if (!answer.is_null())
                    response.set_content(answer.dump(), "application/json");
            } catch (const HttpError& error) {
                answerError(response, error);
            }
        };
        if (std::string(method) == "GET") {
            server.Get(pattern, wrapped);
        } else {
            server.Post(pattern, wrapped);
        }
    };

    PrintAgent& agent = PrintAgent::of(this, [this](const std::string& token, const std::string& device) { return tokenValid(token, device); });
    agent.install(server);
    agent.setFailureHandler([this](const std::string& jobId, const std::string& error) { printFailed(jobId, error); });
    // The print agent puts its routes on the server itself and not through route(), so they are
    // entered here by hand to appear in the list of served routes.
    m_served.emplace_back("GET", "/hub/v1/print-agent/status");
    m_served.emplace_back("POST", "/sandbox/print-agent/jobs");
    route("GET", "/hub/v1/info", [this](const auto&, const auto&, const Caller*) { return infoJson(); });
    route("GET", "/hub/v1/setup/info", [](const auto&, const auto&, const Caller*) {
        return Json {{"installId", kInstallId}, {"version", kHubVersion}};
    });
    // The return type has to be written out: a body that only throws would be deduced as void and
    // would not fit Handler.
    route("POST", "/hub/v1/setup/claim", [](const auto&, const auto&, const Caller*) -> Json {
        throw HttpError(409, "HUB_ALREADY_CLAIMED", "Bu ana bilgisayar zaten bir restorana kurulu.");
    });
    route("POST", "/hub/v1/pair", [this](const auto&, const Json& body, const Caller*) {
        const std::string deviceId = str(body, "deviceId");
        const QString deviceName = QString::fromStdString(str(body, "deviceName")).trimmed();
        const std::string platform = str(body, "platform");
        static const std::set<std::string> kPlatforms = {"windows", "macos", "android", "ios", "web"};
        // Checked before the ticket is taken, so a request with bad device details never reaches
        // takePairTicket.
        if (deviceId.empty() || deviceName.isEmpty() || deviceName.size() > 60 || !kPlatforms.contains(platform)) {
            throw HttpError(400, "VALIDATION_ERROR", "Cihaz bilgileri eksik ya da hatalı.");
        }
        const auto ticket = m_cloud.takePairTicket(str(body, "pairTicket"), deviceId);
        if (!ticket) {
            throw HttpError(403, "PAIR_TICKET_INVALID", "Eşleştirme bileti geçersiz ya da süresi dolmuş.");
        }
        const auto staff = m_cloud.staffMember(ticket->userId);
        if (!staff) {
            throw HttpError(403, "PAIR_TICKET_INVALID", "Eşleştirme bileti geçersiz ya da süresi dolmuş.");
        }
        // A device holds one pairing: a new one replaces the token it had. The same computer
        // pairing again for the same member (a start without a kept pairing, a pairing after a
        // revoke) keeps its one record with a new token; another member gets a record of their own.
        Device* kept = nullptr;
        for (Device& device : m_devices) {
            // Say a computer was paired for A and now pairs for B: A's record is revoked and B
            // gets a new one. If A returns, A's record is used again and B's is revoked, so at
            // most one record of a computer is valid.
            if (device.deviceId != deviceId)
                continue;
            if (device.userId == staff->id && !kept)
                kept = &device;
            else
                device.revoked = true;
        }
        if (!kept) {
            Device device;
            device.recordId = newUuid();
            device.deviceId = deviceId;
            device.userId = staff->id;
            device.createdAt = nowIso();
            m_devices.push_back(device);
            // Taken after push_back, since adding to the list may move the records and leave an
            // earlier pointer dangling.
            kept = &m_devices.back();
        }
        // The old token stops matching at once, since a record holds just one. The cleared revoked
        // flag below is what brings back a record that had been revoked.
        kept->token = "sbx-dt-" + randomHex(24);
        kept->deviceName = deviceName.toStdString();
        kept->platform = platform;
        kept->lastSeenAt = nowIso();
        kept->revoked = false;
        return Json {{"deviceToken", kept->token}, {"me", meJson(*staff, deviceId)}};
    });
    route("GET", "/hub/v1/bootstrap", [this](const auto&, const auto&, const Caller* caller) { return bootstrapJson(*caller); });
    route("POST", "/hub/v1/commands", [this](const auto&, const Json& body, const Caller* caller) { return command(*caller, body); });
    route("GET", "/hub/v1/sync-status", [](const auto&, const auto&, const Caller*) {
        return Json {{"cloudOnline", true},
                     {"pendingOps", 0},
                     {"pushBlocked", nullptr},
                     {"clockSuspect", false},
                     {"lastCloudContactAt", nowIso()},
                     {"lastPushAt", nowIso()},
                     {"networkProfile", "PRIVATE"}};
    });
    // The id given is the record's, which is what the revoke route expects. Tokens are left out,
    // and a member the cloud no longer knows appears with an empty name.
    route("GET", "/hub/v1/devices", [this](const auto&, const auto&, const Caller*) {
        Json list = Json::array();
        for (const Device& device : m_devices) {
            const auto staff = m_cloud.staffMember(device.userId);
            list.push_back({{"id", device.recordId},
                            {"deviceId", device.deviceId},
                            {"userId", device.userId},
                            {"fullName", staff ? staff->fullName : std::string()},
                            {"deviceName", device.deviceName},
                            {"platform", device.platform},
                            {"createdAt", device.createdAt},
                            {"lastSeenAt", device.lastSeenAt},
                            {"revokedAt", device.revoked ? Json(nowIso()) : Json(nullptr)}});
        }
        return list;
    });
    // Goes by record id and not device id, because one computer can have records for several
    // members. The record stays in the list as revoked, and revoking it again succeeds without
    // change.
    route("POST", R"(/hub/v1/devices/([^/]+)/revoke)", [this](const httplib::Request& request, const auto&, const Caller*) {
        for (Device& device : m_devices) {
            if (device.recordId == request.matches[1].str()) {
                device.revoked = true;
                return Json(nullptr);
            }
        }
        throw HttpError(404, "DEVICE_NOT_FOUND", "Kayıt bulunamadı.");
    });
    // Adapts handlers that want the request and a caller but no body. It dereferences the caller,
    // which is null on open routes, so a route added through it must not be marked open in the
    // rights table.
    const DeviceRoute deviceRoute = [&route](const char* method, const std::string& pattern,
                                             std::function<Json(const httplib::Request&, const Caller&)> handler) {
        route(method, pattern, [handler = std::move(handler)](const httplib::Request& request, const Json&, const Caller* caller) {
            return handler(request, *caller);
        });
    };
    installKitRoutes(deviceRoute);
    installBackOfficeRoutes(deviceRoute);
    installReportRoutes(deviceRoute);
    installStockRoutes(deviceRoute);
    installAdminRoutes(deviceRoute);
    // Every route this hub serves and whether the rights table lists it, so a test can hold the
    // table complete.
    route("GET", "/sandbox/hub-routes", [this](const auto&, const auto&, const Caller*) {
        Json routes = Json::array();
        // m_served is read when the request comes, so routes registered after this one, and this
        // one itself, are in the list too.
        for (const auto& [method, pattern] : m_served) {
            routes.push_back({{"method", method}, {"pattern", pattern}, {"listed", !rowsOf(hubRights(), method, pattern).empty()}});
        }
        return routes;
    });
    // Ends just the pairing the request came with. The stored record is looked up by its id
    // because the caller is const here.
    route("POST", "/hub/v1/unpair", [this](const auto&, const auto&, const Caller* caller) {
        for (Device& device : m_devices) {
            if (device.recordId == caller->device.recordId)
                device.revoked = true;
        }
        return Json(nullptr);
    });
}

} // namespace sandbox
