/*
 * Reads and writes a window's workspace as one JSON object: the Spaces, folders and tabs as record
 * lists, then the active ids and the split view settings. Absent keys take defaults.
 */
#include "models/BrowserWindowState.h"

#include "models/JsonDecoder.h"
#include "models/JsonEncoder.h"

namespace orvane {

tl::expected<BrowserWindowState, DecodingError> BrowserWindowState::fromJson(const nlohmann::json& json) {
    JsonDecoder in(json);
    BrowserWindowState state;
    state.spaces = in.recordList<BrowserSpace>("spaces").value_or(std::vector<BrowserSpace>{});
    state.folders = in.recordList<BrowserFolder>("folders").value_or(std::vector<BrowserFolder>{});
    state.tabs = in.recordList<BrowserTab>("tabs").value_or(std::vector<BrowserTab>{});
    // Has to follow the decoding of spaces: without a stored id the first Space becomes the active
    // one, and without Spaces a random id fills the place. A stored id is taken even if no Space
    // in the list has it.
    state.activeSpaceID =
        in.uuid("activeSpaceID").value_or(state.spaces.empty() ? Uuid::random() : state.spaces.front().id);
    state.activeTabID = in.uuid("activeTabID");
    state.splitTabIDs = in.uuidList("splitTabIDs").value_or(std::vector<Uuid>{});
    // Read apart from splitTabIDs, so the two lists may differ in length here.
    state.splitPaneRatios = in.numberList("splitPaneRatios").value_or(std::vector<double>{});
    state.splitLayout = in.string("splitLayout").value_or("horizontal");
    state.isSplitViewEnabled = in.boolean("isSplitViewEnabled").value_or(false);
    return decodingResult(in, std::move(state));
}

nlohmann::json BrowserWindowState::toJson() const {
    JsonEncoder out;
    out.encodeRecords("spaces", spaces);
    out.encodeRecords("folders", folders);
    out.encodeRecords("tabs", tabs);
    out.encode("activeSpaceID", activeSpaceID);
    out.encode("activeTabID", activeTabID);
    out.encode("splitTabIDs", splitTabIDs);
    out.encode("splitPaneRatios", splitPaneRatios);
    out.encode("splitLayout", splitLayout);
    out.encode("isSplitViewEnabled", isSplitViewEnabled);
    return out.json();
}

} // namespace orvane
