// The hosted service under load, beside a bare libsoup server that answers a
// fixed body, in one run: many concurrent keep-alive clients on loopback
// asking for the session and the account status of a stored session, on
// SQLite and on PostgreSQL; 1,000 clients at once each signing in, asking
// for the session, chatting about a page and signing out, against the
// service on both and against a bare libsoup server in a process of its own
// (the service's own backlog given to it too), with the 99th percentile of
// each step, the errors and each server's peak memory; and the time to the
// first event of a chat stream. Run by hand:
//   build/bench/bench-CloudServiceBench
//   build/bench/bench-CloudServiceBench --benchmark_filter=ThousandClients
// PostgreSQL: ORVANE_BENCH_POSTGRESQL (a postgresql:// address), or else a
// throwaway cluster made with scripts/postgres-cluster.
#include "support/CloudServiceProcess.h"
#include "support/LoopbackSocket.h"
#include "support/ThreadedHttpServer.h"

#include <benchmark/benchmark.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using orvane::testing::CloudServiceProcess;
using orvane::testing::connectToLoopback;
using Clock = std::chrono::steady_clock;

namespace {

// Threads started by load(), each with one connection and one request in flight at a time.
constexpr int clients = 32;
constexpr auto runFor = std::chrono::seconds(3);

// A bare libsoup server on its own thread and main context.
class BareServer {
public:
    // Every path gets the same answer. The body is static because SOUP_MEMORY_STATIC makes libsoup
    // refer to the bytes without copying them, and sizeof body - 1 leaves out the closing zero.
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

// send() may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a connection closed by the server into a false result; otherwise SIGPIPE would end the
// whole benchmark.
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
    // The buffer belongs to the caller and lives as long as the connection. The loop first looks
    // at what is already there and calls recv() only while the response is incomplete.
    for (;;) {
        auto end = buffer.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::size_t length = 0;
            auto at = buffer.find("Content-Length: ");
            // A match past the end of the headers would be body text, so it is not taken. The
            // value starts 16 characters on, after the name, the colon and the space; without the
            // header the body counts as empty.
            if (at != std::string::npos && at < end)
                length = std::stoul(buffer.substr(at + 16));
            // The headers end at "end", followed by four bytes of line breaks and the body. With
            // end = 100 and a length of 41, the response is complete at 145 bytes.
            if (buffer.size() >= end + 4 + length) {
                // "HTTP/1.1 " is nine characters long, so the status code starts at offset 9.
                int status = std::atoi(buffer.c_str() + 9);
                // Only this response is removed; bytes after it stay for the next call.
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
            // Each thread collects its own times and takes the lock once at the end, so the
            // clients do not wait for each other while they are being measured.
            std::vector<double> mine;
            int fd = connectToLoopback(port);
            std::string buffer;
            // The flag is looked at between requests, so a request under way when time runs out is
            // still finished and counted.
            while (fd >= 0 && !stop) {
                auto sent = Clock::now();
                // Any answer but 200 ends this client. It adds one failure and no latency, so a
                // client fails at most once and the rate drops with every client lost.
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
    // Taken after the joins, so the time spent on the last requests is in the divisor just as
    // those requests are in the count.
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    LoadResult result;
    result.failures = failures;
    // With no samples the rate and percentiles stay at zero; the indexing below needs at least
    // one.
    if (latencies.empty())
        return result;
    std::sort(latencies.begin(), latencies.end());
    result.requestsPerSecond = static_cast<double>(latencies.size()) / seconds;
    result.p50Microseconds = latencies[latencies.size() / 2];
    // The index is rounded down and stays below the size: 1,000 samples give index 990, and a
    // single sample gives 0.
    result.p99Microseconds = latencies[latencies.size() * 99 / 100];
    return result;
}

// No Connection header is sent because HTTP/1.1 keeps the connection open by default, which load()
// relies on to send this same text again and again.
std::string getRequest(int port, const std::string& path, const std::string& token) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nAuthorization: Bearer " + token + "\r\nContent-Type: application/json\r\n\r\n";
}

std::string anonymousToken(int port) {
    int fd = connectToLoopback(port);
    sendAll(fd, "POST /api/auth/sign-in/anonymous HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n"
                "Content-Type: application/json\r\n\r\n{}");
    std::string buffer;
    char chunk[4096];
    // Only the headers are read, as the token is in one of them, and the connection is then
    // closed.
    while (buffer.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    // Header names may come in either spelling. Both are 16 characters long with the colon and
    // space, and the 43 characters after that are the token. An empty string means that there was
    // none, which BM_Service turns into a skipped benchmark.
    auto at = buffer.find("set-auth-token: ");
    if (at == std::string::npos)
        at = buffer.find("Set-Auth-Token: ");
    return at == std::string::npos ? "" : buffer.substr(at + 16, 43);
}

// Shared between benchmarks: BM_BareLibsoupServer sets it and report() divides by it. The bare
// server is therefore registered first; if a filter leaves it out, this stays 0 and x_bare is not
// shown.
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
        // When an address is given, folder_ stays empty, and that is how the destructor knows
        // there is no cluster of its own to destroy.
        if (const char* given = std::getenv("ORVANE_BENCH_POSTGRESQL"); given && *given) {
            url_ = given;
            return;
        }
        folder_ =
            std::filesystem::temp_directory_path() / ("orvane-bench-postgresql-" + std::to_string(getpid()));
        // The script's first line of output for "start" is taken as the database address.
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
        // GLib splits the line by shell quoting rules without starting a shell, so the single
        // quotes keep a folder with spaces as one argument. Only standard output is collected; if
        // the script cannot be started, "out" stays null and the result is an empty string.
        g_spawn_command_line_sync(line.c_str(), &out, nullptr, nullptr, nullptr);
        std::string text = out ? out : "";
        g_free(out);
        return text.substr(0, text.find('\n'));
    }
    std::filesystem::path folder_;
    std::string url_;
};

// Starts each service on first use and keeps it until the program ends, so the benchmarks that
// call this share one process per database. A filtered run starts only what it needs. The cluster
// is declared before the services and is thus destroyed after them, while no service is using it
// any more.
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
        // The made-up token is as long as a real one, so the bare server reads a request of the
        // same form and size as the service does.
        auto result =
            load(bare.port(), getRequest(bare.port(), "/api/auth/get-session", std::string(43, 'A')));
        bareRate = result.requestsPerSecond;
        report(state, result);
    }
}

void BM_Service(benchmark::State& state, bool postgresql, const char* path) {
    auto& cloud = service(postgresql);
    // One session serves all the clients of the run; signing in is not part of this measurement.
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
    // Each iteration opens its own connection, so the server is told to close it after the answer.
    std::string request =
        "POST /api/ai/chat HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nAuthorization: Bearer " + token +
        "\r\nAccept: text/event-stream\r\nContent-Type: application/json\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    std::vector<double> firsts;
    for (auto _ : state) {
        int fd = connectToLoopback(port);
        // The clock for the counters starts once the connection is made. The benchmark's own time
        // per iteration also includes connecting and closing.
        auto sent = Clock::now();
        sendAll(fd, request);
        std::string buffer;
        char chunk[4096];
        // The search covers everything received so far, so a "data: " split between two reads is
        // still found.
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
    // With the 200 iterations registered below, this is index 198 of the sorted times, the second
    // slowest; the median is index 100.
    state.counters["p99_ms"] = firsts[firsts.size() * 99 / 100];
    state.counters["max_ms"] = firsts.back();
    // A share from 0 to 1, not a count: 190 of 200 within the limit give 0.95.
    state.counters["within_50ms"] =
        static_cast<double>(std::count_if(firsts.begin(), firsts.end(), [](double ms) { return ms <= 50; })) /
        static_cast<double>(firsts.size());
}

// --- 1,000 clients, each a whole session -----------------------------------

constexpr int journeyClients = 1000;
// With four steps a round, a run without errors makes 1,000 * 3 * 4 = 12,000 calls.
constexpr int journeyRounds = 3;

const char* const bareServerVariable = "ORVANE_BENCH_BARE_SERVER";

// The bare server of the journey: a process of its own (started from this
// program with the variable set), so its memory is its own. It answers each
// step with a fixed body of the service's form.
[[maybe_unused]] const bool bareServerProcess = [] {
    // This runs while the program's globals are being initialised, before main(). In the child the
    // variable is set and the lambda never returns, so no benchmark starts there; in a normal run
    // it returns false at once.
    if (!std::getenv(bareServerVariable))
        return false;
    SoupServer* server = soup_server_new("server-header", "bare", nullptr);
    soup_server_add_handler(
        server, nullptr,
        +[](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer) {
            std::string_view at = path;
            SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
            soup_server_message_set_status(message, 200, nullptr);
            // journey() gives up on a client whose token is not 43 characters long, so the bare
            // server has to send one as well.
            if (at == "/api/auth/sign-in/anonymous")
                soup_message_headers_replace(headers, "set-auth-token",
                                             "BAREBAREBAREBAREBAREBAREBAREBAREBAREBAREBAR");
            // The chat step looks for "data: " in the body and the session step for "user", so the
            // chat gets an event stream and every other path the JSON below.
            if (at == "/api/ai/chat") {
                static const char stream[] = "data: {\"type\":\"text\",\"text\":\"It costs two euros.\"}\n\n"
                                             "data: [DONE]\n\n";
                soup_server_message_set_response(message, "text/event-stream", SOUP_MEMORY_STATIC, stream,
                                                 sizeof stream - 1);
                return;
            }
            static const char body[] = R"({"user":{"id":"BARE","isAnonymous":true}})";
            soup_server_message_set_response(message, "application/json", SOUP_MEMORY_STATIC, body,
                                             sizeof body - 1);
        },
        nullptr, nullptr);
    GSocket* socket =
        g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr);
    // Must be set before g_socket_listen(). A thousand clients connect at nearly the same moment,
    // and a short queue would measure refused or repeated connection attempts instead of the
    // server.
    g_socket_set_listen_backlog(socket, 4096);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system choose a free port; the real number is read back after the socket is
    // bound.
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    if (!g_socket_bind(socket, address, TRUE, nullptr) || !g_socket_listen(socket, nullptr) ||
        !soup_server_listen_socket(server, socket, static_cast<SoupServerListenOptions>(0), nullptr))
        std::_Exit(1);
    GSocketAddress* local = g_socket_get_local_address(socket, nullptr);
    std::printf("%d\n", g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local)));
    // Standard output is a pipe here and would be buffered. As the main loop does not return, the
    // parent would wait for the port forever without this flush.
    std::fflush(stdout);
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
    std::_Exit(0);
}();

// Starts this program again as the bare server and learns its port through a pipe. A failure at
// any point leaves port() at 0, which BM_ThousandClients checks before it starts the clients.
class BareServerProcess {
public:
    BareServerProcess() {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            // Set after the fork, so only the child sees it and the parent stays an ordinary
            // benchmark.
            setenv(bareServerVariable, "1", 1);
            execl("/proc/self/exe", "bench-CloudServiceBench", nullptr);
            // Reached only when execl() fails. The child must not go on, or it would run the
            // parent's code a second time.
            std::_Exit(1);
        }
        // The parent gives up its own writing end. Otherwise, if the child died before printing,
        // read() would never see the end of the pipe and would block.
        close(out[1]);
        char line[32] = {};
        // Waits until the child has printed its port, which it does only after it listens, so
        // clients can connect as soon as the constructor returns. One byte is left over to end the
        // string.
        ssize_t got = read(out[0], line, sizeof line - 1);
        close(out[0]);
        port_ = got > 0 ? std::atoi(line) : 0;
    }
    ~BareServerProcess() {
        // The check is essential: kill() with -1 would signal every process this user may signal.
        // waitpid() then collects the child so that it does not stay behind as a zombie.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// Peak and present resident memory of a process, in MiB.
std::pair<double, double> memoryOf(pid_t pid) {
    // The kernel gives these values in kB, so "VmHWM: 20480 kB" becomes 20 MiB. If the process is
    // gone, the file cannot be read and both values stay 0.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    double peak = 0, now = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            peak = std::stod(line.substr(6)) / 1024;
        if (line.rfind("VmRSS:", 0) == 0)
            now = std::stod(line.substr(6)) / 1024;
    }
    return {peak, now};
}

// Reads one response: its status and body (Content-Length or chunked).
int readWhole(int fd, std::string& buffer, std::string* body) {
    auto fill = [&] {
        char chunk[16384];
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    };
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
        if (!fill())
            return 0;
    int status = std::atoi(buffer.c_str() + 9);
    std::string original = buffer.substr(0, end);
    // The lower-case copy is for finding header names in any spelling; the original is kept
    // because the token is case-sensitive. Both have the same length, so a position found in one
    // is valid in the other.
    std::string headers = original;
    for (auto& c : headers)
        c = static_cast<char>(g_ascii_tolower(c));
    buffer.erase(0, end + 4);
    std::string content;
    if (auto at = headers.find("content-length: "); at != std::string::npos) {
        std::size_t length = std::stoul(headers.substr(at + 16));
        while (buffer.size() < length)
            if (!fill())
                return 0;
        content = buffer.substr(0, length);
        buffer.erase(0, length);
    } else if (headers.find("transfer-encoding: chunked") != std::string::npos) {
        for (;;) {
            std::size_t line;
            while ((line = buffer.find("\r\n")) == std::string::npos)
                if (!fill())
                    return 0;
            // The chunk size is hexadecimal. For "1a" the size is 26 and line is 2, so the loop
            // below waits for 2 + 2 + 26 + 2 = 32 bytes: the size line, the data and the line
            // break after each.
            std::size_t size = std::stoul(buffer.substr(0, line), nullptr, 16);
            while (buffer.size() < line + 2 + size + 2)
                if (!fill())
                    return 0;
            content += buffer.substr(line + 2, size);
            buffer.erase(0, line + 2 + size + 2);
            // The empty last chunk is removed from the buffer before the loop ends, so the
            // connection is ready for the next request.
            if (size == 0)
                break;
        }
    }
    if (body)
        *body = std::move(content);
    buffer.clear();
    // For a sign-in the caller gets the token in place of the body, which is how journey() fills
    // "token" with the same call it uses for the other steps.
    if (headers.find("set-auth-token: ") != std::string::npos && body)
        *body = original.substr(headers.find("set-auth-token: ") + 16, 43);
    return status;
}

// The path is given without "/api/". The body's type and length are announced only for POST, so a
// GET must pass an empty body.
std::string call(const std::string& method, const std::string& path, int port, const std::string& token,
                 const std::string& body) {
    std::string text =
        method + " /api/" + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (!token.empty())
        text += "Authorization: Bearer " + token + "\r\n";
    if (method == "POST")
        text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

struct JourneyResult {
    // The order is sign-in, session, chat and sign-out; the names in reportJourney() follow the
    // same order.
    std::array<std::vector<double>, 4> milliseconds; // per step
    long errors = 0;
};

// Each client: its own keep-alive connection, all starting together, each
// round a new anonymous session, its session, a chat about a page, and its
// sign-out.
JourneyResult journey(int port) {
    std::string page = "The museum opens at nine. ";
    for (int i = 0; i < 60; ++i)
        page += "Room " + std::to_string(i) + " shows paintings of the coast and the harbour. ";
    page += "Tickets cost twelve euros.";
    const std::string chat =
        nlohmann::json{{"message", "What do tickets cost?"},
                       {"context", {{"title", "Museum"}, {"url", "https://museum.example/"}, {"text", page}}},
                       {"history", nlohmann::json::array()}}
            .dump();
    JourneyResult result;
    std::mutex mutex;
    std::atomic<int> ready = 0;
    std::atomic<bool> go = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < journeyClients; ++i)
        threads.emplace_back([&] {
            std::array<std::vector<double>, 4> mine;
            long errors = 0;
            int fd = connectToLoopback(port);
            // Counted even if the connection failed. The main thread waits for all 1,000, so a
            // client that left without counting would block the run for good.
            ++ready;
            while (!go)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::string buffer;
            for (int round = 0; fd >= 0 && round < journeyRounds; ++round) {
                std::string token;
                auto step = [&](int index, const std::string& request, std::string* body) {
                    auto sent = Clock::now();
                    bool ok = sendAll(fd, request) && readWhole(fd, buffer, body) == 200;
                    // The time is kept whether or not the step succeeded, so slow failures also
                    // show in the percentiles.
                    mine[index].push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
                    return ok;
                };
                std::string answer;
                // The conditions run from left to right and stop at the first failure, so a later
                // step is not sent without the token or answer it depends on. A failure ends all
                // remaining rounds of this client and counts as one error.
                if (!step(0, call("POST", "auth/sign-in/anonymous", port, "", "{}"), &token) ||
                    token.size() != 43 ||
                    !step(1, call("GET", "auth/get-session", port, token, ""), &answer) ||
                    answer.find("\"user\"") == std::string::npos ||
                    !step(2, call("POST", "ai/chat", port, token, chat), &answer) ||
                    answer.find("data: ") == std::string::npos ||
                    !step(3, call("POST", "auth/sign-out", port, token, "{}"), &answer)) {
                    ++errors;
                    break;
                }
            }
            if (fd < 0)
                ++errors;
            else
                close(fd);
            std::lock_guard lock(mutex);
            result.errors += errors;
            for (std::size_t s = 0; s < mine.size(); ++s)
                result.milliseconds[s].insert(result.milliseconds[s].end(), mine[s].begin(), mine[s].end());
        });
    while (ready < journeyClients)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Connections are made by now, so no step's time includes connecting. The clients check the
    // flag about once a millisecond and therefore start close together.
    go = true;
    for (auto& thread : threads)
        thread.join();
    return result;
}

void reportJourney(benchmark::State& state, const JourneyResult& result, pid_t server, double seconds) {
    const char* names[] = {"signin", "session", "chat", "signout"};
    std::size_t calls = 0;
    for (std::size_t s = 0; s < result.milliseconds.size(); ++s) {
        // A copy, because the result is constant and sorting changes the order.
        auto sorted = result.milliseconds[s];
        calls += sorted.size();
        if (sorted.empty())
            continue;
        std::sort(sorted.begin(), sorted.end());
        state.counters[std::string(names[s]) + "_p99_ms"] = sorted[sorted.size() * 99 / 100];
    }
    // Read while the server is still running, since its entry under /proc disappears with the
    // process.
    auto [peak, now] = memoryOf(server);
    state.counters["errors"] = static_cast<double>(result.errors);
    state.counters["calls/s"] = static_cast<double>(calls) / seconds;
    state.counters["peak_MiB"] = peak;
    state.counters["rss_after_MiB"] = now;
}

// 0 is the bare server, 1 the service on SQLite and 2 on PostgreSQL. Each run starts a new process
// and does not use service(), so the peak memory comes from this load alone and not from earlier
// benchmarks.
void BM_ThousandClients(benchmark::State& state, int server) {
    std::unique_ptr<BareServerProcess> bare;
    // Declared before the service so that it is destroyed after it: the service stops while its
    // cluster is still up.
    std::unique_ptr<BenchPostgreSQL> database;
    std::unique_ptr<CloudServiceProcess> cloud;
    int port = 0;
    pid_t pid = -1;
    if (server == 0) {
        bare = std::make_unique<BareServerProcess>();
        port = bare->port();
        pid = bare->pid();
    } else {
        CloudServiceProcess::Options options;
        if (server == 2) {
            database = std::make_unique<BenchPostgreSQL>();
            options.database = database->url();
        }
        cloud = std::make_unique<CloudServiceProcess>(options);
        port = cloud->port();
        pid = cloud->pid();
    }
    if (port == 0) {
        state.SkipWithError("no server");
        return;
    }
    for (auto _ : state) {
        auto started = Clock::now();
        auto result = journey(port);
        reportJourney(state, result, pid, std::chrono::duration<double>(Clock::now() - started).count());
    }
}

} // namespace

// One iteration is enough because load() repeats the request for three seconds by itself. Real
// time is used since the main thread mostly sleeps or waits for other threads, and its processor
// time would say little.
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
BENCHMARK_CAPTURE(BM_ThousandClients, BareLibsoupServer, 0)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ThousandClients, SQLite, 1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ThousandClients, PostgreSQL, 2)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
