// The navigation and UI side of every web view: policy decisions, load
// events into the store, crashed web processes, windows opened by pages,
// JavaScript panels, file choosers and camera/microphone requests.
#include "models/SitePermissionConfiguration.h"
#include "models/TabAddressRules.h"
#include "models/TabMediaState.h"
#include "platform/GLibError.h"
#include "platform/GObjectRef.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/StartupTrace.h"
#include "web/PageChannel.h"
#include "web/WebTab.h"
#include "web/WidgetFocus.h"

#include <glibmm/main.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/messagedialog.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>

namespace orvane {

namespace {

WebTab& tabFrom(gpointer data) {
    return *static_cast<WebTab*>(data);
}

std::optional<Url> currentURL(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri ? Url::parse(uri) : std::nullopt;
}

Gtk::Window* windowOf(WebKitWebView* view) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    if (!root || !GTK_IS_WINDOW(root))
        return nullptr;
    return Glib::wrap(GTK_WINDOW(root));
}

// A message dialog owned by its own response: it deletes itself once answered.
Gtk::MessageDialog* makePanel(WebKitWebView* view, const std::string& title, const std::string& message,
                              bool withCancel, const std::string& confirmTitle = {}) {
    auto* dialog =
        new Gtk::MessageDialog(title, false, Gtk::MessageType::OTHER, Gtk::ButtonsType::NONE, true);
    dialog->set_name("javascript-panel");
    dialog->set_secondary_text(message);
    if (withCancel)
        dialog->add_button(tr("Cancel"), Gtk::ResponseType::CANCEL);
    dialog->add_button(confirmTitle.empty() ? tr("OK") : confirmTitle, Gtk::ResponseType::OK);
    dialog->set_default_response(Gtk::ResponseType::OK);
    if (auto* window = windowOf(view))
        dialog->set_transient_for(*window);
    return dialog;
}

void dismissPanel(Gtk::MessageDialog* dialog) {
    dialog->hide();
    Glib::signal_idle().connect_once([dialog] { delete dialog; });
}

// The server asked for the response to be saved, even one the view could show.
bool isAttachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    if (!headers)
        return false;
    char* raw = nullptr;
    if (!soup_message_headers_get_content_disposition(headers, &raw, nullptr))
        return false;
    GLibString disposition(raw);
    return disposition && g_ascii_strcasecmp(disposition.get(), "attachment") == 0;
}

// Dialogs are counted per origin: a page that reloads itself keeps its count.
std::string dialogOrigin(const Url& url) {
    if (!url.host())
        return url.scheme() + ":";
    return url.scheme() + "://" + *url.host() + (url.port() ? ":" + std::to_string(*url.port()) : "");
}

// The answer a dialog gets when no one is asked: nothing confirmed, no text,
// and a page that is going away may go.
void answerUnseen(WebKitScriptDialog* dialog, WebKitScriptDialogType type) {
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    else if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    webkit_script_dialog_close(dialog);
}

// Answered from the next turn of the main loop: closing a dialog inside its
// own signal makes WebKit drop its reference to a dialog already gone. The
// view is kept until then: the answer reaches it.
void answerUnseenSoon(WebKitWebView* view, WebKitScriptDialog* dialog, WebKitScriptDialogType type) {
    webkit_script_dialog_ref(dialog);
    Glib::signal_idle().connect_once([keep = refGObject(view), dialog, type] {
        answerUnseen(dialog, type);
        webkit_script_dialog_unref(dialog);
    });
}

// Out of the page's host now, deleted once the button press that answered it is over.
void releaseScriptPanel(std::unique_ptr<ScriptDialogPanel>& slot) {
    if (!slot)
        return;
    ScriptDialogPanel* panel = slot.release();
    if (panel->get_parent())
        panel->unparent();
    Glib::signal_idle().connect_once([panel] { delete panel; });
}

std::string panelTitle(WebKitWebView* view) {
    auto url = currentURL(view);
    if (url && url->host() && !url->host()->empty())
        return tr("{host} says:", {{"host", *url->host()}});
    return tr("This page says:");
}

// Puts an item opening the address in a new tab in place of the engine's
// item for a new window, when there is one and the page could open it.
void offerInNewTab(WebViewCoordinator& coordinator, WebKitWebView* view, WebKitContextMenu* menu,
                   WebKitContextMenuAction replaced, const char* address, const std::string& label) {
    if (!coordinator.linkForNewTab(view, address))
        return;
    for (guint i = 0; i < webkit_context_menu_get_n_items(menu); ++i) {
        auto* item = webkit_context_menu_get_item_at_position(menu, i);
        if (webkit_context_menu_item_get_stock_action(item) != replaced)
            continue;
        auto action = GObjectRef<GSimpleAction>::adopt(g_simple_action_new("open-in-new-tab", nullptr));
        // The menu can outlive the tab's page.
        auto* target = new GWeakRef;
        g_weak_ref_init(target, view);
        g_object_set_data_full(G_OBJECT(action.get()), "address", g_strdup(address), g_free);
        g_signal_connect_data(
            action.get(), "activate", G_CALLBACK(+[](GSimpleAction* action, GVariant*, gpointer data) {
                auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
                if (!view)
                    return;
                if (WebTab* tab = WebTab::of(view))
                    tab->coordinator.openLinkInNewTab(
                        view, static_cast<const char*>(g_object_get_data(G_OBJECT(action), "address")), true);
                g_object_unref(view);
            }),
            target,
            +[](gpointer data, GClosure*) {
                g_weak_ref_clear(static_cast<GWeakRef*>(data));
                delete static_cast<GWeakRef*>(data);
            },
            GConnectFlags(0));
        webkit_context_menu_remove(menu, item);
        webkit_context_menu_insert(
            menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), label.c_str(), nullptr),
            gint(i));
        return;
    }
}

} // namespace

void WebViewSignals::connect(WebTab& tab) {
    WebTabPage& page = *tab.page;
    WebKitWebView* view = page.view.get();
    auto connect = [&](gpointer object, const char* signal, GCallback callback) {
        page.handlers.push_back(ScopedSignalHandler::connect(object, signal, callback, &tab));
    };
    connect(view, "decide-policy",
            G_CALLBACK(+[](WebKitWebView* v, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                           gpointer data) -> gboolean {
                // When the window's main thread takes up each decision the page's process waits on.
                if (StartupTrace::enabled())
                    StartupTrace::mark(type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE
                                           ? "page response decided"
                                           : "page navigation decided");
                if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ||
                    type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                    auto* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
                    if (tabFrom(data).coordinator.handsToAnotherProgram(v, action) ||
                        tabFrom(data).coordinator.opensInNewTab(v, action)) {
                        webkit_policy_decision_ignore(decision);
                        return TRUE;
                    }
                    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
                        tabFrom(data).coordinator.showTargetedTab(v, action);
                        tabFrom(data).coordinator.noteFormPost(v, action);
                        if (tabFrom(data).coordinator.asksBeforeResending(v, decision, action))
                            return TRUE;
                    }
                }
                if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
                    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
                    if (!webkit_response_policy_decision_is_mime_type_supported(response) ||
                        isAttachment(webkit_response_policy_decision_get_response(response))) {
                        if (tabFrom(data).coordinator.failsOnErrorResponse(v, response))
                            webkit_policy_decision_ignore(decision);
                        else
                            webkit_policy_decision_download(decision);
                        return TRUE;
                    }
                }
                webkit_policy_decision_use(decision);
                return TRUE;
            }));
    connect(view, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                webkit_settings_set_enable_back_forward_navigation_gestures(
                    webkit_web_view_get_settings(WEBKIT_WEB_VIEW(widget)), TRUE);
            }));
    connect(view, "unrealize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                webkit_settings_set_enable_back_forward_navigation_gestures(
                    webkit_web_view_get_settings(WEBKIT_WEB_VIEW(widget)), FALSE);
            }));
    connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
                tabFrom(data).coordinator.onLoadChanged(v, event);
            }));
    connect(view, "load-failed",
            G_CALLBACK(
                +[](WebKitWebView* v, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) -> gboolean {
                    tabFrom(data).coordinator.onLoadFailed(v, uri, error);
                    return TRUE; // the store shows its own recovery page
                }));
    connect(view, "load-failed-with-tls-errors",
            G_CALLBACK(+[](WebKitWebView* v, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                           gpointer data) -> gboolean {
                GLibError error(
                    g_error_new_literal(G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE,
                                        tr("The certificate for this server is invalid.").c_str()));
                tabFrom(data).coordinator.onLoadFailed(v, uri, error.get());
                return TRUE;
            }));
    connect(view, "authenticate",
            G_CALLBACK(+[](WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) -> gboolean {
                WebTabPage& page = *tabFrom(data).page;
                page.signIn = GObjectRef<WebKitAuthenticationRequest>::ref(request);
                page.handlers.push_back(ScopedSignalHandler::connect(
                    request, "authenticated",
                    G_CALLBACK(+[](WebKitAuthenticationRequest*, WebKitCredential*, gpointer data) {
                        tabFrom(data).page->signIn = {};
                    }),
                    data));
                page.handlers.push_back(ScopedSignalHandler::connect(
                    request, "cancelled", G_CALLBACK(+[](WebKitAuthenticationRequest*, gpointer data) {
                        tabFrom(data).page->signIn = {};
                    }),
                    data));
                return FALSE; // the engine's own prompt asks
            }));
    // The engine's prompt takes no Escape of its own.
    auto* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed",
                     G_CALLBACK(+[](GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType,
                                    gpointer) -> gboolean {
                         if (keyval != GDK_KEY_Escape)
                             return FALSE;
                         auto* v = WEBKIT_WEB_VIEW(
                             gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
                         WebTab* tab = WebTab::of(v);
                         if (!tab || !tab->page || !tab->page->signIn)
                             return FALSE;
                         auto request = std::move(tab->page->signIn);
                         webkit_authentication_request_cancel(request.get());
                         return TRUE;
                     }),
                     nullptr);
    gtk_widget_add_controller(GTK_WIDGET(view), keys);
    // The engine's "Open … in New Window" items make a tab here, as every
    // page's window does: the menu says so and opens it as the middle button does.
    connect(view, "context-menu",
            G_CALLBACK(+[](WebKitWebView* v, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                           gpointer data) -> gboolean {
                auto& coordinator = tabFrom(data).coordinator;
                if (webkit_hit_test_result_context_is_link(hit))
                    offerInNewTab(coordinator, v, menu, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
                                  webkit_hit_test_result_get_link_uri(hit), tr("Open Link in New Tab"));
                if (webkit_hit_test_result_context_is_image(hit))
                    offerInNewTab(coordinator, v, menu, WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
                                  webkit_hit_test_result_get_image_uri(hit), tr("Open Image in New Tab"));
                if (webkit_hit_test_result_context_is_media(hit)) {
                    const char* media = webkit_hit_test_result_get_media_uri(hit);
                    offerInNewTab(coordinator, v, menu, WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
                                  media, tr("Open Video in New Tab"));
                    offerInNewTab(coordinator, v, menu, WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
                                  media, tr("Open Audio in New Tab"));
                }
                return FALSE;
            }));
    connect(view, "web-process-terminated",
            G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason, gpointer data) {
                tabFrom(data).coordinator.onWebProcessTerminated(v);
            }));
    connect(view, "notify::is-web-process-responsive",
            G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer data) {
                tabFrom(data).coordinator.onWebProcessResponsivenessChanged(v);
            }));
    // WebKit itself makes the window full screen (the handlers let it go on);
    // the window then hides what stands around the page.
    static constexpr auto changeFullscreen = [](gpointer data, bool fullscreen) {
        WebTab& tab = tabFrom(data);
        tab.page->fullscreen = fullscreen;
        tab.coordinator.signalPageFullscreenChanged().emit();
        return FALSE;
    };
    connect(view, "enter-fullscreen", G_CALLBACK(+[](WebKitWebView*, gpointer data) -> gboolean {
                return changeFullscreen(data, true);
            }));
    connect(view, "leave-fullscreen", G_CALLBACK(+[](WebKitWebView*, gpointer data) -> gboolean {
                return changeFullscreen(data, false);
            }));
    connect(view, "create",
            G_CALLBACK(+[](WebKitWebView* v, WebKitNavigationAction* action, gpointer data) -> GtkWidget* {
                return tabFrom(data).coordinator.onCreate(v, action);
            }));
    connect(view, "close",
            G_CALLBACK(+[](WebKitWebView* v, gpointer data) { tabFrom(data).coordinator.onClose(v); }));
    connect(view, "script-dialog",
            G_CALLBACK(+[](WebKitWebView* v, WebKitScriptDialog* dialog, gpointer data) -> gboolean {
                return tabFrom(data).coordinator.onScriptDialog(v, dialog);
            }));
    // A page's own print() gets the same dialog as the Print command, and
    // prints as that does. The engine's operation for it prints only while
    // the page waits in print(); once print() has returned, printing with it
    // leaves the page stuck printing: it draws nothing new and takes no click
    // until it loads again.
    connect(view, "print", G_CALLBACK(+[](WebKitWebView* v, WebKitPrintOperation*, gpointer) -> gboolean {
                auto operation = adoptGObject(webkit_print_operation_new(v));
                WebViewCoordinator::runPrintDialog(v, operation.get());
                return TRUE;
            }));
    connect(view, "run-file-chooser",
            G_CALLBACK(+[](WebKitWebView* v, WebKitFileChooserRequest* request, gpointer data) -> gboolean {
                return tabFrom(data).coordinator.onFileChooser(v, request);
            }));
    connect(view, "permission-request",
            G_CALLBACK(+[](WebKitWebView* v, WebKitPermissionRequest* request, gpointer data) -> gboolean {
                return tabFrom(data).coordinator.onPermissionRequest(v, request);
            }));
    page.handlers.push_back(PageChannel::subscribe(
        view, WebTabPage::messageHandlerNames, [&tab](const std::string& name, const std::string& json) {
            auto value = nlohmann::json::parse(json, nullptr, false);
            if (!value.is_discarded())
                tab.coordinator.onScriptMessage(tab, name, value);
        }));
    WebKitFindController* finder = webkit_web_view_get_find_controller(view);
    // Answers the tab's waiting find, once.
    static constexpr auto finishFind = [](gpointer data, bool found) {
        WebTabPage& page = *tabFrom(data).page;
        page.findSelectedMatch = page.findSelectedMatch || found;
        if (auto completion = std::move(page.pendingFind)) {
            page.pendingFind = nullptr;
            completion(found);
        }
    };
    connect(finder, "found-text",
            G_CALLBACK(+[](WebKitFindController*, guint, gpointer data) { finishFind(data, true); }));
    connect(finder, "failed-to-find-text",
            G_CALLBACK(+[](WebKitFindController*, gpointer data) { finishFind(data, false); }));
}

// --- another program's addresses ---------------------------------------------------

bool WebViewCoordinator::handsToAnotherProgram(WebKitWebView* view, WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    auto url = uri ? Url::parse(uri) : std::nullopt;
    if (!url || !TabAddressRules::belongsToAnotherProgram(*url))
        return false;
    // Only a click of the user's reaches their mail program; a script, a
    // redirect or a frame of the page does not.
    if (webkit_navigation_action_is_user_gesture(action))
        openInAnotherProgram(*url, tabID(view));
    else
        Log::info("Navigation", "ignored a page's own navigation to a " + url->scheme() + ": address");
    return true;
}

bool WebViewCoordinator::opensInNewTab(WebKitWebView* view, WebKitNavigationAction* action) {
    if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
        !webkit_navigation_action_is_user_gesture(action))
        return false;
    const unsigned modifiers = webkit_navigation_action_get_modifiers(action);
    if (webkit_navigation_action_get_mouse_button(action) != GDK_BUTTON_MIDDLE &&
        !(modifiers & GDK_CONTROL_MASK))
        return false;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    return openLinkInNewTab(view, request ? webkit_uri_request_get_uri(request) : nullptr,
                            !(modifiers & GDK_SHIFT_MASK));
}

void WebViewCoordinator::showTargetedTab(WebKitWebView* view, WebKitNavigationAction* action) {
    // A page the window does not show takes no click of its own, and the
    // program's own loads and redirects come without the user's gesture.
    if (!store_ || !webkit_navigation_action_is_user_gesture(action) ||
        webkit_navigation_action_is_redirect(action))
        return;
    auto id = tabID(view);
    if (!id || store_->activeTabID() == *id || store_->displayedSplitTabIDs().contains(*id) ||
        miniPlayerHostedTabID_ == *id)
        return;
    store_->focusSplitTab(*id);
}

std::optional<Url> WebViewCoordinator::linkForNewTab(WebKitWebView* view, const char* link) {
    auto url = link ? Url::parse(link) : std::nullopt;
    if (!url || !store_ || !tabID(view) || !TabAddressRules::linkOpensInNewTab(*url, currentURL(view)))
        return std::nullopt;
    return url;
}

bool WebViewCoordinator::openLinkInNewTab(WebKitWebView* view, const char* link, bool inBackground) {
    auto url = linkForNewTab(view, link);
    if (!url)
        return false;
    store_->openLinkInNewTab(*url, inBackground);
    return true;
}

void WebViewCoordinator::openInAnotherProgram(const Url& url, const std::optional<Uuid>& tabID) {
    GtkWindow* parent = nullptr;
    if (WebKitWebView* view = tabID ? existingWebView(*tabID) : nullptr)
        if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view)); root && GTK_IS_WINDOW(root))
            parent = GTK_WINDOW(root);
    if (!parent)
        if (auto* application = GTK_APPLICATION(g_application_get_default()))
            parent = gtk_application_get_active_window(application);
    struct Launch {
        LifetimeToken::Observer coordinator;
        WebViewCoordinator* self;
        Url url;
        GObjectRef<GtkWindow> parent;
    };
    auto* launch = new Launch{lifetimeToken(), this, url, GObjectRef<GtkWindow>::ref(parent)};
    gtk_show_uri_full(
        parent, url.absoluteString().c_str(), GDK_CURRENT_TIME, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
            GError* raw = nullptr;
            if (gtk_show_uri_full_finish(launch->parent.get(), result, &raw))
                return;
            GLibError error(raw);
            Log::info("Navigation", "no program opened a " + launch->url.scheme() +
                                        ": address: " + (error ? error.get()->message : ""));
            // Turned down by the user in the desktop's own chooser: nothing to tell.
            if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
                return;
            if (launch->coordinator.isAlive() && launch->self->store_)
                launch->self->store_->reportNoProgramFor(launch->url);
        },
        launch);
}

// --- load events --------------------------------------------------------------------

void WebViewCoordinator::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event) {
    if (StartupTrace::enabled())
        StartupTrace::mark(event == WEBKIT_LOAD_STARTED     ? "page load started"
                           : event == WEBKIT_LOAD_COMMITTED ? "page load committed"
                           : event == WEBKIT_LOAD_FINISHED  ? "page load finished"
                                                            : "page load redirected");
    auto id = tabID(view);
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        if (id && store_)
            store_->updateHoveredLink(*id, std::nullopt);
        if (WebTabPage* page = id ? findTab(*id)->page.get() : nullptr) {
            page->processGone = false;
            page->failedOverShownPage = false;
            page->stayedOnPage = false;
            page->stayedURL.reset();
            page->reloadAskedAt.reset();
            page->departure.reset();
            page->framesWithUnsavedInput.clear();
            page->editingText = false;
            if (auto url = currentURL(view))
                page->requestedURL = *url;
            // Tried again, the address stays the tab's while it loads.
            if (page->refusedPortURL && page->requestedURL != page->refusedPortURL)
                page->refusedPortURL.reset();
        }
        didStartNavigation(view);
        updateStore(view, true);
        break;
    case WEBKIT_LOAD_COMMITTED: {
        finishRestoreIfNeeded(view, false);
        if (id && store_)
            store_->clearLoadFailure(*id);
        const char* committed = webkit_web_view_get_uri(view);
        WebTabPage* page = id ? findTab(*id)->page.get() : nullptr;
        std::optional<Url> asked;
        if (page) {
            page->becameDownload = false;
            page->failedOverShownPage = false;
            page->stayedOnPage = false;
            page->stayedURL.reset();
            page->awaitsFirstLoad = false;
            asked = std::exchange(page->requestedURL, std::nullopt);
            page->refusedPortURL.reset();
            page->showsFormAnswer = page->postedURI && committed && *page->postedURI == committed;
            page->postedURI.reset();
            // A dialog of the page this one replaced has no one to answer.
            dismissScriptDialog(*page);
        }
        // The engine refuses such a port without an error: it shows a blank
        // page in its place, and the address would be gone without a word.
        if (asked && TabAddressRules::usesRestrictedPort(*asked) && committed &&
            std::string_view(committed) == "about:blank") {
            page->refusedPortURL = asked;
            reportNavigationFailure(view, asked->absoluteString(),
                                    LoadError{LoadError::webKitPolicyDomain,
                                              WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT,
                                              tr("Port {port} is kept for other services than web pages, so "
                                                 "pages are not opened on it.",
                                                 {{"port", std::to_string(*asked->port())}})});
        }
        updateStore(view, webkit_web_view_is_loading(view));
        break;
    }
    case WEBKIT_LOAD_FINISHED:
        updateStore(view, false);
        didFinishNavigation(view);
        break;
    case WEBKIT_LOAD_REDIRECTED:
        break;
    }
}

void WebViewCoordinator::onLoadFailed(WebKitWebView* view, const char* failingURI, const GError* error) {
    finishRestoreIfNeeded(view, true);
    LoadError failure;
    if (error)
        failure = LoadError::fromGError(*error);
    reportNavigationFailure(view, failingURI ? std::optional<std::string>(failingURI) : std::nullopt,
                            failure);
    updateStore(view, false);
}

void WebViewCoordinator::reportNavigationFailure(WebKitWebView* view,
                                                 const std::optional<std::string>& failingURI,
                                                 const LoadError& error) {
    auto id = tabID(view);
    if (!id || !store_)
        return;
    WebTabPage& page = *findTab(*id)->page;
    std::optional<Url> failedURL = failingURI ? Url::parse(*failingURI) : std::nullopt;
    // A redirect to a script (or to another program's scheme) fails at its
    // target. Try Again goes back to the address the tab asked for: loading
    // the server's javascript: address would run it in the page still shown.
    if (failedURL && !TabAddressRules::opensWhenAsked(*failedURL))
        failedURL = page.requestedURL;
    if (failedURL)
        page.requestedURL = *failedURL;
    else
        failedURL = currentURL(view);
    WebKitBackForwardListItem* shown =
        webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
    const char* shownURI = shown ? webkit_back_forward_list_item_get_uri(shown) : nullptr;
    // The engine's blank page (where it shows a refused address, say) is no
    // page of the user's to go back to: Back goes to the one before.
    page.failedOverShownPage =
        shownURI && std::string_view(shownURI) != "about:blank" && (!failingURI || *failingURI != shownURI);
    store_->reportLoadFailure(*id, error, failedURL);
}

bool WebViewCoordinator::failsOnErrorResponse(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision))
        return false;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const guint status = webkit_uri_response_get_status_code(response);
    // An error the server (or a proxy in its place, refusing or failing the
    // connection) sent instead of the page is no file: saved, it would end
    // in the downloads list as a failure, and close a tab opened for it.
    if (status < 400)
        return false;
    const char* uri = webkit_uri_response_get_uri(response);
    LoadError error{LoadError::webKitNetworkDomain, WEBKIT_NETWORK_ERROR_FAILED,
                    tr("{reason} (HTTP {status})",
                       {{"reason", soup_status_get_phrase(status)}, {"status", std::to_string(status)}})};
    reportNavigationFailure(view, uri ? std::optional<std::string>(uri) : std::nullopt, error);
    return true;
}

void WebViewCoordinator::onWebProcessTerminated(WebKitWebView* view) {
    auto id = tabID(view);
    WebTab* tab = id ? findTab(*id) : nullptr;
    if (tab && tab->page) {
        tab->page->processGone = true;
        tab->page->reloadAskedAt.reset();
        // Its full screen went with it: the page shown again is not full
        // screen, so nothing (not even Esc) would give the window back.
        leavePageFullscreen(*tab->page, false);
    }
    updateStore(view, false);
    // Nothing waits for the answer any more.
    if (tab && tab->page)
        dismissScriptDialog(*tab->page);
    if (!store_ || !tab)
        return;
    // The page's media went with its process: a floating player would stay
    // over a frozen picture, and the tab would still show as playing.
    store_->updateMediaState(*id, TabMediaState{});
    // Ended because its page would not leave: it goes where the user sent it.
    if (tab->page && std::exchange(tab->page->endedForDeparture, false) && tab->page->departure) {
        WebKitBackForwardListItem* current =
            webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
        const char* shown = current ? webkit_back_forward_list_item_get_uri(current) : nullptr;
        // A load alone after the engine's own end leaves the view undrawn; a
        // reload brings it back, and another address then replaces it.
        webkit_web_view_reload(view);
        if (!shown || tab->page->departure->url.absoluteString() != shown)
            requestPage(view, tab->page->departure->url, *id);
        return;
    }
    Date now = scheduler_->now();
    const auto last = tab->lastWebProcessTermination;
    bool isRepeat = last && *last < now && now - *last < std::chrono::seconds(60);
    tab->lastWebProcessTermination = now;
    bool isVisible = store_->activeTabID() == *id || store_->displayedSplitTabIDs().count(*id);
    if (isVisible && !isRepeat)
        webkit_web_view_reload(view);
    else
        store_->reportWebContentTermination(*id);
}

bool WebViewCoordinator::isPageFullscreen() const {
    return std::any_of(tabs_.begin(), tabs_.end(), [](const auto& entry) {
        return entry.second->page && entry.second->page->fullscreen;
    });
}

bool WebViewCoordinator::isPageFullscreen(const Uuid& tabID) const {
    const WebTab* tab = findTab(tabID);
    return tab && tab->page && tab->page->fullscreen;
}

void WebViewCoordinator::onWebProcessResponsivenessChanged(WebKitWebView* view) {
    auto id = tabID(view);
    WebTabPage* page = id ? findTab(*id)->page.get() : nullptr;
    if (!page || webkit_web_view_get_is_web_process_responsive(view))
        return;
    // Only a process that stopped answering the reload itself: WebKit says
    // so a few seconds after a message goes unanswered.
    if (page->reloadAskedAt) {
        const bool answersReload = scheduler_->now() - *page->reloadAskedAt < std::chrono::seconds(10);
        page->reloadAskedAt.reset();
        if (answersReload)
            webkit_web_view_terminate_web_process(view);
        return;
    }
    // Likewise for an address, Back or Forward: the page would never begin to leave.
    if (page->departure && scheduler_->now() - page->departure->askedAt < std::chrono::seconds(10))
        endForDeparture(*page);
}

// Its end takes the tab where the user sent it (onWebProcessTerminated).
void WebViewCoordinator::endForDeparture(WebTabPage& page) {
    if (std::exchange(page.endedForDeparture, true))
        return;
    webkit_web_view_terminate_web_process(page.view.get());
}

// --- windows opened and closed by pages ---------------------------------------------------

GtkWidget* WebViewCoordinator::onCreate(WebKitWebView* opener, WebKitNavigationAction* action) {
    if (!store_)
        return nullptr;
    const std::optional<Url> openerURL = currentURL(opener);
    // Only a stored "deny" refuses; pages without an origin always may.
    if (openerURL && SitePermissionConfiguration::originKey(*openerURL) &&
        store_->sitePermission(SitePermission::popupWindows, *openerURL) == SitePermissionDecision::deny)
        return nullptr;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // No address is a blank window. Any other the engine would leave blank,
    // and as a tab it would come back at the next start and load as the
    // browser's own navigation; an address that does not even parse (a data:
    // URL with its markup as written) is no better.
    std::optional<Url> requested = uri && *uri ? Url::parse(uri) : std::nullopt;
    if (uri && *uri && (!requested || !TabAddressRules::popUpMayOpen(*requested, openerURL)))
        return nullptr;
    auto openerID = tabID(opener);
    WebTab* openerTab = openerID ? findTab(*openerID) : nullptr;
    const bool byGesture = webkit_navigation_action_is_user_gesture(action);
    // One click lets a page open one window, however often its handler calls window.open.
    if (byGesture && openerTab) {
        if (openerTab->page->popupGestureSpent)
            return nullptr;
        spendPopupGesture(opener, *openerTab);
    }
    Uuid spaceID = store_->activeSpaceID();
    if (openerID) {
        const auto& tabs = store_->tabs();
        auto tab =
            std::find_if(tabs.begin(), tabs.end(), [&](const BrowserTab& t) { return t.id == *openerID; });
        if (tab != tabs.end())
            spaceID = tab->spaceID;
    }
    BrowserTab tab = store_->createPopupTab(requested, spaceID);

    auto manager = adoptGObject(webkit_user_content_manager_new());
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings",
                                              webkit_web_view_get_settings(opener), "user-content-manager",
                                              manager.get(), nullptr));
    // Sunk by hand, not held: the sunk reference is the one the "create" signal
    // hands to WebKit, which drops it itself; the entry keeps its own.
    g_object_ref_sink(view);
    registerWebView(view, tab.id);
    WebTabPage& page = *findTab(tab.id)->page;
    // A related view opens in its opener's web process.
    if (openerTab && openerTab->page)
        page.webProcess = openerTab->page->webProcess;
    page.awaitsFirstLoad = true;
    return GTK_WIDGET(view);
}

// The page runs the script that holds the gesture to its end before it
// answers this one, so the answer marks the end of that gesture.
void WebViewCoordinator::spendPopupGesture(WebKitWebView* opener, WebTab& openerTab) {
    openerTab.page->popupGestureSpent = true;
    evaluate(opener, "undefined", [this, opener, openerID = openerTab.id](const nlohmann::json&) {
        if (existingWebView(openerID) == opener)
            findTab(openerID)->page->popupGestureSpent = false;
    });
}

void WebViewCoordinator::askPageToClose(const Uuid& tabID, std::function<void()> close) {
    WebTab* tab = findTab(tabID);
    WebTabPage* page = tab ? tab->page.get() : nullptr;
    // Only a page that has run can keep unsaved work.
    if (!page || page->processGone || !webkit_web_view_get_uri(page->view.get())) {
        close();
        return;
    }
    // Asked already: its answer closes the tab.
    if (page->pendingClose)
        return;
    page->pendingClose = std::move(close);
    ++page->closeAsks;
    // A page busy in a script that never ends answers nothing: it goes all the same.
    constexpr Seconds answerWait(2);
    page->closeAnswerWait.cancel();
    page->closeAnswerWait = scheduler_->schedule(answerWait, [alive = page->lifetime.observer(), page] {
        if (alive.isAlive() && page->pendingClose && !page->scriptDialog)
            std::exchange(page->pendingClose, {})();
    });
    // Last: the engine may let the tab go, and so close it, before this returns.
    page->askingEngineToClose = true;
    auto alive = page->lifetime.observer();
    webkit_web_view_try_close(page->view.get());
    if (alive.isAlive())
        page->askingEngineToClose = false;
}

void WebViewCoordinator::onClose(WebKitWebView* view) {
    auto id = tabID(view);
    if (!id)
        return;
    // The tab the user closed. Said later, it may be the engine's own: it also
    // says so when the page has not answered within a few hundredths of a
    // second (a busy script, a loaded machine), and the page asks its question
    // after all the same. The tab goes once the page answers a script, which it
    // runs only after the close and any question it asked; unanswered, the
    // wait in askPageToClose lets it go.
    if (WebTabPage* page = findTab(*id)->page.get(); page && page->pendingClose) {
        if (page->askingEngineToClose) {
            std::exchange(page->pendingClose, {})();
            return;
        }
        // Answered after the user chose to stay and closed the tab again, it
        // is this ask's no more: the new one waits for its own answer.
        evaluate(view, "0",
                 [alive = page->lifetime.observer(), page, ask = page->closeAsks](const nlohmann::json&) {
                     if (alive.isAlive() && page->pendingClose && page->closeAsks == ask)
                         std::exchange(page->pendingClose, {})();
                 });
        return;
    }
    if (store_)
        store_->closeTab(*id);
}

// --- JavaScript panels and the file chooser -------------------------------------------------

bool WebViewCoordinator::onScriptDialog(WebKitWebView* view, WebKitScriptDialog* scriptDialog) {
    auto id = tabID(view);
    WebTabPage* page = id ? findTab(*id)->page.get() : nullptr;
    if (!page)
        return false;
    WebTabPage& entry = *page;
    const auto type = webkit_script_dialog_get_dialog_type(scriptDialog);
    const auto url = currentURL(view);
    const std::string origin = url ? dialogOrigin(*url) : "";
    if (origin != entry.scriptDialogOrigin) {
        entry.scriptDialogOrigin = origin;
        entry.scriptDialogCount = 0;
        entry.scriptDialogsStopped = false;
    }
    // One question at a time; a stopped page gets its answers unseen.
    if (entry.scriptDialogsStopped || entry.scriptDialog || entry.resendDecision) {
        answerUnseenSoon(view, scriptDialog, type);
        if (entry.scriptDialogsStopped)
            entry.unseenDialogAt = scheduler_->now();
        // Still asking since the user sent it elsewhere: its script loops on
        // the unseen answers and the page would never leave.
        if (entry.scriptDialogsStopped && entry.departure && !entry.endedForDeparture &&
            scheduler_->now() - entry.departure->askedAt < std::chrono::seconds(10)) {
            entry.endedForDeparture = true;
            // Out of the dialog's own signal, after its answer.
            Glib::signal_idle().connect_once(
                [keep = refGObject(view)] { webkit_web_view_terminate_web_process(keep.get()); });
        }
        return true;
    }
    ++entry.scriptDialogCount;

    ScriptDialogPanel::Question question;
    question.offersToStopDialogs = entry.scriptDialogCount >= 2;
    switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        question.kind = ScriptDialogPanel::Kind::alert;
        break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        question.kind = ScriptDialogPanel::Kind::confirm;
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
        question.kind = ScriptDialogPanel::Kind::prompt;
        const char* defaultText = webkit_script_dialog_prompt_get_default_text(scriptDialog);
        question.defaultText = defaultText ? defaultText : "";
        break;
    }
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        question.kind = ScriptDialogPanel::Kind::leavePage;
        break;
    }
    if (question.kind == ScriptDialogPanel::Kind::leavePage) {
        // The page's own text is not shown for this one, as in every browser.
        question.title = tr("Leave this page?");
        question.message = tr("Changes you made may not be saved.");
    } else {
        question.title = panelTitle(view);
        const char* message = webkit_script_dialog_get_message(scriptDialog);
        question.message = message ? message : "";
    }
    entry.scriptDialog.reset(webkit_script_dialog_ref(scriptDialog));
    // A tab closed from its row while another was shown: it is shown to ask.
    if (question.kind == ScriptDialogPanel::Kind::leavePage && entry.pendingClose && store_ &&
        store_->activeTabID() != *id && !store_->displayedSplitTabIDs().contains(*id))
        store_->focusSplitTab(*id);
    const Uuid tab = *id;
    entry.scriptPanel =
        std::make_unique<ScriptDialogPanel>(question, [this, tab](const ScriptDialogPanel::Answer& answer) {
            answerScriptDialog(tab, answer.confirmed, answer.text, answer.stopsDialogs);
        });
    placeScriptPanels();
    return true;
}

ScriptDialogPanel* WebViewCoordinator::scriptDialogPanel(const Uuid& tabID) const {
    WebTab* tab = findTab(tabID);
    return tab && tab->page ? tab->page->scriptPanel.get() : nullptr;
}

void WebViewCoordinator::answerScriptDialog(const Uuid& tabID, bool confirmed,
                                            const std::optional<std::string>& text, bool stopsDialogs) {
    WebTab* tab = findTab(tabID);
    if (!tab || !tab->page || !tab->page->scriptDialog)
        return;
    WebTabPage& entry = *tab->page;
    WebKitScriptDialog* dialog = entry.scriptDialog.get();
    const auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
    // A cancelled prompt answers nothing (null), which WebKit gives when no text is set.
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && confirmed && text)
        webkit_script_dialog_prompt_set_text(dialog, text->c_str());
    if (stopsDialogs)
        entry.scriptDialogsStopped = true;
    webkit_script_dialog_close(dialog);
    entry.scriptDialog.reset();
    // Kept by the user: no load asked, so no load is to end.
    const bool closeRefused =
        type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM && !confirmed && entry.pendingClose;
    if (closeRefused)
        entry.pendingClose = {};
    // Staying on the page ends the load that asked. WebKit goes on saying
    // it loads (a stop does not change that) until another load, which left
    // the tab with its spinner and Stop for good.
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM && !confirmed && !closeRefused) {
        entry.stayedOnPage = true;
        updateStore(entry.view.get(), false);
        // The tab keeps the page's own address, not the one it did not go to.
        evaluate(entry.view.get(), "location.href", [this, tabID](const nlohmann::json& href) {
            WebTab* tab = findTab(tabID);
            if (!tab || !tab->page || !tab->page->stayedOnPage || !href.is_string())
                return;
            if (auto url = Url::parse(href.get<std::string>())) {
                tab->page->stayedURL = *url;
                updateStore(tab->page->view.get(), false);
            }
        });
    }
    // The keyboard goes back to the page it was taken from.
    const bool hadFocus = holdsFocus(GTK_WIDGET(entry.scriptPanel->gobj()));
    releaseScriptPanel(entry.scriptPanel);
    if (hadFocus)
        gtk_widget_grab_focus(GTK_WIDGET(entry.view.get()));
}

void WebViewCoordinator::dismissScriptDialog(WebTabPage& page) {
    if (auto decision = std::exchange(page.resendDecision, nullptr))
        webkit_policy_decision_ignore(decision.get());
    if (page.scriptDialog) {
        answerUnseen(page.scriptDialog.get(), webkit_script_dialog_get_dialog_type(page.scriptDialog.get()));
        page.scriptDialog.reset();
    }
    releaseScriptPanel(page.scriptPanel);
}

void WebViewCoordinator::noteFormPost(WebKitWebView* view, WebKitNavigationAction* action) {
    auto id = tabID(view);
    WebTabPage* page = id ? findTab(*id)->page.get() : nullptr;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!page || !uri)
        return;
    const char* method = webkit_uri_request_get_http_method(request);
    if (method && g_ascii_strcasecmp(method, "POST") == 0)
        page->postedURI = uri;
    else if (page->postedURI == uri) // fetched again without the form
        page->postedURI.reset();
}

bool WebViewCoordinator::asksBeforeResending(WebKitWebView* view, WebKitPolicyDecision* decision,
                                             WebKitNavigationAction* action) {
    if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED)
        return false;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr;
    if (!method || g_ascii_strcasecmp(method, "POST") != 0)
        return false;
    auto id = tabID(view);
    WebTabPage* page = id ? findTab(*id)->page.get() : nullptr;
    if (!page)
        return false;
    // Another question is on the page: this reload does not happen.
    if (page->scriptPanel) {
        webkit_policy_decision_ignore(decision);
        return true;
    }
    page->resendDecision = GObjectRef<WebKitPolicyDecision>::ref(decision);
    ScriptDialogPanel::Question question;
    question.kind = ScriptDialogPanel::Kind::resendForm;
    question.title = tr("Send the form again?");
    question.message =
        tr("This sends what you entered in the form again, which may repeat an order or a payment.");
    const Uuid tab = *id;
    page->scriptPanel =
        std::make_unique<ScriptDialogPanel>(question, [this, tab](const ScriptDialogPanel::Answer& answer) {
            answerResend(tab, answer.confirmed);
        });
    placeScriptPanels();
    return true;
}

void WebViewCoordinator::answerResend(const Uuid& tabID, bool resend) {
    WebTab* tab = findTab(tabID);
    if (!tab || !tab->page || !tab->page->resendDecision)
        return;
    WebTabPage& entry = *tab->page;
    auto decision = std::exchange(entry.resendDecision, nullptr);
    const bool hadFocus = holdsFocus(GTK_WIDGET(entry.scriptPanel->gobj()));
    releaseScriptPanel(entry.scriptPanel);
    if (resend)
        webkit_policy_decision_use(decision.get());
    else
        webkit_policy_decision_ignore(decision.get());
    if (hadFocus)
        gtk_widget_grab_focus(GTK_WIDGET(entry.view.get()));
}

bool WebViewCoordinator::onFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request) {
    auto chooser = Gtk::FileChooserNative::create(tr("Choose File"), Gtk::FileChooser::Action::OPEN,
                                                  tr("Open"), tr("Cancel"));
    chooser->set_select_multiple(webkit_file_chooser_request_get_select_multiple(request));
    if (auto* window = windowOf(view))
        chooser->set_transient_for(*window);
    chooser->set_modal(true);
    chooser->signal_response().connect([chooser, held = refGObject(request)](int response) mutable {
        WebKitFileChooserRequest* request = held.get();
        if (response == static_cast<int>(Gtk::ResponseType::ACCEPT)) {
            std::vector<std::string> paths;
            auto files = chooser->get_files();
            for (guint index = 0; index < g_list_model_get_n_items(files->gobj()); ++index) {
                auto file = adoptGObject(G_FILE(g_list_model_get_item(files->gobj(), index)));
                if (GLibString path{g_file_get_path(file.get())})
                    paths.emplace_back(path.get());
            }
            std::vector<const char*> list;
            for (const auto& path : paths)
                list.push_back(path.c_str());
            list.push_back(nullptr);
            webkit_file_chooser_request_select_files(request, list.data());
        } else {
            webkit_file_chooser_request_cancel(request);
        }
        held.reset(); // answered; the handler itself may outlive this
        Glib::signal_idle().connect_once([chooser]() mutable { chooser.reset(); });
    });
    chooser->show();
    return true;
}

// --- camera and microphone --------------------------------------------------------------------

bool WebViewCoordinator::onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request) {
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request))
        return false;
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    std::vector<SitePermission> asked;
    if (webkit_user_media_permission_is_for_video_device(media))
        asked.push_back(SitePermission::camera);
    if (webkit_user_media_permission_is_for_audio_device(media))
        asked.push_back(SitePermission::microphone);
    if (asked.empty())
        return false;

    // A stored decision answers at once: any "deny" denies, "allow" for
    // everything asked allows; only what is left at "ask" asks the user.
    auto url = currentURL(view);
    bool allAllowed = true;
    for (auto permission : asked) {
        auto decision = !url     ? SitePermissionDecision::ask
                        : store_ ? store_->sitePermission(permission, *url)
                                 : SitePermissionConfiguration::decision(preferences_, permission, *url);
        if (decision == SitePermissionDecision::deny) {
            webkit_permission_request_deny(request);
            return true;
        }
        allAllowed = allAllowed && decision == SitePermissionDecision::allow;
    }
    if (allAllowed) {
        webkit_permission_request_allow(request);
        return true;
    }
    // A page that asks again as soon as it is refused would keep the window
    // behind one question after another, with only Allow to get out.
    auto id = tabID(view);
    WebTabPage* page = id ? findTab(*id)->page.get() : nullptr;
    const std::string origin = url ? dialogOrigin(*url) : "";
    if (page && page->refusedCaptureOrigin == origin) {
        webkit_permission_request_deny(request);
        return true;
    }

    const bool both = asked.size() == 2;
    const bool camera = asked[0] == SitePermission::camera;
    std::string question;
    if (url && url->host()) {
        const TextArgument host{"host", *url->host()};
        question = both     ? tr("{host} wants to use your camera and microphone", {host})
                   : camera ? tr("{host} wants to use your camera", {host})
                            : tr("{host} wants to use your microphone", {host});
    } else {
        question = both     ? tr("This page wants to use your camera and microphone")
                   : camera ? tr("This page wants to use your camera")
                            : tr("This page wants to use your microphone");
    }
    auto* dialog = makePanel(view, question, "", true, tr("Allow"));
    dialog->set_name("permission-panel");
    auto alive = lifetime_.observer();
    dialog->signal_response().connect(
        [this, alive, dialog, request = refGObject(request), tab = id, origin](int response) {
            if (response == static_cast<int>(Gtk::ResponseType::OK)) {
                webkit_permission_request_allow(request.get());
            } else {
                webkit_permission_request_deny(request.get());
                if (WebTab* asking = alive.isAlive() && tab ? findTab(*tab) : nullptr; asking && asking->page)
                    asking->page->refusedCaptureOrigin = origin;
            }
            dismissPanel(dialog);
        });
    dialog->show();
    return true;
}

// --- messages of the program's page scripts ----------------------------------------------------

void WebViewCoordinator::onScriptMessage(WebTab& tab, const std::string& name, const nlohmann::json& value) {
    auto property = [&value](const char* key) {
        return value.is_object() && value.contains(key) ? value[key] : nlohmann::json();
    };
    auto stringProperty = [&property](const char* key) -> std::optional<std::string> {
        auto text = property(key);
        return text.is_string() ? std::optional(text.get<std::string>()) : std::nullopt;
    };
    auto isTrue = [&property](const char* key) {
        auto flag = property(key);
        return flag.is_boolean() && flag.get<bool>();
    };
    if (name == "orvaneLinkHover") {
        if (store_)
            store_->updateHoveredLink(tab.id, stringProperty("href"));
    } else if (name == "orvaneEditableState") {
        auto frame = stringProperty("frame");
        if (!frame)
            return;
        bool dirty = isTrue("dirty");
        auto& frames = tab.page->framesWithUnsavedInput;
        if (dirty)
            frames.insert(*frame);
        else
            frames.erase(*frame);
    } else if (name == "orvaneFocusedTextField") {
        tab.page->editingText = isTrue("editing");
    } else if (name == "orvaneMediaState") {
        receiveMediaState(tab.id, value);
    }
}

bool WebViewCoordinator::isEditingText(const Gtk::Widget* widget) const {
    auto* gobj = widget ? const_cast<GtkWidget*>(widget->gobj()) : nullptr;
    if (!gobj || !WEBKIT_IS_WEB_VIEW(gobj))
        return false;
    auto id = tabID(WEBKIT_WEB_VIEW(gobj));
    return id && findTab(*id)->page->editingText;
}

bool WebViewCoordinator::hasUnsavedInputInSomeFrame(const Uuid& tabID) const {
    WebTab* tab = findTab(tabID);
    return tab && tab->page && !tab->page->framesWithUnsavedInput.empty();
}

} // namespace orvane
