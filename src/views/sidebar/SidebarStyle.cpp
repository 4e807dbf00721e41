/*
 * Installs the sidebar's stylesheet and turns stored image bytes into textures. faviconTexture
 * passes only raster data on to imageTexture, which decodes it; missing, empty or undecodable data
 * gives an empty reference, so callers must check.
 */
#include "views/sidebar/SidebarStyle.h"

#include "platform/GLibError.h"
#include "platform/GObjectRef.h"
#include "services/pages/FaviconService.h"
#include "views/InterfaceStyle.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace orvane::views {

void installSidebarStyle() {
    InterfaceStyle::addStyleSheetResourceOnce("/app/orvane/Orvane/css/sidebar.css");
}

Glib::RefPtr<Gdk::Texture> imageTexture(const std::optional<Bytes>& data) {
    if (!data || data->empty())
        return {};
    // g_bytes_new copies the data, so the texture never depends on the caller's buffer.
    GLibPtr<GBytes, g_bytes_unref> bytes(g_bytes_new(data->data(), data->size()));
    GLibError error;
    GdkTexture* texture = gdk_texture_new_from_bytes(bytes.get(), error.out());
    if (!texture) {
        error.log(Log::Level::debug, "Favicons", "decode a stored icon");
        return {};
    }
    return Glib::wrap(texture);
}

Glib::RefPtr<Gdk::Texture> faviconTexture(const std::optional<Bytes>& data) {
    if (!data || !FaviconService::isRasterImage(*data))
        return {};
    return imageTexture(data);
}

} // namespace orvane::views
