/*
 * Checks which toast the "live" action of a group chat gives. Each test stores the group's owner
 * in GroupVm, opens the chat and runs ChatMediaSender::handleChooseAction on it. The signed-in
 * user is "me", so the owner's name decides the branch.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/views/chat/chat_media_sender.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/contact/entity/group_info_entity.h"
#include "app/views/meeting/room_presence.h"
#include "tests/chat/chat_screen_fixture.h"
#include "tests/chat/qstring_printer.h"

namespace {

// The group chat's "直播" entry: only the group owner gets anything, and while another room runs the owner
// is told so.
class ChatLiveEntryTest : public ChatScreenTest {
protected:
    void TearDown() override
    {
        // GroupVm is a singleton, so a group left in it would reach the next test.
        GroupVm::instance().clearAll();
        ChatScreenTest::TearDown();
    }
    ChatGroup *openGroup(const QString &owner)
    {
        GroupInfoEntity info;
        // Must match the id in the session below, or the chat would not find this owner.
        info.g_id = QStringLiteral("g9");
        info.g_owner_user_uid = owner;
        GroupVm::instance().updateGroupInfoByGroupInfoEntity(info);
        return openRoute<ChatGroup>(session(2, QStringLiteral("g9"), QStringLiteral("Team")));
    }
};

TEST_F(ChatLiveEntryTest, AnyoneButTheOwnerIsRefused)
{
    ChatGroup *group = openGroup(QStringLiteral("boss"));
    run(ChatMediaSender::handleChooseAction(group, QStringLiteral("live")));
    EXPECT_EQ(toastText(), ChatMediaSender::liveOwnerOnlyToast());
}

TEST_F(ChatLiveEntryTest, TheOwnerInAnotherRoomIsToldSo)
{
    ChatGroup *group = openGroup(QStringLiteral("me"));
    run(ChatMediaSender::handleChooseAction(group, QStringLiteral("live")));
    EXPECT_EQ(toastText(), QString()) << "no room runs: nothing to say";
    // A room counts as running while this object lives; the optional lets the test end it
    // explicitly.
    std::optional<RoomPresence> room(std::in_place);
    run(ChatMediaSender::handleChooseAction(group, QStringLiteral("live")));
    EXPECT_EQ(toastText(), ChatMediaSender::inRoomToast());
    room.reset();
}

} // namespace
