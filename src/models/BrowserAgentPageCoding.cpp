/*
 * Writes and reads a page with its nested controls, each control being handled by its own coding.
 * Field values taken after a failure are mere placeholders, because the final result is built from
 * the decoder's state as well as the page.
 */
#include "models/BrowserAgentPage.h"

#include "models/JsonDecoder.h"
#include "models/JsonEncoder.h"

#include <nlohmann/json.hpp>

namespace orvane {

nlohmann::json BrowserAgentPage::toJson() const {
    JsonEncoder encoder;
    encoder.encode("snapshotID", snapshotID);
    encoder.encode("title", title);
    encoder.encode("url", url);
    encoder.encode("text", text);
    encoder.encodeRecords("controls", controls);
    return encoder.json();
}

tl::expected<BrowserAgentPage, DecodingError> BrowserAgentPage::fromJson(const nlohmann::json& json) {
    JsonDecoder decoder(json);
    BrowserAgentPage page;
    page.snapshotID = decoder.requiredUuid("snapshotID");
    page.title = decoder.string("title");
    page.url = decoder.requiredString("url").value_or("");
    page.text = decoder.requiredString("text").value_or("");
    auto controls = decoder.recordList<BrowserAgentControl>("controls");
    // A missing list is made an error here, while an empty one is accepted. The failed() test
    // leaves an error already recorded, such as one for "url", as the one to report.
    if (!controls && !decoder.failed())
        decoder.fail(DecodingError::Kind::keyNotFound, "controls");
    if (controls)
        page.controls = std::move(*controls);
    return decodingResult(decoder, std::move(page));
}

} // namespace orvane
