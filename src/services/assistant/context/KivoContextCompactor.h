#pragma once

#include "models/AIPageContext.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Shortens a long page context before a question is sent: the start and end
// of the page text, the page lines that match the question, the first visible
// controls and the start of the recognised text; a context of several tabs
// has each of its pages shortened so.
class KivoContextCompactor {
public:
    // Texts shorter than this (in characters) are sent as they are.
    static constexpr std::size_t compactionThreshold = 18001;
    static constexpr std::size_t sliceLength = 2500;
    static constexpr std::size_t focusedLineLimit = 45;
    static constexpr std::size_t controlLineLimit = 30;

    // The shortened context, or none when the text is short enough already or
    // the short form would not be shorter.
    static std::optional<AIPageContext> compactedContextIfNeeded(const std::optional<AIPageContext>& context,
                                                                 std::string_view prompt);

private:
    static std::vector<std::string> searchTerms(const std::string& normalizedPrompt);
    static std::vector<std::string> focusedContextLines(std::string_view pageText, std::string_view prompt);
    // Without link addresses and with single spaces.
    static std::string compactContextLine(std::string_view line);
    static std::optional<std::string> compactControlsForModel(std::string_view controls);
    // One page's context text in its short form.
    static std::string compactedPageText(const std::string& text, std::string_view prompt);
};

} // namespace orvane
