#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The one numbering of chat message types (`ty` of a body, `msgType` of a record) for the whole client.
// Code compares with these names, never with bare numbers. A value outside the table has no meaning of
// its own: such a message is shown with its content unchanged.
namespace MessageType {

inline constexpr std::int64_t text = 0;
inline constexpr std::int64_t image = 1;          // content: the image's address
inline constexpr std::int64_t voice = 2;          // VoiceMsgEntity
inline constexpr std::int64_t file = 5;           // FileMsgEntity
inline constexpr std::int64_t video = 6;          // VideoMsgEntity
inline constexpr std::int64_t card = 7;           // CardMsgEntity
inline constexpr std::int64_t location = 8;       // never sent from this client
inline constexpr std::int64_t reply = 9;          // ReplyEntity
inline constexpr std::int64_t mention = 10;       // AtMsgEntity (groups)
inline constexpr std::int64_t mergedForward = 11; // ForwardMsgEntity of type 2
inline constexpr std::int64_t redPacket = 12;
inline constexpr std::int64_t callRecord = 13;
inline constexpr std::int64_t goodsOrder = 14;
inline constexpr std::int64_t systemNotice = 15; // SystemNoticeMsgEntity
inline constexpr std::int64_t redPacketClaimed = 16;
inline constexpr std::int64_t liveRoomCard = 17;
inline constexpr std::int64_t shortDramaCard = 18;
inline constexpr std::int64_t circleCard = 19;
inline constexpr std::int64_t groupNotice = 20; // content: the notice text
inline constexpr std::int64_t payNotice = 89;
inline constexpr std::int64_t tip = 90;            // content: plain text, shown centred
inline constexpr std::int64_t revokeNotice = 91;   // RevokeMsgEntity
inline constexpr std::int64_t membersJoined = 92;  // OperateGroupMemberEntity
inline constexpr std::int64_t memberQuit = 93;     // QuitGroupEntity
inline constexpr std::int64_t membersRemoved = 94; // OperateGroupMemberEntity
inline constexpr std::int64_t adminChange = 95;    // OperateGroupMemberEntity
inline constexpr std::int64_t muteChange = 96;     // OperateGroupMemberEntity
inline constexpr std::int64_t ownerTransfer = 97;  // OperateGroupMemberEntity
inline constexpr std::int64_t groupDissolved = 98; // content not read
inline constexpr std::int64_t groupBanned = 99;    // OperateGroupMemberEntity: cGroup 0 banned, else unbanned

struct Info {
    std::int64_t type;
    const char *name;
    // This client creates messages of the type itself; the others arrive and are only shown.
    bool builtHere;
};

inline constexpr std::array<Info, 30> kTable{{
    {text, "text", true},
    {image, "image", true},
    {voice, "voice", true},
    {file, "file", true},
    {video, "video", false},
    {card, "card", true},
    {location, "location", false},
    {reply, "reply", true},
    {mention, "mention", true},
    {mergedForward, "mergedForward", true},
    {redPacket, "redPacket", false},
    {callRecord, "callRecord", true},
    {goodsOrder, "goodsOrder", false},
    {systemNotice, "systemNotice", false},
    {redPacketClaimed, "redPacketClaimed", false},
    {liveRoomCard, "liveRoomCard", true},
    {shortDramaCard, "shortDramaCard", true},
    {circleCard, "circleCard", true},
    {groupNotice, "groupNotice", true},
    {payNotice, "payNotice", false},
    {tip, "tip", false},
    {revokeNotice, "revokeNotice", true},
    {membersJoined, "membersJoined", false},
    {memberQuit, "memberQuit", false},
    {membersRemoved, "membersRemoved", false},
    {adminChange, "adminChange", false},
    {muteChange, "muteChange", false},
    {ownerTransfer, "ownerTransfer", false},
    {groupDissolved, "groupDissolved", false},
    {groupBanned, "groupBanned", false},
}};

// Every slot filled (a short initializer list would leave zeroed entries) and each number once, ascending.
constexpr bool tableIsComplete()
{
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        if (kTable[i].name == nullptr || (i > 0 && kTable[i - 1].type >= kTable[i].type))
            return false;
    }
    return true;
}
static_assert(tableIsComplete());

constexpr std::optional<Info> infoOf(std::int64_t type)
{
    for (const Info &info : kTable) {
        if (info.type == type)
            return info;
    }
    return std::nullopt;
}

// The notices of the service in a conversation (the tip and the group events): they carry no sender.
constexpr bool isServiceNotice(std::int64_t type)
{
    return type == tip || (type >= membersJoined && type <= groupBanned);
}

// The rows only the service writes: the system notice, the red-packet claim, the pay notice, the tip and the
// group events. Shown without a sender, so a frame of these types is taken only from the service identity.
constexpr bool onlyFromService(std::int64_t type)
{
    return type == systemNotice || type == redPacketClaimed || type == payNotice || isServiceNotice(type);
}

} // namespace MessageType

// Chat types as a body's `cy` and a record's `chatType` carry them.
namespace ChatKind {
inline constexpr std::int64_t oneToOne = 0;
inline constexpr std::int64_t group = 2;
} // namespace ChatKind
