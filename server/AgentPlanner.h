#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace orvane::cloud {

// Plans browser-agent steps without a language model: goals such as "open
// example.org", "search for X", "click Sign in", "type X into Search",
// "choose X from Y" and "scroll down" become actions on the references of
// the page snapshot; the answer is "complete" or "blocked" when done or stuck.
class AgentPlanner {
public:
    static constexpr int maximumSteps = 10;

    // What a run remembers between steps (kept in the database, as JSON).
    struct RunState {
        std::string goal;
        int steps = 0;
        // "search" after the search text was typed; "seek-down" or
        // "seek-up" while scrolling to find the control the goal names;
        // otherwise empty.
        std::string stage;
        // The past-tense text of the last action, for the final message.
        std::string done;
        // The address of the page a link to elsewhere was opened from: a page
        // still there after the step did not leave (it asked, and the user stayed).
        std::string leaving;

        nlohmann::json toJson() const;
        static RunState fromJson(const nlohmann::json& json);
    };

    // The next answer ({"status", "message", "action"?}; the caller adds the
    // run id) for a page, after an outcome of the previous action when there
    // was one. Updates the state.
    static nlohmann::json step(RunState& state, const nlohmann::json* page, const nlohmann::json* outcome);

    // True when the text reads as one of the goals above.
    static bool understands(const std::string& goal);

    // The answers a planner gives: the next action on a control of the page
    // (null for a scroll), or the end of the run.
    static nlohmann::json actionAnswer(const nlohmann::json& page, const char* kind,
                                       const std::string& target, const std::string& value,
                                       const nlohmann::json* control, const std::string& message);
    static nlohmann::json finalAnswer(const char* status, const std::string& message);
};

} // namespace orvane::cloud
