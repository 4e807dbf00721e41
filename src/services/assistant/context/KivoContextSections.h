#pragma once

#include <optional>
#include <string>

namespace orvane {

// Splits a page context's text at the headings the page context writes: the
// page text first, then the visible controls, then the text read from the
// page's picture.
class KivoContextSections {
public:
    static constexpr const char* controlsHeading = "Visible page controls and links:";
    static constexpr const char* recognizedTextHeading = "Visible page image text from OCR:";

    // Everything before the first heading, untrimmed; the whole text without one.
    static std::optional<std::string> semanticPageText(const std::optional<std::string>& text);
    // The controls' lines, without their heading; none when empty.
    static std::optional<std::string> visibleControlsSection(const std::optional<std::string>& text);
    // The recognised text, without its heading; none when empty.
    static std::optional<std::string> visibleOCRSection(const std::optional<std::string>& text);
};

} // namespace orvane
