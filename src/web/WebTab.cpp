#include "web/WebTab.h"

#include "web/WidgetFocus.h"

namespace orvane {

namespace {

// A view's own mark of the tab it was made for.
GQuark tabQuark() {
    static const GQuark quark = g_quark_from_static_string("orvane-web-tab");
    return quark;
}

} // namespace

WebTab* WebTab::of(WebKitWebView* view) {
    return view ? static_cast<WebTab*>(g_object_get_qdata(G_OBJECT(view), tabQuark())) : nullptr;
}

WebTabPage::WebTabPage(WebTab& tab, WebKitWebView* webView)
    : view(refGObject(webView)), manager(refGObject(webkit_web_view_get_user_content_manager(webView))) {
    g_object_set_qdata(G_OBJECT(webView), tabQuark(), &tab);
}

WebTabPage::~WebTabPage() {
    // Nothing the view does while it goes reaches the tab: a stopped load's
    // failure, the blank page's address.
    handlers.clear();
    storeUpdate.reset();
    WebKitWebView* webView = view.get();
    webkit_web_view_stop_loading(webView);
    webkit_web_view_load_html(webView, "", nullptr);
    if (gtk_widget_get_parent(GTK_WIDGET(webView))) {
        releaseFocusWithin(GTK_WIDGET(webView));
        gtk_widget_unparent(GTK_WIDGET(webView));
    }
    // Work still holding the view (a script's answer, a dialog's) finds no tab.
    g_object_set_qdata(G_OBJECT(webView), tabQuark(), nullptr);
}

std::optional<std::string> WebTabPage::shownAddress() const {
    if (stayedOnPage && stayedURL)
        return stayedURL->absoluteString();
    const char* uri = webkit_web_view_get_uri(view.get());
    return uri ? std::optional<std::string>(uri) : std::nullopt;
}

} // namespace orvane
