// The hosted service under load, beside a bare libsoup server that answers a
// fixed body, in one run: many concurrent keep-alive clients on loopback
// asking for the session and the account status of a stored session, on
// SQLite and on PostgreSQL; and the time to the first event of a chat stream.
// Run by hand:
//   build/bench/bench-CloudServiceBench
// PostgreSQL: ORVANE_BENCH_POSTGRESQL (a postgresql:// address), or else a
// throwaway cluster made with scripts/postgres-cluster.
#include "support/CloudServiceProcess.h"
#include "support/ThreadedHttpServer.h"

#include <benchmark/benchmark.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using orvane::testing::CloudServiceProcess;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int clients = 32;
constexpr auto runFor = std::chrono::seconds(3);

// A bare libsoup server on its own thread and main context.
class BareServer {
public:
    BareServer()
        : server_(
              +[](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
                  static const char body[] = R"({"user":{"id":"BENCH","isAnonymous":true}})";
                  soup_server_message_set_status(message, 200, nullptr);
                  soup_server_message_set_response(message, "application/json", SOUP_MEMORY_STATIC, body,
                                                   sizeof body - 1);
              },
              nullptr) {}
    int port() const { return server_.port(); }

private:
    orvane::testing::ThreadedHttpServer server_;
};

int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool sendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads one response with a Content-Length body; its status, or 0.
int readResponse(int fd, std::string& buffer) {
    for (;;) {
        auto end = buffer.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::size_t length = 0;
            auto at = buffer.find("Content-Length: ");
            if (at != std::string::npos && at < end)
                length = std::stoul(buffer.substr(at + 16));
            if (buffer.size() >= end + 4 + length) {
                int status = std::atoi(buffer.c_str() + 9);
                buffer.erase(0, end + 4 + length);
                return status;
            }
        }
        char chunk[8192];
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return 0;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

struct LoadResult {
    double requestsPerSecond = 0;
    double p50Microseconds = 0;
    double p99Microseconds = 0;
    long failures = 0;
};

// Many clients, each with its own keep-alive connection, asking as fast as
// they are answered.
LoadResult load(int port, const std::string& request) {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<double> latencies;
    std::atomic<long> failures{0};
    std::vector<std::thread> threads;
    auto started = Clock::now();
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] {
            std::vector<double> mine;
            int fd = connectTo(port);
            std::string buffer;
            while (fd >= 0 && !stop) {
                auto sent = Clock::now();
                if (!sendAll(fd, request) || readResponse(fd, buffer) != 200) {
                    ++failures;
                    break;
                }
                mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
            }
            if (fd >= 0)
                close(fd);
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    std::this_thread::sleep_for(runFor);
    stop = true;
    for (auto& thread : threads)
        thread.join();
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    LoadResult result;
    result.failures = failures;
    if (latencies.empty())
        return result;
    std::sort(latencies.begin(), latencies.end());
    result.requestsPerSecond = static_cast<double>(latencies.size()) / seconds;
    result.p50Microseconds = latencies[latencies.size() / 2];
    result.p99Microseconds = latencies[latencies.size() * 99 / 100];
    return result;
}

std::string getRequest(int port, const std::string& path, const std::string& token) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nAuthorization: Bearer " + token + "\r\nContent-Type: application/json\r\n\r\n";
}

std::string anonymousToken(int port) {
    int fd = connectTo(port);
    sendAll(fd, "POST /api/auth/sign-in/anonymous HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n"
                "Content-Type: application/json\r\n\r\n{}");
    std::string buffer;
    char chunk[4096];
    while (buffer.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    auto at = buffer.find("set-auth-token: ");
    if (at == std::string::npos)
        at = buffer.find("Set-Auth-Token: ");
    return at == std::string::npos ? "" : buffer.substr(at + 16, 43);
}

double bareRate = 0;

void report(benchmark::State& state, const LoadResult& result) {
    state.counters["req/s"] = result.requestsPerSecond;
    state.counters["p50_us"] = result.p50Microseconds;
    state.counters["p99_us"] = result.p99Microseconds;
    state.counters["failures"] = static_cast<double>(result.failures);
    if (bareRate > 0)
        state.counters["x_bare"] = result.requestsPerSecond / bareRate;
}

// A throwaway PostgreSQL cluster for the run, unless one is given.
class BenchPostgreSQL {
public:
    BenchPostgreSQL() {
        if (const char* given = std::getenv("ORVANE_BENCH_POSTGRESQL"); given && *given) {
            url_ = given;
            return;
        }
        folder_ =
            std::filesystem::temp_directory_path() / ("orvane-bench-postgresql-" + std::to_string(getpid()));
        url_ = run("start");
    }
    ~BenchPostgreSQL() {
        if (!folder_.empty())
            run("destroy");
    }
    const std::string& url() const { return url_; }

private:
    std::string run(const char* command) {
        std::string line = std::string(ORVANE_SOURCE_DIR "/scripts/postgres-cluster ") + command + " '" +
                           folder_.string() + "'";
        gchar* out = nullptr;
        g_spawn_command_line_sync(line.c_str(), &out, nullptr, nullptr, nullptr);
        std::string text = out ? out : "";
        g_free(out);
        return text.substr(0, text.find('\n'));
    }
    std::filesystem::path folder_;
    std::string url_;
};

CloudServiceProcess& service(bool postgresql) {
    static std::unique_ptr<BenchPostgreSQL> database;
    static std::unique_ptr<CloudServiceProcess> services[2];
    auto& slot = services[postgresql];
    if (!slot) {
        CloudServiceProcess::Options options;
        if (postgresql) {
            database = std::make_unique<BenchPostgreSQL>();
            options.database = database->url();
        }
        slot = std::make_unique<CloudServiceProcess>(options);
    }
    return *slot;
}

void BM_BareLibsoupServer(benchmark::State& state) {
    BareServer bare;
    for (auto _ : state) {
        auto result =
            load(bare.port(), getRequest(bare.port(), "/api/auth/get-session", std::string(43, 'A')));
        bareRate = result.requestsPerSecond;
        report(state, result);
    }
}

void BM_Service(benchmark::State& state, bool postgresql, const char* path) {
    auto& cloud = service(postgresql);
    std::string token = anonymousToken(cloud.port());
    if (token.empty()) {
        state.SkipWithError("no session");
        return;
    }
    for (auto _ : state)
        report(state, load(cloud.port(), getRequest(cloud.port(), path, token)));
}

// Time from sending a chat request to the first "data: " line, one at a time.
void BM_ChatFirstEvent(benchmark::State& state) {
    auto& cloud = service(false);
    int port = cloud.port();
    std::string token = anonymousToken(port);
    std::string body = nlohmann::json{
        {"message", "What does the museum cost?"},
        {"context",
         {{"title", "Museum"},
          {"text", "The museum opens at nine. Tickets cost twelve euros. The cafe "
                   "closes at five."}}},
        {"history", nlohmann::json::array()},
        {"reasoningEffort",
         "low"}}.dump();
    std::string request =
        "POST /api/ai/chat HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nAuthorization: Bearer " + token +
        "\r\nAccept: text/event-stream\r\nContent-Type: application/json\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    std::vector<double> firsts;
    for (auto _ : state) {
        int fd = connectTo(port);
        auto sent = Clock::now();
        sendAll(fd, request);
        std::string buffer;
        char chunk[4096];
        while (buffer.find("data: ") == std::string::npos) {
            ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        firsts.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        close(fd);
    }
    std::sort(firsts.begin(), firsts.end());
    state.counters["p50_ms"] = firsts[firsts.size() / 2];
    state.counters["p99_ms"] = firsts[firsts.size() * 99 / 100];
    state.counters["max_ms"] = firsts.back();
    state.counters["within_50ms"] =
        static_cast<double>(std::count_if(firsts.begin(), firsts.end(), [](double ms) { return ms <= 50; })) /
        static_cast<double>(firsts.size());
}

} // namespace

BENCHMARK(BM_BareLibsoupServer)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Service, SQLite_GetSession, false, "/api/auth/get-session")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Service, SQLite_AccountStatus, false, "/api/account")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Service, PostgreSQL_GetSession, true, "/api/auth/get-session")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Service, PostgreSQL_AccountStatus, true, "/api/account")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ChatFirstEvent)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);
