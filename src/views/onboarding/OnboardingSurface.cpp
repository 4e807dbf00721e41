/*
 * Builds the frame around the onboarding steps: backdrop, scroller, centred card, and in the card
 * a progress row and the widgets the step passes in. makeSurface() prepares the backdrop and
 * returns the box whose CardLayout sizes and centres the card; each surface's constructor then
 * fills a card and appends it there. The setup card also gets a RailsLayout, which splits it into
 * two columns by the order of its children. Both layouts start from OnboardingCardGeometry but
 * give way to the minimum sizes GTK measures, so large text makes a card or column bigger instead
 * of squeezing it.
 */
#include "views/onboarding/OnboardingSurface.h"

#include "models/OnboardingCardGeometry.h"
#include "platform/Localization.h"
#include "views/InterfaceStyle.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/SymbolImage.h"

#include <gdkmm/display.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/layoutmanager.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvane::views {
namespace {

// Picks which of the two size rules in OnboardingCardGeometry CardLayout::geometry() asks.
enum class CardKind { setup, account };

// Centres the one child (the card) at the size the geometry gives for the
// area. It asks for no width, so the window can be any size, and for the
// height the card's text needs: the scroller around it scrolls when large
// text makes the card taller than the window.
class CardLayout : public Gtk::LayoutManager {
public:
    static Glib::RefPtr<CardLayout> create(CardKind kind) {
        return Glib::make_refptr_for_instance(new CardLayout(kind));
    }

protected:
    // The name given to ObjectBase registers a GType of its own for this layout.
    explicit CardLayout(CardKind kind) : Glib::ObjectBase("OrvaneOnboardingCardLayout"), kind_(kind) {}
    void measure_vfunc(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize, int& minimum,
                       int& natural, int& minimumBaseline, int& naturalBaseline) const override {
        // These values stand for the width and for a box without a card; a baseline of -1 tells
        // GTK there is none.
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
        auto* card = widget.get_first_child();
        if (!card || orientation != Gtk::Orientation::VERTICAL)
            return;
        // GTK passes -1 when no width is fixed yet. 0 takes its place, and cardWidth() still
        // returns no less than the card's minimum width, so the height is measured for a width the
        // card can have.
        minimum = natural = textHeight(*card, cardWidth(*card, forSize < 0 ? 0 : forSize));
    }
    void allocate_vfunc(const Gtk::Widget& widget, int width, int height, int) override {
        auto* card = const_cast<Gtk::Widget*>(widget.get_first_child());
        if (!card)
            return;
        // The width has to be settled first, since the height of wrapped text depends on it.
        const int cardWidth = this->cardWidth(*card, width);
        const auto size = geometry(width, height);
        // The geometry's height is only a floor. If it gives 500 and the text needs 620, the card
        // is 620 high, the same height measure_vfunc() asks for at this width.
        const int cardHeight = std::max(int(std::lround(size.height)), textHeight(*card, cardWidth));
        // The origin is worked out from the final size, not the geometry's, because the card may
        // have outgrown the latter.
        card->size_allocate(
            Gtk::Allocation(int(std::lround(OnboardingCardGeometry::centredOrigin(width, cardWidth))),
                            int(std::lround(OnboardingCardGeometry::centredOrigin(height, cardHeight))),
                            cardWidth, cardHeight),
            -1);
    }

private:
    OnboardingCardSize geometry(int width, int height) const {
        return kind_ == CardKind::setup ? OnboardingCardGeometry::setupCard(width, height)
                                        : OnboardingCardGeometry::accountCard(width, height);
    }
    // The width depends on the area's width alone.
    int cardWidth(const Gtk::Widget& card, int areaWidth) const {
        int minWidth = 0, natural = 0, unused = 0;
        card.measure(Gtk::Orientation::HORIZONTAL, -1, minWidth, natural, unused, unused);
        // The area's height is passed as 0 because only the width of the result is used. The
        // card's minimum wins over the geometry: GTK warns when a widget is measured or allocated
        // below it.
        return std::max(int(std::lround(geometry(areaWidth, 0).width)), minWidth);
    }
    // Takes the minimum height at exactly this width, which must not be below the card's minimum
    // width; cardWidth() sees to that.
    static int textHeight(const Gtk::Widget& card, int cardWidth) {
        int minHeight = 0, natural = 0, unused = 0;
        card.measure(Gtk::Orientation::VERTICAL, cardWidth, minHeight, natural, unused, unused);
        return minHeight;
    }

    CardKind kind_;
};

// The setup card's two columns: the left one as wide as the geometry says
// for the card's width, the right one the rest.
class RailsLayout : public Gtk::LayoutManager {
public:
    static Glib::RefPtr<RailsLayout> create() { return Glib::make_refptr_for_instance(new RailsLayout()); }

protected:
    RailsLayout() : Glib::ObjectBase("OrvaneOnboardingRailsLayout") {}
    void measure_vfunc(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize, int& minimum,
                       int& natural, int& minimumBaseline, int& naturalBaseline) const override {
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
        // Heights for the widths the columns get: wrapped text is taller in a narrower column.
        const auto widths = forSize >= 0 && orientation == Gtk::Orientation::VERTICAL
                                ? columnWidths(widget, forSize)
                                : std::pair(-1, -1);
        // The columns stand side by side, so widths add up and the taller column sets the height.
        // Minimum widths of 300 and 340 give 640; heights of 500 and 450 give 500.
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
            int childMinimum = 0, childNatural = 0, unused = 0;
            child->measure(orientation, child == widget.get_first_child() ? widths.first : widths.second,
                           childMinimum, childNatural, unused, unused);
            if (orientation == Gtk::Orientation::HORIZONTAL) {
                minimum += childMinimum;
                natural += childNatural;
            } else {
                minimum = std::max(minimum, childMinimum);
                natural = std::max(natural, childNatural);
            }
        }
    }
    void allocate_vfunc(const Gtk::Widget& widget, int width, int height, int) override {
        auto* rail = const_cast<Gtk::Widget*>(widget.get_first_child());
        if (!rail)
            return;
        // Children are told apart by order alone: the first is the rail, the second the preview.
        // Only these two are given a place, so the card must not hold a third.
        auto* preview = rail->get_next_sibling();
        // The same function gives the widths used in measuring, so the wrapped text gets the width
        // its height was worked out for.
        const auto [left, right] = columnWidths(widget, width);
        rail->size_allocate(Gtk::Allocation(0, 0, left, height), -1);
        if (preview)
            preview->size_allocate(Gtk::Allocation(left, 0, right, height), -1);
    }

private:
    // The rail's and the preview's widths in a card of this width.
    static std::pair<int, int> columnWidths(const Gtk::Widget& widget, int width) {
        const auto* rail = widget.get_first_child();
        const auto* preview = rail ? rail->get_next_sibling() : nullptr;
        int railMinimum = 0, previewMinimum = 0, unused = 0;
        if (rail)
            rail->measure(Gtk::Orientation::HORIZONTAL, -1, railMinimum, unused, unused, unused);
        if (preview)
            preview->measure(Gtk::Orientation::HORIZONTAL, -1, previewMinimum, unused, unused, unused);
        // The rail never gets less than its minimum. In a card 900 wide, a geometry width of 400
        // and a minimum of 440 give 440 on the left and 460 on the right.
        const int left =
            std::max(int(std::lround(OnboardingCardGeometry::setupRailWidth(width))), railMinimum);
        // The preview keeps its minimum too: in a card 700 wide with a rail of 400, a preview that
        // needs 340 gets 340 and not 300.
        return {left, std::max(width - left, previewMinimum)};
    }
};

// The short form shown in the progress row, such as "2 of 3". The placeholders are named so that a
// translation can change their order.
std::string progressText(InitialOnboardingStep step) {
    return tr("{position} of {count}", {{"position", std::to_string(InitialOnboardingSteps::position(step))},
                                        {"count", std::to_string(InitialOnboardingSteps::count)}});
}

// The full form, such as "Step 2 of 3", given to assistive technology as the surface's value,
// where no row around it explains the numbers.
std::string stepValue(InitialOnboardingStep step) {
    return tr("Step {position} of {count}",
              {{"position", std::to_string(InitialOnboardingSteps::position(step))},
               {"count", std::to_string(InitialOnboardingSteps::count)}});
}

// The click handler keeps its own copy of onBack, so the caller's reference only has to last for
// this call. onBack must not be empty, as calling an empty std::function throws; progressRow()
// checks that first.
Gtk::Button* backButton(const std::function<void()>& onBack) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    label->append(*Gtk::make_managed<SymbolImage>("chevron.left", 12));
    label->append(*Gtk::make_managed<Gtk::Label>(tr("Back")));
    button->set_child(*label);
    buttonTreatment(*button, ButtonTreatment::secondaryPlain);
    button->add_css_class("onboarding-back");
    button->set_tooltip_text(tr("Back"));
    button->set_name("onboarding-back");
    button->signal_clicked().connect([onBack] { onBack(); });
    return button;
}

// The row above a step's content: the way back, or a caption, then the
// step's place among the setup steps at the trailing edge.
Gtk::Box* progressRow(InitialOnboardingStep step, const std::function<void()>& onBack,
                      const char* captionWithoutBack) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    row->set_name("onboarding-progress-row");
    // The way back wins over the caption. With neither, the row is returned empty, without the
    // step's place.
    if (onBack)
        row->append(*backButton(onBack));
    else if (captionWithoutBack)
        row->append(*onboardingLabel(tr(captionWithoutBack), {"onboarding-progress-caption"}));
    else
        return row;
    // The empty box takes all the spare width and so pushes the progress text to the trailing
    // edge.
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    row->append(*spacer);
    auto* progress = onboardingLabel(progressText(step), {"onboarding-progress"});
    progress->set_name("onboarding-progress");
    row->append(*progress);
    return row;
}

Gtk::Box* card() {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    box->add_css_class("onboarding-card");
    box->set_name("onboarding-card");
    // Clips the children to the card's border shape, so that the preview column's own background
    // cannot paint outside it.
    box->set_overflow(Gtk::Overflow::HIDDEN);
    return box;
}

// The surface's backdrop, and in it the box that centres the card; returns
// that box.
Gtk::Box& makeSurface(Gtk::Box& surface, CardKind kind, const std::string& identifier) {
    installOnboardingStyle();
    surface.set_name(identifier);
    surface.add_css_class("onboarding-backdrop");
    surface.set_hexpand(true);
    surface.set_vexpand(true);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Without sideways scrolling the scroller passes its content's minimum width on to the window.
    // CardLayout reports 0 there, which is what lets the window shrink. Upright, a scrollbar comes
    // only when the card needs more height than the window has.
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_hexpand(true);
    scroller->set_vexpand(true);
    auto* centre = Gtk::make_managed<Gtk::Box>();
    // Replaces the box's own layout, which would place the card by the box's rules and not by the
    // geometry.
    centre->set_layout_manager(CardLayout::create(kind));
    scroller->set_child(*centre);
    surface.append(*scroller);
    return *centre;
}

} // namespace

void installOnboardingStyle() {
    InterfaceStyle::addStyleSheetResourceOnce("/app/orvane/Orvane/css/onboarding.css");
}

void makeDefaultWhileShown(Gtk::Widget& step, Gtk::Button& button) {
    auto* shown = &button;
    // Done on map because a step under construction has no window yet. Both handlers hold plain
    // pointers, so the button has to live as long as the step can be mapped, as a button inside
    // the step does.
    step.signal_map().connect([&step, shown] {
        if (auto* window = dynamic_cast<Gtk::Window*>(step.get_root()))
            window->set_default_widget(*shown);
    });
    // Clears the default only if it is still this button: another step mapped before this one goes
    // may have set its own already.
    step.signal_unmap().connect([&step, shown] {
        if (auto* window = dynamic_cast<Gtk::Window*>(step.get_root());
            window && window->get_default_widget() == shown)
            window->unset_default_widget();
    });
}

// The label is managed, so the container it is added to owns it.
Gtk::Label* onboardingLabel(const std::string& text, std::initializer_list<const char*> cssClasses) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    for (const char* cssClass : cssClasses)
        label->add_css_class(cssClass);
    return label;
}

// Takes leading and preview into the card and overwrites their alignment and expansion, and the
// preview's margin. A caller that wants other values has to set them after construction, as
// SpaceOnboardingStep does.
OnboardingSurface::OnboardingSurface(InitialOnboardingStep step, std::function<void()> onBack,
                                     Gtk::Widget& leading, Gtk::Widget& preview) {
    Gtk::Box& centre =
        makeSurface(*this, CardKind::setup, "initial-onboarding-" + InitialOnboardingSteps::rawValue(step));
    setAccessibleValue(*this, stepValue(step));
    auto* box = card();
    // The box is created vertical and would stack the two columns; this layout sets them side by
    // side.
    box->set_layout_manager(RailsLayout::create());

    auto* rail = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    rail->set_name("onboarding-setup-rail");
    // GTK counts the margin in the rail's measured size, so it is part of the column's minimum
    // width.
    rail->set_margin(38);
    auto* row = progressRow(step, onBack, "Set up your workflow");
    row->set_margin_bottom(34);
    rail->append(*row);
    // Over the rail's whole width; what it holds keeps to its leading edge.
    leading.set_halign(Gtk::Align::FILL);
    leading.set_valign(Gtk::Align::CENTER);
    // Gives the step's controls all the height below the progress row; with the centred alignment
    // they sit in the middle of it.
    leading.set_vexpand(true);
    rail->append(leading);
    box->append(*rail);

    auto* previewRail = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    previewRail->set_name("onboarding-preview-rail");
    previewRail->add_css_class("onboarding-preview-rail");
    preview.set_margin(36);
    preview.set_halign(Gtk::Align::CENTER);
    preview.set_valign(Gtk::Align::CENTER);
    preview.set_vexpand(true);
    preview.set_hexpand(true);
    previewRail->append(preview);
    // Has to come after the rail, as RailsLayout takes the second child for the preview.
    box->append(*previewRail);
    centre.append(*box);
}

OnboardingPageHeader::OnboardingPageHeader(const std::string& symbolName, const std::string& title,
                                           const std::string& detail)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 16) {
    set_name("onboarding-page-header");
    set_halign(Gtk::Align::FILL);
    auto* symbol = Gtk::make_managed<SymbolImage>(symbolName, 26);
    symbol->add_css_class("onboarding-header-symbol");
    symbol->set_halign(Gtk::Align::START);
    append(*symbol);
    auto* titleLabel = onboardingLabel(title, {"onboarding-title"});
    titleLabel->set_xalign(0);
    titleLabel->set_wrap(true);
    append(*titleLabel);
    auto* detailLabel = onboardingLabel(detail, {"onboarding-detail"});
    detailLabel->set_xalign(0);
    detailLabel->set_wrap(true);
    // A limit of one character keeps the label's natural width small, so a long text does not ask
    // for a wide column. It still fills the width it is given, through the expansion below, and
    // wraps there.
    detailLabel->set_max_width_chars(1);
    detailLabel->set_hexpand(true);
    append(*detailLabel);
}

AccountOnboardingSurface::AccountOnboardingSurface(std::function<void()> onBack, Gtk::Widget& content) {
    Gtk::Box& centre = makeSurface(*this, CardKind::account, "initial-onboarding-account");
    // step is the class's constant, as this constructor takes none. The position is announced only
    // together with the header row that shows it; otherwise the value is the plain name.
    setAccessibleValue(*this, onBack ? stepValue(step) : tr("Account"));
    auto* box = card();
    auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    inner->set_margin(38);
    inner->set_vexpand(true);
    // onBack is known to be set here, so the row needs no caption to fall back on.
    if (onBack)
        inner->append(*progressRow(step, onBack, nullptr));
    // Added to the inner box's margin of 38, this keeps the content 82 from the card's sides.
    content.set_margin_start(44);
    content.set_margin_end(44);
    content.set_halign(Gtk::Align::FILL);
    content.set_valign(Gtk::Align::FILL);
    content.set_vexpand(true);
    inner->append(content);
    box->append(*inner);
    centre.append(*box);
}

} // namespace orvane::views
