// Zoom, find, print, PDF and archive export, pictures of a page, the page
// context the assistant reads and the agent's guarded actions.
#include "models/PageZoomSteps.h"
#include "platform/DetachedTask.h"
#include "platform/GLibError.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UnicodeText.h"
#include "services/pages/PageFileNames.h"
#include "web/PageChannel.h"
#include "web/WebPageScripts.h"
#include "web/WebTab.h"
#include "web/WebViewCoordinator.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <glibmm/main.h>
#include <gtk/gtkunixprint.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

namespace orvane {

namespace {

// The completion, called once: with the page's answer, or with the fallback
// when the page has not answered within the limit. A later answer is dropped.
// While the page shows one of its own dialogs (alert, confirm, prompt, leave
// page), its web process waits for the user, not stuck: the limit counts
// afresh once the dialog is answered.
template <typename Value>
std::function<void(Value)> answeredInTime(Scheduler& scheduler, LifetimeToken::Observer alive,
                                          std::function<void(Value)> completion, Value fallback,
                                          std::function<bool()> asksTheUser = {}) {
    struct Wait {
        std::function<void(Value)> pending;
        ScheduledTask timer;
        bool sawDialog = false;
    };
    auto wait = std::make_shared<Wait>();
    wait->pending = std::move(completion);
    auto expire = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakExpire = expire;
    *expire = [&scheduler, wait, weakExpire, alive, fallback, asksTheUser] {
        auto again = weakExpire.lock();
        if (!again || !alive.isAlive())
            return;
        if (asksTheUser && asksTheUser()) {
            wait->sawDialog = true;
            wait->timer = scheduler.schedule(Seconds(0.25), [again] { (*again)(); });
            return;
        }
        if (std::exchange(wait->sawDialog, false)) {
            wait->timer = scheduler.schedule(WebViewCoordinator::pageAnswerLimit, [again] { (*again)(); });
            return;
        }
        if (auto taken = std::exchange(wait->pending, nullptr))
            taken(fallback);
    };
    // The timer holds its step, and the step the wait: the fallback comes
    // even when the page's answer never does.
    wait->timer = scheduler.schedule(WebViewCoordinator::pageAnswerLimit, [expire] { (*expire)(); });
    return [wait](Value value) {
        wait->timer.cancel();
        if (auto taken = std::exchange(wait->pending, nullptr))
            taken(std::move(value));
    };
}

// Owns a heap callback across one GAsyncReadyCallback.
template <typename Callback> struct AsyncCall {
    LifetimeToken::Observer alive;
    Callback callback;
};

Image pixelsOf(GdkTexture* texture) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkPixbuf* pixels = gdk_pixbuf_get_from_texture(texture);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return adoptImage(pixels);
}

Image scaledToWidth(const Image& source, double width) {
    int targetWidth = static_cast<int>(std::lround(width));
    if (!source || targetWidth <= 0)
        return {};
    int sourceWidth = gdk_pixbuf_get_width(source.get());
    int sourceHeight = gdk_pixbuf_get_height(source.get());
    if (targetWidth == sourceWidth)
        return source;
    int targetHeight = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(sourceHeight) * targetWidth / sourceWidth)));
    return adoptImage(gdk_pixbuf_scale_simple(source.get(), targetWidth, targetHeight, GDK_INTERP_BILINEAR));
}

Image scaledToWidth(GdkTexture* texture, double width) {
    if (gdk_texture_get_width(texture) <= 0 || gdk_texture_get_height(texture) <= 0 ||
        std::lround(width) <= 0)
        return {};
    return scaledToWidth(pixelsOf(texture), width);
}

// Scales the picture on a worker thread and answers on the main loop, where
// the call was made. A texture in memory is read on the worker too; any other
// kind can only be read where its drawing context is, so it is read here.
void scaleToWidthInBackground(GdkTexture* texture, double width, std::function<void(Image)> completion) {
    GObjectRef<GdkTexture> held;
    Image pixels;
    if (GDK_IS_MEMORY_TEXTURE(texture))
        held = GObjectRef<GdkTexture>::ref(texture);
    else if (gdk_texture_get_width(texture) > 0 && gdk_texture_get_height(texture) > 0)
        pixels = pixelsOf(texture);
    DetachedTask::run<Image>(
        TaskPriority::userInitiated,
        [held = std::move(held), pixels = std::move(pixels), width] {
            return held ? scaledToWidth(held.get(), width) : scaledToWidth(pixels, width);
        },
        std::move(completion));
}

// Takes a picture of the visible region; the callback gets null on failure and
// is skipped once the coordinator is gone.
void snapshotVisibleRegion(WebKitWebView* view, LifetimeToken::Observer alive,
                           std::function<void(GdkTexture*)> callback) {
    using Call = AsyncCall<std::function<void(GdkTexture*)>>;
    auto* call = new Call{std::move(alive), std::move(callback)};
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Call> call(static_cast<Call*>(data));
            GLibError error;
            auto texture = adoptGObject(
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
            // A page that is not drawn yet, or gone: the caller gets no picture.
            error.log(Log::Level::debug, "Snapshots", "take a picture of the page");
            if (call->alive.isAlive())
                call->callback(texture.get());
        },
        call);
}

} // namespace

// --- scripts -------------------------------------------------------------------------

void WebViewCoordinator::evaluate(WebKitWebView* view, const std::string& script,
                                  std::function<void(const nlohmann::json&)> completion) {
    PageChannel::evaluate(
        view, pageScriptWorldName(), script,
        [alive = lifetime_.observer(), completion = std::move(completion)](PageChannel::Result result) {
            if (!alive.isAlive())
                return;
            // A page that navigated away or threw: the script's caller gets no value.
            if (!result) {
                Log::write(Log::Level::debug, "PageScripts",
                           "Could not run a page script: " + result.error());
                completion(nullptr);
                return;
            }
            completion(nlohmann::json::parse(*result, nullptr, false));
        });
}

// --- zoom ------------------------------------------------------------------------------

void WebViewCoordinator::adjustZoom(const Uuid& tabID, int direction) {
    WebKitWebView* view = existingWebView(tabID);
    if (!view)
        return;
    webkit_web_view_set_zoom_level(view,
                                   PageZoomSteps::adjusted(webkit_web_view_get_zoom_level(view), direction));
}

void WebViewCoordinator::resetZoom(const Uuid& tabID) {
    if (auto* view = existingWebView(tabID))
        webkit_web_view_set_zoom_level(view, 1.0);
}

double WebViewCoordinator::pageZoom(const Uuid& tabID) const {
    auto* view = existingWebView(tabID);
    return view ? webkit_web_view_get_zoom_level(view) : 1.0;
}

void WebViewCoordinator::setPageZoom(const Uuid& tabID, double zoom) {
    if (auto* view = existingWebView(tabID))
        webkit_web_view_set_zoom_level(view, zoom);
}

// Each notch is one zoom step, as the keys take, on the page under the
// pointer: in a split that need not be the active pane. The page neither
// scrolls nor sees the wheel then.
void WebViewCoordinator::zoomWithControlWheel(WebKitWebView* view) {
    // A touchpad reports pixels, not notches.
    static constexpr double pixelsPerNotch = 50;
    GtkEventController* wheel = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
    gtk_event_controller_set_propagation_phase(wheel, GTK_PHASE_CAPTURE);
    g_signal_connect_data(
        wheel, "scroll", G_CALLBACK(+[](GtkEventControllerScroll* scroll, double, double dy, gpointer data) {
            auto& pending = *static_cast<double*>(data);
            auto* controller = GTK_EVENT_CONTROLLER(scroll);
            if (!(gtk_event_controller_get_current_event_state(controller) & GDK_CONTROL_MASK)) {
                pending = 0;
                return gboolean(FALSE);
            }
            pending += gtk_event_controller_scroll_get_unit(scroll) == GDK_SCROLL_UNIT_SURFACE
                           ? dy / pixelsPerNotch
                           : dy;
            auto* page = WEBKIT_WEB_VIEW(gtk_event_controller_get_widget(controller));
            for (; std::abs(pending) >= 1; pending -= std::copysign(1.0, pending))
                webkit_web_view_set_zoom_level(
                    page,
                    PageZoomSteps::adjusted(webkit_web_view_get_zoom_level(page), pending < 0 ? 1 : -1));
            return gboolean(TRUE);
        }),
        new double(0), +[](gpointer data, GClosure*) { delete static_cast<double*>(data); },
        GConnectFlags(0));
    gtk_widget_add_controller(GTK_WIDGET(view), wheel);
}

// --- find ------------------------------------------------------------------------------

void WebViewCoordinator::find(const std::string& text, FindDirection direction, const Uuid& tabID,
                              std::function<void(bool)> completion) {
    bool forward = direction == FindDirection::forward;
    WebTab* tab = findTab(tabID);
    if (!tab || !tab->page || text.empty())
        return;
    WebTabPage& entry = *tab->page;
    // A newer search answers for itself; the one it replaces reports no match.
    if (auto previous = std::move(entry.pendingFind)) {
        entry.pendingFind = nullptr;
        previous(false);
    }
    entry.pendingFind = completion ? std::move(completion) : [](bool) {};
    guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    if (!forward)
        options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
    WebKitFindController* finder = webkit_web_view_get_find_controller(entry.view.get());
    const char* previousText = webkit_find_controller_get_search_text(finder);
    if (previousText && text == previousText && webkit_find_controller_get_options(finder) == options)
        forward ? webkit_find_controller_search_next(finder) : webkit_find_controller_search_previous(finder);
    else
        webkit_find_controller_search(finder, text.c_str(), options, G_MAXUINT);
}

void WebViewCoordinator::clearFindSelection(const Uuid& tabID) {
    WebTab* tab = findTab(tabID);
    WebKitWebView* view = tab && tab->page ? tab->page->view.get() : nullptr;
    if (!view)
        return;
    webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view));
    // With no match selected, the selection is the caret of the field the
    // user was typing in, which the unselecting below would take away.
    if (!std::exchange(tab->page->findSelectedMatch, false))
        return;
    // Ending the search selects its match in the frame it stood in, which the
    // main frame's script below cannot reach; the engine's command does.
    webkit_web_view_execute_editing_command(view, "Unselect");
    PageChannel::evaluate(view, nullptr, "window.getSelection().removeAllRanges()",
                          [](PageChannel::Result result) {
                              if (!result)
                                  Log::write(Log::Level::debug, "PageScripts",
                                             "Could not clear the page's selection: " + result.error());
                          });
}

// --- print and export ---------------------------------------------------------------------

void WebViewCoordinator::printPage(const Uuid& tabID) {
    WebKitWebView* view = existingWebView(tabID);
    if (!view || !webkit_web_view_get_uri(view))
        return;
    auto operation = adoptGObject(webkit_print_operation_new(view));
    runPrintDialog(view, operation.get());
}

GObjectRef<GtkPrintSettings> WebViewCoordinator::printSettingsFor(WebKitWebView* view,
                                                                  WebKitPrintOperation* operation) {
    GtkPrintSettings* given = webkit_print_operation_get_print_settings(operation);
    auto settings = adoptGObject(given ? gtk_print_settings_copy(given) : gtk_print_settings_new());
    // Left to itself, Print to File names every page "output" and, without a
    // documents folder, writes into whatever folder the program was started from.
    if (!gtk_print_settings_get(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI)) {
        if (!gtk_print_settings_get(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_DIR)) {
            const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
            const std::string folder = documents ? documents : Paths::downloadsDirectory().string();
            // GTK writes nothing, and says nothing, into a folder that is not there.
            Paths::ensureDirectory(folder);
            gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_DIR, folder.c_str());
        }
        const char* title = webkit_web_view_get_title(view);
        const char* address = webkit_web_view_get_uri(view);
        auto url = Url::parse(address ? address : "");
        if (url && !gtk_print_settings_get(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_BASENAME)) {
            // A file name holds at most 255 bytes; a title's first 80 characters are plenty.
            const std::string name =
                UnicodeText::prefixCharacters(PageFileNames::exportFileName(title ? title : "", *url), 80);
            gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_BASENAME, name.c_str());
        }
    }
    return settings;
}

// WebKit's own dialog goes through the desktop's print portal and, where
// none runs, answers "cancel" at once without showing anything.
void WebViewCoordinator::runPrintDialog(WebKitWebView* view, WebKitPrintOperation* operation) {
    // One dialog a page: a page calling print() again and again gets the one already open.
    static constexpr const char* openDialogKey = "orvane-print-dialog";
    if (auto* open = static_cast<GtkWindow*>(g_object_get_data(G_OBJECT(view), openDialogKey))) {
        gtk_window_present(open);
        return;
    }
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    GtkWindow* parent = root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    auto* dialog = GTK_PRINT_UNIX_DIALOG(gtk_print_unix_dialog_new(tr("Print").c_str(), parent));
    gtk_print_unix_dialog_set_embed_page_setup(dialog, TRUE);
    gtk_print_unix_dialog_set_manual_capabilities(
        dialog, GtkPrintCapabilities(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                     GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                                     GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_NUMBER_UP |
                                     GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT));
    gtk_print_unix_dialog_set_settings(dialog, printSettingsFor(view, operation).get());
    if (GtkPageSetup* setup = webkit_print_operation_get_page_setup(operation))
        gtk_print_unix_dialog_set_page_setup(dialog, setup);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // The dialog holds its page until it goes, and then forgets it on the page.
    g_object_set_data(G_OBJECT(view), openDialogKey, dialog);
    g_object_weak_ref(
        G_OBJECT(dialog),
        +[](gpointer page, GObject*) {
            g_object_set_data(G_OBJECT(page), openDialogKey, nullptr);
            g_object_unref(page);
        },
        g_object_ref(view));
    // The operation lives until the printing it starts has finished.
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, int response, gpointer data) {
            auto operation = GObjectRef<WebKitPrintOperation>::ref(WEBKIT_PRINT_OPERATION(data));
            auto* unixDialog = GTK_PRINT_UNIX_DIALOG(dialog);
            if (response == GTK_RESPONSE_OK) {
                auto settings = adoptGObject(gtk_print_unix_dialog_get_settings(unixDialog));
                if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unixDialog))
                    gtk_print_settings_set_printer(settings.get(), gtk_printer_get_name(printer));
                webkit_print_operation_set_print_settings(operation.get(), settings.get());
                webkit_print_operation_set_page_setup(operation.get(),
                                                      gtk_print_unix_dialog_get_page_setup(unixDialog));
                g_signal_connect(operation.get(), "finished",
                                 G_CALLBACK(+[](WebKitPrintOperation* done) { g_object_unref(done); }),
                                 nullptr);
                webkit_print_operation_print(g_object_ref(operation.get()));
            }
            gtk_window_destroy(GTK_WINDOW(dialog));
        }),
        g_object_ref(operation), +[](gpointer data, GClosure*) { g_object_unref(data); }, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

void WebViewCoordinator::createPDFData(const Uuid& tabID, DataCompletion completion) {
    WebKitWebView* view = existingWebView(tabID);
    if (!view) {
        completion(tl::unexpected(WebContentError{WebContentError::Kind::fileNoSuchFile, {}}));
        return;
    }
    // The print operation writes the paginated document to a private file,
    // which is read back and removed.
    auto folder = Paths::temporaryDirectory();
    Paths::ensureDirectory(folder);
    std::string pattern = (folder / "orvane-print-XXXXXX.pdf").string();
    int descriptor = g_mkstemp(pattern.data());
    if (descriptor < 0) {
        completion(tl::unexpected(
            WebContentError{WebContentError::Kind::engineFailure, tr("Could not create the PDF.")}));
        return;
    }
    close(descriptor);
    std::string path = pattern;

    auto operation = adoptGObject(webkit_print_operation_new(view));
    auto settings = adoptGObject(gtk_print_settings_new());
    gtk_print_settings_set_printer(settings.get(), "Print to File");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    GLibError uriError;
    GLibString uri(g_filename_to_uri(path.c_str(), nullptr, uriError.out()));
    if (!uri) {
        g_remove(path.c_str());
        completion(tl::unexpected(WebContentError{WebContentError::Kind::engineFailure,
                                                  uriError.message(tr("Could not create the PDF."))}));
        return;
    }
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
    webkit_print_operation_set_print_settings(operation.get(), settings.get());

    // Owned by the operation's end: its handlers go with it.
    struct Job {
        LifetimeToken::Observer alive;
        std::string path;
        DataCompletion completion;
        std::optional<std::string> failure;
        std::vector<ScopedSignalHandler> handlers;
    };
    auto* job = new Job{lifetime_.observer(), path, std::move(completion), std::nullopt, {}};
    job->handlers.push_back(ScopedSignalHandler::connect(
        operation.get(), "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer data) {
            static_cast<Job*>(data)->failure = error && error->message ? error->message : "";
        }),
        job));
    job->handlers.push_back(ScopedSignalHandler::connect(
        operation.get(), "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer data) {
            std::unique_ptr<Job> job(static_cast<Job*>(data));
            auto operation = adoptGObject(op); // handed over when printing started
            PageDataResult result =
                tl::unexpected(WebContentError{WebContentError::Kind::engineFailure,
                                               job->failure.value_or(tr("Could not create the PDF."))});
            if (!job->failure) {
                std::ifstream in(job->path, std::ios::binary);
                Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (!bytes.empty())
                    result = std::move(bytes);
                else
                    result = tl::unexpected(WebContentError{WebContentError::Kind::engineFailure,
                                                            tr("Could not create the PDF.")});
            }
            g_remove(job->path.c_str());
            auto completion = std::move(job->completion);
            bool alive = job->alive.isAlive();
            operation.reset();
            if (alive)
                completion(std::move(result));
        }),
        job));
    webkit_print_operation_print(operation.get());
    (void)operation.release(); // the finished handler drops it
}

void WebViewCoordinator::createWebArchiveData(const Uuid& tabID, DataCompletion completion) {
    WebKitWebView* view = existingWebView(tabID);
    if (!view) {
        completion(tl::unexpected(WebContentError{WebContentError::Kind::fileNoSuchFile, {}}));
        return;
    }
    // The reader's overlay and the scroll lock it puts on the page would be
    // saved with it, and the archive would open as a page that neither
    // scrolls nor answers clicks: it is saved without them, then the reader
    // comes back.
    if (store_ && store_->isReaderActive(tabID)) {
        evaluate(view, WebPageScripts::exitReaderScript(), [](const nlohmann::json&) {});
        completion = [this, alive = lifetime_.observer(), tabID,
                      saved = std::move(completion)](PageDataResult result) {
            if (WebKitWebView* shown = alive.isAlive() ? existingWebView(tabID) : nullptr;
                shown && store_ && store_->isReaderActive(tabID))
                evaluate(shown, WebPageScripts::enterReaderScript(), [](const nlohmann::json&) {});
            saved(std::move(result));
        };
    }
    using Call = AsyncCall<std::function<void(PageDataResult)>>;
    auto* call = new Call{lifetime_.observer(), std::move(completion)};
    webkit_web_view_save(
        view, WEBKIT_SAVE_MODE_MHTML, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Call> call(static_cast<Call*>(data));
            GLibError error;
            auto stream =
                adoptGObject(webkit_web_view_save_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
            PageDataResult outcome =
                tl::unexpected(WebContentError{WebContentError::Kind::engineFailure, error.message()});
            if (stream) {
                auto memory = adoptGObject(g_memory_output_stream_new_resizable());
                gssize copied = g_output_stream_splice(
                    memory.get(), stream.get(),
                    static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                          G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                    nullptr, error.out());
                if (copied >= 0) {
                    auto* bytes = static_cast<const std::uint8_t*>(
                        g_memory_output_stream_get_data(G_MEMORY_OUTPUT_STREAM(memory.get())));
                    gsize size = g_memory_output_stream_get_data_size(G_MEMORY_OUTPUT_STREAM(memory.get()));
                    outcome = Bytes(bytes, bytes + size);
                } else {
                    outcome = tl::unexpected(
                        WebContentError{WebContentError::Kind::engineFailure, error.message()});
                }
            }
            if (call->alive.isAlive())
                call->callback(std::move(outcome));
        },
        call);
}

std::function<bool()> WebViewCoordinator::asksTheUser(const Uuid& tabID) const {
    return [this, alive = lifetime_.observer(), tabID] {
        const WebTab* tab = alive.isAlive() ? findTab(tabID) : nullptr;
        return tab && tab->page && tab->page->scriptDialog;
    };
}

// --- pictures of a page ------------------------------------------------------------------------

void WebViewCoordinator::captureVisiblePage(const Uuid& tabID, ImageCompletion completion) {
    WebKitWebView* view = existingWebView(tabID);
    if (!view || gtk_widget_get_width(GTK_WIDGET(view)) <= 0 ||
        gtk_widget_get_height(GTK_WIDGET(view)) <= 0) {
        completion({});
        return;
    }
    double width = gtk_widget_get_width(GTK_WIDGET(view));
    completion =
        answeredInTime(*scheduler_, lifetime_.observer(), std::move(completion), Image(), asksTheUser(tabID));
    snapshotVisibleRegion(view, lifetime_.observer(), [completion, width](GdkTexture* texture) {
        completion(texture ? scaledToWidth(texture, width) : Image());
    });
}

void WebViewCoordinator::snapshotImage(const Uuid& tabID, double width, ImageCompletion completion) {
    WebKitWebView* view = existingWebView(tabID);
    if (!view || gtk_widget_get_width(GTK_WIDGET(view)) <= 0 ||
        gtk_widget_get_height(GTK_WIDGET(view)) <= 0) {
        completion({});
        return;
    }
    pictureOf(view, width, std::move(completion));
}

void WebViewCoordinator::pictureOf(WebKitWebView* view, double width, ImageCompletion completion) {
    auto alive = lifetime_.observer();
    snapshotVisibleRegion(view, alive, [completion, width, alive](GdkTexture* texture) {
        // Always answered on a later turn of the main loop.
        if (!texture) {
            Glib::signal_idle().connect_once([completion, alive] {
                if (alive.isAlive())
                    completion({});
            });
            return;
        }
        scaleToWidthInBackground(texture, width, [completion, alive](Image image) {
            if (alive.isAlive())
                completion(std::move(image));
        });
    });
}

// --- page context for the assistant -----------------------------------------------------------

void WebViewCoordinator::waitForAIPageContextSettled(const Uuid& tabID, std::function<void()> completion) {
    WebKitWebView* view = existingWebView(tabID);
    if (!view) {
        completion();
        return;
    }
    std::optional<Url> expected;
    if (store_) {
        const auto& tabs = store_->tabs();
        auto tab = std::find_if(tabs.begin(), tabs.end(), [&](const BrowserTab& t) { return t.id == tabID; });
        if (tab != tabs.end())
            expected = tab->url;
    }
    // Each poll holds the next one only through the scheduled callback, so the
    // chain frees itself when it ends.
    auto settledInARow = std::make_shared<int>(0);
    auto remaining = std::make_shared<int>(16);
    auto step = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakStep = step;
    auto alive = lifetime_.observer();
    // The chain keeps the view until it ends.
    *step = [this, alive, view, held = refGObject(view), expected, settledInARow, remaining, weakStep,
             completion] {
        if (!alive.isAlive() || (*remaining)-- <= 0) {
            completion();
            return;
        }
        const char* uri = webkit_web_view_get_uri(view);
        auto current = uri ? Url::parse(uri) : std::nullopt;
        bool atAddress;
        if (expected && current)
            atAddress = expected->scheme() == current->scheme() && expected->host() == current->host() &&
                        expected->path() == current->path();
        else
            atAddress = !expected && uri != nullptr;
        bool settled = !webkit_web_view_is_loading(view) && atAddress;
        if (settled && *settledInARow >= 2) {
            completion();
            return;
        }
        *settledInARow = settled ? *settledInARow + 1 : 0;
        if (auto next = weakStep.lock())
            scheduler_->schedule(Seconds(0.15), [next] { (*next)(); });
    };
    (*step)();
}

void WebViewCoordinator::readablePageText(const Uuid& tabID, ReadablePageCompletion completion) {
    WebKitWebView* view = existingWebView(tabID);
    if (!view) {
        completion(std::nullopt);
        return;
    }
    completion = answeredInTime(*scheduler_, lifetime_.observer(), std::move(completion),
                                std::optional<ReadablePage>(), asksTheUser(tabID));
    evaluate(view, WebPageScripts::readablePageTextScript(), [completion](const nlohmann::json& value) {
        auto text = value.is_object() ? javaScriptText(value.value("text", nlohmann::json())) : std::nullopt;
        if (!text) {
            completion(std::nullopt);
            return;
        }
        completion(ReadablePage{javaScriptText(value.value("title", nlohmann::json())).value_or(""),
                                std::move(*text)});
    });
}

void WebViewCoordinator::visiblePageControlsText(const Uuid& tabID, TextCompletion completion) {
    WebKitWebView* view = existingWebView(tabID);
    if (!view) {
        completion(std::nullopt);
        return;
    }
    completion = answeredInTime(*scheduler_, lifetime_.observer(), std::move(completion),
                                std::optional<std::string>(), asksTheUser(tabID));
    evaluate(view, WebPageScripts::visiblePageControlsScript(),
             [completion](const nlohmann::json& value) { completion(javaScriptText(value)); });
}

// After an agent action: a click may start a load a moment later, so the
// first look comes after 0.65 s; then the page counts as settled once it is
// not loading at one look and still not 0.25 s later. Never more than 12
// looks, so a page that keeps loading ends the wait after about 6 s.
void WebViewCoordinator::waitForBrowserAgentPageSettled(const Uuid& tabID, std::function<void()> completion) {
    WebKitWebView* view = existingWebView(tabID);
    if (!view) {
        completion();
        return;
    }
    auto cycles = std::make_shared<int>(12);
    auto cycle = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakCycle = cycle;
    auto alive = lifetime_.observer();
    // Every step holds finish, and with it the view, until the chain ends.
    auto finish = [held = refGObject(view), completion] { completion(); };
    *cycle = [this, alive, view, cycles, weakCycle, finish] {
        auto next = weakCycle.lock();
        if (!alive.isAlive() || !next || (*cycles)-- <= 0) {
            finish();
            return;
        }
        if (webkit_web_view_is_loading(view)) {
            scheduler_->schedule(Seconds(0.2), [next] { (*next)(); });
            return;
        }
        scheduler_->schedule(Seconds(0.25), [this, alive, view, next, finish] {
            if (!alive.isAlive() || !webkit_web_view_is_loading(view)) {
                finish();
                return;
            }
            scheduler_->schedule(Seconds(0.2), [next] { (*next)(); });
        });
    };
    scheduler_->schedule(Seconds(0.65), [cycle] { (*cycle)(); });
}

// --- browser agent ------------------------------------------------------------------------------

const BrowserAgentDriver& WebViewCoordinator::browserAgentDriver() {
    if (!browserAgentDriver_)
        browserAgentDriver_.emplace("/app/orvane/Orvane", browserAgentContentWorldName());
    return *browserAgentDriver_;
}

void WebViewCoordinator::browserAgentSnapshot(const Uuid& tabID, BrowserAgentSnapshotCompletion completion) {
    WebKitWebView* view = existingWebView(tabID);
    if (!view) {
        completion(std::nullopt);
        return;
    }
    completion = answeredInTime(*scheduler_, lifetime_.observer(), std::move(completion),
                                std::optional<BrowserAgentSnapshot>(), asksTheUser(tabID));
    browserAgentDriver().snapshot(
        view, Uuid::random(),
        [alive = lifetime_.observer(),
         completion](tl::expected<BrowserAgentSnapshot, BrowserAgentDriver::DriverError> snapshot) {
            if (!alive.isAlive())
                return;
            if (!snapshot) {
                Log::write(Log::Level::debug, "BrowserAgent", "No page snapshot: " + snapshot.error().detail);
                completion(std::nullopt);
                return;
            }
            completion(std::move(*snapshot));
        });
}

void WebViewCoordinator::performAIPageAction(const PageActionProposal& proposal, const Uuid& tabID,
                                             PageActionCompletion completion) {
    WebKitWebView* view = existingWebView(tabID);
    if (!view) {
        completion(PageActionResult::failed(tr("That page is not ready for an action.")));
        return;
    }
    // An action is only ever run against the page it was planned for; one that
    // does not say which page that was is refused.
    const auto shown = findTab(tabID)->page->shownAddress();
    if (!proposal.browserAgentPageURL || !shown || *proposal.browserAgentPageURL != *shown) {
        completion(
            PageActionResult::failed(tr("Orvane stopped because the page changed after it was inspected.")));
        return;
    }
    // A step the page has not answered may still be done when it does.
    completion = answeredInTime(
        *scheduler_, lifetime_.observer(), std::move(completion),
        PageActionResult::failed(
            tr("The page stopped responding, so Orvane cannot tell whether that step took effect.")),
        asksTheUser(tabID));
    browserAgentDriver().performAction(
        proposal, view,
        [alive = lifetime_.observer(),
         completion](tl::expected<PageActionResult, BrowserAgentDriver::DriverError> result) {
            if (!alive.isAlive())
                return;
            if (result) {
                completion(std::move(*result));
                return;
            }
            using Kind = BrowserAgentDriver::DriverError::Kind;
            if (result.error().kind == Kind::actionNotGrounded) {
                completion(PageActionResult::failed(tr(
                    "Orvane stopped because this action was not grounded in the latest page inspection.")));
                return;
            }
            Log::write(Log::Level::debug, "BrowserAgent", "Page action failed: " + result.error().detail);
            completion(PageActionResult::failed(tr("Orvane could not complete that referenced action.")));
        });
}

} // namespace orvane
