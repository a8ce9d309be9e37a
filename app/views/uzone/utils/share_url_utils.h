#pragma once

#include <QString>

// The web links of shared content.
class ShareUrlUtils {
public:
    // The share base, "postDetail/postDetail?id=", the post id, "&userId=", the signed-in user's id ("null"
    // when nobody is signed in), "&time=" and the app clock's epoch milliseconds. Id and user id are
    // percent-encoded, so neither can add keys of its own to the link.
    static QString getPostDetailUrl(const QString &id);
};
