#pragma once

#include "services/assistant/replies/KivoEventReader.h"

namespace orvane {

// Google's streamed generate-content answers: the parts of the first
// candidate, in order; a text part that is not empty becomes text, a call of
// the browser-control function its goal. An error with a message ends the
// reply with it.
class GoogleEventReader final : public KivoEventReader {
public:
    // The last answer's candidate carries its "finishReason".
    bool hasEnded() const override { return ended_; }

private:
    bool ended_ = false;
    std::optional<KivoReplyError> readEvent(const nlohmann::json& json, const Yield& yield) override;
};

} // namespace orvane
