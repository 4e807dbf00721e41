/*
 * Turns a model's token limits into a character budget, spends it on the fixed parts of a request
 * first, and gives the page text whatever is left. fittedContext measures the prompt, the latest
 * turns, the title and the URL, and adds them so that the sum sticks at its maximum instead of
 * wrapping. Of all these parts only the page text is ever shortened, and that happens in a copy.
 */
#include "models/KivoContextBudget.h"

#include "platform/UnicodeText.h"

#include <algorithm>

namespace orvane::KivoContextBudget {

namespace {

constexpr std::int64_t charactersPerToken = 3;
constexpr std::int64_t instructionCharacters = 6000;
constexpr std::int64_t unknownWindowTokens = 128000;
// Keeps the later multiplication by three far from overflow, at 3,000,000,000 characters or fewer.
constexpr std::int64_t largestWindowTokens = 1'000'000'000;
constexpr std::int64_t smallestBudget = 4000;
constexpr std::size_t countedTurns = 6;

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? INT64_MAX : sum;
}

std::int64_t length(const std::string& text) {
    return static_cast<std::int64_t>(std::min<std::size_t>(UnicodeText::characterCount(text), INT64_MAX));
}

} // namespace

std::int64_t characterBudget(const AIModel& model) {
    std::int64_t window = model.contextWindowTokens > 0
                              ? std::min(model.contextWindowTokens, largestWindowTokens)
                              : unknownWindowTokens;
    // A negative output limit counts as 0. With a window of 128000 and 8000 reserved, the budget
    // is 120000 * 3 - 6000 = 354000 characters.
    std::int64_t reserved = std::clamp<std::int64_t>(model.maxOutputTokens, 0, window / 2);
    return std::max((window - reserved) * charactersPerToken - instructionCharacters, smallestBudget);
}

tl::expected<AIPageContext, KivoContextBudgetError>
fittedContext(const AIPageContext& context, const std::string& prompt,
              const std::vector<AIConversationTurn>& recentTurns, const std::optional<AIModel>& model) {
    if (!model)
        return context;
    std::int64_t budget = characterBudget(*model);
    std::int64_t used = length(prompt);
    std::size_t first = recentTurns.size() > countedTurns ? recentTurns.size() - countedTurns : 0;
    for (std::size_t i = first; i < recentTurns.size(); ++i)
        used = saturatingAdd(used, length(recentTurns[i].text));
    if (context.title)
        used = saturatingAdd(used, length(*context.title));
    if (context.url)
        used = saturatingAdd(used, length(*context.url));
    // Equality is refused too, so the subtraction below leaves at least 1 and the cast to an
    // unsigned type is sound.
    if (used >= budget)
        return tl::unexpected(KivoContextBudgetError::requestTooLarge);
    auto remaining = static_cast<std::size_t>(budget - used);
    AIPageContext fitted = context;
    // Counting a long text costs a walk over it; its byte length bounds its
    // characters, so a short enough text needs none.
    if (fitted.text && fitted.text->size() > remaining &&
        UnicodeText::characterCount(*fitted.text) > remaining)
        fitted.text = UnicodeText::prefixCharacters(*fitted.text, remaining);
    return fitted;
}

} // namespace orvane::KivoContextBudget
