#pragma once

#include "services/assistant/replies/KivoEventReader.h"

namespace orvane {

// The hosted service's chat stream: each data line one chunk, "[DONE]"
// skipped but noted, as the service ends every stream with it. Text deltas,
// the browser-control tool's input or a goal given directly become events;
// an error chunk ends the reply with its text; every other chunk is ignored.
class OrvaneEventReader final : public KivoEventReader {
public:
    bool hasEnded() const override { return hasSeenDone(); }

private:
    std::optional<KivoReplyError> readEvent(const nlohmann::json& json, const Yield& yield) override;
};

} // namespace orvane
