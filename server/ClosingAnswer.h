#pragma once

#include "HttpReply.h"

#include <libsoup/soup.h>

namespace orvane::cloud {

// Answers a request whose body the service will not read (too large, or
// refused before it came) and closes its connection: the message is paused
// at once so nothing more is read, then, out of libsoup's own call, the
// connection is taken from the server, the answer written on it, what the
// client still sends dropped for a moment (so it can read the answer rather
// than a reset), and the connection closed.
namespace ClosingAnswer {

void send(SoupServerMessage* message, const HttpReply& reply);

} // namespace ClosingAnswer

} // namespace orvane::cloud
