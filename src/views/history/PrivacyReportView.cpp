/*
 * Builds a modal window that reports whether strict tracking protection is on, lists the blocked
 * domains by category and says what is kept. The constructor makes the whole widget tree once,
 * with a fixed header above a scrolling body. After that only the status block changes:
 * buildStatus fills it during construction and again when the tracking protection preference
 * changes. Done, Escape and a close request all end in the onDismiss_ callback, which decides what
 * happens to the window. Expanding or collapsing a category is mirrored into expandedCategoryIDs_.
 */
#include "views/history/PrivacyReportView.h"

#include "models/SiteInfoText.h"
#include "platform/Localization.h"
#include "platform/Preferences.h"
#include "services/pages/TrackerBlockingRules.h"
#include "views/ui/Accessibility.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/button.h>
#include <gtkmm/expander.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/shortcutcontroller.h>

namespace orvane::views {

namespace {

// Returns a managed label, so the caller has to put it in a container, which then owns it.
// Wrapping lets long translated text and long domains grow downwards instead of widening the
// window.
Gtk::Label* caption(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class("caption");
    label->add_css_class("dim-label");
    label->set_xalign(0);
    label->set_wrap(true);
    return label;
}

} // namespace

PrivacyReportView::PrivacyReportView(Preferences& preferences, std::function<void()> onDismiss)
    : preferences_(preferences), onDismiss_(std::move(onDismiss)) {
    set_name("privacy-report");
    set_title(tr("Privacy Report"));
    set_default_size(460, 540);
    set_resizable(false);
    set_modal(true);
    set_hide_on_close(true);
    // Connected ahead of GTK's default handler, and returning true ends the emission there. The
    // window therefore goes away only through what onDismiss_ does; with an empty callback the
    // request has no effect.
    signal_close_request().connect(
        [this] {
            if (onDismiss_)
                onDismiss_();
            return true;
        },
        false);
    // Escape closes it, as it closes the desktop's other dialogs.
    auto keys = Gtk::ShortcutController::create();
    keys->set_name("privacy-report-close-keys");
    // The window.close action raises a close request, so Escape takes the same path as the handler
    // above rather than calling onDismiss_ by itself.
    keys->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("Escape"),
                                             Gtk::NamedAction::create("window.close")));
    add_controller(keys);

    auto* root = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    header->set_margin_start(20);
    header->set_margin_end(20);
    header->set_margin_top(20);
    header->set_margin_bottom(20);
    auto* title = Gtk::make_managed<Gtk::Label>(tr("Privacy Report"));
    title->add_css_class("title-4");
    title->set_xalign(0);
    title->set_hexpand(true);
    header->append(*title);
    auto* done = Gtk::make_managed<Gtk::Button>(tr("Done"));
    done->set_name("privacy-report-done");
    done->add_css_class("suggested-action");
    done->signal_clicked().connect([this] {
        if (onDismiss_)
            onDismiss_();
    });
    header->append(*done);
    // Enter presses Done when the focused widget doesn't use the key itself.
    set_default_widget(*done);
    root->append(*header);
    root->append(*Gtk::make_managed<Gtk::Separator>());

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
    content->set_margin_start(20);
    content->set_margin_end(20);
    content->set_margin_top(20);
    content->set_margin_bottom(20);
    // The status box is a member, placed here once, so that buildStatus can swap its contents
    // later without disturbing its position in the column.
    content->append(status_);
    buildStatus();
    content->append(*Gtk::make_managed<Gtk::Separator>());

    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    list->append(*caption(tr("What's blocked")));
    list->append(
        *caption(tr("Third-party requests to every domain below are blocked on all sites. First-party "
                    "requests are left alone, so the sites you visit keep working — including sign-ins.")));
    // The categories are read once, while the window is built; their rows are not rebuilt when a
    // preference changes.
    for (const auto& category : TrackerBlockingRules::protectionCategories()) {
        auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
        auto* name = Gtk::make_managed<Gtk::Label>(category.title);
        name->set_xalign(0);
        name->add_css_class("heading");
        texts->append(*name);
        texts->append(*caption(category.summary));
        texts->set_hexpand(true);
        label->append(*texts);
        // The count comes from the same list that fills the expander below, so a category with 12
        // domains shows 12 and opens to 12 lines.
        auto* badge = Gtk::make_managed<Gtk::Label>(std::to_string(category.domains.size()));
        badge->set_name("privacy-report-count-" + category.id);
        badge->add_css_class("caption");
        badge->add_css_class("numeric");
        badge->add_css_class("dim-label");
        badge->add_css_class("privacy-report-count");
        badge->set_valign(Gtk::Align::CENTER);
        badge->set_margin_start(8);
        label->append(*badge);

        auto* row = Gtk::make_managed<Gtk::Expander>();
        row->set_name("privacy-report-category-" + category.id);
        row->set_label_widget(*label);
        auto* domains = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
        domains->set_margin_top(4);
        for (const auto& domain : category.domains) {
            auto* line = caption(domain);
            line->add_css_class("monospace");
            // Lets the user select a domain and copy it.
            line->set_selectable(true);
            domains->append(*line);
        }
        row->set_child(*domains);
        // Runs on both opening and closing, so the new state is read back from the row. The id is
        // copied into the handler because the loop's reference is gone by the time it runs.
        row->property_expanded().signal_changed().connect([this, row, id = category.id] {
            if (row->get_expanded())
                expandedCategoryIDs_.insert(id);
            else
                expandedCategoryIDs_.erase(id);
        });
        list->append(*row);
    }
    content->append(*list);
    content->append(*Gtk::make_managed<Gtk::Separator>());

    auto* retention = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    retention->append(*caption(tr("What Orvane keeps")));
    auto* kept =
        caption(tr("Nothing. Orvane doesn't record which requests were blocked or keep a per-site tally, so "
                   "this report never contains your browsing history and there is no report data to clear."));
    kept->set_name("privacy-report-retention");
    retention->append(*kept);
    content->append(*retention);

    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_child(*content);
    scroller->set_vexpand(true);
    // With no horizontal scrolling the content has to fit the window's width, which makes the
    // captions wrap. The header stays outside the scroller, so Done is reachable at any scroll
    // position.
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    root->append(*scroller);
    set_child(*root);

    // The signal reports the key that changed, and other keys are ignored. The handler uses this,
    // so it must not outlive the view; the connection is held in preferenceObserver_.
    preferenceObserver_ = preferences_.signalChanged().connect([this](const std::string& key) {
        if (key == SiteInfoText::trackingProtectionKey)
            buildStatus();
    });
}

// Empties the box before refilling it, so it can run any number of times without stacking up
// copies. Each pass removes the current first child until none is left; on the first call there is
// nothing to remove.
void PrivacyReportView::buildStatus() {
    while (auto* child = status_.get_first_child())
        status_.remove(*child);
    // This one flag picks the symbol, the texts and the icon's colour, so they can't disagree
    // within one build.
    const bool strict = SiteInfoText::strictTrackingProtection(preferences_);
    const auto state = SiteInfoText::privacyReportStatus(strict);
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    label->set_name("privacy-report-status");
    auto* icon = Gtk::make_managed<SymbolImage>(state.symbol, 18);
    icon->set_valign(Gtk::Align::START);
    // The accent colour when on, dimmed when off.
    icon->add_css_class(strict ? "privacy-report-accent" : "dim-label");
    icon->set_name("privacy-report-symbol");
    label->append(*icon);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    auto* headline = Gtk::make_managed<Gtk::Label>(state.title);
    headline->set_xalign(0);
    headline->add_css_class("heading");
    texts->append(*headline);
    texts->append(*caption(state.detail));
    label->append(*texts);
    // Gives assistive technology the title and detail as one phrase: "A" and "B" become "A, B".
    setAccessibleLabel(*label, state.title + ", " + state.detail);
    status_.append(*label);
    auto* note =
        caption(tr("Orvane's protection list is compiled into WebKit content rules once. A blocked request "
                   "simply never happens — no script watches the pages you visit, and no extra work runs "
                   "while you browse."));
    // Lines the note up with the texts above: the icon's size of 18 plus the row's spacing of 8
    // makes 26. Change the three together.
    note->set_margin_start(26);
    status_.append(*note);
}

} // namespace orvane::views
