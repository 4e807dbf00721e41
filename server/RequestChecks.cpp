/*
 * Turns a request body into JSON that later code can read without testing its shape again. Both
 * chat and agent steps go through checked(), which parses the text and then runs the check for
 * that kind of request. Nesting is measured first, then syntax, then the types of the fields and
 * the lengths of the texts. The first problem found ends the work and comes back as the reply to
 * send: 400 for a wrong shape, 413 for a text that is too long.
 */
#include "RequestChecks.h"

#include "models/Uuid.h"

#include <glib.h>

#include <set>
#include <string>

namespace orvane::cloud::RequestChecks {

namespace {

using nlohmann::json;

// The deepest nesting of arrays and objects, read in one pass over the text
// (brackets inside strings do not count); stops early past the limit.
int nestingDepth(std::string_view text, int limit) {
    // For [{"a":"]"}] the result is 2, as the bracket in the string is passed over. A stray
    // closing bracket can take this below zero, but the JSON parser stops at that same bracket.
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so the quote in \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // One level past the limit is enough to refuse, so the rest of the text is not
            // scanned.
            if (deepest > limit)
                return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

HttpReply refused(const std::string& text) {
    return HttpReply::error(400, text);
}

// Texts are valid UTF-8 once parsed, so their characters are counted as
// code points.
std::optional<HttpReply> tooLong(const json& value, std::size_t limit, const char* what) {
    // The value must already be known to be a string; get_ref throws for another type.
    const auto& text = value.get_ref<const std::string&>();
    // A text never has more characters than bytes, so the cheap size test settles most short
    // texts. With a limit of 4, "éééé" is 8 bytes but 4 characters and passes through the second
    // test.
    if (text.size() <= limit ||
        g_utf8_strlen(text.data(), static_cast<gssize>(text.size())) <= static_cast<glong>(limit))
        return std::nullopt;
    return HttpReply::error(413, std::string(what) + " is too long: the service takes at most " +
                                     std::to_string(limit) + " characters.");
}

// Treats null like a missing key. The contains() test must come first, because [] on a const
// object requires the key to exist.
bool has(const json& object, const char* key) {
    return object.contains(key) && !object[key].is_null();
}

// A key that may be absent (or null) but is of this type when present.
template <typename Check> bool optionalOf(const json& object, const char* key, Check check) {
    return !has(object, key) || check(object[key]);
}

bool isString(const json& value) {
    return value.is_string();
}

bool isBoolean(const json& value) {
    return value.is_boolean();
}

bool isStringList(const json& value) {
    if (!value.is_array())
        return false;
    // An empty list passes.
    for (const auto& item : value)
        if (!item.is_string())
            return false;
    return true;
}

// Every string of the value within the limit (a control's texts, a turn).
std::optional<HttpReply> textsWithin(const json& value, std::size_t limit, const char* what) {
    // The limit holds for each string by itself, not for their sum, so a list of many strings just
    // under it passes. Object keys are not measured, and numbers, booleans and null pass. The
    // recursion goes no deeper than the nesting that parse() let through.
    if (value.is_string())
        return tooLong(value, limit, what);
    if (value.is_array() || value.is_object())
        for (const auto& item : value)
            if (auto refusal = textsWithin(item, limit, what))
                return refusal;
    return std::nullopt;
}

std::optional<HttpReply> pageError(const json& page, const Limits& limits) {
    // The order within the condition matters: each key is tested for presence before it is read,
    // and for its type before its value is used.
    if (!page.is_object() || !page.contains("snapshotID") || !page["snapshotID"].is_string() ||
        !page.contains("url") || !page["url"].is_string() || !page.contains("text") ||
        !page["text"].is_string() || !optionalOf(page, "title", isString) || !page.contains("controls") ||
        !page["controls"].is_array())
        return refused("The page needs \"snapshotID\", \"url\", \"text\" and \"controls\".");
    static const std::set<std::string> kinds = {"link", "button", "choice", "field"};
    for (const auto& control : page["controls"]) {
        if (!control.is_object() || !control.contains("ref") || !control["ref"].is_string() ||
            !control.contains("label") || !control["label"].is_string() || !control.contains("disabled") ||
            !control["disabled"].is_boolean() || !control.contains("kind") || !control["kind"].is_string() ||
            !kinds.count(control["kind"].get<std::string>()))
            return refused("Each control needs \"ref\", \"kind\", \"label\" and \"disabled\".");
        // These keys may be missing or null, but a value of another type is refused.
        if (!optionalOf(control, "url", isString) || !optionalOf(control, "selected", isBoolean) ||
            !optionalOf(control, "sensitive", isBoolean) || !optionalOf(control, "options", isStringList))
            return refused(
                "A control's \"url\" is a string, \"selected\" and \"sensitive\" are true or false, "
                "and \"options\" is a list of strings.");
    }
    // Covers every string in the page, including those under keys not named above.
    return textsWithin(page, limits.context, "The page");
}

std::optional<HttpReply> chatError(const json& body, const Limits& limits) {
    if (!body.is_object() || !body.contains("message") || !body["message"].is_string())
        return refused("The request needs a \"message\".");
    if (auto refusal = tooLong(body["message"], limits.message, "The message"))
        return refusal;
    // A null "context" or "history" counts as absent and is not checked further.
    if (has(body, "context")) {
        const auto& context = body["context"];
        if (!context.is_object() || !optionalOf(context, "title", isString) ||
            !optionalOf(context, "url", isString) || !optionalOf(context, "text", isString))
            return refused("\"context\" holds a \"title\", a \"url\" and a \"text\", each a string.");
        if (auto refusal = textsWithin(context, limits.context, "The page context"))
            return refusal;
    }
    if (has(body, "history")) {
        if (!body["history"].is_array())
            return refused("\"history\" is a list of turns.");
        // Any string is accepted as a role here.
        for (const auto& turn : body["history"])
            if (!turn.is_object() || !turn.contains("role") || !turn["role"].is_string() ||
                !turn.contains("text") || !turn["text"].is_string())
                return refused("Each turn of \"history\" needs a \"role\" and a \"text\".");
        // Past turns are held to the context limit, not to the smaller or larger one for a new
        // message.
        if (auto refusal = textsWithin(body["history"], limits.context, "A turn of the conversation"))
            return refusal;
    }
    if (!optionalOf(body, "modelID", isString) || !optionalOf(body, "reasoningEffort", isString))
        return refused("\"modelID\" and \"reasoningEffort\" are strings.");
    return std::nullopt;
}

std::optional<HttpReply> agentError(const json& body, const Limits& limits) {
    // The type is tested before get(), which would throw on a number. A string that is not a UUID
    // gets the same reply as a missing one.
    if (!body.is_object() || !body.contains("runID") || !body["runID"].is_string() ||
        !Uuid::parse(body["runID"].get<std::string>()))
        return refused("The request needs a \"runID\".");
    // Presence alone counts here, unlike in has(): "start": null selects the start branch and is
    // refused there as not being an object.
    bool start = body.contains("start");
    // Equal means both keys are present or both are missing; exactly one is required.
    if (start == body.contains("outcome"))
        return refused("The request needs either \"start\" or \"outcome\".");
    if (start) {
        const auto& begin = body["start"];
        // Only the presence of "page" is tested here, since pageError() checks its shape below.
        if (!begin.is_object() || !begin.contains("goal") || !begin["goal"].is_string() ||
            !begin.contains("page"))
            return refused("\"start\" needs a \"goal\" and a \"page\".");
        if (auto refusal = tooLong(begin["goal"], limits.message, "The task"))
            return refusal;
        return pageError(begin["page"], limits);
    }
    const auto& outcome = body["outcome"];
    static const std::set<std::string> statuses = {"executed", "failed", "rejected"};
    if (!outcome.is_object() || !outcome.contains("status") || !outcome["status"].is_string() ||
        !statuses.count(outcome["status"].get<std::string>()) || !outcome.contains("result") ||
        !outcome["result"].is_string())
        return refused("\"outcome\" needs a \"status\" and a \"result\".");
    if (auto refusal = tooLong(outcome["result"], limits.context, "The outcome"))
        return refusal;
    // The page is optional after a step, but a null one is refused, because pageError() needs an
    // object.
    if (outcome.contains("page"))
        return pageError(outcome["page"], limits);
    return std::nullopt;
}

// The body as JSON once it passes the check.
tl::expected<json, HttpReply> checked(std::string_view body, const char* notJSONText,
                                      std::optional<HttpReply> (*check)(const json&, const Limits&),
                                      const Limits& limits) {
    // A refusal from parse() is passed on unchanged. The check runs on parsed JSON only, which
    // tooLong() needs in order to count characters.
    auto value = parse(body, notJSONText);
    if (!value)
        return value;
    if (auto refusal = check(*value, limits))
        return tl::unexpected(std::move(*refusal));
    return value;
}

} // namespace

tl::expected<json, HttpReply> parse(std::string_view body, const char* notJSONText) {
    // Measured on the raw text, before any JSON value is built, so that code which later walks the
    // value recursively has a bound.
    if (nestingDepth(body, maximumDepth) > maximumDepth)
        return tl::unexpected(
            refused("The request nests deeper than " + std::to_string(maximumDepth) + " levels."));
    // The last argument turns exceptions off; bad syntax gives a discarded value instead.
    auto value = json::parse(body, nullptr, false);
    if (value.is_discarded())
        return tl::unexpected(refused(notJSONText));
    return value;
}

tl::expected<json, HttpReply> chat(std::string_view body, const Limits& limits) {
    // A body that is not JSON gets the same text as one without a "message".
    return checked(body, "The request needs a \"message\".", chatError, limits);
}

tl::expected<json, HttpReply> agentStep(std::string_view body, const Limits& limits) {
    return checked(body, "The request needs a \"runID\".", agentError, limits);
}

} // namespace orvane::cloud::RequestChecks
