/*
 * Looks a path up among the resources registered with the process and copies the bytes into a
 * string, so the text outlives the GBytes, which is released on return.
 */
#include "platform/BundledResources.h"

#include "platform/GLibError.h"
#include "platform/GObjectRef.h"

#include <gio/gio.h>

namespace orvane {

std::optional<std::string> bundledResourceText(const std::string& path, std::string* failure) {
    GLibError error;
    GLibPtr<GBytes, g_bytes_unref> bytes(
        g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, error.out()));
    if (!bytes) {
        if (failure)
            *failure = error.message();
        return std::nullopt;
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data, size);
}

} // namespace orvane
