#pragma once

#include "models/BrowserAgentActionOutcome.h"
#include "models/BrowserAgentPage.h"
#include "models/BrowserAgentRunResponse.h"
#include "models/Uuid.h"
#include "services/assistant/replies/KivoReplyError.h"

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <string>

namespace orvane {

// The client of the hosted planner's steps: each call posts one step of a
// run with the stored session token and hands back the planner's answer. It
// keeps no state and retries nothing; a run lives in its caller and on the
// service, tied together by its id. Call on the main loop.
class BrowserAgentRemoteService {
public:
    // The answer, or why there is none: missingAccountSession (nothing was
    // sent), sessionExpired (after the unauthorised-session notification),
    // server (the service's refusal), or the connection's, the request's or
    // the answer's own failure.
    using Result = tl::expected<BrowserAgentRunResponse, KivoReplyError>;
    using Completion = std::function<void(Result)>;

    // One step on its way. The completion runs once on the main loop, never
    // from inside the call that made the step; cancelling the step, or
    // letting it go, drops the request and the completion never runs.
    class Step {
    public:
        struct State;

        Step() = default;
        Step(Step&&) noexcept = default;
        Step& operator=(Step&& other) noexcept;
        ~Step();

        void cancel();
        // False once the completion has run or the step was cancelled.
        bool isActive() const;

    private:
        friend class BrowserAgentRemoteService;
        explicit Step(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    // The first step of a run: the goal and the page as it is.
    static Step start(const Uuid& runID, const std::string& goal, const BrowserAgentPage& page,
                      Completion done);
    // Every later step: what came of the previous action.
    static Step resume(const Uuid& runID, const BrowserAgentActionOutcome& outcome, Completion done);

private:
    static Step advance(const nlohmann::json& request, Completion done);
};

} // namespace orvane
