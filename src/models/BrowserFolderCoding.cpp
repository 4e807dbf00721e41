/*
 * Reads and writes a folder record, filling gaps with defaults so that only a bad or missing Space
 * id is meant to stop it. Parent links are taken as they come, without a check that the parent
 * exists.
 */
#include "models/BrowserFolder.h"

#include "models/JsonDecoder.h"
#include "models/JsonEncoder.h"
#include "platform/Localization.h"

#include <nlohmann/json.hpp>

namespace orvane {

tl::expected<BrowserFolder, DecodingError> BrowserFolder::fromJson(const nlohmann::json& json) {
    JsonDecoder in(json);
    BrowserFolder folder;
    // A record without an id gets a fresh one at each decoding, so reading it twice gives two
    // unequal folders.
    folder.id = in.uuid("id").value_or(Uuid::random());
    if (auto name = in.string("name"))
        folder.name = *name;
    else
        folder.name = tr("New Folder");
    folder.spaceID = in.requiredUuid("spaceID");
    folder.parentFolderID = in.uuid("parentFolderID");
    folder.sortOrder = in.number("sortOrder").value_or(0);
    folder.isExpanded = in.boolean("isExpanded").value_or(true);
    return decodingResult(in, std::move(folder));
}

nlohmann::json BrowserFolder::toJson() const {
    JsonEncoder out;
    out.encode("id", id);
    out.encode("name", name);
    out.encode("spaceID", spaceID);
    out.encode("parentFolderID", parentFolderID);
    out.encode("sortOrder", sortOrder);
    out.encode("isExpanded", isExpanded);
    return out.json();
}

} // namespace orvane
