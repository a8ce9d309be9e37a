/*
 * Builds the web link of a post, ending it with the sharer and the moment of sharing.
 */
#include "app/views/uzone/utils/share_url_utils.h"

#include <QUrl>

#include "app/provider/user_info_vm.h"
#include "app/utils/app_clock.h"
#include "engine/settings.h"

QString ShareUrlUtils::getPostDetailUrl(const QString &id)
{
    const QString uid = UserInfoVm::instance().currentUser().user_uid.value_or(QString());
    // toPercentEncoding returns plain ASCII bytes, so fromLatin1 turns them into text without
    // loss.
    const QString user =
        uid.isEmpty() ? QStringLiteral("null") : QString::fromLatin1(QUrl::toPercentEncoding(uid));
    return Settings::shareBaseUrl() + QStringLiteral("postDetail/postDetail?id=") +
           QString::fromLatin1(QUrl::toPercentEncoding(id)) + QStringLiteral("&userId=") + user +
           QStringLiteral("&time=") + QString::number(app_clock::nowMs());
}
