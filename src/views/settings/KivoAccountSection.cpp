/*
 * Shows the account store's state in one card and passes clicks on to the store. The constructor
 * builds the widgets once, mostly without text; refresh() then fills them from the store, at the
 * end of construction and at each change the store signals. Sign-in, the repeated check and the
 * unlocking share one follow-up, which has the hosted models fetched again. No state of the
 * account is kept here, so what is shown is what the store last said.
 */
#include "views/settings/KivoAccountSection.h"

#include "platform/Localization.h"
#include "stores/UserStore.h"
#include "views/settings/kit/SettingsCard.h"
#include "views/settings/kit/SettingsDivider.h"
#include "views/settings/kit/SettingsRow.h"
#include "views/settings/kit/SettingsSectionTitle.h"
#include "views/ui/ButtonTreatment.h"

namespace orvane::views {

namespace {

// Left-aligned text that takes the row's full width and breaks into lines, so that a long message
// from the store stays readable inside the card.
void wrappingMessage(Gtk::Label& label, const char* cssClass) {
    label.add_css_class(cssClass);
    label.set_xalign(0);
    label.set_wrap(true);
    label.set_hexpand(true);
}

} // namespace

KivoAccountSection::KivoAccountSection(UserStore& userStore)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 18), userStore_(userStore) {
    set_name("settings-kivo-account");
    append(*Gtk::make_managed<SettingsSectionTitle>(tr("Orvane Account")));
    auto* card = Gtk::make_managed<SettingsCard>();
    // Title and subtitle are left empty because both depend on the link state; refresh() sets them
    // before the constructor returns.
    accountRow_ = Gtk::make_managed<SettingsRow>("person.crop.circle", "", "");
    signIn_.set_name("settings-sign-in-with-apple");
    signIn_.add_css_class("settings-small-button");
    buttonTreatment(signIn_, ButtonTreatment::bordered);
    // The account's models come with the account, as when the pane is shown:
    // the list held until then is that of no account, an anonymous one or a
    // failed check.
    auto thenModels = [&store = userStore_] { store.refreshHostedModels(); };
    // The follow-up holds a reference to the store and not to this section, so a sign-in that
    // finishes after the section is gone touches no widget of it. The store itself has to outlive
    // the request.
    signIn_.signal_clicked().connect([this, thenModels] { userStore_.signInWithApple(thenModels); });
    accountRow_->addAccessory(signIn_);
    card->append(*accountRow_);

    messageDivider_ = Gtk::make_managed<SettingsDivider>();
    card->append(*messageDivider_);
    message_.set_name("settings-account-message");
    wrappingMessage(message_, "settings-message");
    message_.set_margin_start(14);
    message_.set_margin_end(14);
    message_.set_margin_top(12);
    message_.set_margin_bottom(12);
    card->append(message_);

    errorDivider_ = Gtk::make_managed<SettingsDivider>();
    card->append(*errorDivider_);
    error_.set_name("settings-account-error");
    wrappingMessage(error_, "settings-error");
    // The error text and its buttons share one line, so hiding errorLine_ hides the buttons too,
    // whatever their own visibility says.
    errorLine_.append(error_);
    // The way on from the error: check again, or open a locked keyring.
    auto errorButton = [this](Gtk::Button& button, const std::string& label, const char* name,
                              std::function<void()> action) {
        button.set_label(label);
        button.set_name(name);
        button.add_css_class("settings-small-button");
        button.set_valign(Gtk::Align::START);
        buttonTreatment(button, ButtonTreatment::bordered);
        button.signal_clicked().connect(std::move(action));
        errorLine_.append(button);
    };
    errorButton(retry_, tr("Try Again"), "account-refresh-retry-button",
                [this, thenModels] { userStore_.refresh(thenModels); });
    errorButton(unlock_, tr("Unlock…"), "account-unlock-keyring-button",
                [this, thenModels] { userStore_.unlockKeyring(thenModels); });
    errorLine_.set_margin_start(14);
    errorLine_.set_margin_end(14);
    errorLine_.set_margin_top(12);
    errorLine_.set_margin_bottom(12);
    card->append(errorLine_);
    append(*card);

    // Held in a ScopedConnection, as the store is only referenced here and may live longer than
    // the widgets refresh() writes to.
    userChanged_ = userStore_.signalChanged().connect([this] { refresh(); });
    refresh();
}

void KivoAccountSection::refresh() {
    // Without a status from the store the account counts as not linked, and the row offers the
    // sign-in.
    const bool linked = userStore_.status() && userStore_.status()->hasAppleAccount;
    // The conditional yields a temporary optional, which the reference keeps alive to the end of
    // the method. A linked account may still have no name; the title then says only that one is
    // signed in.
    const auto& name = linked ? userStore_.status()->accountName : std::nullopt;
    accountRow_->setSymbol(linked ? "checkmark.circle.fill" : "person.crop.circle");
    accountRow_->setTitle(!linked ? tr("Restore your Orvane account")
                          : name  ? tr("Signed in as {name}", {{"name", *name}})
                                  : tr("Signed in to your Orvane account"));
    accountRow_->setSubtitle(linked
                                 ? tr("Orvane Cloud follows the account you signed in with.")
                                 : tr("Sign in to your Orvane account, on Orvane Cloud’s own page, to use it "
                                      "on this computer or another one."));
    signIn_.set_visible(!linked);
    signIn_.set_label(userStore_.isSigningInWithApple() ? tr("Signing In…") : tr("Sign In…"));
    // Tied to any work of the store, not just to a sign-in, so that a second request cannot be
    // started from here during a check or an unlock.
    signIn_.set_sensitive(!userStore_.isWorking());

    const auto& message = userStore_.accountMessage();
    // The divider goes with its text: without a message the card would otherwise end in a bare
    // line.
    messageDivider_->set_visible(message.has_value());
    message_.set_visible(message.has_value());
    message_.set_text(message.value_or(""));

    const auto& error = userStore_.errorMessage();
    errorDivider_->set_visible(error.has_value());
    errorLine_.set_visible(error.has_value());
    error_.set_text(error.value_or(""));
    const bool locked = userStore_.isKeyringLocked();
    // At most one of the two buttons shows. A locked keyring gives Unlock… even while a session is
    // held; an unlocked one gives Try Again if there is a session, and neither button if there is
    // none.
    retry_.set_visible(userStore_.hasCloudSession() && !locked);
    retry_.set_sensitive(!userStore_.isWorking());
    unlock_.set_visible(locked);
    unlock_.set_sensitive(!userStore_.isWorking());
}

} // namespace orvane::views
