#pragma once

#include <string>

namespace orvane {

// A question that cannot fit the chosen model even without its page text.
enum class KivoContextBudgetError { requestTooLarge };

namespace KivoContextBudgetErrors {

// The text the user reads.
std::string errorDescription(KivoContextBudgetError error);

} // namespace KivoContextBudgetErrors

} // namespace orvane
