#pragma once

#include "support/ThreadedHttpServer.h"

#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

// A provider on 127.0.0.1 that speaks OpenAI's Responses API as its
// documentation gives it, on a thread of its own (the service's tests wait
// on blocking calls meanwhile). It answers every request with the answer
// set last, or as a responder works it out from the request, and records
// what it was sent.
class ProviderStandIn {
public:
    struct Request {
        std::string path;
        std::string authorization;
        std::string accept;
        nlohmann::json body;
    };
    struct Answer {
        int status = 200;
        std::string contentType;
        std::string body;
    };
    // Called on the stand-in's thread; none: the answer set last.
    using Responder = std::function<std::optional<Answer>(const Request&)>;

    ProviderStandIn() : server_(&ProviderStandIn::handle, this) {}
    ProviderStandIn(const ProviderStandIn&) = delete;
    ProviderStandIn& operator=(const ProviderStandIn&) = delete;

    std::string baseURL() const { return server_.baseURL() + "/v1"; }

    void answer(int status, std::string contentType, std::string body) {
        std::lock_guard lock(mutex_);
        status_ = status;
        contentType_ = std::move(contentType);
        body_ = std::move(body);
    }
    void respondWith(Responder responder) {
        std::lock_guard lock(mutex_);
        responder_ = std::move(responder);
    }
    // A streamed reply: each event as the API sends it, "event:" line and all.
    void answerEvents(const std::vector<nlohmann::json>& events) {
        auto made = eventsAnswer(events);
        answer(made.status, made.contentType, made.body);
    }
    static Answer eventsAnswer(const std::vector<nlohmann::json>& events) {
        std::string body;
        for (const auto& event : events)
            body += "event: " + event["type"].get<std::string>() + "\ndata: " + event.dump() + "\n\n";
        return {200, "text/event-stream", body};
    }
    // A whole reply whose output is one call of the named function.
    void answerFunctionCall(const std::string& name, const nlohmann::json& arguments) {
        auto made = functionCallAnswer(name, arguments);
        answer(made.status, made.contentType, made.body);
    }
    static Answer functionCallAnswer(const std::string& name, const nlohmann::json& arguments) {
        nlohmann::json response = {
            {"id", "resp_test"},
            {"object", "response"},
            {"status", "completed"},
            {"output",
             {{{"type", "reasoning"}, {"id", "rs_test"}, {"summary", nlohmann::json::array()}},
              {{"type", "function_call"},
               {"id", "fc_test"},
               {"call_id", "call_test"},
               {"name", name},
               {"arguments", arguments.dump()},
               {"status", "completed"}}}}};
        return {200, "application/json", response.dump()};
    }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // Answers wait until released, so a test sees how many calls are under
    // way at once.
    void holdAnswers() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    std::size_t heldCount() const {
        std::lock_guard lock(mutex_);
        return held_.size();
    }
    void releaseHeld() {
        GMainContext* context = nullptr;
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
            context = context_;
        }
        if (!context)
            return;
        g_main_context_invoke(
            context,
            +[](gpointer data) -> gboolean {
                auto* self = static_cast<ProviderStandIn*>(data);
                std::vector<SoupServerMessage*> held;
                {
                    std::lock_guard lock(self->mutex_);
                    held.swap(self->held_);
                }
                for (auto* message : held) {
                    soup_server_message_unpause(message);
                    g_object_unref(message);
                }
                return G_SOURCE_REMOVE;
            },
            this);
    }

private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                       gpointer data) {
        auto* self = static_cast<ProviderStandIn*>(data);
        SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
        auto header = [&](const char* name) {
            const char* value = soup_message_headers_get_one(headers, name);
            return std::string(value ? value : "");
        };
        SoupMessageBody* body = soup_server_message_get_request_body(message);
        GBytes* bytes = soup_message_body_flatten(body);
        gsize size = 0;
        const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        Request request{path, header("Authorization"), header("Accept"),
                        nlohmann::json::parse(text, text + size, nullptr, false)};
        g_bytes_unref(bytes);
        std::lock_guard lock(self->mutex_);
        auto worked = self->responder_ ? self->responder_(request) : std::nullopt;
        const Answer given = worked ? *worked : Answer{self->status_, self->contentType_, self->body_};
        self->requests_.push_back(std::move(request));
        soup_server_message_set_status(message, static_cast<guint>(given.status), nullptr);
        soup_server_message_set_response(message, given.contentType.c_str(), SOUP_MEMORY_COPY,
                                         given.body.data(), given.body.size());
        if (self->holding_) {
            self->context_ = g_main_context_get_thread_default();
            soup_server_message_pause(message);
            self->held_.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
        }
    }

    mutable std::mutex mutex_;
    int status_ = 500;
    std::string contentType_ = "application/json";
    std::string body_ = "{}";
    std::vector<Request> requests_;
    Responder responder_;
    bool holding_ = false;
    std::vector<SoupServerMessage*> held_;
    GMainContext* context_ = nullptr; // the server's, once a call came
    // Last: it goes first, so no request arrives at a half-gone stand-in.
    ThreadedHttpServer server_;
};

} // namespace orvane::testing
