// One libFuzzer target per bookmark reader, chosen by ORVANE_FUZZ_READER at
// compile time: 1 Safari property list, 2 Chromium JSON, 3 Zir JSON, 4 Firefox database.
#include "services/import/ChromiumBookmarksReader.h"
#include "services/import/FirefoxBookmarksReader.h"
#include "services/import/SafariBookmarksReader.h"
#include "services/import/ZirSidebarReader.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
#if ORVANE_FUZZ_READER == 1
    (void)orvane::SafariBookmarksReader::parse(input);
#elif ORVANE_FUZZ_READER == 2
    orvane::BrowserImportReading::Bookmarks bookmarks;
    orvane::ChromiumBookmarksReader::collectFile(input, {}, bookmarks);
#elif ORVANE_FUZZ_READER == 3
    (void)orvane::ZirSidebarReader::parseSidebar(input);
#else
    // The reader opens files: the input becomes a database file of its own.
    static const std::string file = "/tmp/orvane-fuzz-places-" + std::to_string(getpid()) + ".sqlite";
    if (FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
        (void)orvane::FirefoxBookmarksReader::readFirefoxBookmarks(file, {});
    }
#endif
    return 0;
}
