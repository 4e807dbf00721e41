#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace orvane {

// A page script shipped as a resource ("scripts/<name>"); empty, and logged,
// when it cannot be read.
std::string pageScriptSource(const std::string& name);
// A script's result when it is a string.
std::optional<std::string> javaScriptText(const nlohmann::json& value);

// The program's own page scripts, read once from the program's resources.
// All of them run in the program's script world.
class WebPageScripts {
public:
    static const std::string& linkHoverObserverScript();
    static const std::string& mediaObserverScript();
    static const std::string& mediaMuteScript();
    // Reader mode: whether the page reads as an article, building and taking
    // down the reader overlay. Each evaluates to a boolean.
    static const std::string& readerAvailabilityProbeScript();
    static const std::string& enterReaderScript();
    static const std::string& exitReaderScript();
    // The page's first declared icon address, or "".
    static const std::string& faviconLinkScript();
    // What the assistant reads of a page: its readable text, and the controls
    // and links on screen. Each evaluates to a string.
    static const std::string& readablePageTextScript();
    static const std::string& visiblePageControlsScript();
    // Types the text into a provider web app's prompt box and sends it.
    static std::string webAppPromptTypingScript(const std::string& promptLiteral);
};

} // namespace orvane
