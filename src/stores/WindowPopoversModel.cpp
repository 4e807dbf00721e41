/*
 * Holds three separate presentation flags that start false; each setter passes its value straight
 * to its own published field, so it neither closes the other two nor touches the mark for an
 * unasked downloads opening.
 */
#include "stores/WindowPopoversModel.h"

#include "stores/BrowserStore.h"

namespace orvane {

WindowPopoversModel::WindowPopoversModel(BrowserStore& store)
    : isDownloadsPopoverPresented(false), isSiteInfoPopoverPresented(false), isPrivacyReportPresented(false) {
}

void WindowPopoversModel::setDownloadsPopoverPresented(bool presented) {
    isDownloadsPopoverPresented.set(presented);
}

void WindowPopoversModel::setSiteInfoPopoverPresented(bool presented) {
    isSiteInfoPopoverPresented.set(presented);
}

void WindowPopoversModel::setPrivacyReportPresented(bool presented) {
    isPrivacyReportPresented.set(presented);
}

} // namespace orvane
