#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The first-run screens, in their order.
enum class InitialOnboardingStep { welcome, account, importData, space, tour, restoredWorkspace };

namespace InitialOnboardingSteps {

inline constexpr std::array<InitialOnboardingStep, 6> all{
    InitialOnboardingStep::welcome, InitialOnboardingStep::account, InitialOnboardingStep::importData,
    InitialOnboardingStep::space,   InitialOnboardingStep::tour,    InitialOnboardingStep::restoredWorkspace};

// The screens shown with a step number.
inline constexpr std::array<InitialOnboardingStep, 3> numberedSetupSteps{
    InitialOnboardingStep::importData, InitialOnboardingStep::space, InitialOnboardingStep::account};

inline constexpr int count = static_cast<int>(numberedSetupSteps.size());

// The stored text of the step.
std::string rawValue(InitialOnboardingStep step);
// Matches only exactly.
std::optional<InitialOnboardingStep> fromRawValue(std::string_view text);
// 1-based place among the numbered steps; 0 for the others.
int position(InitialOnboardingStep step);

} // namespace InitialOnboardingSteps
} // namespace orvane
