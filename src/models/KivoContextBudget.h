#pragma once

#include "models/AIConversationTurn.h"
#include "models/AIModel.h"
#include "models/AIPageContext.h"
#include "models/KivoContextBudgetError.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Keeps a request inside the chosen model's context window: the page text is
// cut to what is left after the prompt, the recent turns, the title and the
// URL, and a request whose other parts alone do not fit is refused. Lengths
// are user-perceived characters, about three to a token.
namespace KivoContextBudget {

// The characters a request may take for the model: three per token of the
// window not kept for the reply, less 6000 for the instructions around it.
// Limits no model has are clamped first, so the budget is always positive:
// a window of zero or less counts as unknown (128000 tokens), a huge one as
// 1,000,000,000 tokens, the reply keeps at most half of the window, and no
// budget falls below 4000 characters.
std::int64_t characterBudget(const AIModel& model);

// The context to send: unchanged without a model; otherwise with its text cut
// to fit, or requestTooLarge when the rest reaches the budget. Only the last
// six turns count.
tl::expected<AIPageContext, KivoContextBudgetError>
fittedContext(const AIPageContext& context, const std::string& prompt,
              const std::vector<AIConversationTurn>& recentTurns, const std::optional<AIModel>& model);

} // namespace KivoContextBudget

} // namespace orvane
