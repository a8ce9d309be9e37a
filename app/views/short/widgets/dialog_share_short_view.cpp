#include "app/views/short/widgets/dialog_share_short_view.h"

#include <QPointer>

#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/utils.h"
#include "app/views/chat/message_help.h"
#include "l10n/s.h"

DialogShareShortView::DialogShareShortView(ShortHomeListDetailEntity drama, QWidget *parent)
    : FriendShareSheet(kHeight, QStringLiteral("shareShort"), parent), m_drama(std::move(drama))
{
    setObjectName(QStringLiteral("DialogShareShortView"));
}

QCoro::Task<bool> DialogShareShortView::shareTo(int index)
{
    if (m_sending || index < 0 || index >= friendCount())
        co_return false;
    const QString uid = uidOf(index);
    const QString nickname = nicknameOf(index);
    const QString card = QString::fromStdString(m_drama.toJson().dump());
    // What the send path refuses without a word (no friend id, a card it does not take) is said here.
    if (Utils::isEmpty(uid) || !MessageHelp::canSendContent(kDramaCardType, card)) {
        IMToast::showDetached(S::current()->short_share_fail());
        emit shareFinished(false);
        co_return false;
    }
    QPointer<DialogShareShortView> self(this);
    m_sending = true;
    auto sending = MessageHelp::sendMessage(uid, nickname, card, kDramaCardType);
    const bool sent = co_await std::move(sending);
    if (!self)
        co_return sent;
    m_sending = false;
    // A frame the connection did not write is toasted by the send path; the panel stays for another try.
    if (sent) {
        IMToast::showDetached(S::current()->contact_group_operate_success());
        closeSheet();
    }
    emit shareFinished(sent);
    co_return sent;
}

void DialogShareShortView::friendTapped(int index)
{
    startDetached(shareTo(index), "DialogShareShortView: share");
}
