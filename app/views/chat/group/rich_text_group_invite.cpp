#include "app/views/chat/group/rich_text_group_invite.h"

QString RichTextGroupInvite::getTextGroupInvite(const QString &)
{
    return QString();
}

QString RichTextGroupInvite::getTextRemoveGroupMember(const QString &)
{
    return QString();
}

QString RichTextGroupInvite::getTextSetGroupMemberIdentity(const QString &)
{
    return QString();
}

QString RichTextGroupInvite::getTextGroupMute(const QString &)
{
    return QString();
}

QString RichTextGroupInvite::getTextGroupTransfer(const QString &)
{
    return QString();
}
