/*
 * Turns a QR entity into the text to encode, choosing between a link and bare JSON by whether a
 * base URL is at hand.
 */
#include "app/views/contact/utils/qr_data_util.h"

#include <QByteArray>

#include "app/api/api_app_config.h"
#include "app/views/contact/utils/qr_suc_entity.h"

QCoro::Task<std::optional<QString>> QrDataUtil::getQrBaseUri()
{
    co_return co_await ApiAppConfig::instance().getApkDownloadUrl();
}

QString QrDataUtil::buildQrDataWithPrefix(const QString &baseUrl, const QrSucEntity &entity)
{
    // A base ending in "app" gives "app/#d=…", one ending in "app/" gives the same, without a
    // doubled slash.
    QString out = baseUrl;
    if (!out.endsWith(QLatin1Char('/')))
        out += QLatin1Char('/');
    out += QStringLiteral("#d=");
    out += QString::fromLatin1(entity.toJsonText().toUtf8().toBase64());
    return out;
}

QString QrDataUtil::payload(const std::optional<QString> &baseUrl, const QrSucEntity &entity)
{
    if (baseUrl && !baseUrl->isEmpty())
        return buildQrDataWithPrefix(*baseUrl, entity);
    return entity.toJsonText();
}
