#pragma once

#include <chrono>
#include <filesystem>

typedef struct _SoupSession SoupSession;
typedef struct _GError GError;

namespace orvane::CloudHttpSession {

// The libsoup session for calls to the hosted service with this time limit,
// trusting what the linked endpoints say (the system's trust store in the
// shipped program). Made on first use and kept, so its connections stay open
// between calls; use it on the main loop. Null, with the reason, when the
// endpoints' trust store cannot be read.
SoupSession* shared(std::chrono::seconds timeLimit, GError** error);
// The same for calls elsewhere (the providers), trusting the given PEM file
// alone, or the system's trust store when the path is empty.
SoupSession* shared(std::chrono::seconds timeLimit, const std::filesystem::path& trustedCertificates,
                    GError** error);

} // namespace orvane::CloudHttpSession
