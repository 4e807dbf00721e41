#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

using Bytes = std::vector<std::uint8_t>;

std::string base64Encode(const Bytes& bytes);
// nullopt when the text is not valid base64.
std::optional<Bytes> base64Decode(std::string_view text);

} // namespace orvane
