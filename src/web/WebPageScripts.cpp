/*
 * Assembles the JavaScript the program runs in pages from its bundled script files.
 * pageScriptSource() reads one file, and the two wrappers put shared helper code and a script into
 * one function, so that their declarations stay out of the script world's global scope. The
 * accessors build their text on the first call and keep it for the life of the process; only the
 * prompt typing script is put together anew, as its prompt changes.
 */
#include "web/WebPageScripts.h"

#include "platform/BundledResources.h"
#include "platform/GObjectRef.h"
#include "platform/Log.h"
#include "web/WebViewCoordinator.h"

#include <nlohmann/json.hpp>
#include <webkit/webkit.h>

namespace orvane {

std::string pageScriptSource(const std::string& name) {
    std::string failure;
    if (auto source = bundledResourceText("/app/orvane/Orvane/scripts/" + name, &failure))
        return *source;
    Log::failure("load page script " + name, failure);
    return {};
}

std::optional<std::string> javaScriptText(const nlohmann::json& value) {
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

namespace {

// Reader scripts share the paragraph score; wrapping keeps every evaluation's
// declarations to itself.
std::string withParagraphScore(const std::string& body, const std::string& extraDeclarations = {}) {
    // The body follows "return" directly, so it must be an expression that starts on that line:
    // after a line break JavaScript would return undefined.
    return "(() => {\n" + pageScriptSource("ReaderParagraphScore.js") + extraDeclarations + "return " + body +
           ";\n})()";
}

// The page-reading scripts share one reading of which fields are secret.
std::string withPageReadingHelpers(const std::string& body) {
    // No "return" is added here, so the body has to return its own result.
    return "(() => {\n" + pageScriptSource("PageReadingHelpers.js") + body + "})()";
}

} // namespace

// A static local is filled once, on the first call, so the returned reference stays valid and
// later calls read no resource.
const std::string& WebPageScripts::linkHoverObserverScript() {
    static const std::string script = pageScriptSource("LinkHoverObserver.js");
    return script;
}

const std::string& WebPageScripts::mediaObserverScript() {
    static const std::string script = pageScriptSource("MediaObserver.js");
    return script;
}

const std::string& WebPageScripts::mediaMuteScript() {
    static const std::string script = pageScriptSource("MediaMute.js");
    return script;
}

const std::string& WebPageScripts::readerAvailabilityProbeScript() {
    static const std::string script = withParagraphScore(pageScriptSource("ReaderAvailabilityProbe.js"));
    return script;
}

const std::string& WebPageScripts::enterReaderScript() {
    // The style sheet becomes a string literal, as its quotes and line breaks would end a plain
    // one. ReaderExit.js serves here as the body of an arrow function, run only when called, and
    // in exitReaderScript() as a whole script, so its text must work in both places.
    static const std::string script = withParagraphScore(
        pageScriptSource("ReaderEnter.js"),
        "const READER_STYLES = " +
            WebViewCoordinator::javaScriptStringLiteral(pageScriptSource("ReaderStyles.css")) + ";\n" +
            "const leaveReader = () => " + pageScriptSource("ReaderExit.js") + ";\n");
    return script;
}

const std::string& WebPageScripts::exitReaderScript() {
    static const std::string script = pageScriptSource("ReaderExit.js");
    return script;
}

const std::string& WebPageScripts::faviconLinkScript() {
    static const std::string script = pageScriptSource("FaviconLink.js");
    return script;
}

const std::string& WebPageScripts::readablePageTextScript() {
    static const std::string script = withPageReadingHelpers(pageScriptSource("ReadablePageText.js"));
    return script;
}

const std::string& WebPageScripts::visiblePageControlsScript() {
    static const std::string script = withPageReadingHelpers(pageScriptSource("VisiblePageControls.js"));
    return script;
}

std::string WebPageScripts::webAppPromptTypingScript(const std::string& promptLiteral) {
    static const std::string body = pageScriptSource("WebAppPromptTyping.js");
    // The prompt must arrive as a finished JavaScript literal, since it is inserted as it stands.
    // The body comes right after it and has to end that statement and close the function opened
    // here.
    return "(() => {\n  const prompt = " + promptLiteral + body;
}

} // namespace orvane
