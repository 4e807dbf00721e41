#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Splits a page context's text at the headings the page context writes: the
// page text first, then the visible controls, then the text read from the
// page's picture.
class KivoContextSections {
public:
    static constexpr const char* controlsHeading = "Visible page controls and links:";
    static constexpr const char* recognizedTextHeading = "Visible page image text from OCR:";

    // A question's context that gathered mentions: sections a blank line
    // apart, each opening with its heading and a colon. A page's section then
    // holds its title, its address and, after `excerptLine`, its text.
    static constexpr std::string_view currentPageHeading = "Current page";
    static constexpr std::string_view mentionedTabHeading = "Mentioned tab";
    static constexpr std::string_view historyPageHeading = "History page";
    static constexpr std::string_view uploadedFileHeading = "Uploaded file";
    static constexpr std::string_view excerptLine = "\nText excerpt:\n";

    // Everything before the first heading, untrimmed; the whole text without one.
    static std::optional<std::string> semanticPageText(const std::optional<std::string>& text);
    // The controls' lines, without their heading; none when empty.
    static std::optional<std::string> visibleControlsSection(const std::optional<std::string>& text);
    // The recognised text, without its heading; none when empty.
    static std::optional<std::string> visibleOCRSection(const std::optional<std::string>& text);
};

} // namespace orvane
