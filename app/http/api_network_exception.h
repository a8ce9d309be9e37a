#pragma once

#include "app/http/http_api_exception.h"

// A transport failure: no connection, time-out, or an HTTP status outside 200..299 (the code is that
// status, -1 without a reply).
class ApiNetworkException : public HttpApiException {
public:
    using HttpApiException::HttpApiException;

protected:
    const char *className() const override { return "ApiNetworkException"; }
};
