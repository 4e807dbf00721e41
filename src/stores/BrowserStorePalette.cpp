#include "stores/BrowserStore.h"

#include "models/DeveloperModeConfiguration.h"
#include "models/SitePermissionConfiguration.h"

namespace orvane {

bool BrowserStore::isNewTabPaletteActive() const {
    return isCommandPalettePresented() && commandPaletteOpensNewTab();
}

namespace {

enum class PaletteOpening { search, newTab };

void openEmptyPalette(BrowserStore& store, PaletteOpening opening) {
    if (store.isInitialOnboardingBlockingBrowsing())
        return;
    store.commandPaletteInitialText.set("");
    store.commandPaletteResumeQuery.set("");
    store.commandPaletteSessionID.set(Uuid::random());
    store.commandPalettePrefersCurrentTabNavigation.set(false);
    store.commandPaletteWasOpenedFromSidebarAddress.set(false);
    store.commandPaletteOpensNewTab.set(opening == PaletteOpening::newTab);
    store.presentCommandPalette();
}

} // namespace

void BrowserStore::openCommandPalette() { openEmptyPalette(*this, PaletteOpening::search); }

void BrowserStore::openNewTabCommandPalette() { openEmptyPalette(*this, PaletteOpening::newTab); }

namespace {

enum class AddressField { window, sidebar };

void toggleAddressEditor(BrowserStore& store, AddressField field) {
    if (store.isInitialOnboardingBlockingBrowsing())
        return;
    if (store.isCommandPalettePresented()) {
        store.dismissCommandPalette();
        return;
    }
    const auto tab = store.activeTab();
    const std::optional<Url> address = tab ? tab->url : std::nullopt;
    store.commandPaletteInitialText.set(address ? address->absoluteString() : std::string());
    store.commandPaletteResumeQuery.set(
        address ? store.navigationService().searchQuery(*address).value_or(std::string()) : std::string());
    store.commandPaletteSessionID.set(Uuid::random());
    store.commandPalettePrefersCurrentTabNavigation.set(true);
    store.commandPaletteWasOpenedFromSidebarAddress.set(field == AddressField::sidebar);
    store.commandPaletteOpensNewTab.set(false);
    store.presentCommandPalette();
    store.addressFocusRequestID.set(Uuid::random());
}

} // namespace

void BrowserStore::focusAddressBar() { toggleAddressEditor(*this, AddressField::window); }

void BrowserStore::focusSidebarAddressBar() { toggleAddressEditor(*this, AddressField::sidebar); }

// The opening animation belongs to the window's palette view.
void BrowserStore::presentCommandPalette() {
    if (isCommandPalettePresented())
        return;
    isCommandPalettePresented.set(true);
}

void BrowserStore::dismissCommandPalette() {
    isCommandPalettePresented.set(false);
    commandPalettePrefersCurrentTabNavigation.set(false);
    commandPaletteWasOpenedFromSidebarAddress.set(false);
    commandPaletteOpensNewTab.set(false);
    platform_->endTextEditing();
}

bool BrowserStore::consumeCommandPaletteNewTabIntent() {
    const bool opensNewTab = commandPaletteOpensNewTab();
    commandPaletteOpensNewTab.set(false);
    return opensNewTab;
}

void BrowserStore::resetSitePermissions(const Url& url) { SitePermissionConfiguration::resetDecisions(url); }

void BrowserStore::setSitePermission(SitePermissionDecision decision, SitePermission permission, const Url& url) {
    SitePermissionConfiguration::setDecision(decision, permission, url);
}

void BrowserStore::setDeveloperMode(bool enabled, const Url& url) { DeveloperModeConfiguration::setEnabled(enabled, url); }

std::optional<SiteSecuritySummary> BrowserStore::siteSecuritySummary(const std::optional<Uuid>& tabID) const {
    if (!tabID)
        return std::nullopt;
    return webCoordinator_->siteSecuritySummary(*tabID);
}

} // namespace orvane
