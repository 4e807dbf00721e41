#pragma once

#include "HttpReply.h"

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

namespace orvane::cloud {

// What the service reads of a request body before any handler sees it: JSON
// no deeper than the browser ever nests it, and every field the handlers read
// of the type and within the length they expect. A refused body is a 4xx
// answer that says what is wrong.
namespace RequestChecks {

// The browser's deepest body (an agent step's control options) nests five
// levels; copying and destroying a value recurse once per level.
constexpr int maximumDepth = 64;

// The longest texts a request may carry, in characters.
struct Limits {
    // A chat message or an agent goal: what the user writes.
    std::size_t message = 100'000;
    // Every text taken from pages and files (page text, titles, addresses,
    // labels, a history turn, an outcome).
    std::size_t context = 3'000'000;
};

// The body as JSON, or the answer that refuses it (not JSON, or deeper than
// maximumDepth).
tl::expected<nlohmann::json, HttpReply> parse(std::string_view body, const char* notJSONText);

// A chat request ({"message", "context"?, "history"?, "modelID"?,
// "reasoningEffort"?}) and an agent step ({"runID", "start" | "outcome"}) as
// JSON the handlers can read as it is, or the answer that refuses it.
tl::expected<nlohmann::json, HttpReply> chat(std::string_view body, const Limits& limits);
tl::expected<nlohmann::json, HttpReply> agentStep(std::string_view body, const Limits& limits);

} // namespace RequestChecks

} // namespace orvane::cloud
