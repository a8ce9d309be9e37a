#pragma once

#include <QString>

#include <stdexcept>

// The object-storage client of the app. For now it holds where upload credentials come from: the
// service's token endpoint, bound once the user has agreed to the privacy terms. The uploads themselves
// are built on this address.
class OssClient {
public:
    // The endpoint cannot serve: not an absolute http(s) address with a host, or not one the settings allow
    // (plain http only for loopback hosts).
    class EndpointError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Binds the token endpoint (replacing an earlier one). Throws EndpointError and keeps the previous
    // binding when `url` cannot serve.
    static void bindTokenEndpoint(const QString &url);
    // The bound endpoint; empty before the first binding.
    static QString tokenEndpoint();
    static bool isBound() { return !tokenEndpoint().isEmpty(); }
};
