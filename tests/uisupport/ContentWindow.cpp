/*
 * Puts real browser content in a GTK window for tests and brings it to known states. The
 * constructor takes the shared services, builds the content over them and presents the window; the
 * helpers then run the main loop until what they look for shows or their time is up. Load and
 * assistant checks go through the content's own store, window model and coordinator.
 */
#include "uisupport/ContentWindow.h"

#include "app/WindowContents.h"
#include "platform/Preferences.h"
#include "stores/ApplicationServices.h"
#include "stores/BrowserStore.h"
#include "stores/PageStateModel.h"
#include "uisupport/WidgetSearch.h"
#include "web/WebViewCoordinator.h"

#include <memory>
#include <vector>

namespace orvane::testing {

void skipFirstRun(TestEnvironment& env) {
    env.setVariable("ORVANE_UI_TESTING", "1");
    env.setVariable("ORVANE_UI_TESTING_FIXTURE", "testing-bot");
    Preferences::standard().setBool("Orvane.HasCompletedAccountChoice", true);
    Preferences::standard().setBool("Orvane.InitialOnboarding.TourCompleted", true);
}

ApplicationServices& testServices() {
    // Made again when a test starts the preferences afresh; the earlier ones
    // stay for the windows that use them. Kept to the end of the process, as
    // the application keeps its own.
    static auto* made = new std::vector<std::unique_ptr<ApplicationServices>>();
    // Compared by address: another preferences object means new services. Growing the list moves
    // only the unique_ptrs, so references handed out earlier stay valid.
    if (made->empty() || &made->back()->preferences() != &Preferences::standard())
        made->push_back(std::make_unique<ApplicationServices>(Preferences::standard()));
    return *made->back();
}

ContentWindow::ContentWindow(int width, int height, bool isPrivate) : window_(new Gtk::Window()) {
    window_->set_default_size(width, height);
    window_->set_titlebar(views::ContentView::makeTitlebar());
    content_ = &makeWindowContents(testServices(), isPrivate);
    window_->set_child(*content_);
    window_->present();
}

ContentWindow::~ContentWindow() {
    destroy();
}

bool ContentWindow::waitUntilShown() {
    return runMainLoopUntil([&] { return content_->get_mapped() && content_->get_width() > 0; }, 10);
}

void ContentWindow::destroy() {
    if (!window_)
        return;
    // The null pointer left behind makes a later call, the destructor's included, return at once.
    // window() and content() must not be used after this.
    window_->destroy();
    delete window_;
    window_ = nullptr;
    content_ = nullptr;
}

bool showsLoadedTab(views::ContentView& content, const Uuid& id) {
    const auto active = content.store().activeTab();
    return active && active->id == id && !content.windowModel().pageState().isLoading(active->id) &&
           content.coordinator().hostedActiveTabID() == id;
}

Gtk::Widget* openAssistantBesidePage(views::ContentView& content, const std::string& url) {
    auto address = Url::parse(url);
    if (!address)
        return nullptr;
    const BrowserTab tab = content.store().newTab(*address);
    if (!runMainLoopUntil([&] { return showsLoadedTab(content, tab.id); }, 20))
        return nullptr;
    content.openAISidebar();
    Gtk::Widget* panel = nullptr;
    // The search may find the panel before it is mapped, so after a timeout `panel` can be set and
    // `shown` decides.
    const bool shown = runMainLoopUntil(
        [&] { return (panel = findNamed(content, "agent-sidebar")) && panel->get_mapped(); }, 5);
    return shown ? panel : nullptr;
}

} // namespace orvane::testing
