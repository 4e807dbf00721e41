/*
 * Builds the user-facing text of a decoding failure: a translated reason chosen by kind, followed
 * by the coding path in parentheses when there is one, as in "(tabs[2].spaceID)".
 */
#include "models/DecodingError.h"

#include "platform/Localization.h"

namespace orvane {

std::string DecodingError::description() const {
    std::string reason;
    switch (kind) {
    case Kind::keyNotFound:
        reason = tr("The data couldn't be read because it is missing.");
        break;
    case Kind::typeMismatch:
        reason = tr("The data couldn't be read because it isn't in the correct format.");
        break;
    case Kind::dataCorrupted:
        reason = tr("The data couldn't be read because it is corrupted.");
        break;
    }
    if (codingPath.empty())
        return reason;
    return reason + " (" + codingPath + ")";
}

} // namespace orvane
