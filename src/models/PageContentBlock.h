#pragma once

#include <string>

namespace orvane {

// Text of a page, a tab or a file goes to a model only inside this block,
// which the text cannot close, and the model's instructions say so: a page
// that writes the closing marker, or a "User:" line of its own, stays data.
namespace PageContentBlock {

extern const char* const opening; // "<page_content>"
extern const char* const closing; // "</page_content>"
// The sentence of the instructions that names the block as data.
extern const char* const rule;

// The text with the marker's name broken up wherever it writes it, in any
// letter case.
std::string data(std::string text);

} // namespace PageContentBlock

} // namespace orvane
