/*
 * Adds resize and WebP parameters to image addresses on the bucket or CDN hosts, and splits
 * comma-separated address lists. convertUrl first resolves the address through ImageCdnUrl, then
 * returns it without parameters at the first test that rules processing out.
 */
#include "app/utils/oss_image_util.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

#include "app/utils/image_cdn_url.h"

const QRegularExpression &OssImageUtil::_absoluteUrlDivider()
{
    // The lookahead leaves the scheme outside the match, so splitting does not eat the start of
    // the next address.
    static const QRegularExpression divider(QStringLiteral(R"(\s*,\s*(?=https?:\/\/))"));
    return divider;
}

QString OssImageUtil::convertUrl(const QString &url, int width, int quality)
{
    if (url.isEmpty())
        return url;
    const QString resolved = ImageCdnUrl::resolve(url);
    const QUrl parsed(resolved, QUrl::StrictMode);
    if (!parsed.isValid())
        return resolved;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return resolved;
    if (!ImageCdnUrl::isOssHost(parsed) && !ImageCdnUrl::isCdnHost(parsed))
        return resolved;
    if (ImageCdnUrl::isSigned(parsed))
        return resolved;
    // Extra parameters could invalidate a signed query, and an x-oss-process already present must
    // not be added twice.
    for (const auto &item : QUrlQuery(parsed).queryItems(QUrl::FullyDecoded)) {
        const QString name = item.first.toLower();
        if (name == QLatin1String("signature") || name == QLatin1String("ossaccesskeyid") ||
            name == QLatin1String("security-token") || name.startsWith(QLatin1String("x-oss-")))
            return resolved;
    }

    // Parameters must precede the fragment: "a?v=1#top" gets "&x-oss-process=..." between "v=1"
    // and "#top".
    const int hash = resolved.indexOf(QLatin1Char('#'));
    const QString head = hash < 0 ? resolved : resolved.left(hash);
    const QChar separator = head.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    const int w = std::clamp(width, 1, 4096);
    const int q = std::clamp(quality, 1, 100);
    QString out = head + separator +
                  QStringLiteral("x-oss-process=image/resize,m_lfit,w_%1,limit_1/format,webp/quality,q_%2")
                      .arg(w)
                      .arg(q);
    if (hash >= 0)
        out += resolved.mid(hash);
    return out;
}

QStringList OssImageUtil::splitUrls(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QString trimmed = text.trimmed();
    const QStringList pieces = trimmed.contains(_absoluteUrlDivider()) ? trimmed.split(_absoluteUrlDivider())
                                                                       : trimmed.split(QLatin1Char(','));
    QStringList urls;
    for (const QString &piece : pieces) {
        const QString t = piece.trimmed();
        if (!t.isEmpty())
            urls << t;
    }
    return urls;
}
