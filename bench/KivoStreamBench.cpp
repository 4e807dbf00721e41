// A 20,000-token reply streamed from a stand-in on 127.0.0.1 through the real
// streaming service (the hosted chat and OpenAI's Responses stream), beside
// reading the same bytes raw from a socket, in one run:
//   build/bench/bench-KivoStreamBench
// Counters: stream_ms and raw_ms, the wall time from the request to the last
// byte (raw) or the reply's end (stream), and their ratio; stall_max_ms, the
// longest the main loop was busy in one dispatch once the first delta had come
// (stall_cpu_max_ms the same in the main thread's CPU time, which a loaded
// machine does not stretch); cpu_ratio, the main thread's CPU time of the
// stream over the raw read's.
// The first argument is how many deltas the stand-in writes at once, the
// second how long it pauses between writes (microseconds): 0 writes as fast
// as the socket takes it, 200 paces the reply at 50,000 tokens a second,
// still far faster than any provider writes.
#include "models/AIModelCatalog.h"
#include "platform/Preferences.h"
#include "services/assistant/KivoKeychain.h"
#include "services/assistant/KivoPreferences.h"
#include "services/assistant/replies/RemoteKivoService.h"
#include "services/cloud/AccountKeychain.h"

#include "endpoints/TestCloudEndpoints.h"
#include "endpoints/TestProviderEndpoints.h"
#include "support/EventStreamStandIn.h"
#include "support/LoopbackSocket.h"
#include "support/MemoryKeychain.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int tokens = 20000;

enum class Connection { hosted, openAI };

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The reply as the stand-in writes it: one event per token, in pieces.
std::vector<std::string> replyPieces(Connection connection, int deltasPerPiece) {
    std::vector<std::string> pieces;
    std::string piece;
    for (int i = 0; i < tokens; ++i) {
        std::string word = "tok" + std::to_string(i % 97) + " ";
        if (connection == Connection::hosted)
            piece += "data: {\"type\":\"text-delta\",\"id\":\"0\",\"delta\":\"" + word + "\"}\n\n";
        else
            piece += "event: response.output_text.delta\ndata: {\"type\":\"response.output_text.delta\","
                     "\"sequence_number\":" +
                     std::to_string(i) +
                     ",\"item_id\":\"msg_1\",\"output_index\":0,"
                     "\"content_index\":0,\"delta\":\"" +
                     word + "\"}\n\n";
        if ((i + 1) % deltasPerPiece == 0) {
            pieces.push_back(std::move(piece));
            piece.clear();
        }
    }
    // Each stream's own end, without which the reply is cut off.
    piece += connection == Connection::hosted ? "data: [DONE]\n\n"
                                              : "event: response.completed\ndata: "
                                                "{\"type\":\"response.completed\",\"response\":{}}\n\n";
    pieces.push_back(std::move(piece));
    return pieces;
}

// Reads a whole answer from the socket, blocking, as fast as it comes.
std::size_t readRaw(int port, const std::string& path) {
    int fd = orvane::testing::connectToLoopback(port);
    if (fd < 0)
        return 0;
    std::string request = EventStreamStandIn::rawRequest(path, "{}");
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::vector<char> buffer(64 * 1024);
    std::size_t total = 0;
    for (ssize_t n; (n = recv(fd, buffer.data(), buffer.size(), 0)) > 0;)
        total += static_cast<std::size_t>(n);
    close(fd);
    return total;
}

struct Stalls {
    // The longest dispatch, in wall time and in the main thread's CPU time
    // (which leaves out the time the system gave the core to others).
    double wall = 0;
    double cpu = 0;
};

// Runs the default main context until done, timing each dispatch once the
// first delta has arrived (the start, with the process's first use of ICU
// and of the HTTP session, is the first delta's latency, not a stall).
Stalls runTimingDispatches(const bool& done, const int& deltas) {
    GMainContext* context = g_main_context_default();
    g_main_context_acquire(context);
    std::vector<GPollFD> fds(16);
    Stalls longest;
    while (!done) {
        gint priority = 0;
        g_main_context_prepare(context, &priority);
        gint timeout = 0;
        gint count = 0;
        while ((count = g_main_context_query(context, priority, &timeout, fds.data(),
                                             static_cast<gint>(fds.size()))) > static_cast<gint>(fds.size()))
            fds.resize(static_cast<std::size_t>(count));
        g_poll(fds.data(), static_cast<guint>(count), timeout);
        if (g_main_context_check(context, priority, fds.data(), count)) {
            bool streaming = deltas > 0;
            auto start = Clock::now();
            double cpuStart = threadSeconds();
            g_main_context_dispatch(context);
            if (!streaming)
                continue;
            longest.cpu = std::max(longest.cpu, (threadSeconds() - cpuStart) * 1000);
            longest.wall = std::max(longest.wall, millisecondsSince(start));
        }
    }
    g_main_context_release(context);
    return longest;
}

void streamReply(benchmark::State& state, Connection connection) {
    auto temporary =
        std::filesystem::temp_directory_path() / ("orvane-kivo-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(temporary);
    setenv("XDG_CONFIG_HOME", temporary.c_str(), 1);
    Preferences::resetStandard();
    ScopedMemoryKeychain keychain;
    EventStreamStandIn standIn;
    ScopedCloudEndpoints cloud{CloudEndpoints{standIn.baseURL() + "/api", {}, 60s, 60s, 60s}};
    ScopedProviderEndpoints providers{
        ProviderEndpoints{standIn.baseURL(), standIn.baseURL(), standIn.baseURL(), {}, 60s, 60s}};
    int writes = 1;
    AccountKeychain::save("bench-session", [&](auto) { --writes; });
    if (connection == Connection::openAI) {
        KivoPreferences::setConnection(KivoConnection::personalKey);
        KivoPreferences::setDirectModel(*AIModelCatalog::model("openai/gpt-5"));
        ++writes;
        KivoKeychain::save("sk-bench-key", AIProvider::openai, [&](auto) { --writes; });
    }
    // The keyring answers on the loop.
    while (writes > 0)
        g_main_context_iteration(nullptr, TRUE);
    standIn.answer({200, "text/event-stream", replyPieces(connection, static_cast<int>(state.range(0))),
                    EventStreamStandIn::End::complete, std::chrono::microseconds(state.range(1))});

    double streamMs = 0, rawMs = 0, streamCpu = 0, rawCpu = 0;
    Stalls stall;
    int deltas = 0;
    for (auto _ : state) {
        auto rawStart = Clock::now();
        double rawCpuStart = threadSeconds();
        std::size_t bytes = readRaw(standIn.port(), "/api/ai/chat");
        rawCpu += threadSeconds() - rawCpuStart;
        rawMs += millisecondsSince(rawStart);
        if (bytes == 0)
            state.SkipWithError("the raw read got nothing");

        bool done = false;
        bool failed = false;
        std::string text;
        deltas = 0;
        auto start = Clock::now();
        double cpuStart = threadSeconds();
        auto stream = RemoteKivoService::streamResponse("Write a long reply.", {}, {},
                                                        {[&](const RemoteKivoEvent& event) {
                                                             text += event.text();
                                                             ++deltas;
                                                         },
                                                         [&](const std::optional<KivoReplyError>& error) {
                                                             failed = error.has_value();
                                                             done = true;
                                                         }});
        Stalls stalls = runTimingDispatches(done, deltas);
        stall.wall = std::max(stall.wall, stalls.wall);
        stall.cpu = std::max(stall.cpu, stalls.cpu);
        streamCpu += threadSeconds() - cpuStart;
        double elapsed = millisecondsSince(start);
        streamMs += elapsed;
        state.SetIterationTime(elapsed / 1000);
        if (failed || deltas != tokens)
            state.SkipWithError("the reply did not arrive whole");
    }
    double iterations = static_cast<double>(state.iterations());
    state.counters["stream_ms"] = streamMs / iterations;
    state.counters["raw_ms"] = rawMs / iterations;
    state.counters["ratio"] = streamMs / rawMs;
    state.counters["cpu_ratio"] = streamCpu / std::max(rawCpu, 1e-9);
    state.counters["stall_max_ms"] = stall.wall;
    state.counters["stall_cpu_max_ms"] = stall.cpu;
    state.counters["deltas"] = deltas;
    std::filesystem::remove_all(temporary);
}

void BM_HostedChatStream(benchmark::State& state) {
    streamReply(state, Connection::hosted);
}

void BM_OpenAIStream(benchmark::State& state) {
    streamReply(state, Connection::openAI);
}

} // namespace

BENCHMARK(BM_HostedChatStream)
    ->Args({200, 0})
    ->Args({4, 200})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_OpenAIStream)
    ->Args({200, 0})
    ->Args({4, 200})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
