/*
 * Stores the cookie that carries the wanted theme before a server-themed page is requested.
 * prepareServerTheme() reads the session's cookies, writeCookie() derives the new cookie from a
 * stored one if there is one, and the caller's completion runs after the attempt to store it. The
 * reading and the storing are asynchronous, so a heap-allocated Preparation travels through them
 * as callback data, with one owner at a time. A failed read or write is logged and still leads to
 * the completion, so a load waiting for it goes ahead.
 */
#include "web/ServerThemedSites.h"

#include "platform/GLibError.h"
#include "platform/GObjectRef.h"
#include "services/pages/WebsiteAppearanceService.h"

#include <memory>

namespace orvane {

namespace {

struct Preparation {
    GObjectRef<WebKitCookieManager> manager;
    bool usesDark = false;
    std::function<void()> completion;
};

// The list stays the caller's. The cookie found points into it and is used only before this
// returns, so the caller can free the list straight afterwards.
void writeCookie(std::unique_ptr<Preparation> preparation, GList* cookies) {
    SoupCookie* existing = nullptr;
    for (GList* item = cookies; item; item = item->next) {
        auto* cookie = static_cast<SoupCookie*>(item->data);
        if (g_strcmp0(soup_cookie_get_name(cookie), WebsiteAppearanceService::preferenceCookieName) == 0 &&
            soup_cookie_get_domain(cookie) &&
            WebsiteAppearanceService::isServiceCookieDomain(soup_cookie_get_domain(cookie))) {
            existing = cookie;
            break;
        }
    }
    // No value means that no matching cookie, or none with a value, was stored.
    std::optional<std::string> value;
    if (existing && soup_cookie_get_value(existing))
        value = soup_cookie_get_value(existing);
    SoupCookie* cookie = WebsiteAppearanceService::youtubePreferenceCookie(
        WebsiteAppearanceService::youtubePreferenceValue(value, preparation->usesDark), existing);
    if (!cookie) {
        preparation->completion();
        return;
    }
    // Ownership passes to the callback, which takes it back into a unique_ptr. It is released
    // before the call because the arguments also read the manager through it.
    auto* raw = preparation.release();
    webkit_cookie_manager_add_cookie(
        raw->manager.get(), cookie, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Preparation> preparation(static_cast<Preparation*>(data));
            GLibError error;
            if (!webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(object), result, error.out()))
                error.log(Log::Level::error, "Appearance", "store the site's appearance cookie");
            preparation->completion();
        },
        raw);
    // The manager does not take the cookie over, so it is freed here without waiting for the
    // callback.
    soup_cookie_free(cookie);
}

} // namespace

bool ServerThemedSites::prepareServerTheme(const Url& url, WebKitNetworkSession* session,
                                           bool usesDarkAppearance, std::function<void()> completion) {
    // On false nothing has been started, and the caller goes on by itself.
    if (!session || !WebsiteAppearanceService::isServerThemedSite(url))
        return false;
    auto preparation = std::make_unique<Preparation>();
    preparation->manager = refGObject(webkit_network_session_get_cookie_manager(session));
    preparation->usesDark = usesDarkAppearance;
    preparation->completion = std::move(completion);
    auto* raw = preparation.release();
    // Nothing cancels this read, so the completion may come after the tab has moved on; the
    // coordinator's completions check their view and token for that.
    webkit_cookie_manager_get_all_cookies(
        raw->manager.get(), nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Preparation> preparation(static_cast<Preparation*>(data));
            GLibError error;
            GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(object),
                                                                          result, error.out());
            // Without the stored cookies a fresh one is written.
            error.log(Log::Level::error, "Appearance", "read the stored cookies");
            writeCookie(std::move(preparation), cookies);
            g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        },
        raw);
    return true;
}

} // namespace orvane
