#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct QrSucEntity;

// The payload of the app's QR codes: the download page's URL with the entity in its fragment, or the
// entity's JSON text alone while no URL is known.
class QrDataUtil {
public:
    // The configured download-page URL, or none (fetched once per process, then answered at once).
    static QCoro::Task<std::optional<QString>> getQrBaseUri();
    // `baseUrl`, a "/" unless it already ends with one, "#d=" and the padded Base64 of the entity's UTF-8
    // JSON text.
    static QString buildQrDataWithPrefix(const QString &baseUrl, const QrSucEntity &entity);
    // The payload for an optional URL: with a URL that is not empty buildQrDataWithPrefix, else the JSON
    // text itself.
    static QString payload(const std::optional<QString> &baseUrl, const QrSucEntity &entity);
};
