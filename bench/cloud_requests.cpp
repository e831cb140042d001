// Cloud client costs against plain libcurl in the same run:
//  - 1,000 sequential GETs through Api::request beside a blocking libcurl easy loop on one reused
//    connection (target: the ratio stays within 1.2);
//  - 100 concurrent requests, measuring the longest pause of the event loop (target: < 16 ms).

#include "base/async.h"
#include "cloud/api.h"
#include "cloud/session_vault.h"
#include "net/http_client.h"
#include "platform/secure_store.h"

#include "support/ratio_reporter.h"
#include "listen_queue.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <thread>

namespace {

// Runs an HTTP server on a thread of its own and times the cloud client against it. Both
// benchmarks start a LocalServer, get an Api from signedInApi with a stored session already
// restored, and then turn the Qt event loop until their coroutine is done. One sends requests
// strictly one after another and repeats them with libcurl; the other starts a batch together
// while a timer watches the loop. The server is created before the Api in both, so the client is
// gone before the server stops. Their counters reach main through the reporter, by benchmark and
// counter name.
class LocalServer {
public:
    LocalServer()
    {
        // httplib keeps a worker busy for as long as a connection stays open, so the pool is
        // larger than the 100 requests sent at once.
        m_server.new_task_queue = [] { return new httplib::ThreadPool(128); };
        // Idle connections give their worker back after one second, which also bounds how long
        // shutdown waits for them.
        m_server.set_keep_alive_timeout(1);
        m_server.set_tcp_nodelay(true);
        m_server.Get("/v1/ping", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"data":{"ok":true,"items":[1,2,3]}})", "application/json");
        });
        // Port 0 lets the system choose a free port. Binding happens before the thread starts, so
        // the port is known to the constructor.
        m_port = sandbox::bindWithLongQueue(m_server, "127.0.0.1", 0);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Returns only once the server is running, so callers may connect straight away.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalServer()
    {
        // listen_after_bind blocks its thread until stop() is called, so joining first would wait
        // forever.
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// Returns an Api whose session has been restored from an in-memory store. The session has to be
// written before restore() is started.
std::unique_ptr<cloud::Api> signedInApi(int port)
{
    auto store = std::make_shared<platform::MemorySecureStore>();
    // Both tokens expire a day from now, so they stay valid for the whole run.
    const QString later = QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate);
    const Json session = {{"user", {{"id", "u"}, {"role", "RESTAURANT_STAFF"}, {"restaurantId", "r"}, {"centerId", "c"}}},
                          {"tokens",
                           {{"accessToken", "a"},
                            {"accessTokenExpiresAt", later.toStdString()},
                            {"refreshToken", "r"},
                            {"refreshTokenExpiresAt", later.toStdString()}}}};
    store->setValue(cloud::kSessionKey, QString::fromStdString(session.dump()));
    cloud::Api::Options options;
    options.baseUrl = QStringLiteral("http://127.0.0.1:%1/v1").arg(port);
    net::HttpClientOptions http;
    // Keeps proxy settings of the machine out of the measurement; the libcurl side does the same
    // with CURLOPT_NOPROXY.
    http.useEnvironmentProxy = false;
    options.client = std::make_shared<net::HttpClient>(http);
    options.vault = cloud::createVault(cloud::kSessionKey, store);
    auto api = std::make_unique<cloud::Api>(options);
    auto restore = core::SharedResult<void>::start(api->restore());
    // restore() needs the event loop to make progress, so the loop is turned here, sleeping
    // between events.
    while (!restore.isDone())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return api;
}

// Awaits each reply before sending the next request, so no two overlap, as in the blocking libcurl
// loop.
QCoro::Task<void> sequential(cloud::Api* api, int count)
{
    for (int i = 0; i < count; ++i)
        benchmark::DoNotOptimize(co_await api->request(QStringLiteral("/ping")));
}

// Waits in the event loop as the application does. (`processEvents` with a time limit drops
// `WaitForMoreEvents` and so never blocks: a loop around it spins the core the server needs.)
void runUntilDone(const core::SharedResult<void>& work)
{
    while (!work.isDone())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Drops the body but reports all bytes as taken; libcurl treats a smaller number as a write error
// and aborts the transfer.
size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

void BM_SequentialGets(benchmark::State& state)
{
    LocalServer server;
    auto api = signedInApi(server.port());
    const int count = 1000;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/v1/ping";
    double apiMs = 0;
    double curlMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        runUntilDone(core::SharedResult<void>::start(sequential(api.get(), count)));
        apiMs += static_cast<double>(timer.nsecsElapsed()) / 1e6;

        // Creating the handle and its headers counts towards the libcurl time, though it happens
        // once per 1,000 requests.
        timer.restart();
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
        curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
        // The same token as in the stored session of signedInApi.
        headers = curl_slist_append(headers, "Authorization: Bearer a");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        // Reusing one handle lets libcurl keep its connection open between requests.
        for (int i = 0; i < count; ++i)
            curl_easy_perform(easy);
        // libcurl does not copy the header list, so it may be freed only after the last transfer.
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
        curlMs += static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    // The times are sums over the iterations, so they are divided here; the ratio needs no
    // division, as both sums cover the same iterations.
    state.counters["api_ms"] = apiMs / static_cast<double>(state.iterations());
    state.counters["curl_ms"] = curlMs / static_cast<double>(state.iterations());
    state.counters["ratio"] = apiMs / curlMs;
}
BENCHMARK(BM_SequentialGets)->Unit(benchmark::kMillisecond)->Iterations(3);

// Starts all requests before awaiting the first, so they are in flight together. Awaiting them in
// order afterwards does not serialise them; it ends when the slowest is done.
QCoro::Task<void> concurrent(cloud::Api* api, int count)
{
    std::vector<core::SharedResult<Json>> all;
    for (int i = 0; i < count; ++i)
        all.push_back(core::SharedResult<Json>::start(api->request(QStringLiteral("/ping"))));
    for (auto& one : all)
        benchmark::DoNotOptimize(co_await one);
}

void BM_ConcurrentLoopStall(benchmark::State& state)
{
    LocalServer server;
    auto api = signedInApi(server.port());
    double worstMs = 0;
    for (auto _ : state) {
        // A 1 ms heartbeat: the largest gap between beats is the longest stall of the loop.
        QElapsedTimer beat;
        beat.start();
        // Starting at 0 means the wait for the first beat counts as a gap too.
        qint64 last = 0;
        qint64 worst = 0;
        QTimer heart;
        // Precise timers aim at millisecond accuracy, while the default coarse type may drift and
        // blur the gaps.
        heart.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heart, &QTimer::timeout, [&] {
            const qint64 now = beat.nsecsElapsed();
            // With beats at 1, 2 and 9 ms the gaps are 1, 1 and 7, so worst ends at 7 ms.
            worst = std::max(worst, now - last);
            last = now;
        });
        heart.start(1);
        runUntilDone(core::SharedResult<void>::start(concurrent(api.get(), 100)));
        heart.stop();
        // Keeps the worst gap over all iterations, not an average that would hide a single long
        // stall.
        worstMs = std::max(worstMs, static_cast<double>(worst) / 1e6);
    }
    state.counters["worst_stall_ms"] = worstMs;
}
BENCHMARK(BM_ConcurrentLoopStall)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto reporter = bench::runBenchmarks(argc, argv);
    // Without a reporter there are no counters to read, so the run ends with an error code.
    if (!reporter)
        return 1;
    bench::printRatio("1,000 sequential requests, Api::request / plain libcurl on one connection",
                      reporter->medianCounter("BM_SequentialGets", "api_ms"), reporter->medianCounter("BM_SequentialGets", "curl_ms"), 1.2);
    bench::printLimit("longest pause of the event loop during 100 concurrent requests",
                      reporter->medianCounter("BM_ConcurrentLoopStall", "worst_stall_ms"), "ms", 16.0);
    return 0;
}
