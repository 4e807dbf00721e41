#pragma once

#include <string>
#include <string_view>

namespace orvane::ProviderKeyRedaction {

// A provider's text made safe to log and show: the key itself, anything
// shaped like a provider key ("sk-...", "AIza...") and the values of
// authorization and key headers or parameters become "[redacted]".
std::string redacted(std::string_view text, std::string_view key);

} // namespace orvane::ProviderKeyRedaction
