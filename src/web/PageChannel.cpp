/*
 * Carries scripts to the pages and their answers and posts back, as WebKit user messages. Both
 * evaluate and call pack a message and leave it to send, which checks the reply's name, type and
 * length before completing; subscribe applies like checks to messages the page starts itself.
 * Since the extension in the web process does the answering, install has to come before the first
 * web view.
 */
#include "web/PageChannel.h"

#include "BuildConfig.h"
#include "platform/GLibError.h"
#include "platform/GObjectRef.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "web/PageChannelMessages.h"
#include "web/PageExtensionFolder.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace orvane {

namespace {

namespace Messages = PageChannelMessages;

// The extension's folder. Without it the program's page scripts go
// unanswered, which is told once; pages still load.
std::string extensionDirectory() {
    std::error_code error;
    // The link leads to the running program's own path, which decides where the extension is
    // looked for. If it cannot be read, the build folder is used without a log entry.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return ORVANE_PAGE_EXTENSION_BUILD_DIR;
    auto folder = PageExtensionFolder::locate(program, Paths::applicationSupportDirectory());
    if (!folder) {
        Log::failure("place the page extension", folder.error());
        return ORVANE_PAGE_EXTENSION_BUILD_DIR;
    }
    return folder->string();
}

void send(WebKitWebView* view, WebKitUserMessage* message, PageChannel::Completion completion) {
    // The completion moves to the heap because the answer comes after this function has returned;
    // the callback takes it back and frees it on every path.
    auto* pending = new PageChannel::Completion(std::move(completion));
    webkit_web_view_send_message_to_page(
        view, message, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<PageChannel::Completion> completion(static_cast<PageChannel::Completion*>(data));
            GLibError error;
            auto reply = GObjectRef<WebKitUserMessage>::adopt(
                webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
            // No reply at all, for instance when the web process has gone, arrives here as
            // WebKit's error.
            if (!reply) {
                (*completion)(tl::unexpected(error.message("the page did not answer")));
                return;
            }
            GVariant* parameters = webkit_user_message_get_parameters(reply.get());
            // Name and type are checked before unpacking, because g_variant_get requires a value
            // that matches its format string.
            if (g_strcmp0(webkit_user_message_get_name(reply.get()), Messages::result) != 0 || !parameters ||
                !g_variant_is_of_type(parameters, G_VARIANT_TYPE(Messages::resultType))) {
                (*completion)(tl::unexpected(std::string("the page's answer is malformed")));
                return;
            }
            gboolean ran = FALSE;
            const char* text = nullptr;
            // With & the text is borrowed from the reply, so it is copied below before the reply
            // is released.
            g_variant_get(parameters, "(b&s)", &ran, &text);
            std::string answer(text);
            // The limit comes first and so holds for error texts too. It is 64 × 1,048,576 =
            // 67,108,864 bytes, and an answer of exactly that size passes.
            if (answer.size() > PageChannel::replyLimit)
                (*completion)(tl::unexpected(std::string("the page's answer is too long")));
            else if (ran)
                (*completion)(std::move(answer));
            else
                (*completion)(tl::unexpected(std::move(answer)));
        },
        pending);
}

} // namespace

void PageChannel::install(const char* pageScriptWorld) {
    static bool installed = false;
    // The flag is set and its old value tested in one step, so a second call does nothing, even if
    // it names another world.
    if (std::exchange(installed, true))
        return;
    // Set now rather than in the context's initialize-web-process-extensions:
    // WebKit opens the folder to a web process's sandbox as it starts the
    // process, which is before that signal, so the first process would not
    // find it.
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_set_web_process_extensions_directory(context, extensionDirectory().c_str());
    webkit_web_context_set_web_process_extensions_initialization_user_data(
        context, g_variant_new(Messages::initializationType, pageScriptWorld));
}

void PageChannel::evaluate(WebKitWebView* view, const char* world, const std::string& script,
                           Completion completion) {
    // A null world travels as an empty string, since the message's string fields cannot hold null.
    send(view,
         webkit_user_message_new(Messages::evaluate,
                                 g_variant_new(Messages::evaluateType, world ? world : "", script.c_str())),
         std::move(completion));
}

void PageChannel::call(WebKitWebView* view, const char* world, const std::string& body,
                       const nlohmann::json& arguments, Completion completion) {
    // Arguments that are not an object, null included, become an empty object, so the function is
    // still called, without named arguments.
    const std::string argumentsText = arguments.is_object() ? arguments.dump() : "{}";
    send(view,
         webkit_user_message_new(Messages::call, g_variant_new(Messages::callType, world ? world : "",
                                                               body.c_str(), argumentsText.c_str())),
         std::move(completion));
}

ScopedSignalHandler PageChannel::subscribe(WebKitWebView* view, std::span<const char* const> names,
                                           Handler handler) {
    struct Subscription {
        std::vector<std::string> names;
        Handler handler;
    };
    // Names are copied, so the caller's span need not outlive this call.
    auto* subscription = new Subscription{{names.begin(), names.end()}, std::move(handler)};
    auto received = +[](WebKitWebView*, WebKitUserMessage* message, gpointer data) -> gboolean {
        if (g_strcmp0(webkit_user_message_get_name(message), Messages::post) != 0)
            return FALSE;
        // Whatever the renderer sends: only a known name with text of a bounded length.
        GVariant* parameters = webkit_user_message_get_parameters(message);
        if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(Messages::postType)))
            return TRUE;
        const char* name = nullptr;
        const char* json = nullptr;
        g_variant_get(parameters, "(&s&s)", &name, &json);
        const auto& subscription = *static_cast<Subscription*>(data);
        const auto& known = subscription.names;
        // Another subscriber's name is left to it.
        if (std::find(known.begin(), known.end(), name) == known.end())
            return FALSE;
        // Checked after the name, so an overlong message is swallowed by the subscriber it was
        // meant for. Exactly 1,048,576 bytes still pass.
        if (std::char_traits<char>::length(json) > messageLimit)
            return TRUE;
        subscription.handler(name, json);
        return TRUE;
    };
    // GLib frees the subscription through the destroy notification when the handler is
    // disconnected or the view goes, so the returned holder manages the connection alone.
    gulong id = g_signal_connect_data(
        view, "user-message-received", G_CALLBACK(received), subscription,
        [](gpointer data, GClosure*) { delete static_cast<Subscription*>(data); }, GConnectFlags(0));
    return ScopedSignalHandler(view, id);
}

} // namespace orvane
