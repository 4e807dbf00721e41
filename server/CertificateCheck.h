#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

namespace orvane::cloud {

// Why no client could finish a TLS handshake with this certificate, such as
// a key that is not the certificate's own, or none: the service shakes hands
// with itself once, before it listens.
std::optional<std::string> tlsHandshakeProblem(GTlsCertificate* certificate);

} // namespace orvane::cloud
