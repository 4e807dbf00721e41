/*
 * Converts onboarding steps to stored text and back through one table, and finds a step's number
 * from its place in numberedSetupSteps.
 */
#include "models/InitialOnboardingStep.h"

#include "models/RawValueTable.h"

namespace orvane::InitialOnboardingSteps {
namespace {

using S = InitialOnboardingStep;
constexpr RawValueTable<S, 6> table{{{{S::welcome, "welcome"},
                                      {S::account, "account"},
                                      {S::importData, "importData"},
                                      {S::space, "space"},
                                      {S::tour, "tour"},
                                      {S::restoredWorkspace, "restoredWorkspace"}}}};

} // namespace

std::string rawValue(InitialOnboardingStep step) {
    return table.rawValue(step);
}

std::optional<InitialOnboardingStep> fromRawValue(std::string_view text) {
    return table.fromRawValue(text);
}

// The number follows the list, not the enum: account is second in the enum but third in
// numberedSetupSteps, so it gives 2 + 1 = 3, while welcome is not listed and gives 0.
int position(InitialOnboardingStep step) {
    for (std::size_t i = 0; i < numberedSetupSteps.size(); ++i) {
        if (numberedSetupSteps[i] == step)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

} // namespace orvane::InitialOnboardingSteps
