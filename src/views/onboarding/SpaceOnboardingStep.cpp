/*
 * Puts together the Space step: the SpaceComposerView form on the left, and on the right a header,
 * a card of example Spaces and a footnote, all framed by an OnboardingSurface. The constructor
 * builds both sides first, hands them to the surface and then corrects their alignment, because
 * the surface sets its own when it takes them in. The example card is a fixed picture filled from
 * exampleSpaces() and does not follow the model. The way back goes to the OnboardingModel.
 */
#include "views/onboarding/SpaceOnboardingStep.h"

#include "platform/Localization.h"
#include "stores/BrowserWindowModel.h"
#include "stores/OnboardingModel.h"
#include "views/onboarding/OnboardingSurface.h"
#include "views/spaces/SpaceComposerView.h"
#include "views/ui/Accessibility.h"
#include "views/ui/MaxWidthLayout.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/label.h>

namespace orvane::views {
namespace {

// Wraps the child in a box whose layout holds the width limit, since a layout manager acts on its
// widget's children and not on the widget itself.
Gtk::Box* limitedTo(Gtk::Widget& child, int maxWidth) {
    auto* holder = Gtk::make_managed<Gtk::Box>();
    holder->set_layout_manager(MaxWidthLayout::create(maxWidth));
    holder->append(child);
    return holder;
}

// An empty box at least this high that also takes a share of the spare height. Two in one column
// split it evenly: with minimums of 28 and 100 to spare, each is 78 high.
Gtk::Widget* flexibleSpace(int minimum) {
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_size_request(-1, minimum);
    space->set_vexpand(true);
    return space;
}

} // namespace

// The texts are translated on each call. Just one entry is active, and that flag drives the row's
// style class, its spoken label and its check mark.
std::vector<OnboardingSpacePreview::ExampleSpace> OnboardingSpacePreview::exampleSpaces() {
    return {
        {tr("Personal"), tr("Everyday browsing"), "person.crop.circle", true},
        {tr("Work"), tr("Projects and planning"), "briefcase", false},
        {tr("Research"), tr("Ideas worth returning to"), "book.closed", false},
    };
}

OnboardingSpacePreview::OnboardingSpacePreview() : Gtk::Box(Gtk::Orientation::VERTICAL, 10) {
    // The card is built before the surface around it, so it loads the stylesheet itself.
    installOnboardingStyle();
    set_name("onboarding-space-preview");
    add_css_class("onboarding-spaces-card");
    setAccessibleLabel(*this, tr("Example Spaces"));
    auto* title = onboardingLabel(tr("Your Spaces"), {"onboarding-secondary-heading"});
    title->set_xalign(0);
    title->set_margin_start(2);
    append(*title);
    for (const auto& space : exampleSpaces()) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        row->add_css_class("onboarding-space-row");
        row->set_name("onboarding-example-space");
        if (space.isActive)
            row->add_css_class("current");
        // A minimum only: larger text can still make the row higher.
        row->set_size_request(-1, 58);
        // The highlight and the mark can only be seen, so the label has to say which Space is
        // current: "Personal, Everyday browsing, current Space".
        setAccessibleLabel(
            *row, space.isActive ? tr("{name}, {detail}, current Space",
                                      {{"name", space.name}, {"detail", space.detail}})
                                 : tr("{name}, {detail}", {{"name", space.name}, {"detail", space.detail}}));
        auto* tile = Gtk::make_managed<Gtk::Box>();
        tile->add_css_class("onboarding-space-tile");
        tile->set_size_request(30, 30);
        // 30 points whatever the row's width: the centred icon asks no more.
        tile->set_hexpand(false);
        tile->set_valign(Gtk::Align::CENTER);
        auto* icon = Gtk::make_managed<SymbolImage>(space.symbolName, 15);
        // Expanding lets the icon be centred in the tile. GTK passes a child's expand flag up to
        // its parents, and the tile's explicit false stops it there.
        icon->set_hexpand(true);
        icon->set_halign(Gtk::Align::CENTER);
        tile->append(*icon);
        row->append(*tile);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        texts->set_valign(Gtk::Align::CENTER);
        // The texts take the row's spare width, which puts the mark at the trailing edge.
        texts->set_hexpand(true);
        auto* name = onboardingLabel(space.name, {"onboarding-space-name"});
        name->set_xalign(0);
        auto* detail = onboardingLabel(space.detail, {"onboarding-space-detail"});
        detail->set_xalign(0);
        texts->append(*name);
        texts->append(*detail);
        row->append(*texts);
        if (space.isActive) {
            auto* mark = Gtk::make_managed<SymbolImage>("checkmark.circle.fill", 14);
            mark->add_css_class("onboarding-current-mark");
            mark->set_valign(Gtk::Align::CENTER);
            // The row's label already says that the Space is current; without this it could be
            // announced twice.
            hideFromAccessibility(*mark);
            row->append(*mark);
        }
        append(*row);
    }
}

SpaceOnboardingStep::SpaceOnboardingStep(BrowserWindowModel& model) : Gtk::Box(Gtk::Orientation::VERTICAL) {
    // The back action keeps a reference to this object, so the model has to outlive the step.
    OnboardingModel& onboarding = model.onboarding();
    set_hexpand(true);
    set_vexpand(true);
    auto* composer = Gtk::make_managed<SpaceComposerView>(model, SpaceComposerMode::initial);
    // As tall as the rail: its primary button sits at the rail's foot.
    composer->set_vexpand(true);
    auto* leading = limitedTo(*composer, 360);
    leading->set_hexpand(true);

    auto* preview = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
    preview->set_name("onboarding-space-preview-column");
    // The limit of 430 applies to the one column inside, and so to the header, card and footnote
    // together.
    preview->set_layout_manager(MaxWidthLayout::create(430));
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
    column->append(
        *Gtk::make_managed<OnboardingPageHeader>("square.stack.3d.up", tr("Give everything its place"),
                                                 tr("Keep work, personal browsing, and projects separate so "
                                                    "you can switch context without losing your "
                                                    "place.")));
    // With the column's spacing of 18 on either side, the header and the card are at least 28 + 36
    // = 64 apart.
    column->append(*flexibleSpace(28));
    // As wide as the column allows up to its limit, in the middle.
    auto* card = limitedTo(*Gtk::make_managed<OnboardingSpacePreview>(), 360);
    column->append(*card);
    column->append(*flexibleSpace(28));
    auto* footnote = onboardingLabel(tr("Start with one Space. Add more anytime as your workflow grows."),
                                     {"onboarding-footnote"});
    footnote->set_wrap(true);
    footnote->set_xalign(0);
    column->append(*footnote);
    preview->append(*column);

    // Both sides must be complete by now, but their alignment must wait: the surface's constructor
    // centres the preview and centres the form upright.
    append(*Gtk::make_managed<OnboardingSurface>(
        InitialOnboardingStep::space, [&onboarding] { onboarding.goBackInInitialOnboarding(); }, *leading,
        *preview));
    // The form takes the rail's width; the column the rail's height and as
    // much of its width as the limit allows, in the middle of the rail.
    leading->set_halign(Gtk::Align::FILL);
    // Without this the form would keep its own height in the middle of the rail, and its primary
    // button would not reach the foot.
    leading->set_valign(Gtk::Align::FILL);
    preview->set_halign(Gtk::Align::FILL);
    preview->set_valign(Gtk::Align::FILL);
}

} // namespace orvane::views
