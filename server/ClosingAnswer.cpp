#include "ClosingAnswer.h"

#include "platform/GObjectRef.h"
#include "platform/ScopedSignalHandler.h"
#include "platform/ScopedSource.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace orvane::cloud {

namespace {

// How long the client's further bytes are read and dropped before the close.
constexpr guint lingerMilliseconds = 1000;

// The answer's head, and its body unless the call was a HEAD.
std::string responseBytes(const HttpReply& reply, bool withBody) {
    const char* phrase = HttpReply::phraseLibsoupLacks(reply.status);
    if (!phrase)
        phrase = soup_status_get_phrase(static_cast<guint>(reply.status));
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + phrase +
                       "\r\nServer: orvane-cloud\r\nConnection: close\r\nContent-Type: " + reply.contentType +
                       "\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        text += name + ": " + value + "\r\n";
    return text + "\r\n" + (withBody ? reply.body : std::string());
}

// A taken connection from the answer to its close; owns itself through the
// asynchronous calls it makes.
struct Closing {
    GObjectRef<GIOStream> stream;
    std::string bytes;
    std::array<char, 16 * 1024> drain{};
    GObjectRef<GCancellable> cancellable = adoptGObject(g_cancellable_new());
    ScopedSource deadline;

    static void start(std::unique_ptr<Closing> closing) {
        GOutputStream* output = g_io_stream_get_output_stream(closing->stream.get());
        auto* raw = closing.release();
        g_output_stream_write_all_async(output, raw->bytes.data(), raw->bytes.size(), G_PRIORITY_DEFAULT,
                                        raw->cancellable.get(), &Closing::written, raw);
    }

    static void written(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Closing> closing(static_cast<Closing*>(data));
        if (!g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr))
            return closing->finish();
        // A plain connection says it is done writing; the client may still
        // be sending its body, which is read and dropped until the deadline.
        if (auto* socket =
                static_cast<GSocket*>(g_object_get_data(G_OBJECT(closing->stream.get()), "GSocket"));
            socket && !G_IS_TLS_CONNECTION(closing->stream.get()))
            g_socket_shutdown(socket, FALSE, TRUE, nullptr);
        closing->deadline = ScopedSource(g_timeout_add(
            lingerMilliseconds,
            +[](gpointer cancellable) -> gboolean {
                g_cancellable_cancel(G_CANCELLABLE(cancellable));
                return G_SOURCE_REMOVE;
            },
            closing->cancellable.get()));
        readMore(std::move(closing));
    }

    static void readMore(std::unique_ptr<Closing> closing) {
        GInputStream* input = g_io_stream_get_input_stream(closing->stream.get());
        auto* raw = closing.release();
        g_input_stream_read_async(input, raw->drain.data(), raw->drain.size(), G_PRIORITY_LOW,
                                  raw->cancellable.get(), &Closing::dropped, raw);
    }

    static void dropped(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Closing> closing(static_cast<Closing*>(data));
        if (g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr) > 0)
            return readMore(std::move(closing));
        closing->finish();
    }

    void finish() {
        deadline.reset();
        if (auto* socket = static_cast<GSocket*>(g_object_get_data(G_OBJECT(stream.get()), "GSocket")))
            g_socket_close(socket, nullptr);
        g_io_stream_close(stream.get(), nullptr, nullptr);
    }
};

} // namespace

void ClosingAnswer::send(SoupServerMessage* message, const HttpReply& reply) {
    soup_server_message_pause(message);
    struct Taking {
        GObjectRef<SoupServerMessage> message;
        std::string bytes;
        bool gone = false;
        ScopedSignalHandler disconnected;
    };
    auto taking = std::make_unique<Taking>();
    taking->message = refGObject(message);
    taking->bytes =
        responseBytes(reply, std::string_view(soup_server_message_get_method(message)) != SOUP_METHOD_HEAD);
    taking->disconnected = {message, g_signal_connect(message, "disconnected",
                                                      G_CALLBACK(+[](SoupServerMessage*, gpointer data) {
                                                          static_cast<Taking*>(data)->gone = true;
                                                      }),
                                                      taking.get())};
    // Taking the connection inside libsoup's own reading would pull it out
    // from under libsoup; the next turn of the loop is outside.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer data) -> gboolean {
            std::unique_ptr<Taking> taking(static_cast<Taking*>(data));
            // A connection already gone cannot be taken (libsoup would end it twice).
            if (taking->gone)
                return G_SOURCE_REMOVE;
            taking->disconnected = {};
            GIOStream* stream = soup_server_message_steal_connection(taking->message.get());
            if (!stream)
                return G_SOURCE_REMOVE;
            auto closing = std::make_unique<Closing>();
            closing->stream = adoptGObject(stream);
            closing->bytes = std::move(taking->bytes);
            Closing::start(std::move(closing));
            return G_SOURCE_REMOVE;
        },
        taking.release(), nullptr);
}

} // namespace orvane::cloud
