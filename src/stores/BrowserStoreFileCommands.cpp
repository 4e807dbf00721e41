#include "stores/BrowserStore.h"

#include "platform/Localization.h"
#include "platform/Paths.h"
#include "platform/WindowPlatform.h"
#include "services/pages/PageFileNames.h"
#include "stores/DownloadsStore.h"

#include <fstream>
#include <system_error>

namespace orvane {

const std::vector<std::string>& BrowserStore::openableLocalFileTypes() {
    static const std::vector<std::string> types{"text/html", "multipart/related", "text/plain", "image/*",
                                                "application/pdf"};
    return types;
}

void BrowserStore::openLocalFileViaPanel() {
    platform_->chooseFileToOpen(openableLocalFileTypes(),
                                [this, alive = lifetimeToken()](std::optional<std::filesystem::path> path) {
                                    if (!alive.isAlive() || !path)
                                        return;
                                    newTab(Url::fileURL(std::filesystem::absolute(*path).string()));
                                });
}

void BrowserStore::saveActiveTabAsWebArchive() {
    exportActiveTab("multipart/related", "mhtml",
                    [this](const Uuid& tabID, WebViewCoordinating::DataCompletion done) {
                        webCoordinator_->createWebArchiveData(tabID, std::move(done));
                    });
}

void BrowserStore::exportActiveTabAsPDF() {
    exportActiveTab("application/pdf", "pdf",
                    [this](const Uuid& tabID, WebViewCoordinating::DataCompletion done) {
                        webCoordinator_->createPDFData(tabID, std::move(done));
                    });
}

std::string BrowserStore::exportFileName(const std::string& title, const Url& url) {
    return PageFileNames::exportFileName(title, url);
}

void BrowserStore::exportActiveTab(const std::string& contentType, const std::string& pathExtension,
                                   ExportProducer produce) {
    if (!canPrintActiveTab())
        return;
    const auto tab = activeTab();
    if (!tab || !tab->url)
        return;
    const auto suggestedName = exportFileName(tab->title, *tab->url) + "." + pathExtension;
    // The export is of the tab active now, whatever is selected while the dialog is open.
    const Uuid tabID = tab->id;
    platform_->chooseSaveDestination(
        suggestedName, contentType, Paths::downloadsDirectory(),
        [this, alive = lifetimeToken(), tabID,
         produce = std::move(produce)](std::optional<std::filesystem::path> path) {
            if (!alive.isAlive() || !path)
                return;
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
    auto temporary = path;
    temporary += ".orvane-partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return tl::unexpected(tr("The file could not be written."));
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return tl::unexpected(ec.message());
    }
    return {};
}

} // namespace

void BrowserStore::finishExport(const tl::expected<Bytes, WebContentError>& result,
                                const std::filesystem::path& path) {
    const std::string filename = path.filename().string();
    std::string reason;
    if (!result)
        reason = result.error().description;
    else if (auto written = writeAtomically(path, *result); !written)
        reason = written.error();
    if (!reason.empty()) {
        downloadsStore_->recordFailedSave(filename, reason);
        platform_->beep();
        return;
    }
    const auto url = Url::fileURL(std::filesystem::absolute(path).string());
    downloadsStore_->recordCompletedSave(url);
    actionConfirmed_.emit(tr("Saved"), url);
}

} // namespace orvane
