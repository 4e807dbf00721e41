// The hosted service's request handlers against random requests: two
// services in this process on loopback (one answering by itself, one
// forwarding to a provider that is gone), each call sent with libsoup's client
// and answered before the next. The input gives the call:
//   byte 0       the method
//   byte 1       the route: one of the service's, or the input's own path
//   byte 2       the token (none, a session's, a forged one, text) and the service
//   the rest     header lines ("Name: value"), a blank line, then the body
// No answer may crash, hang or leak, and each must be a status of HTTP.
#include "CloudOptions.h"
#include "CloudService.h"
#include "ProviderSettings.h"
#include "SqliteCloudStorage.h"

#include <libsoup/soup.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

using namespace orvane::cloud;

namespace {

struct Target {
    std::unique_ptr<CloudService> service;
    std::string baseURL; // "http://127.0.0.1:PORT/api"
    std::string token;   // a session on it
};

SoupSession* session = nullptr;
Target targets[2];

// Headers that frame the message: the client sets them from the body, and
// a second value would only make the call wait for bytes that never come.
bool framesTheMessage(std::string name) {
    for (auto& c : name)
        c = g_ascii_tolower(c);
    for (const char* framing : {"content-length", "transfer-encoding", "host", "connection", "expect",
                                "upgrade", "te", "trailer", "keep-alive"})
        if (name == framing)
            return true;
    return false;
}

// Runs the call and the main loop until its answer is in; the status, or 0.
int call(const std::string& method, const std::string& url, const std::string& headers,
         const std::string& body, std::string* answer = nullptr, std::string* token = nullptr) {
    SoupMessage* message = soup_message_new(method.c_str(), url.c_str());
    if (!message)
        return 0;
    SoupMessageHeaders* requestHeaders = soup_message_get_request_headers(message);
    std::string_view lines = headers;
    while (!lines.empty()) {
        auto end = lines.find('\n');
        std::string line(lines.substr(0, end));
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        auto colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            continue;
        std::string name = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        // What an HTTP client can send at all: a token for the name, no line
        // break or NUL in the value.
        bool sendable = true;
        for (unsigned char c : name)
            sendable = sendable && (g_ascii_isalnum(c) ||
                                    std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos);
        for (unsigned char c : value)
            sendable = sendable && c != '\r' && c != '\n' && c != '\0';
        if (sendable && !framesTheMessage(name))
            soup_message_headers_append(requestHeaders, name.c_str(), value.c_str());
    }
    if (!body.empty() || method == "POST") {
        GBytes* bytes = g_bytes_new(body.data(), body.size());
        soup_message_set_request_body_from_bytes(message, "application/json", bytes);
        g_bytes_unref(bytes);
    }
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    struct Result {
        bool done = false;
        GBytes* bytes = nullptr;
    } result;
    soup_session_send_and_read_async(
        session, message, G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* source, GAsyncResult* finished, gpointer data) {
            auto* result = static_cast<Result*>(data);
            result->bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), finished, nullptr);
            result->done = true;
        },
        &result);
    while (!result.done)
        g_main_context_iteration(nullptr, TRUE);
    int status = result.bytes ? static_cast<int>(soup_message_get_status(message)) : 0;
    if (result.bytes) {
        if (answer) {
            gsize size = 0;
            const auto* data = static_cast<const char*>(g_bytes_get_data(result.bytes, &size));
            answer->assign(data ? data : "", size);
        }
        g_bytes_unref(result.bytes);
    }
    if (token) {
        const char* value =
            soup_message_headers_get_one(soup_message_get_response_headers(message), "set-auth-token");
        *token = value ? value : "";
    }
    g_object_unref(message);
    return status;
}

Target start(const std::string& folder, std::optional<ProviderSettings> provider) {
    CloudOptions options;
    options.listenHost = "127.0.0.1";
    options.listenPort = 0;
    options.dataFolder = folder;
    auto file = options.dataFolder / "orvane-cloud.sqlite";
    Target target;
    target.service = std::make_unique<CloudService>(
        options, [file] { return std::make_unique<SqliteCloudStorage>(file); }, std::move(provider));
    auto url = target.service->listen();
    if (!url) {
        std::fprintf(stderr, "cannot start the service: %s\n", url.error().c_str());
        std::abort();
    }
    target.baseURL = *url;
    return target;
}

void signIn(Target& target) {
    std::string answer;
    call("POST", target.baseURL + "/auth/sign-in/anonymous", "", "{}", &answer, &target.token);
}

const char* const routes[] = {"auth/get-session",
                              "auth/sign-in/anonymous",
                              "auth/sign-out",
                              "account",
                              "ai/models",
                              "auth/native-apple/link-intent",
                              "auth/native-apple/sign-in-intent",
                              "auth/native-apple/authorize",
                              "auth/native-apple/exchange",
                              "ai/chat",
                              "ai/agent"};
constexpr std::size_t routeCount = sizeof routes / sizeof routes[0];
const char* const methods[] = {"GET", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/orvane-fuzz-cloud-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    std::string folder = pattern;
    g_mkdir_with_parents((folder + "/plain").c_str(), 0700);
    g_mkdir_with_parents((folder + "/forwarding").c_str(), 0700);
    session = soup_session_new_with_options("timeout", 30, nullptr);
    targets[0] = start(folder + "/plain", std::nullopt);
    // Port 9 on loopback: nothing listens there, so each call is refused at once.
    targets[1] = start(folder + "/forwarding", ProviderSettings{"sk-fuzz", "http://127.0.0.1:9/v1"});
    for (auto& target : targets)
        signIn(target);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 3, size - 3);
    const std::string method = methods[data[0] % (sizeof methods / sizeof methods[0])];
    Target& target = targets[(data[2] >> 2) & 1];
    auto split = input.find("\n\n");
    std::string headers = input.substr(0, split);
    std::string body = split == std::string::npos ? std::string() : input.substr(split + 2);
    std::string path;
    if (data[1] % (routeCount + 1) < routeCount) {
        path = routes[data[1] % (routeCount + 1)];
    } else {
        // The path is the first header line; anything goes once escaped.
        auto end = headers.find('\n');
        char* escaped = g_uri_escape_string(headers.substr(0, end).c_str(), "/?&=", FALSE);
        path = escaped;
        g_free(escaped);
        headers = end == std::string::npos ? std::string() : headers.substr(end + 1);
    }
    switch (data[2] & 3) {
    case 1:
        headers += "\nAuthorization: Bearer " + target.token;
        break;
    case 2:
        headers += "\nAuthorization: Bearer " + std::string(43, 'A');
        break;
    case 3:
        headers += "\nAuthorization: Basic x";
        break;
    }
    int status = call(method, target.baseURL + "/" + path, headers, body);
    if (status < 100 || status > 599) {
        std::fprintf(stderr, "no HTTP answer (%d) to %s /api/%s\n", status, method.c_str(), path.c_str());
        std::abort();
    }
    // A call may have ended the session the next ones use.
    if ((data[2] & 3) == 1 && path.find("sign-out") != std::string::npos)
        signIn(target);
    return 0;
}
