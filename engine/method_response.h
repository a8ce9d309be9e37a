#pragma once

#include <optional>
#include <string>

#include "engine/encodable_value.h"

// A decoded reply to a method call: success with a value, an error (code, optional message, details), or
// "not implemented" (the empty reply).
struct MethodResponse {
    enum class Kind { Success, Error, NotImplemented };

    Kind kind = Kind::NotImplemented;
    EncodableValue value;                    // Success
    std::string errorCode;                   // Error
    std::optional<std::string> errorMessage; // Error; nullopt when the message was null
    EncodableValue errorDetails;             // Error

    static MethodResponse success(EncodableValue v = {})
    {
        MethodResponse r;
        r.kind = Kind::Success;
        r.value = std::move(v);
        return r;
    }
    static MethodResponse error(std::string code, std::optional<std::string> message = std::nullopt,
                                EncodableValue details = {})
    {
        MethodResponse r;
        r.kind = Kind::Error;
        r.errorCode = std::move(code);
        r.errorMessage = std::move(message);
        r.errorDetails = std::move(details);
        return r;
    }
    static MethodResponse notImplemented() { return {}; }

    bool isSuccess() const { return kind == Kind::Success; }
    bool isError() const { return kind == Kind::Error; }
    bool isNotImplemented() const { return kind == Kind::NotImplemented; }

    friend bool operator==(const MethodResponse &, const MethodResponse &) = default;
};
