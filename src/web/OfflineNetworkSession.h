#pragma once

#include "platform/OfflineTestMode.h"

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace orvane::OfflineTestMode {

// Puts a web session behind the test mode's proxy; nothing outside the test mode.
void apply(WebKitNetworkSession* session);

} // namespace orvane::OfflineTestMode
