#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orvane::cloud {

// What the service sends to a provider that speaks OpenAI's Responses API,
// and how it reads the answers: chat as a stream of server-sent events
// turned into the service's own chunks, agent steps as one forced function
// call checked against the page before it becomes an action.
class ResponsesProvider {
public:
    // The model for a request: the name after "openai/" of the model the
    // client chose, else the first OpenAI model the user may use.
    static std::string modelName(const nlohmann::json& request, bool isAnonymous);

    // The body of a streamed reply to a chat request of the service's form
    // ({"message", "context", "history", "modelID"?, "reasoningEffort"}).
    static nlohmann::json chatRequest(const nlohmann::json& chat, const std::string& model);

    // The service's chunks for one event of the provider's stream; sets
    // finished when the provider is done (or failed).
    static std::vector<std::string> chatChunks(const nlohmann::json& event, bool& finished);
    // The chunk that ends a reply the provider could not give.
    static std::string failureChunk();

    // What a run remembers between provider steps (kept as JSON).
    struct AgentState {
        std::string goal;
        int steps = 0;
        // One line per step so far, oldest first; the last few only.
        std::vector<std::string> history;

        nlohmann::json toJson() const;
        static AgentState fromJson(const nlohmann::json& json);
    };
    static constexpr int maximumSteps = 10;
    static constexpr std::size_t historyLines = 10;

    // The end of a run that needs no provider: a step refused by the user,
    // no page to look at, too many steps. Counts the step.
    static std::optional<nlohmann::json> agentStop(AgentState& state, const nlohmann::json* page,
                                                   const nlohmann::json* outcome);
    // The body that asks for the next step on the page (the outcome of the
    // previous action first, when there was one; it goes into the history).
    static nlohmann::json agentRequest(AgentState& state, const nlohmann::json& page,
                                       const nlohmann::json* outcome, const std::string& model);
    // The run's next answer ({"status", "message", "action"?}) from the
    // provider's response: an action only on a control of the page it saw,
    // "blocked" when the answer cannot be used. Updates the state.
    static nlohmann::json agentAnswer(AgentState& state, const nlohmann::json& response,
                                      const nlohmann::json& page);
};

} // namespace orvane::cloud
