#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvane::cloud {

class PausedMessage;

// A whole answer, built off the main loop and sent on it.
struct HttpReply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool isStream = false;
    std::vector<std::string> events;
    // Work that goes on on the main loop (a call to the provider) instead of
    // this answer; it answers the request, which stays paused till then.
    std::function<void(std::shared_ptr<PausedMessage>)> continuation;

    static HttpReply json(const nlohmann::json& value, int status = 200) {
        HttpReply reply;
        reply.status = status;
        reply.body = value.dump();
        return reply;
    }
    // An event stream: each payload goes out as its own "data: " line.
    static HttpReply stream(std::vector<std::string> events) {
        HttpReply reply;
        reply.contentType = "text/event-stream";
        reply.headers = {{"Cache-Control", "no-cache"}};
        reply.isStream = true;
        reply.events = std::move(events);
        return reply;
    }
    // A refused call: the same text under both keys, so a client that reads
    // either one first shows it.
    static HttpReply error(int status, const std::string& text) {
        return json({{"error", text}, {"message", text}}, status);
    }

    // The reason phrase of a status the service answers that libsoup has no
    // name for (it would say "Unknown Error"); none for the others.
    static const char* phraseLibsoupLacks(int status) {
        switch (status) {
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        default:
            return nullptr;
        }
    }
};

} // namespace orvane::cloud
