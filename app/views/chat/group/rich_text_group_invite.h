#pragma once

#include <QString>

// The sentences of group events (members joined or removed, admin change, mute change, owner transfer),
// built from the event's body text. For now every sentence is the empty text; the group features give
// them their words.
class RichTextGroupInvite {
public:
    static QString getTextGroupInvite(const QString &content);
    static QString getTextRemoveGroupMember(const QString &content);
    static QString getTextSetGroupMemberIdentity(const QString &content);
    static QString getTextGroupMute(const QString &content);
    static QString getTextGroupTransfer(const QString &content);
};
