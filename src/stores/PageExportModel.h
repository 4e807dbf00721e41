#pragma once

#include "models/Uuid.h"
#include "platform/Bytes.h"
#include "platform/LifetimeToken.h"
#include "stores/Forward.h"
#include "stores/WebViewCoordinating.h"

#include <filesystem>
#include <functional>
#include <string>

namespace orvane {

// Saves the active tab's page to a file the user picks: as a single-file web
// archive (MHTML) or as a PDF. The name offered comes from the page's title
// or host; the file is written whole or not at all, and lands in the
// downloads list as a completed or a failed save. Reaches the workspace
// through the store's operations. Main loop only.
class PageExportModel {
public:
    explicit PageExportModel(BrowserStore& store);
    PageExportModel(const PageExportModel&) = delete;
    PageExportModel& operator=(const PageExportModel&) = delete;

    // The page as a single-file web archive (MHTML).
    void saveActiveTabAsWebArchive();
    void exportActiveTabAsPDF();

private:
    using ExportProducer = std::function<void(const Uuid& tabID, WebViewCoordinating::DataCompletion)>;
    void exportActiveTab(const std::string& contentType, const std::string& pathExtension,
                         ExportProducer produce);
    void finishExport(const tl::expected<Bytes, WebContentError>& result, const std::filesystem::path& path);

    BrowserStore& store_;
    WebViewCoordinating& webCoordinator_;
    LifetimeToken lifetime_;
};

} // namespace orvane
