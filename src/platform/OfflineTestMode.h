#pragma once

#include <string>

typedef struct _SoupSession SoupSession;

namespace orvane::OfflineTestMode {

// In the test mode (ORVANE_UI_TESTING is "1") nothing leaves this machine:
// every host but this machine's own goes through a proxy at a loopback port
// nobody listens on, so such a request fails at once, without a name asked of
// the resolver. The names under "invalid" go direct: they never resolve, and a
// malformed one must fail in the resolver as it does outside the test mode.

// The proxy's address, or empty outside the test mode.
std::string proxyAddress();
// The hosts that go direct (loopback, this machine's own addresses and the
// names under "invalid"), ended by a null.
const char* const* directHosts();
// Puts a session of this process behind the proxy; nothing outside the test mode.
void apply(SoupSession* session);

} // namespace orvane::OfflineTestMode
