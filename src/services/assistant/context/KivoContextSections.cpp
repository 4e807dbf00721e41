/*
 * Cuts one context string into page text, controls and recognised text by searching for the two
 * fixed headings. Each function searches the string afresh and keeps no state, so the order of
 * calls does not matter.
 */
#include "services/assistant/context/KivoContextSections.h"

#include "platform/UnicodeText.h"

#include <algorithm>
#include <cstring>

namespace orvane {

namespace {

std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<std::string> KivoContextSections::semanticPageText(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    // A heading that is not found gives npos, the largest value, so the minimum is the earlier
    // heading present, and npos only when both are absent.
    const std::size_t end = std::min(text->find(controlsHeading), text->find(recognizedTextHeading));
    if (end == std::string::npos)
        return text;
    return text->substr(0, end);
}

std::optional<std::string>
KivoContextSections::visibleControlsSection(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    const std::size_t heading = text->find(controlsHeading);
    if (heading == std::string::npos)
        return std::nullopt;
    std::string rest = text->substr(heading + std::strlen(controlsHeading));
    // Here the heading counts only after a blank line, so the same words within a control's line
    // do not end the section.
    const std::size_t next = rest.find(std::string("\n\n") + recognizedTextHeading);
    if (next != std::string::npos)
        rest.erase(next);
    return nonEmpty(UnicodeText::trimmingWhitespaceAndNewlines(rest));
}

std::optional<std::string> KivoContextSections::visibleOCRSection(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    const std::size_t heading = text->find(recognizedTextHeading);
    if (heading == std::string::npos)
        return std::nullopt;
    return nonEmpty(UnicodeText::trimmingWhitespaceAndNewlines(
        std::string_view(*text).substr(heading + std::strlen(recognizedTextHeading))));
}

} // namespace orvane
