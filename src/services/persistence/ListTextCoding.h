#pragma once

#include "models/Uuid.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvane::ListTextCoding {

// Lists kept in one text column, joined with ",". Reading drops empty pieces
// and pieces that do not parse completely, keeping the order of the rest.

std::string encodeUUIDList(const std::vector<Uuid>& ids);
std::vector<Uuid> decodeUUIDList(std::string_view text);

// Shortest text that reads back to the same double ("0.5", "1.0", "1e+300").
std::string encodeDoubleList(const std::vector<double>& values);
std::vector<double> decodeDoubleList(std::string_view text);

// Free texts (theme colours are not checked for their form) may contain the
// separator: "%" and "," inside an entry are written as "%25" and "%2C", so
// every list comes back as it went in; a plain "#112233,#445566" list is
// unchanged by the escaping.
std::string encodeTextList(const std::vector<std::string>& texts);
std::vector<std::string> decodeTextList(std::string_view text);

} // namespace orvane::ListTextCoding
