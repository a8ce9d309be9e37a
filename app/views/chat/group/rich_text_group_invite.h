#pragma once

#include <QRgb>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/views/chat/entity/operate_member_entity.h"

// One run of a group-event line: grey words, or a person's name that opens that person's profile.
struct GroupEventSpan {
    enum class Kind { plain, name };

    static constexpr QRgb plainColour = 0xFF999999;
    static constexpr QRgb nameColour = 0xFF0063FF;

    Kind kind = Kind::plain;
    QString text; // shown as plain text, whatever it holds
    // Name spans only: whose profile a tap opens, from where, and in which group.
    QString uid;
    int srcFrom = 0;
    std::optional<QString> gId;

    static GroupEventSpan plain(QString text)
    {
        GroupEventSpan span;
        span.text = std::move(text);
        return span;
    }
    static GroupEventSpan name(QString text, QString uid, int srcFrom, std::optional<QString> gId)
    {
        GroupEventSpan span;
        span.kind = Kind::name;
        span.text = std::move(text);
        span.uid = std::move(uid);
        span.srcFrom = srcFrom;
        span.gId = std::move(gId);
        return span;
    }

    bool isName() const { return kind == Kind::name; }
    QRgb colour() const { return isName() ? nameColour : plainColour; }
    bool operator==(const GroupEventSpan &) const = default;
};

// The centred line a group event or a revoke shows in the chat: spans, or (a revoke by the service) one
// grey text. Empty when the payload could not be read.
struct GroupEventRichLine {
    std::vector<GroupEventSpan> spans;
    std::optional<QString> greyText;

    bool isEmpty() const { return spans.empty() && !greyText; }
    // Everything the line shows, in order.
    QString text() const;
};

// The words of the service-made group events (members joined or invited, quit, removed, admin change,
// mute change, owner transfer) and of revoke notices, read from the reader's side: "您已被A移出群聊" for
// the member removed, "群成员B,C已被A移出群聊" for everyone else.
//
// The plain texts are the one-line previews of the conversation list; a payload that does not read
// throws ChatJsonError (the preview builder falls back to its generic word). The rich lines are the chat
// list's: the same words with the people as name spans; a payload that does not read gives an empty
// line. All texts come from the current catalogue.
class RichTextGroupInvite {
public:
    static QString getTextGroupInvite(const QString &content);
    static QString getTextRemoveGroupMember(const QString &content);
    static QString getTextSetGroupMemberIdentity(const QString &content);
    static QString getTextGroupMute(const QString &content);
    static QString getTextGroupTransfer(const QString &content);

    // The nicknames joined by "," (a missing one as the empty text); empty for no members.
    static QString getMembersString(const std::vector<OperateMemberEntity> &members);

    static GroupEventRichLine getRichTextGroupInvite(const QString &content);
    static GroupEventRichLine getRichTextQuitGroup(const QString &content);
    static GroupEventRichLine getRichTextRemoveGroupMember(const QString &content);
    static GroupEventRichLine getRichTextSetGroupMemberIdentity(const QString &content);
    static GroupEventRichLine getRichTextGroupMute(const QString &content);
    static GroupEventRichLine getRichTextGroupTransfer(const QString &content);
    static GroupEventRichLine getRichTextRevoke(const QString &content);

    // The member spans: "你" (grey) for the signed-in user, else the member's name opening their profile
    // from the group; a grey "," between members.
    static std::vector<GroupEventSpan> getMembers(const std::vector<OperateMemberEntity> &members,
                                                  const std::optional<QString> &gId);

    // The chat line of a message type (91 to 97); none for the other types.
    static std::optional<GroupEventRichLine> richLineFor(std::int64_t type, const QString &content);
};
