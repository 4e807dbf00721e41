/*
 * Turns WebKit's asynchronous script call into a blocking one by running the main loop until the
 * callback has stored the value or time is up. Nullopt covers a timeout, a failed script and a
 * null or undefined value alike.
 */
#include "uisupport/PageScriptValue.h"

#include "support/TestEnvironment.h"

namespace orvane::testing {

std::optional<std::string> pageValue(WebKitWebView* view, const std::string& script, double timeout,
                                     const char* world) {
    struct Result {
        bool done = false;
        std::optional<std::string> text;
    };
    // Shared with the callback, which may run after a timeout has ended this function; it then
    // writes to its own share, not to a dead stack frame.
    auto result = std::make_shared<Result>();
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, world, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            // Takes back the heap-made share, so it is freed on every path.
            std::unique_ptr<std::shared_ptr<Result>> result(static_cast<std::shared_ptr<Result>*>(data));
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
            if (value && !jsc_value_is_null(value) && !jsc_value_is_undefined(value)) {
                char* text = jsc_value_to_string(value);
                (*result)->text = text;
                g_free(text);
            }
            g_clear_object(&value);
            (*result)->done = true;
        },
        new std::shared_ptr<Result>(result));
    runMainLoopUntil([&] { return result->done; }, timeout);
    return result->text;
}

} // namespace orvane::testing
