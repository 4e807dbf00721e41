/*
 * Builds a browser window around its contents and keeps its "win." actions in step with the
 * command bridge those contents publish. The constructor settles the scene storage and its
 * autosave id first, since the contents and the saved frame are both keyed by that id. Each state
 * change in the contents then passes through publishCommandActions, which stores the bridge,
 * updates the actions and tells listeners. Addresses and autosave go the other way, through
 * handlers that connectContent installs.
 */
#include "app/BrowserWindow.h"

#include "app/WindowContents.h"

#include "models/Uuid.h"
#include "platform/StartupTrace.h"
#include "services/window/WindowSceneRegistry.h"
#include "stores/BrowserMenuModel.h"

#include "stores/BrowserStore.h"
#include "views/ui/PointerButtonGuard.h"
#include "views/ui/PointerTarget.h"
#include "views/window/ContentView.h"

#include <gtkmm/box.h>

namespace orvane {

BrowserWindow::BrowserWindow(ApplicationServices& services, bool isPrivate, nlohmann::json sceneStorage,
                             std::optional<Url> launchURL)
    : isPrivate_(isPrivate), sceneStorage_(std::move(sceneStorage)) {
    // Indexing by key throws on an array, string or number, so anything but an object is replaced
    // by an empty one.
    if (!sceneStorage_.is_object())
        sceneStorage_ = nlohmann::json::object();
    // A reference into the storage: an id made here is also what sceneStorage() hands out, so the
    // scene can be found again under it.
    auto& id = sceneStorage_[WindowSceneRegistry::windowAutosaveIDKey];
    if (!id.is_string() || id.get<std::string>().empty())
        id = Uuid::random().string();
    set_name(isPrivate ? "OrvanePrivateBrowserWindow" : "OrvaneBrowserWindow");
    // Closing hides the window and the application then deletes it. Left to
    // destroy it, GTK would dispose of the window under this object without
    // a hide, and the window's store, web views and saves would live on.
    set_hide_on_close(true);
    set_title("Orvane");
    if (isPrivate_)
        launchURL.reset();
    // Copied before the move below. It is only recorded here, as the contents open it themselves
    // and the handler isn't called for it.
    if (launchURL)
        receivedURLs_.push_back(*launchURL);
    auto& content = makeWindowContents(services, isPrivate, std::move(launchURL), id.get<std::string>());
    set_child(content);
    // After the contents, whose store asks for the page.
    set_titlebar(views::ContentView::makeTitlebar());
    views::guardPointerButtons(*this);
    views::followPointerMotion(*this);
    // The actions must exist before connectContent publishes the first bridge, which sets their
    // enabled states.
    installActions();
    connectContent(content);
    configurator_.configure(this, autosaveName(), isPrivate_);
    watchFirstFrame();
    // Connected after the close handler in connectContent, so the contents hear of the close
    // before the frame and session are written. Returning false lets the close go on.
    signal_close_request().connect(
        [this] {
            configurator_.saveFrame();
            flushPendingAutosave();
            return false;
        },
        false);
}

BrowserWindow::~BrowserWindow() = default;

void BrowserWindow::watchFirstFrame() {
    signal_realize().connect([this] {
        StartupTrace::mark("window: realized");
        // The frame clock is there only once the window is realized. A window can be realized
        // again, so the test below keeps the signal to a single emission.
        auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(gobj()));
        if (!clock || firstFramePainted_.connected() || paintedFirstFrame_)
            return;
        // Each frame's painting, which holds the main thread while a page's
        // process may be waiting on it.
        if (StartupTrace::enabled()) {
            tracedFrames_[0] = ScopedSignalHandler::connect(
                clock, "before-paint", G_CALLBACK(+[] { StartupTrace::mark("window: frame painting"); }),
                nullptr);
            tracedFrames_[1] = ScopedSignalHandler::connect(
                clock, "after-paint", G_CALLBACK(+[] { StartupTrace::mark("window: frame painted"); }),
                nullptr);
        }
        firstFramePainted_ = ScopedSignalHandler(
            clock, g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](BrowserWindow* self) {
                                                // Disconnecting inside the handler makes it run for
                                                // one frame only.
                                                self->firstFramePainted_.disconnect();
                                                self->paintedFirstFrame_ = true;
                                                StartupTrace::mark("window: first frame painted");
                                                self->firstFrame_.emit();
                                            }),
                                            this));
    });
}

void BrowserWindow::connectContent(views::ContentView& content) {
    // A missing key is added as null by this lookup, which fails the number test and leaves the
    // contents' own width.
    const auto& width = sceneStorage_[aiSidebarWidthKey];
    if (width.is_number())
        content.setAISidebarWidth(width.get<double>());
    content.signalAISidebarWidthChanged().connect(
        [this](double value) { sceneStorage_[aiSidebarWidthKey] = value; });
    contentChanged_ = content.signalStateChanged().connect(
        [this, &content] { publishCommandActions(content.browserCommandActions()); });
    // The signal reports only later changes, so the present state is published by hand.
    publishCommandActions(content.browserCommandActions());
    setExternalURLHandler([&content](const Url& url) { content.openURL(url); });
    setAutosaveFlusher([&content] { content.store().flushSession(); });
    unsavedSessionProbe_ = [&content] { return content.store().sessionSaveFailure().has_value(); };
    signal_close_request().connect(
        [&content] {
            content.windowWillClose();
            return false;
        },
        false);
}

std::string BrowserWindow::autosaveName() const {
    // An id of "A1" gives "Orvane.BrowserWindow.A1". The constructor has made sure that the id is
    // a string.
    return autosavePrefix + sceneStorage_[WindowSceneRegistry::windowAutosaveIDKey].get<std::string>();
}

void BrowserWindow::installActions() {
    for (const auto& name : BrowserMenuModel::windowActionNames()) {
        auto action = Gio::SimpleAction::create(name);
        // The bridge is read when the item is chosen, not when it was built.
        action->signal_activate().connect(
            [this, name](const Glib::VariantBase&) { BrowserMenuModel::perform(name, commandActions()); });
        add_action(action);
        windowActions_[name] = action;
    }
    updateActionStates();
}

void BrowserWindow::updateActionStates() {
    for (auto& [name, action] : windowActions_)
        action->set_enabled(BrowserMenuModel::isEnabled(name, commandActions()));
}

void BrowserWindow::publishCommandActions(BrowserCommandActions actions) {
    // Stored first, because both the action states and the listeners read it back through
    // commandActions().
    actions_ = std::move(actions);
    updateActionStates();
    actionsChanged_.emit();
}

void BrowserWindow::openExternalURL(const Url& url) {
    if (isPrivate_)
        return;
    // Recorded even while no handler is set; such an address isn't replayed when one arrives.
    receivedURLs_.push_back(url);
    if (externalURLHandler_)
        externalURLHandler_(url);
}

void BrowserWindow::setExternalURLHandler(std::function<void(const Url&)> handler) {
    externalURLHandler_ = std::move(handler);
}

void BrowserWindow::flushPendingAutosave() {
    if (flusher_)
        flusher_();
}

} // namespace orvane
