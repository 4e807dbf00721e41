// Loaded by WebKit into each web process: runs the window's scripts in the
// page and carries their values back as JSON text, and carries what the
// program's page scripts post, so that no script value reaches the window's
// process as a JavaScript value (which would make it start an engine of its
// own).
#include "web/PageChannelMessages.h"

#include <webkit/webkit-web-process-extension.h>

#include <string>

namespace {

namespace Messages = orvane::PageChannelMessages;

WebKitWebProcessExtension* extension = nullptr;
WebKitScriptWorld* pageScriptWorld = nullptr;

WebKitScriptWorld* worldNamed(const char* name) {
    if (!*name)
        return webkit_script_world_get_default();
    if (pageScriptWorld && g_strcmp0(webkit_script_world_get_name(pageScriptWorld), name) == 0)
        return pageScriptWorld;
    // The few worlds the window names live as long as the process.
    static GHashTable* worlds = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_object_unref);
    auto* world = static_cast<WebKitScriptWorld*>(g_hash_table_lookup(worlds, name));
    if (!world) {
        world = webkit_script_world_new_with_name(name);
        g_hash_table_insert(worlds, g_strdup(name), world);
    }
    return world;
}

void reply(WebKitUserMessage* message, bool ran, const char* text) {
    webkit_user_message_send_reply(
        message, webkit_user_message_new(Messages::result, g_variant_new(Messages::resultType, ran, text)));
}

// The value as JSON text; JSON's null for what it has no form for
// (undefined, a function).
std::string jsonOf(JSCValue* value) {
    char* json = jsc_value_to_json(value, 0);
    std::string text = json ? json : "null";
    g_free(json);
    return text;
}

// Replies with the context's exception, if a script raised one.
bool replyWithException(WebKitUserMessage* message, JSCContext* context) {
    JSCException* exception = jsc_context_get_exception(context);
    if (!exception)
        return false;
    char* report = jsc_exception_to_string(exception);
    reply(message, false, report ? report : "the script raised an exception");
    g_free(report);
    jsc_context_clear_exception(context);
    return true;
}

void replyWithValue(WebKitUserMessage* message, JSCContext* context, JSCValue* value) {
    std::string json = jsonOf(value);
    if (!replyWithException(message, context))
        reply(message, true, json.c_str());
}

// A promise's settling, handed to its then(): each side holds the message.
void settled(JSCValue* value, WebKitUserMessage* message, bool fulfilled) {
    JSCContext* context = jsc_value_get_context(value);
    if (fulfilled) {
        replyWithValue(message, context, value);
        return;
    }
    JSCValue* text = jsc_value_is_object(value) ? jsc_value_object_get_property(value, "message") : nullptr;
    char* report = jsc_value_to_string(text && !jsc_value_is_undefined(text) ? text : value);
    reply(message, false, report ? report : "the promise was rejected");
    g_free(report);
    if (text)
        g_object_unref(text);
    jsc_context_clear_exception(context);
}

JSCValue* settler(JSCContext* context, WebKitUserMessage* message, bool fulfilled) {
    auto callback = fulfilled ? G_CALLBACK(+[](JSCValue* value, gpointer data) {
        settled(value, WEBKIT_USER_MESSAGE(data), true);
    })
                              : G_CALLBACK(+[](JSCValue* value, gpointer data) {
                                    settled(value, WEBKIT_USER_MESSAGE(data), false);
                                });
    return jsc_value_new_function(context, nullptr, callback, g_object_ref(message), g_object_unref,
                                  G_TYPE_NONE, 1, JSC_TYPE_VALUE);
}

void run(WebKitWebPage* page, WebKitUserMessage* message, bool isCall) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    const char* worldName = nullptr;
    const char* script = nullptr;
    const char* arguments = "{}";
    if (isCall && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(Messages::callType)))
        g_variant_get(parameters, "(&s&s&s)", &worldName, &script, &arguments);
    else if (!isCall && parameters &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE(Messages::evaluateType)))
        g_variant_get(parameters, "(&s&s)", &worldName, &script);
    if (!worldName) {
        reply(message, false, "the request is malformed");
        return;
    }
    // Without site isolation, which WebKitGTK leaves off, the main frame is
    // always in the page's own process.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    G_GNUC_END_IGNORE_DEPRECATIONS
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, worldNamed(worldName));
    if (!isCall) {
        JSCValue* value = jsc_context_evaluate(context, script, -1);
        replyWithValue(message, context, value);
        g_object_unref(value);
        g_object_unref(context);
        return;
    }
    // The arguments object's members are the function's parameters, in order.
    JSCValue* values = jsc_value_new_from_json(context, arguments);
    char** names =
        values && jsc_value_is_object(values) ? jsc_value_object_enumerate_properties(values) : nullptr;
    std::string source = "(async function(";
    for (char** name = names; name && *name; ++name)
        source += std::string(name == names ? "" : ", ") + *name;
    source += ") {\n" + std::string(script) + "\n})";
    JSCValue* function = jsc_context_evaluate(context, source.c_str(), -1);
    if (!replyWithException(message, context)) {
        GPtrArray* parametersArray = g_ptr_array_new_with_free_func(g_object_unref);
        for (char** name = names; name && *name; ++name)
            g_ptr_array_add(parametersArray, jsc_value_object_get_property(values, *name));
        JSCValue* promise = jsc_value_function_callv(function, parametersArray->len,
                                                     reinterpret_cast<JSCValue**>(parametersArray->pdata));
        g_ptr_array_unref(parametersArray);
        if (!replyWithException(message, context)) {
            JSCValue* onFulfilled = settler(context, message, true);
            JSCValue* onRejected = settler(context, message, false);
            JSCValue* chained = jsc_value_object_invoke_method(promise, "then", JSC_TYPE_VALUE, onFulfilled,
                                                               JSC_TYPE_VALUE, onRejected, G_TYPE_NONE);
            g_clear_object(&chained);
            g_object_unref(onFulfilled);
            g_object_unref(onRejected);
            // A then() that threw has settled nothing; the message still waits.
            replyWithException(message, context);
        }
        g_clear_object(&promise);
    }
    g_strfreev(names);
    g_clear_object(&values);
    g_object_unref(function);
    g_object_unref(context);
}

gboolean received(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    const char* name = webkit_user_message_get_name(message);
    if (g_strcmp0(name, Messages::evaluate) == 0)
        run(page, message, false);
    else if (g_strcmp0(name, Messages::call) == 0)
        run(page, message, true);
    else
        return FALSE;
    return TRUE;
}

// orvanePostMessage(name, value): sends the value as JSON text to the window.
void post(const char* name, JSCValue* value, gpointer pageID) {
    WebKitWebPage* page = webkit_web_process_extension_get_page(extension, GPOINTER_TO_SIZE(pageID));
    if (!page || !name)
        return;
    std::string json = jsonOf(value);
    jsc_context_clear_exception(jsc_value_get_context(value));
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(Messages::post, g_variant_new(Messages::postType, name, json.c_str())),
        nullptr, nullptr, nullptr);
}

// Each frame's global object of the page scripts' world gets the function
// they post with; the page's own world never sees it.
void windowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* function = jsc_value_new_function(context, Messages::postFunction, G_CALLBACK(post),
                                                GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr,
                                                G_TYPE_NONE, 2, G_TYPE_STRING, JSC_TYPE_VALUE);
    jsc_context_set_value(context, Messages::postFunction, function);
    g_object_unref(function);
    g_object_unref(context);
}

} // namespace

extern "C" G_MODULE_EXPORT void
webkit_web_process_extension_initialize_with_user_data(WebKitWebProcessExtension* processExtension,
                                                       const GVariant* data) {
    extension = processExtension;
    const char* worldName = nullptr;
    auto* parameters = const_cast<GVariant*>(data);
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(Messages::initializationType)))
        g_variant_get(parameters, "(&s)", &worldName);
    if (worldName && *worldName) {
        pageScriptWorld = webkit_script_world_new_with_name(worldName);
        g_signal_connect(pageScriptWorld, "window-object-cleared", G_CALLBACK(windowObjectCleared), nullptr);
    }
    g_signal_connect(extension, "page-created",
                     G_CALLBACK(+[](WebKitWebProcessExtension*, WebKitWebPage* page) {
                         g_signal_connect(page, "user-message-received", G_CALLBACK(received), nullptr);
                     }),
                     nullptr);
}
