#pragma once

#include "services/assistant/replies/KivoEventReader.h"

#include <optional>
#include <string>

namespace orvane {

// Anthropic's Messages stream: text deltas become text; the input of a
// tool-use block of the browser-control tool is collected from its pieces
// and becomes its goal when the block closes. A refusal and an error event
// end the reply with a message.
class AnthropicEventReader final : public KivoEventReader {
public:
    // A message ends with its "message_stop".
    bool hasEnded() const override { return ended_; }

private:
    bool ended_ = false;
    std::optional<KivoReplyError> readEvent(const nlohmann::json& json, const Yield& yield) override;

    // The tool-use block now open, and the input pieces since the last
    // block start or stop.
    std::optional<std::string> openTool_;
    std::string input_;
};

} // namespace orvane
