#include "platform/Bytes.h"

#include <glib.h>

namespace orvane {

std::string base64Encode(const Bytes& bytes) {
    gchar* text = g_base64_encode(bytes.data(), bytes.size());
    std::string out = text;
    g_free(text);
    return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    // GLib's decoder skips invalid characters; check the alphabet first so bad
    // text is an error, as the JSON coders treat it.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                     c == '/';
        if (c == '=') {
            if (i < text.size() - 2)
                return std::nullopt;
            ++padding;
        } else if (!alpha || padding > 0) {
            return std::nullopt;
        }
    }
    std::string owned(text);
    gsize length = 0;
    guchar* data = g_base64_decode(owned.c_str(), &length);
    Bytes out(data, data + length);
    g_free(data);
    return out;
}

} // namespace orvane
