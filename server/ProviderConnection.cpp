#include "ProviderConnection.h"

#include <libsoup/soup.h>

#include <memory>

namespace orvane::cloud {

namespace {

constexpr guint timeLimitSeconds = 60;

} // namespace

struct ProviderConnection::Stream {
    SoupMessage* message = nullptr;
    GCancellable* cancellable = nullptr;
    GDataInputStream* lines = nullptr;
    StreamHandlers handlers;

    ~Stream() {
        if (lines)
            g_object_unref(lines);
        if (cancellable)
            g_object_unref(cancellable);
        g_object_unref(message);
    }

    static void sent(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Stream> stream(static_cast<Stream*>(data));
        GInputStream* body = soup_session_send_finish(SOUP_SESSION(source), result, nullptr);
        if (!body) {
            stream->handlers.started(0);
            return;
        }
        int status = static_cast<int>(soup_message_get_status(stream->message));
        stream->handlers.started(status);
        if (status < 200 || status > 299) {
            g_object_unref(body);
            return;
        }
        stream->lines = g_data_input_stream_new(body);
        g_object_unref(body);
        g_data_input_stream_set_newline_type(stream->lines, G_DATA_STREAM_NEWLINE_TYPE_ANY);
        stream.release()->readLine();
    }

    void readLine() {
        g_data_input_stream_read_line_async(lines, G_PRIORITY_DEFAULT, cancellable, &Stream::lineRead, this);
    }

    static void lineRead(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Stream> stream(static_cast<Stream*>(data));
        GError* error = nullptr;
        gsize length = 0;
        char* line =
            g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, &error);
        if (!line) {
            // The end of the body, or a connection that broke off.
            stream->handlers.ended(error == nullptr);
            g_clear_error(&error);
            return;
        }
        std::string text(line, length);
        g_free(line);
        // Server-sent events: only data lines carry a payload.
        if (text.rfind("data:", 0) == 0) {
            std::string payload = text.substr(text.size() > 5 && text[5] == ' ' ? 6 : 5);
            if (payload == "[DONE]") {
                stream->handlers.ended(true);
                return;
            }
            auto event = nlohmann::json::parse(payload, nullptr, false);
            if (!event.is_discarded() && !stream->handlers.event(event)) {
                stream->handlers.ended(true);
                return;
            }
        }
        stream.release()->readLine();
    }
};

struct ProviderConnection::Request {
    SoupMessage* message = nullptr;
    std::function<void(tl::expected<nlohmann::json, int>)> done;

    ~Request() { g_object_unref(message); }

    static void finished(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr);
        if (!bytes) {
            request->done(tl::unexpected(0));
            return;
        }
        int status = static_cast<int>(soup_message_get_status(request->message));
        gsize size = 0;
        const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        auto json = nlohmann::json::parse(text, text + size, nullptr, false);
        g_bytes_unref(bytes);
        if (status < 200 || status > 299 || json.is_discarded()) {
            request->done(tl::unexpected(status));
            return;
        }
        request->done(std::move(json));
    }
};

ProviderConnection::ProviderConnection(ProviderSettings settings) : settings_(std::move(settings)) {
    session_ =
        soup_session_new_with_options("timeout", timeLimitSeconds, "user-agent", "orvane-cloud", nullptr);
}

ProviderConnection::~ProviderConnection() {
    g_object_unref(session_);
}

void* ProviderConnection::newMessage(const nlohmann::json& body, bool streamed) {
    SoupMessage* message = soup_message_new("POST", (settings_.baseURL + "/responses").c_str());
    if (!message)
        return nullptr;
    SoupMessageHeaders* headers = soup_message_get_request_headers(message);
    soup_message_headers_replace(headers, "Authorization", ("Bearer " + settings_.key).c_str());
    soup_message_headers_replace(headers, "Accept", streamed ? "text/event-stream" : "application/json");
    std::string encoded = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    GBytes* bytes = g_bytes_new(encoded.data(), encoded.size());
    soup_message_set_request_body_from_bytes(message, "application/json", bytes);
    g_bytes_unref(bytes);
    return message;
}

void ProviderConnection::stream(const nlohmann::json& body, GCancellable* cancellable,
                                StreamHandlers handlers) {
    auto* message = static_cast<SoupMessage*>(newMessage(body, true));
    if (!message) {
        handlers.started(0);
        return;
    }
    auto* stream = new Stream{message, cancellable ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr,
                              nullptr, std::move(handlers)};
    soup_session_send_async(session_, message, G_PRIORITY_DEFAULT, cancellable, &Stream::sent, stream);
}

void ProviderConnection::request(const nlohmann::json& body, GCancellable* cancellable,
                                 std::function<void(tl::expected<nlohmann::json, int>)> done) {
    auto* message = static_cast<SoupMessage*>(newMessage(body, false));
    if (!message) {
        done(tl::unexpected(0));
        return;
    }
    auto* request = new Request{message, std::move(done)};
    soup_session_send_and_read_async(session_, message, G_PRIORITY_DEFAULT, cancellable, &Request::finished,
                                     request);
}

} // namespace orvane::cloud
