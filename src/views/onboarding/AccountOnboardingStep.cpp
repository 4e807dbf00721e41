/*
 * Lays out the account step of onboarding and ties it to two stores. The buttons only call
 * UserStore; progress comes back through its changed signal, which refreshes the widgets and, when
 * the account choice has just been completed, tells OnboardingModel to move on. refresh() derives
 * button sensitivity, the error text and the accessible value from the store, so it can run at any
 * time after construction has created the widgets.
 */
#include "views/onboarding/AccountOnboardingStep.h"

#include "platform/Localization.h"
#include "stores/OnboardingModel.h"
#include "stores/UserStore.h"
#include "views/onboarding/OnboardingSurface.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/MaxWidthLayout.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace orvane::views {

// The choice as it stands now is the baseline for the signal handler below; a step opened with the
// choice already made starts at true.
AccountOnboardingStep::AccountOnboardingStep(OnboardingModel& onboarding, UserStore& userStore)
    : Gtk::Box(Gtk::Orientation::VERTICAL), onboarding_(onboarding), userStore_(userStore),
      hadCompletedChoice_(userStore.hasCompletedAccountChoice()) {
    set_name("account-onboarding");
    set_hexpand(true);
    set_vexpand(true);

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto* group = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 24);
    // Claims the column's full height so that centring has room to work in.
    group->set_vexpand(true);
    group->set_valign(Gtk::Align::CENTER);
    group->set_margin_top(20);
    group->set_margin_bottom(20);

    auto* symbol = Gtk::make_managed<SymbolImage>("person.crop.circle", 34);
    symbol->add_css_class("onboarding-header-symbol");
    symbol->set_halign(Gtk::Align::CENTER);
    group->append(*symbol);

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    auto* title = onboardingLabel(tr("Keep your Orvane account with you"), {"onboarding-title"});
    title->set_wrap(true);
    title->set_justify(Gtk::Justification::CENTER);
    texts->append(*title);
    auto* description = onboardingLabel(
        tr("Sign in to keep your Orvane account across devices, or keep browsing on this computer."),
        {"onboarding-detail"});
    description->set_name("account-onboarding-description");
    description->set_wrap(true);
    // Keeps the natural width tiny, so the long text does not widen the column; it wraps to
    // whatever width the column gets. The error label below does the same.
    description->set_max_width_chars(1);
    description->set_justify(Gtk::Justification::CENTER);
    texts->append(*description);
    group->append(*texts);

    auto* choices = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    signInButton_ = Gtk::make_managed<Gtk::Button>();
    auto* signInLabel = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    signInLabel->set_halign(Gtk::Align::CENTER);
    signInLabel->append(*Gtk::make_managed<SymbolImage>("person.crop.circle", 15));
    signInLabel->append(*Gtk::make_managed<Gtk::Label>(tr("Sign In to Orvane")));
    signInButton_->set_child(*signInLabel);
    buttonTreatment(*signInButton_, ButtonTreatment::borderedProminent);
    signInButton_->add_css_class("orvane-large");
    signInButton_->set_name("onboarding-sign-in-apple");
    signInButton_->signal_clicked().connect([this] { userStore_.signInWithApple(); });
    choices->append(*signInButton_);

    // Starts empty; refresh() fills it and decides whether it shows.
    error_ = onboardingLabel("", {"onboarding-error"});
    error_->set_wrap(true);
    error_->set_max_width_chars(1);
    error_->set_xalign(0);
    choices->append(*error_);

    notNowButton_ = Gtk::make_managed<Gtk::Button>(tr("Not Now"));
    buttonTreatment(*notNowButton_, ButtonTreatment::secondaryPlain);
    notNowButton_->add_css_class("orvane-large");
    notNowButton_->set_halign(Gtk::Align::CENTER);
    notNowButton_->set_name("onboarding-not-now");
    // Like signing in, this does not advance onboarding itself; the step moves on when the store
    // signals a completed choice.
    notNowButton_->signal_clicked().connect([this] { userStore_.continueOnThisMac(); });
    choices->append(*notNowButton_);
    group->append(*choices);
    column->append(*group);

    auto* limited = Gtk::make_managed<Gtk::Box>();
    limited->set_layout_manager(MaxWidthLayout::create(310));
    limited->append(*column);
    limited->set_halign(Gtk::Align::CENTER);
    // Passes the full height down to the column; centred here, the group's expansion would have
    // nothing to fill.
    limited->set_valign(Gtk::Align::FILL);

    // Stays empty once initial onboarding has been completed, so the surface then gets no back
    // action. This is decided once, at construction.
    std::function<void()> onBack;
    if (!onboarding_.hasCompletedInitialOnboarding())
        onBack = [this] { onboarding_.goBackInInitialOnboarding(); };
    auto* surface = Gtk::make_managed<AccountOnboardingSurface>(onBack, *limited);
    surface_ = surface;
    append(*surface);

    // Only a change of the choice moves on, not a choice found made already.
    userStoreChanged_ = userStore_.signalChanged().connect([this] {
        const bool completed = userStore_.hasCompletedAccountChoice();
        // False to true counts as a change, true to true does not. If the choice is withdrawn, the
        // baseline falls back to false and a later completion counts again.
        const bool changed = completed && !hadCompletedChoice_;
        // Stored before the calls below, so a further changed signal raised during them does not
        // complete the setup a second time.
        hadCompletedChoice_ = completed;
        refresh();
        if (changed)
            onboarding_.completeInitialAccountSetup();
    });
    // Return presses "Sign In to Orvane", which starts with the keyboard.
    makeDefaultWhileShown(*this, *signInButton_);
    // Focus is taken each time the step is mapped, but not while sign-in is working, when the
    // button is insensitive.
    signal_map().connect([this] {
        if (signInButton_->get_sensitive())
            signInButton_->grab_focus();
    });
    // Sets the initial state, since the store may already be working or hold an error before its
    // first signal.
    refresh();
}

AccountOnboardingStep::~AccountOnboardingStep() = default;

void AccountOnboardingStep::refresh() {
    const bool working = userStore_.isWorking();
    setAccessibleValue(*this, working ? tr("signing-in") : tr("idle"));
    // Both choices are blocked while the store works, so a second one cannot start from here.
    signInButton_->set_sensitive(!working);
    notNowButton_->set_sensitive(!working);
    const auto& message = userStore_.errorMessage();
    // An earlier error is hidden while a new attempt runs and shows again only if the store still
    // has one afterwards.
    error_->set_visible(message && !working);
    error_->set_text(message.value_or(""));
}

} // namespace orvane::views
