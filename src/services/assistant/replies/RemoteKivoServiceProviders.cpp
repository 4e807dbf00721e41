// The providers' requests: OpenAI Responses, Anthropic Messages and Google
// Generative Language, each streamed.
#include "services/assistant/replies/RemoteKivoService.h"

#include "platform/GObjectRef.h"
#include "platform/Localization.h"
#include "services/assistant/ProviderEndpoints.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace orvane {

namespace {

using Json = nlohmann::ordered_json;

// The system prompt tells the model to call this very name, and all three providers' tools use it,
// so a change here must be made in the prompt as well.
constexpr const char* toolName = "request_browser_control";
constexpr const char* toolDescription =
    "Request native permission to carry out a browser task in the current tab. "
    "Use only when the user wants Orvane to actually manipulate the page.";
constexpr const char* goalDescription =
    "A self-contained browser task that resolves conversational references without inventing details.";
// Room for the visible answer, added on top of the reasoning allowance in openAIOutputTokenLimit.
constexpr std::int64_t openAIReplyTokens = 600;

// The tool's one parameter, in the lower-case schema of OpenAI and Anthropic.
Json functionParameters() {
    // OpenAI's strict mode wants every property listed as required and additionalProperties set to
    // false. A parameter added here must therefore go into both lists.
    return {{"type", "object"},
            {"properties", {{"goal", {{"type", "string"}, {"description", goalDescription}}}}},
            {"required", {"goal"}},
            {"additionalProperties", false}};
}

// The request to the provider's API at base (its preference key) + path.
RemoteKivoService::Built encoded(const std::string& base, const char* preferenceKey, const std::string& path,
                                 std::vector<std::pair<std::string, std::string>> headers,
                                 const Json& payload) {
    // A base address that is refused ends here, before a request holding the user's key is made.
    if (auto refused = ProviderEndpoints::refusal(base, preferenceKey))
        return tl::unexpected(KivoReplyError(KivoReplyError::Encoding{*refused}));
    // Base and path are joined as they stand, and each caller's path brings its own leading slash.
    KivoRequest request{base + path, std::move(headers), {}};
    // dump() throws on text that is not valid UTF-8. The exception becomes an error value, so
    // callers have one kind of failure to handle.
    try {
        request.body = payload.dump();
    } catch (const nlohmann::json::exception&) {
        return tl::unexpected(KivoReplyError(KivoReplyError::Encoding{
            tr("The data couldn't be written because it isn't in the correct format.")}));
    }
    return request;
}

} // namespace

// OpenAI counts reasoning and visible text against the same limit, so the limit is the sum of
// both. Otherwise a long reasoning phase could use it all up and leave no answer. High effort
// gives 32000 + 600 = 32600, and a model that allows 16000 brings that down to 16000.
std::int64_t RemoteKivoService::openAIOutputTokenLimit(const AIModel& model, AIReasoningEffort effort) {
    // Applies to every effort other than medium and high, giving 4600 in total.
    std::int64_t reasoning = 4000;
    if (effort == AIReasoningEffort::medium)
        reasoning = 12000;
    else if (effort == AIReasoningEffort::high)
        reasoning = 32000;
    std::int64_t limit = openAIReplyTokens + reasoning;
    // A model limit under 600 is not applied, so a limit of 0 leaves the sum as it is.
    if (model.maxOutputTokens >= openAIReplyTokens)
        limit = std::min(limit, model.maxOutputTokens);
    return limit;
}

// The reply is streamed and not stored by the provider. The model may choose between text and the
// tool, but can make no more than one tool call at a time.
RemoteKivoService::Built RemoteKivoService::openAIRequest(const AIModel& model, const std::string& apiKey,
                                                          AIReasoningEffort effort,
                                                          const std::string& input) {
    // Built on the first call and copied into each payload after that.
    static const Json tool = {{"type", "function"},
                              {"name", toolName},
                              {"description", toolDescription},
                              {"parameters", functionParameters()},
                              {"strict", true}};
    Json payload = {{"model", model.bareModelID()},
                    {"instructions", systemPrompt()},
                    {"input", input},
                    {"max_output_tokens", openAIOutputTokenLimit(model, effort)},
                    {"reasoning", {{"effort", AIReasoningEfforts::rawValue(effort)}}},
                    {"store", false},
                    {"stream", true},
                    {"text", {{"verbosity", "low"}}},
                    {"tools", Json::array({tool})},
                    {"tool_choice", "auto"},
                    {"parallel_tool_calls", false}};
    return encoded(ProviderEndpoints::current().openAIBaseURL, ProviderEndpoints::openAIPreferenceKey,
                   "/v1/responses",
                   {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + apiKey}}, payload);
}

// The effort is left out only when the supported list is exactly {low}. An empty list, or {low,
// medium}, still sends it.
RemoteKivoService::Built RemoteKivoService::anthropicRequest(const AIModel& model, const std::string& apiKey,
                                                             AIReasoningEffort effort,
                                                             const std::string& input) {
    static const Json tool = {
        {"name", toolName}, {"description", toolDescription}, {"input_schema", functionParameters()}};
    // Json::array states that this is a list of one message. With bare braces the library picks
    // array or object from the shape of the elements.
    Json payload = {{"model", model.bareModelID()},
                    {"system", systemPrompt()},
                    {"messages", Json::array({{{"role", "user"}, {"content", input}}})}};
    // A model that knows no effort but low is not told one.
    if (model.supportedEfforts != std::vector<AIReasoningEffort>{AIReasoningEffort::low})
        payload["output_config"] = {{"effort", AIReasoningEfforts::rawValue(effort)}};
    // The Messages API requires this field. Unlike the OpenAI limit, it does not change with the
    // effort or the model.
    payload["max_tokens"] = 4096;
    payload["stream"] = true;
    payload["tools"] = Json::array({tool});
    return encoded(
        ProviderEndpoints::current().anthropicBaseURL, ProviderEndpoints::anthropicPreferenceKey,
        "/v1/messages",
        {{"Content-Type", "application/json"}, {"x-api-key", apiKey}, {"anthropic-version", "2023-06-01"}},
        payload);
}

// Takes no effort, so the user's reasoning preference has no influence on a Google reply.
RemoteKivoService::Built RemoteKivoService::googleRequest(const AIModel& model, const std::string& apiKey,
                                                          const std::string& input) {
    // The types are written in upper case here, which is why functionParameters() is not reused. A
    // change to the tool's parameter has to be made in both places.
    static const Json declaration = {
        {"name", toolName},
        {"description", toolDescription},
        {"parameters",
         {{"type", "OBJECT"},
          {"properties", {{"goal", {{"type", "STRING"}, {"description", goalDescription}}}}},
          {"required", {"goal"}}}}};
    Json payload = {
        {"system_instruction", {{"parts", Json::array({{{"text", systemPrompt()}}})}}},
        {"contents", Json::array({{{"role", "user"}, {"parts", Json::array({{{"text", input}}})}}})},
        {"tools", Json::array({{{"function_declarations", Json::array({declaration})}}})},
        {"generation_config", {{"max_output_tokens", 2048}}}};
    // The model's name is one more piece of the path: a "/" in it stays, what
    // a path cannot hold is escaped.
    GLibString name(g_uri_escape_string(model.bareModelID().c_str(), "/:@!$&'()*+,;=", FALSE));
    // The model goes into the path and not the body: a space in its name becomes %20, while "a/b"
    // stays "a/b". alt=sse asks for server-sent events in place of one JSON array. The key travels
    // in a header, so it does not appear in the address.
    return encoded(ProviderEndpoints::current().googleBaseURL, ProviderEndpoints::googlePreferenceKey,
                   std::string("/v1beta/models/") + name.get() + ":streamGenerateContent?alt=sse",
                   {{"Content-Type", "application/json"}, {"x-goog-api-key", apiKey}}, payload);
}

} // namespace orvane
