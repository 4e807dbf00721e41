#include "stores/BrowserStore.h"

namespace orvane {

void BrowserStore::dismissCommandPalette() {
    isCommandPalettePresented.set(false);
    commandPalettePrefersCurrentTabNavigation.set(false);
    commandPaletteWasOpenedFromSidebarAddress.set(false);
    commandPaletteOpensNewTab.set(false);
}

} // namespace orvane
