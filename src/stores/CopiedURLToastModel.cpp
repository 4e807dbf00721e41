/*
 * Turns each confirmation from the store into a toast value with a fresh id and leaves its timing
 * to the countdown, whose end sets the value back to none.
 */
#include "stores/CopiedURLToastModel.h"

#include "models/Uuid.h"
#include "stores/BrowserStore.h"

namespace orvane {

CopiedURLToastModel::CopiedURLToastModel(BrowserStore& store)
    : copiedURLToast(), dismissal_(store.sharedScheduler(), [this] { copiedURLToast.set(std::nullopt); }) {
    confirmations_ = store.signalActionConfirmed().connect(
        [this](const std::string& title, const Url& url) { presentCopiedURLToast(title, url); });
}

CopiedURLToastModel::~CopiedURLToastModel() {
    // The slot captures this, so a later emission by the store would reach a destroyed model.
    confirmations_.disconnect();
}

void CopiedURLToastModel::presentCopiedURLToast(const std::string& title, const Url& url) {
    copiedURLToast.set(CopiedURLToast{Uuid::random(), title, url});
    dismissal_.toastPresented();
}

void CopiedURLToastModel::scheduleCopiedURLToastDismissal() {
    dismissal_.scheduleDismissal();
}

void CopiedURLToastModel::setCopiedURLToastHovered(bool hovered) {
    // Presence is read at the time of the call, so a report arriving after the toast has gone
    // starts no countdown.
    dismissal_.setHovered(hovered, copiedURLToast().has_value());
}

void CopiedURLToastModel::setCopiedURLToastSharing(bool sharing) {
    dismissal_.setSharing(sharing, copiedURLToast().has_value());
}

} // namespace orvane
