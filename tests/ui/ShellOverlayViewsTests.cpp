/*
 * Exercises small overlay widgets by calling their handlers directly and checking labels, names,
 * visibility and callback counts. Hover and tooltip delays run on a virtual clock that the test
 * advances itself, while the Return retry and the closing of the share menu need the real main
 * loop to run. Callbacks capture local counters by reference, so the order of steps matters: each
 * expectation counts everything that has happened since the counter was created. Widgets live on
 * the stack, and tests that need a mapped widget put it in a window declared after it.
 */
#include "platform/Scheduler.h"
#include "support/TestEnvironment.h"
#include "views/ui/AppUpdateBanner.h"
#include "views/ui/CopiedURLToastView.h"
#include "views/ui/LinkHoverPreviewPill.h"
#include "views/ui/ShortcutTooltipController.h"
#include "views/ui/TabRecoveryView.h"
#include "views/ui/Tooltip.h"
#include "views/ui/WhatsNewBanner.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/window.h>

using namespace orvane;
using namespace orvane::views;
using namespace orvane::testing;

namespace {

// A shown window holding the widget, so popovers can open.
struct TestWindow {
    // Declared after its child in a test, so it is destroyed first, while the child on the stack
    // is still alive.
    Gtk::Window window;
    explicit TestWindow(Gtk::Widget& child) {
        window.set_default_size(600, 400);
        window.set_child(child);
        window.present();
        // Presenting does not map the child at once, so the main loop runs until it is mapped, for
        // at most 5 seconds.
        runMainLoopUntil([&] { return child.get_mapped(); }, 5);
    }
    ~TestWindow() { window.destroy(); }
};

// Emits the signal itself, without a pointer event. This also reaches the handlers of an
// insensitive button, which lets a test check that the handler ignores the click.
void click(Gtk::Button& button) {
    g_signal_emit_by_name(button.gobj(), "clicked");
}

// Collects texts depth first, a label before its later siblings, so expected lists follow the
// widget order. Only the label's own visible flag is tested: a hidden label is skipped, but the
// walk still enters hidden containers and lists their visible labels.
std::vector<std::string> labelTexts(Gtk::Widget& root) {
    std::vector<std::string> texts;
    // The function captures itself by reference to recurse, so it is usable only while this call
    // runs.
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
        if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && label->get_visible())
            texts.push_back(label->get_text());
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            walk(*child);
    };
    walk(root);
    return texts;
}

TEST(TabRecoveryView, ShowsTheTextsOfEachFailureKind) {
    using Kind = TabLoadFailure::Kind;
    auto url = Url::parse("https://www.example.com/a/b");
    // One row per failure kind, with texts in label order. The message "boom" is expected for
    // dnsFailure, connectionFailure and generic, while offline and processTerminated show a fixed
    // sentence instead. Of the web address only the host appears, so /a/b is absent; the rows with
    // no URL or a file URL expect no address line.
    struct Case {
        Kind kind;
        std::optional<Url> url;
        std::vector<std::string> texts;
        std::string symbol;
    } cases[] = {
        {Kind::offline,
         url,
         {"You're Offline", "www.example.com",
          "This page will load automatically when your connection returns.", "Try Again"},
         "wifi.slash"},
        {Kind::dnsFailure,
         url,
         {"Server Not Found", "www.example.com", "boom", "Try Again"},
         "globe.badge.chevron.backward"},
        {Kind::connectionFailure,
         std::nullopt,
         {"Can't Open This Page", "boom", "Try Again"},
         "exclamationmark.triangle"},
        {Kind::processTerminated,
         Url::fileURL("/tmp/page.html"),
         {"This Page Had a Problem", "Something went wrong showing this page. Your tab is still here.",
          "Reload Page"},
         "arrow.clockwise.circle"},
        {Kind::generic,
         url,
         {"Page Failed to Load", "www.example.com", "boom", "Try Again"},
         "exclamationmark.triangle"},
    };
    for (const auto& c : cases) {
        // The title is the first text, so a failure inside the loop names its row.
        SCOPED_TRACE(c.texts.front());
        int retries = 0;
        TabRecoveryView page(TabLoadFailure{c.kind, c.url, "boom"}, [&] { ++retries; });
        EXPECT_EQ(labelTexts(page), c.texts);
        EXPECT_EQ(page.symbol().symbolName(), c.symbol);
        EXPECT_TRUE(page.symbol().get_paintable()) << "the bundled icon is drawn";
        EXPECT_EQ(page.get_name(), "tab-recovery-view");
        EXPECT_EQ(page.retryButton().get_name(), "tab-recovery-retry");
        click(page.retryButton());
        EXPECT_EQ(retries, 1);
    }
}

TEST(TabRecoveryView, ReturnRetriesOnce) {
    int retries = 0;
    TabRecoveryView page(TabLoadFailure{TabLoadFailure::Kind::generic, std::nullopt, "boom"},
                         [&] { ++retries; });
    TestWindow shown(page);
    int returnShortcuts = 0;
    auto controllers = page.observe_controllers();
    // Each item fetched from a list model comes with a reference owned by the caller, hence the
    // unref calls for both the controller and the shortcut.
    for (guint i = 0; i < g_list_model_get_n_items(controllers->gobj()); ++i) {
        auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers->gobj(), i));
        if (GTK_IS_SHORTCUT_CONTROLLER(controller)) {
            // A shortcut controller is itself a list model of its shortcuts, so item 0 is its
            // first one.
            auto* shortcut = GTK_SHORTCUT(g_list_model_get_item(G_LIST_MODEL(controller), 0));
            auto* trigger = gtk_shortcut_get_trigger(shortcut);
            EXPECT_EQ(gtk_keyval_trigger_get_keyval(GTK_KEYVAL_TRIGGER(trigger)), guint(GDK_KEY_Return));
            // Runs the shortcut's action directly on the page, so the result does not depend on
            // keyboard focus or on the window being active.
            gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut), GTK_SHORTCUT_ACTION_EXCLUSIVE,
                                         GTK_WIDGET(page.gobj()), nullptr);
            ++returnShortcuts;
            g_object_unref(shortcut);
        }
        g_object_unref(controller);
    }
    EXPECT_EQ(returnShortcuts, 1);
    EXPECT_TRUE(runMainLoopUntil([&] { return retries == 1; }, 5)); // the button's own activation
    // Keeps the loop running after the first retry, so that a second, late one would be counted
    // and fail the test.
    runMainLoopFor(0.3);
    EXPECT_EQ(retries, 1);
}

TEST(AppUpdateBanner, HoverOpensThePanelAfterTheDelayAndInstallingClosesIt) {
    // Shared with the banner, so advancing it here moves the banner's hover delay without real
    // waiting.
    auto scheduler = std::make_shared<VirtualScheduler>();
    bool automatic = true;
    int installs = 0;
    AppUpdateBanner banner(
        AppUpdate{"2.0"}, false, {[&] { return automatic; }, [&](bool on) { automatic = on; }},
        [&] { ++installs; }, scheduler);
    TestWindow shown(banner);
    EXPECT_EQ(banner.get_name(), "sidebar-update-banner");
    EXPECT_EQ(banner.get_tooltip_text(), "Orvane 2.0 is available");
    EXPECT_EQ(labelTexts(banner).front(), "Update Available");

    banner.hoverChanged(true);
    // 0.6 seconds pass, then leaving and re-entering restarts the wait. After another 0.6 the
    // total is 1.2, yet the panel must stay closed; 0.05 more makes 0.65 since the second entry
    // and opens it.
    scheduler->advance(Seconds(0.6));
    banner.hoverChanged(false);
    banner.hoverChanged(true); // back within the delay: a new full wait
    scheduler->advance(Seconds(0.6));
    EXPECT_FALSE(banner.isUpdatePanelPresented());
    scheduler->advance(Seconds(0.05));
    EXPECT_TRUE(banner.isUpdatePanelPresented());

    // Flipping the switch goes through the setter given to the banner, which changes the local
    // flag, and must leave the panel open.
    banner.automaticUpdatesSwitch().set_active(false);
    EXPECT_FALSE(automatic);
    EXPECT_TRUE(banner.isUpdatePanelPresented());

    banner.setInstalling(true);
    EXPECT_FALSE(banner.isUpdatePanelPresented());
    EXPECT_EQ(banner.get_name(), "sidebar-update-banner-installing");
    EXPECT_EQ(banner.get_tooltip_text(), "Orvane 2.0 is installing and will relaunch shortly");
    EXPECT_FALSE(banner.get_sensitive());
    banner.hoverChanged(true);
    scheduler->advance(Seconds(1));
    EXPECT_FALSE(banner.isUpdatePanelPresented());
    EXPECT_EQ(installs, 0);

    click(banner); // ignored while installing
    EXPECT_EQ(installs, 0);
    // Disabled, the card hears no leave: a wait begun before the install
    // opens nothing, during it or after it ends.
    banner.setInstalling(false);
    banner.hoverChanged(true);
    banner.setInstalling(true);
    scheduler->advance(Seconds(1));
    EXPECT_FALSE(banner.isUpdatePanelPresented());
    banner.setInstalling(false);
    scheduler->advance(Seconds(1));
    EXPECT_FALSE(banner.isUpdatePanelPresented());
    EXPECT_FALSE(banner.has_css_class("hovering"));
    banner.setInstalling(false);
    click(banner); // a click installs directly
    EXPECT_EQ(installs, 1);
    // The panel's button runs the same install callback as the card, so the count goes from 1 to
    // 2.
    click(banner.restartButton());
    EXPECT_EQ(installs, 2);
}

TEST(WhatsNewBanner, DismissShowsOnlyWhileHovering) {
    int seen = 0, dismissed = 0;
    WhatsNewBanner banner([&] { ++seen; }, [&] { ++dismissed; });
    EXPECT_EQ(banner.card().get_name(), "sidebar-whats-new-banner");
    EXPECT_EQ(banner.card().get_tooltip_text(), "Orvane updated \u2014 see what's new");
    EXPECT_FALSE(banner.dismissButton().get_visible());
    banner.hoverChanged(true);
    EXPECT_TRUE(banner.dismissButton().get_visible());
    // Each click must run its own callback alone: dismissing does not count as seen, nor the
    // reverse.
    click(banner.dismissButton());
    click(banner.card());
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(seen, 1);
    banner.hoverChanged(false);
    EXPECT_FALSE(banner.dismissButton().get_visible());
}

TEST(ShortcutTooltip, ShowsKeyCapsUnderTheControlAfterTheDelay) {
    auto scheduler = std::make_shared<VirtualScheduler>();
    ShortcutTooltipController controller(scheduler);
    Gtk::Button button("New Tab");
    TestWindow shown(button);
    int reads = 0;
    controller.registerAnchor(button, [&] {
        ++reads;
        return ShortcutTooltipController::Content{"New Tab", {"⌘", "T"}};
    });

    controller.pointerEntered(button);
    // Brackets the delay: nothing at 0.69 seconds, open at 0.70.
    scheduler->advance(Seconds(0.69));
    EXPECT_FALSE(controller.panel());
    scheduler->advance(Seconds(0.01));
    ASSERT_TRUE(controller.panel());
    // The content callback has run exactly once by the time the panel is open.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(labelTexts(*controller.panel()), (std::vector<std::string>{"New Tab", "⌘", "T"}));

    controller.userInteracted();
    EXPECT_FALSE(controller.panel());
    controller.pointerLeft(button);
    controller.pointerEntered(button);
    scheduler->advance(Seconds(0.7));
    EXPECT_TRUE(controller.panel());
    // Removing the anchor while its panel is open must close the panel as well as drop the
    // registration.
    controller.unregisterAnchor(button);
    EXPECT_FALSE(controller.panel());
    EXPECT_EQ(controller.anchorCount(), 0u);

    // With no keys to show, the control gets a plain tooltip and the shared controller gains no
    // anchor.
    Gtk::Button plain("Back");
    shortcutTooltip(plain, "Back", std::vector<std::string>{});
    EXPECT_EQ(tooltipText(plain), "Back");
    EXPECT_EQ(ShortcutTooltipController::shared().anchorCount(), 0u);
}

TEST(CopiedURLToastView, ShareMenuReportsOpeningAndClosingOnce) {
    std::vector<bool> reports;
    CopiedURLToastView toast(
        CopiedURLToast{Uuid::random(), "Copied current URL", *Url::parse("https://example.com/")},
        [&](bool sharing) { reports.push_back(sharing); });
    TestWindow shown(toast);
    EXPECT_EQ(labelTexts(toast).front(), "Copied current URL");

    toast.shareClicked();
    EXPECT_EQ(reports, std::vector<bool>{true});
    ASSERT_TRUE(toast.sharePicker());

    // The first click reported true. The second adds true, then false, while the menu from the
    // first stays open, giving three reports.
    toast.shareClicked(); // already open: reports true then false at once
    EXPECT_EQ(reports, (std::vector<bool>{true, true, false}));

    static_cast<Gtk::Popover*>(toast.sharePicker())->popdown();
    // Closing adds the fourth report through the main loop. The short extra run afterwards would
    // expose a duplicate.
    EXPECT_TRUE(runMainLoopUntil([&] { return reports.size() == 4; }, 5));
    EXPECT_EQ(reports.back(), false);
    EXPECT_FALSE(toast.sharePicker());
    runMainLoopFor(0.05);
    EXPECT_EQ(reports.size(), 4u);
}

TEST(LinkHoverPreviewPill, ShowsTheAddressWithoutHttpsWithinItsWidth) {
    LinkHoverPreviewPill pill("https://example.com/" + std::string(400, 'a'));
    EXPECT_EQ(pill.label().get_text().substr(0, 12), "example.com/");
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    pill.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    EXPECT_LE(natural, LinkHoverPreviewPill::maxWidth);
    EXPECT_EQ(pill.label().get_ellipsize(), Pango::EllipsizeMode::MIDDLE);

    LinkHoverPreviewPill shortPill("http://a.example/");
    EXPECT_EQ(shortPill.label().get_text(), "http://a.example/");
    shortPill.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    EXPECT_LT(natural, 300);
}

} // namespace
