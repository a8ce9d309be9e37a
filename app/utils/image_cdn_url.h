#pragma once

#include <QString>
#include <QUrl>

// Addresses of the service's pictures: public bucket URLs are served by the image CDN, which answers the
// same paths. Host settings may carry a scheme and a port; host names compare in lower case.
class ImageCdnUrl {
public:
    // True when one of the query parameter names marks a signed URL (access key, signature, token,
    // expiry, or any "x-oss-" name other than "x-oss-process").
    static bool isSigned(const QUrl &url);
    // The URL on the image CDN host when it is an unsigned public bucket URL (http/https, no user
    // information, no explicit port of its own); otherwise the text unchanged. Path, query and fragment
    // are kept exactly as written.
    static QString resolve(const QString &url);

    // "https://<cdn host>" (or the scheme and port the setting carries, plain http only for loopback).
    static QString cdnOrigin();
    // Whether the URL's host (and port, when the setting names one) is the image CDN's.
    static bool isCdnHost(const QUrl &url);
    // Whether the URL's host is the bucket host itself.
    static bool isBucketHost(const QUrl &url);
    // Whether the URL's host ends with "." and the object-storage provider's domain.
    static bool isOssHost(const QUrl &url);
};
