#pragma once

#include "models/DecodingError.h"
#include "services/cloud/CloudError.h"

#include <string>
#include <variant>

namespace orvane {

// Why a provider's model list could not be had: the provider refused or
// gave no HTTP answer (requestFailed, whatever its body said), the
// connection failed, or the answer was not the list.
class ProviderModelDirectoryError {
public:
    enum class DirectoryError { requestFailed };
    using Transport = CloudError::Transport;

    ProviderModelDirectoryError(DirectoryError error) : error_(error) {}
    ProviderModelDirectoryError(Transport error) : error_(std::move(error)) {}
    ProviderModelDirectoryError(DecodingError error) : error_(std::move(error)) {}

    bool isRequestFailed() const { return std::holds_alternative<DirectoryError>(error_); }
    const Transport* transportError() const { return std::get_if<Transport>(&error_); }
    const DecodingError* decodingError() const { return std::get_if<DecodingError>(&error_); }

    // The text the user reads.
    std::string description() const;

private:
    std::variant<DirectoryError, Transport, DecodingError> error_;
};

} // namespace orvane
