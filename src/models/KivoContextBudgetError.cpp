/*
 * Supplies the translated message for a request that is too large; the parameter is ignored, as
 * the enum has one value.
 */
#include "models/KivoContextBudgetError.h"

#include "platform/Localization.h"

namespace orvane::KivoContextBudgetErrors {

std::string errorDescription(KivoContextBudgetError) {
    return tr("This conversation and page context are too large for the selected model. Remove some attached "
              "context or start a new conversation.");
}

} // namespace orvane::KivoContextBudgetErrors
