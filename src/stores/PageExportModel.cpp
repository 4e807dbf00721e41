/*
 * Saves the active tab's page to disk as an MHTML archive or a PDF. Both commands hand one shared
 * routine a content type, an extension and a producer; it asks for a destination first, and only
 * then has the producer make the bytes to write. The dialog and the producer answer through
 * callbacks, which check that the model still exists before using it. The result goes to the
 * downloads store, with a confirmation signal on success or a beep on failure.
 */
#include "stores/PageExportModel.h"

#include "platform/Localization.h"
#include "platform/Paths.h"
#include "platform/WindowPlatform.h"
#include "services/pages/PageFileNames.h"
#include "stores/BrowserStore.h"
#include "stores/DownloadsStore.h"

namespace orvane {

PageExportModel::PageExportModel(BrowserStore& store)
    : store_(store), webCoordinator_(store.webCoordinator()) {}

void PageExportModel::saveActiveTabAsWebArchive() {
    exportActiveTab("multipart/related", "mhtml",
                    [this](const Uuid& tabID, WebViewCoordinating::DataCompletion done) {
                        webCoordinator_.createWebArchiveData(tabID, std::move(done));
                    });
}

void PageExportModel::exportActiveTabAsPDF() {
    exportActiveTab("application/pdf", "pdf",
                    [this](const Uuid& tabID, WebViewCoordinating::DataCompletion done) {
                        webCoordinator_.createPDFData(tabID, std::move(done));
                    });
}

void PageExportModel::exportActiveTab(const std::string& contentType, const std::string& pathExtension,
                                      ExportProducer produce) {
    // Export follows the same condition as printing; a refusal returns silently, before any dialog
    // opens.
    if (!store_.canPrintActiveTab())
        return;
    const auto tab = store_.activeTab();
    if (!tab || !tab->url)
        return;
    const auto suggestedName =
        PageFileNames::withExtension(PageFileNames::exportFileName(tab->title, *tab->url), pathExtension);
    // The export is of the tab active now, whatever is selected while the dialog is open.
    const Uuid tabID = tab->id;
    store_.platform().chooseSaveDestination(
        suggestedName, contentType, Paths::downloadsDirectory(),
        [this, alive = lifetime_.observer(), tabID,
         produce = std::move(produce)](std::optional<std::filesystem::path> path) {
            // Without a path nothing is produced and no failed save is recorded.
            if (!alive.isAlive() || !path)
                return;
            // The path is copied into the callback, which may run after this one has returned; the
            // model may be gone by then, so its lifetime is tested again.
            produce(tabID, [this, alive, path = *path](tl::expected<Bytes, WebContentError> result) {
                if (!alive.isAlive())
                    return;
                finishExport(result, path);
            });
        });
}

namespace {

// Written under a temporary name beside the target, then renamed over it.
tl::expected<void, std::string> writeAtomically(const std::filesystem::path& path, const Bytes& data) {
    // A view of the same bytes, not a copy; the explicit length keeps zero bytes inside a PDF from
    // cutting it short.
    const std::string_view contents(reinterpret_cast<const char*>(data.data()), data.size());
    // Only a failed rename passes its own reason on; other failures get the general message.
    if (auto failure = Paths::writeAtomically(path, contents, ".orvane-partial"))
        return tl::unexpected(failure->renaming ? failure->reason : tr("The file could not be written."));
    return {};
}

} // namespace

void PageExportModel::finishExport(const tl::expected<Bytes, WebContentError>& result,
                                   const std::filesystem::path& path) {
    const std::string filename = path.filename().string();
    std::string reason;
    if (!result)
        reason = result.error().description;
    else if (auto written = writeAtomically(path, *result); !written)
        reason = written.error();
    if (!reason.empty()) {
        store_.downloadsStore().recordFailedSave(filename, reason);
        store_.platform().beep();
        return;
    }
    // A file URL needs an absolute path, so a relative one is resolved against the current
    // directory.
    const auto url = Url::fileURL(std::filesystem::absolute(path).string());
    store_.downloadsStore().recordCompletedSave(url);
    store_.signalActionConfirmed().emit(tr("Saved"), url);
}

} // namespace orvane
