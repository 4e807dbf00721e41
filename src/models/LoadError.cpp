/*
 * Copies a GError into owned strings, turning a null domain name or message into empty text.
 */
#include "models/LoadError.h"

#include <glib.h>

namespace orvane {

LoadError LoadError::fromGError(const GError& error) {
    const char* domain = g_quark_to_string(error.domain);
    return LoadError{domain ? domain : "", error.code, error.message ? error.message : ""};
}

} // namespace orvane
