/*
 * Opens and closes the command palette, which serves both as a place to type a command or address
 * and as the editor of the current address. Each opening fills in the published fields that
 * describe it, such as the initial text and whether the result goes to a new tab, and then
 * presents the palette. The remaining methods pass site permissions, developer mode and security
 * queries on for a given address or tab.
 */
#include "stores/BrowserStore.h"

#include "models/DeveloperModeConfiguration.h"
#include "models/SitePermissionConfiguration.h"

namespace orvane {

bool BrowserStore::isNewTabPaletteActive() const {
    return isCommandPalettePresented() && commandPaletteOpensNewTab();
}

void BrowserStore::openEmptyCommandPalette(bool opensNewTab) {
    if (isInitialOnboardingBlockingBrowsing())
        return;
    commandPaletteInitialText.set("");
    commandPaletteResumeQuery.set("");
    commandPaletteSessionID.set(Uuid::random());
    commandPalettePrefersCurrentTabNavigation.set(false);
    commandPaletteWasOpenedFromSidebarAddress.set(false);
    commandPaletteOpensNewTab.set(opensNewTab);
    // Presented last, so that whoever reacts to the palette appearing finds its fields filled in.
    // If it is already open, it stays open with emptied fields and a new session id.
    presentCommandPalette();
}

void BrowserStore::openCommandPalette() {
    openEmptyCommandPalette(false);
}

void BrowserStore::openNewTabCommandPalette() {
    openEmptyCommandPalette(true);
}

void BrowserStore::toggleAddressEditor(bool fromSidebar) {
    if (isInitialOnboardingBlockingBrowsing())
        return;
    // An open palette is closed instead, so both focus methods below act as toggles.
    if (isCommandPalettePresented()) {
        dismissCommandPalette();
        return;
    }
    const auto tab = activeTab();
    const std::optional<Url> address = tab ? tab->url : std::nullopt;
    commandPaletteInitialText.set(address ? address->absoluteString() : std::string());
    // When the address is recognized as a search, its query is offered here; otherwise this is
    // empty.
    commandPaletteResumeQuery.set(address ? navigationService().searchQuery(*address).value_or(std::string())
                                          : std::string());
    commandPaletteSessionID.set(Uuid::random());
    commandPalettePrefersCurrentTabNavigation.set(true);
    commandPaletteWasOpenedFromSidebarAddress.set(fromSidebar);
    commandPaletteOpensNewTab.set(false);
    presentCommandPalette();
    // A fresh id makes each request a new value, even when the address is the same as before.
    addressFocusRequestID.set(Uuid::random());
}

void BrowserStore::focusAddressBar() {
    toggleAddressEditor(false);
}

void BrowserStore::focusSidebarAddressBar() {
    toggleAddressEditor(true);
}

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

// Reading the intent also clears it, so a second call gives false. It has to be read before
// dismissCommandPalette, which clears it too.
bool BrowserStore::consumeCommandPaletteNewTabIntent() {
    const bool opensNewTab = commandPaletteOpensNewTab();
    commandPaletteOpensNewTab.set(false);
    return opensNewTab;
}

void BrowserStore::resetSitePermissions(const Url& url) {
    SitePermissionConfiguration::resetDecisions(preferences(), url);
}

void BrowserStore::setSitePermission(SitePermissionDecision decision, SitePermission permission,
                                     const Url& url) {
    SitePermissionConfiguration::setDecision(preferences(), decision, permission, url);
}

void BrowserStore::setDeveloperMode(bool enabled, const Url& url) {
    DeveloperModeConfiguration::setEnabled(preferences(), enabled, url);
}

std::optional<SiteSecuritySummary> BrowserStore::siteSecuritySummary(const std::optional<Uuid>& tabID) const {
    if (!tabID)
        return std::nullopt;
    return webCoordinator_->siteSecuritySummary(*tabID);
}

} // namespace orvane
