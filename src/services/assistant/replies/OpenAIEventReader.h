#pragma once

#include "services/assistant/replies/KivoEventReader.h"

namespace orvane {

// OpenAI's Responses stream: output-text deltas become text, a finished
// call of the browser-control function its goal; an error event ends the
// reply with its message, and so does a response that stopped at the
// output cap, which says that the reply was cut short.
class OpenAIEventReader final : public KivoEventReader {
public:
    // A response ends with its "response.completed", ".incomplete" or ".failed".
    bool hasEnded() const override { return ended_; }

private:
    bool ended_ = false;
    std::optional<KivoReplyError> readEvent(const nlohmann::json& json, const Yield& yield) override;
};

} // namespace orvane
