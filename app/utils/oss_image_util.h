#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Display addresses of pictures: asks the CDN for a WebP rendition no wider than the caller needs.
class OssImageUtil {
public:
    // A comma (blanks around it allowed) that starts a new absolute URL; commas inside an
    // image-processing query do not split.
    static const QRegularExpression &_absoluteUrlDivider();

    // The display URL: the text after ImageCdnUrl::resolve with "x-oss-process=image/resize,m_lfit,w_<width>,
    // limit_1/format,webp/quality,q_<quality>" appended, or the resolved text unchanged when it is not an
    // unsigned bucket/CDN picture or already carries an "x-oss-" parameter. Width is clamped to 1..4096,
    // quality to 1..100.
    static QString convertUrl(const QString &url, int width = 720, int quality = 65);
    // The URLs of a stored list (comma separated), trimmed, empty ones dropped.
    static QStringList splitUrls(const QString &text);
};
