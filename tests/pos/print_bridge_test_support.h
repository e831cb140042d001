/*
 * Stands in for the bridge's transports and appends one Call to a shared list for each spooler or
 * network job it is given. While gated is set, a job's coroutine waits on an outcome stored in its
 * Call, and the test completes it by index through open or openAll. The flags are read as a job
 * starts, so a test sets them before it sends one.
 */
#pragma once

// Printer access for print bridge tests: records every job, can hold jobs until the test lets
// them finish, and sends network jobs to real loopback printers otherwise.

#include "pos/print_bridge/print_bridge_outcome.h"
#include "pos/print_bridge/print_bridge_transport.h"

#include <stdexcept>
#include <vector>

namespace print_bridge_test {

class ScriptedTransports final : public pos::print_bridge::PrintBridgeTransports {
public:
    struct Call {
        QString kind; // "spooler" or "network"
        QString target;
        qint64 port = 0;
        QByteArray bytes;
        QString document;
        std::shared_ptr<pos::print_bridge::PrintBridgeOutcome> gate;
    };

    std::vector<Call> calls;
    bool gated = false;
    bool spoolerThrows = false;
    bool listingFails = false;
    int listings = 0;
    QList<pos::PosLocalPrinter> printerList {pos::PosLocalPrinter {QStringLiteral("Kasa"), true},
                                             pos::PosLocalPrinter {QStringLiteral("Mutfak"), false}};

    QCoro::Task<QList<pos::PosLocalPrinter>> printers() override
    {
        // Counted before the failure check, so a listing that throws still shows up in listings.
        ++listings;
        if (listingFails)
            throw std::runtime_error("no spooler");
        co_return printerList;
    }

    QCoro::Task<pos::print_bridge::PrintBridgeResult> spooler(QString printerName, QByteArray bytes, QString documentName) override
    {
        // Recorded before the throw below, so a failed worker still leaves its Call behind with a
        // null gate.
        calls.push_back(Call {QStringLiteral("spooler"), printerName, 0, bytes, documentName, nullptr});
        if (spoolerThrows)
            throw std::runtime_error("worker failed");
        if (gated) {
            auto gate = std::make_shared<pos::print_bridge::PrintBridgeOutcome>();
            // Nothing suspends between the push_back and this line, so back() is still this job's
            // Call.
            calls.back().gate = gate;
            pos::print_bridge::PrintBridgeOutcomeAwaiter awaiter(gate);
            co_return co_await awaiter;
        }
        co_return pos::print_bridge::PrintBridgeResult::success();
    }

    QCoro::Task<pos::print_bridge::PrintBridgeResult> network(QString host, qint64 port, QByteArray bytes) override
    {
        calls.push_back(Call {QStringLiteral("network"), host, port, bytes, QString(), nullptr});
        if (gated) {
            auto gate = std::make_shared<pos::print_bridge::PrintBridgeOutcome>();
            calls.back().gate = gate;
            pos::print_bridge::PrintBridgeOutcomeAwaiter awaiter(gate);
            co_return co_await awaiter;
        }
        auto task = pos::print_bridge::sendRawTcp(host, port, bytes);
        co_return co_await std::move(task);
    }

    void open(std::size_t index, const pos::print_bridge::PrintBridgeResult& result)
    {
        // An index past the end or a job without a gate is ignored, which lets openAll run over a
        // mix of held and finished jobs.
        if (index < calls.size() && calls[index].gate)
            calls[index].gate->finish(result);
    }
    void openAll()
    {
        for (std::size_t i = 0; i < calls.size(); ++i)
            open(i, pos::print_bridge::PrintBridgeResult::success());
    }
};

} // namespace print_bridge_test
