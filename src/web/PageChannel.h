#pragma once

#include "platform/ScopedSignalHandler.h"

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>
#include <webkit/webkit.h>

#include <cstddef>
#include <functional>
#include <span>
#include <string>

namespace orvane {

// The window's one way to scripts in its pages and back: the program's
// extension in each web process runs them and answers in JSON text, so no
// script value reaches this process as a JavaScript value (each one would
// have WebKit start an engine here). What comes back is the page's word:
// callers parse and check it.
class PageChannel {
public:
    // The script's value as JSON text, or the error's text.
    using Result = tl::expected<std::string, std::string>;
    using Completion = std::function<void(Result)>;
    // A page script's message: its handler's name, its value as JSON text.
    using Handler = std::function<void(const std::string& name, const std::string& json)>;

    // The longest reply and the longest message taken from a page.
    static constexpr std::size_t replyLimit = 64u << 20;
    static constexpr std::size_t messageLimit = 1u << 20;

    // Hands WebKit the extension for every web process it starts, with the
    // world the page scripts run in. Once, before the first web view.
    static void install(const char* pageScriptWorld);

    // Runs the script in the main frame, in the named world (nullptr for the
    // page's own). A page gone or crashed mid-way answers with an error.
    static void evaluate(WebKitWebView* view, const char* world, const std::string& script,
                         Completion completion);
    // Calls a function of that body with the object's members as named
    // arguments; a promise it returns is awaited.
    static void call(WebKitWebView* view, const char* world, const std::string& body,
                     const nlohmann::json& arguments, Completion completion);
    // The messages the page scripts post under these names, until the holder goes.
    static ScopedSignalHandler subscribe(WebKitWebView* view, std::span<const char* const> names,
                                         Handler handler);
};

} // namespace orvane
