#pragma once

#include "base/timer.h"
#include "map_tiles/logger.h"
#include "map_tiles/provider/tile_http_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QStringList>

#include <functional>

namespace map_testing {

class RecordingLogger final : public maps::Logger {
public:
    void warn(const QString& message) override { warnings.append(message); }
    QStringList warnings;
};

/// An HTTP client whose answers a test scripts: each request is recorded with the clock's time,
/// and answered by `answer` after `latencyMs` on the current clock (so a test clock controls it).
class FakeHttpClient final : public maps::TileHttpClient {
public:
    struct Seen {
        maps::TileHttpRequest request;
        qint64 atMs;
    };
    using Answer = std::function<maps::TileHttpResponse(const maps::TileHttpRequest&)>;

    explicit FakeHttpClient(Answer a = {}, qint64 latency = 0)
        : answer(std::move(a))
        , latencyMs(latency)
    {
    }

    QCoro::Task<maps::TileHttpResponse> get(maps::TileHttpRequest request) override
    {
        if (closed)
            throw maps::TileHttpError("client closed");
        requests.push_back({request, core::Clock::current().monotonicMs()});
        if (latencyMs > 0)
            co_await core::delay(latencyMs);
        if (!answer)
            throw maps::TileHttpError("connection refused");
        co_return answer(request);
    }
    void close() override { closed = true; }

    [[nodiscard]] int count() const { return int(requests.size()); }

    Answer answer;
    qint64 latencyMs = 0;
    std::vector<Seen> requests;
    bool closed = false;
};

inline maps::TileHttpResponse reply(int status, QByteArray body = {})
{
    maps::TileHttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

/// An application support folder of the test's own, in Qt's test location: other tests that
/// clear the shared one may run at the same time in other processes, and so may this test in
/// another checkout's run on the same account (the folder is named after the process).
class OwnSupportFolder final {
public:
    OwnSupportFolder()
        : m_name(QCoreApplication::applicationName())
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(QStringLiteral("map_tests_own_support_") + QString::number(QCoreApplication::applicationPid()));
        QDir(path()).removeRecursively();
    }
    ~OwnSupportFolder()
    {
        QDir(path()).removeRecursively();
        QCoreApplication::setApplicationName(m_name);
        QStandardPaths::setTestModeEnabled(false);
    }
    OwnSupportFolder(const OwnSupportFolder&) = delete;
    OwnSupportFolder& operator=(const OwnSupportFolder&) = delete;

private:
    static QString path() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }
    QString m_name;
};

} // namespace map_testing
