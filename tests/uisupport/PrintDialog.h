#pragma once

#include <gtk/gtkunixprint.h>

#include <filesystem>

namespace orvane::testing {

// The print dialog, when one is open.
GtkPrintUnixDialog* openPrintDialog();
// Chooses the file printer in the open dialog, writing a PDF to the path, and
// answers Print; false when the dialog never offered that printer.
bool printToFile(GtkPrintUnixDialog* dialog, const std::filesystem::path& path);
bool startsAsPDF(const std::filesystem::path& path);

} // namespace orvane::testing
