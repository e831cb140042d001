#pragma once

// The point-of-sale hub stand-in. One loopback port serves both the HTTP API under "/hub/v1/"
// and the event WebSocket at "/hub/v1/events", as a real hub does: a small front on the Qt
// event loop looks at each new connection's first request, answers WebSocket upgrades of the
// event path itself and passes every other connection through to a cpp-httplib server on a
// private port. Commands run on httplib's threads behind one mutex; their events are handed to
// the Qt thread and sent to every subscribed socket in log order.

#include "cloud.h"
#include "sandbox_support.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace httplib {
class Server;
struct Request;
} // namespace httplib

namespace sandbox {

class Hub final : public QObject {
    Q_OBJECT
public:
    explicit Hub(Cloud& cloud, QObject* parent = nullptr);
    ~Hub() override;

    /// Starts listening on 127.0.0.1 (0: any free port); returns the port or -1.
    int listen(int port);
    void close();
    /// A copy of every check, in opening order (the cloud's copy reads it).
    [[nodiscard]] std::vector<Json> checksSnapshot() const;
    /// Tells every subscribed device that the master data (configuration, menu) changed, so it
    /// fetches a new bootstrap, as a hub does after it pulled a new configuration. Qt thread.
    void announceMasterUpdate();

    struct Device {
        std::string recordId;
        std::string deviceId;
        std::string token;
        std::string userId;
        std::string deviceName;
        std::string platform;
        std::string createdAt;
        std::string lastSeenAt;
        bool revoked = false;
    };
    struct Caller {
        Device device;
        SeedStaff staff;
    };
    struct Op {
        qint64 seq = 0;
        std::string opType;
        std::string actorUserId;
        Json after;
    };

private:
    class Front;
    class Subscriber;

    void install(httplib::Server& server);
    /// Tells the cloud which tables have an open check (hub_open_tables.cpp; under m_mutex).
    void publishOpenTables();
    /// A device-authenticated route of the hub (answers JSON; HttpError becomes the error body).
    using DeviceRoute =
        std::function<void(const char* method, const std::string& pattern, std::function<Json(const httplib::Request&, const Caller&)> handler)>;
    // The reads and actions of the point-of-sale screen kit (hub_kit_routes.cpp).
    void installKitRoutes(const DeviceRoute& route);
    // The reads and prints of the kitchen display, cash and day end (hub_back_office.cpp).
    void installBackOfficeRoutes(const DeviceRoute& route);
    [[nodiscard]] Json kitchenTickets(const std::string& stationId) const;
    [[nodiscard]] Json topProducts(const std::string& businessDate, int limit) const;
    // The live sales report of a business day (hub_pos_reports.cpp).
    void installReportRoutes(const DeviceRoute& route);
    // The printers on the hub's computer, test prints and the clock confirmation (hub_admin.cpp).
    void installAdminRoutes(const DeviceRoute& route);
    // Prints handed to the connected print bridge (hub_prints.cpp): the job's printer as the
    // bridge reads it, the printer the cash and day reports go to, and the hand-over itself.
    [[nodiscard]] static Json bridgePrinterOf(const Json& printer);
    [[nodiscard]] std::optional<Json> reportPrinter() const;
    /// Queues `page` for the report printer on the bridge; answers the job id, none when there is
    /// no printer to print it on.
    std::optional<std::string> printOnBridge(const char* kind, const QByteArray& page);
    /// Hands a job for `printer` (as the configuration keeps it) to the bridge and keeps it for its
    /// fate and a retry; answers its id. Under m_mutex.
    std::string submitPrint(const std::string& kind, const Json& printer, const QByteArray& data, const Json& checkNumber = nullptr);
    std::string handOut(Json job, const Json& checkNumber);
    /// The retry of a kept job as a new job; answers the new id (404 for an unknown one). Under m_mutex.
    std::string retryPrint(const std::string& jobId);
    /// Tells every subscribed device that a job failed and why. Qt thread.
    void printFailed(const std::string& jobId, const std::string& error);
    [[nodiscard]] static QByteArray dayReportPage(const Json& closure);
    [[nodiscard]] static QByteArray shiftReportPage(const Json& shift);
    Caller authenticate(const httplib::Request& request);
    [[nodiscard]] Json meJson(const SeedStaff& staff, const std::string& deviceId) const;
    [[nodiscard]] Json infoJson() const;
    [[nodiscard]] Json configJson() const;
    [[nodiscard]] Json bootstrapJson(const Caller& caller) const;
    [[nodiscard]] Json occupancyOf(const Json& check) const;
    [[nodiscard]] Json cursorJson(qint64 seq) const;
    [[nodiscard]] Json opEvent(const Op& op) const;
    Json command(const Caller& caller, const Json& body);
    /// Hands an on-account payment the command took, or voided, to the cloud's accounts.
    void syncAccountCharges(const Caller& caller, const std::string& type, const Json& payload);
    Json& createCheck(const Caller& caller, const std::string& id, const Json& fields);
    /// The open check of that id, refused when its version is not the expected one.
    Json& openCheckFor(const std::string& id, const Json& expectedVersion);
    /// Bumps each check's version and answers them with their occupancy entries.
    Json afterChange(const std::vector<Json*>& checks);
    [[nodiscard]] Json kitchenViewOf(const Json& check) const;
    /// What a payment covers, checked against the check and kept as the hub writes it.
    [[nodiscard]] Json allocationOf(const Json& check, const Json& allocation) const;
    /// Counts a payment's items or equal share as paid (+1) or gives them back (-1).
    void settleAllocation(Json& check, const Json& allocation, int direction) const;
    [[nodiscard]] const Json* openShift() const;
    [[nodiscard]] Json stockItemsJson() const;
    // Stock cards of the configuration, the draw-down of sent lines and the history (hub_stock.cpp).
    [[nodiscard]] bool stockItemKnown(const std::string& id) const;
    /// Sends a check's unsent lines (or, with a list, those of it that are unsent or held) to the
    /// kitchen as one batch; answers the ids of the lines sent.
    static std::vector<std::string> fireLines(Json& check, const std::set<std::string>* wanted, const std::string& now);
    /// Draws the fired lines' recipes down; answers the changed levels and the new movements.
    Json consumeStock(const Json& check, const std::vector<std::string>& firedLineIds);
    /// Marks the products of cards with "autoSoldOut" that ran out sold out, and takes back the
    /// marks it set once their cards are stocked again; answers the changed marks.
    Json followAutoSoldOut(const std::string& now);
    void installStockRoutes(const DeviceRoute& route);
    [[nodiscard]] Json daySummary(const std::string& businessDate) const;
    /// What an operation's handler works with: who sent it, its payload, the version of the
    /// check it names as the sender saw it, and the time it is applied at.
    struct Operation {
        const Caller& caller;
        const Json& payload;
        const Json& expectedVersion;
        std::string now;
    };
    using OperationHandler = Json (Hub::*)(const Operation& op);
    /// The handler of each operation the hub applies, by operation name (hub_commands.cpp).
    [[nodiscard]] static const std::map<std::string, OperationHandler>& operations();
    Json apply(const Caller& caller, const std::string& type, const Json& payload, const Json& expectedVersion);
    // The check screens' rules before the handlers: target versions, counter checks, held lines
    // at closing, paid lines (hub_check.cpp).
    Json applyChecked(const Caller& caller, const Json& body);
    /// Applies an operation that may lower a check's total, undone and refused when the check's
    /// payments would then stand above it.
    Json keepingPaymentsCovered(const Caller& caller, const std::string& type, const Json& payload, const Json& expectedVersion);
    // Opening, ordering, paying and closing (hub.cpp); lines, moves, the kitchen, stock, shifts
    // and the day (hub_commands.cpp).
    Json checkOpened(const Operation& op);
    Json checkDetailsUpdated(const Operation& op);
    Json checkLinesAdded(const Operation& op);
    Json checkLinesFired(const Operation& op);
    Json checkLineVoided(const Operation& op);
    Json checkBillRequested(const Operation& op);
    Json checkPaymentAdded(const Operation& op);
    Json checkPaymentVoided(const Operation& op);
    Json checkClosed(const Operation& op);
    Json checkVoided(const Operation& op);
    Json productSoldOutSet(const Operation& op);
    Json checkLineUpdated(const Operation& op);
    Json checkLinesRemoved(const Operation& op);
    Json checkLineComplimentarySet(const Operation& op);
    Json checkLineDiscountSet(const Operation& op);
    Json checkDiscountSet(const Operation& op);
    Json checkLinesMoved(const Operation& op);
    Json checkTableChanged(const Operation& op);
    Json checkMerged(const Operation& op);
    Json kitchenStatusSet(const Operation& op);
    Json stockMovementRecorded(const Operation& op);
    Json shiftOpened(const Operation& op);
    Json shiftCashMovementAdded(const Operation& op);
    Json shiftClosed(const Operation& op);
    Json dayClosed(const Operation& op);
    Json& checkById(const std::string& id);
    void recompute(Json& check) const;
    void touch(Json& check) const;
    [[nodiscard]] Json lineFor(const Caller& caller, const Json& input) const;
    /// The line options of `optionIds` for the product (hub_options.cpp); 422 when not allowed.
    [[nodiscard]] Json chosenOptions(const std::string& productId, const Json& optionIds) const;
    [[nodiscard]] static qint64 optionsDelta(const Json& options);
    /// The caller's permissions, widened by the restaurant's point-of-sale settings.
    [[nodiscard]] std::set<std::string> permissionsOf(const Caller& caller) const;

    // Qt side (event loop thread).
    void onFrontConnection();
    void openSubscriber(QTcpSocket* socket, const QByteArray& request);
    void deliver(const Json& event, qint64 seq);
    /// Sends an event outside the operation log (a print failure) to every subscribed device.
    void broadcast(const Json& event);
    [[nodiscard]] bool tokenValid(const std::string& token, const std::string& deviceId);

    Cloud& m_cloud;
    QTcpServer* m_front = nullptr;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_httpThread;
    int m_httpPort = 0;
    int m_port = 0;
    std::vector<QPointer<Subscriber>> m_subscribers;

    mutable std::mutex m_mutex;
    std::vector<Device> m_devices;
    std::deque<Json> m_checks; // a deque: creating a check leaves references to the others valid
    std::vector<Json> m_shifts;
    std::vector<Json> m_dayClosures;
    std::map<std::string, Json> m_stockLevels; // stock item id -> level
    std::vector<Json> m_stockMovements;
    std::vector<Op> m_ops;
    std::map<std::string, Json> m_printJobs; // job id -> {"job": the frame handed out, "checkNumber"}
    std::map<std::string, Json> m_commandResults; // command id -> result
    std::map<std::string, std::string> m_commandFingerprints;
    std::map<std::string, Json> m_soldOut;
    std::set<std::string> m_autoSoldOut; // products the hub itself marked sold out
    qint64 m_nextCheckNumber = 1;
    const qint64 m_epoch = 1;
    std::string m_businessDate; // moves to the next day when a day is closed
    std::vector<std::pair<std::string, std::string>> m_served; // method, pattern
};

} // namespace sandbox
