#pragma once

#include "models/DecodingError.h"
#include "services/cloud/AccountError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

typedef struct _GError GError;

namespace orvane {

// How a call to the hosted service failed: the service's refusal as an
// AccountError, or the failure of the layer below it, unchanged: the
// connection (a GLib error: no connection, time limit, TLS, cancellation),
// the answer's decoding or the request's encoding.
class CloudError {
public:
    struct Transport {
        std::uint32_t domain = 0; // a GQuark such as G_IO_ERROR
        int code = 0;
        // The library's text, for the log; G_IO_ERROR_INVALID_ARGUMENT
        // carries the program's own sentence (an address it will not use).
        std::string message;
        // The host (and port) the call went to; empty when it went nowhere.
        std::string service;

        // The program's own refusal to send: its text is the user's.
        bool isRefusalToSend() const;
        // The sentence the user reads: what happened and what to do. The
        // service is named as given ("OpenAI"), by default Orvane Cloud
        // and where it was looked for.
        std::string userDescription(const std::optional<std::string>& serviceName = std::nullopt) const;

        // The failure a GLib call reported; the error is freed.
        static Transport taking(GError* error);
    };
    struct Encoding {
        std::string message;
    };

    CloudError(AccountError error) : error_(std::move(error)) {}
    CloudError(Transport error) : error_(std::move(error)) {}
    CloudError(DecodingError error) : error_(std::move(error)) {}
    CloudError(Encoding error) : error_(std::move(error)) {}

    const AccountError* accountError() const { return std::get_if<AccountError>(&error_); }
    const Transport* transportError() const { return std::get_if<Transport>(&error_); }
    const DecodingError* decodingError() const { return std::get_if<DecodingError>(&error_); }
    const Encoding* encodingError() const { return std::get_if<Encoding>(&error_); }

    // True for an AccountError whose session is gone.
    bool isAuthenticationFailure() const;
    // The text the user reads, in the program's own words.
    std::string description() const;
    // What the log gets: the layer below's own text where there is one.
    std::string logDescription() const;

private:
    std::variant<AccountError, Transport, DecodingError, Encoding> error_;
};

} // namespace orvane
