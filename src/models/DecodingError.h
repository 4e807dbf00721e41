#pragma once

#include <string>

namespace orvane {

// Why a record could not be decoded from JSON. The coding path names the
// failing key, with list positions, e.g. "tabs[2].spaceID".
struct DecodingError {
    enum class Kind {
        keyNotFound,   // a required key is missing or null
        typeMismatch,  // a value of the wrong JSON type
        dataCorrupted, // a value of the right type that cannot be read (bad UUID, URL, base64, case)
    };

    Kind kind = Kind::dataCorrupted;
    std::string codingPath{};

    // A user-facing description.
    std::string description() const;

    friend bool operator==(const DecodingError&, const DecodingError&) = default;
};

} // namespace orvane
