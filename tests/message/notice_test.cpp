/*
 * Checks when a received message leads to a sound, a notification, both or neither. Calls go
 * through _sendMessageNotice, which reads the global switch and the conversation's mute for the
 * current account, then hands over to the audio and notification notices; fake players and a fake
 * notification service record the result. The tests also cover an account change or an exception
 * during those reads, and a second message while the first prompt still plays. Settings, account
 * and clock are process-wide, so the fixture sets them before each test.
 */
#include "app/im/notice/message_notice.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/app_wiring.h"
#include "app/im/notice/audio_notice.h"
#include "app/utils/app_clock.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/locale_tool.h"
#include "app/utils/sp_util.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/message_ext.h"
#include "l10n/s.h"
#include "tests/message/notice_fakes.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/wait_until.h"

namespace message_notice_test {

namespace {

using message_notice::NoticeBody;
using namespace notice_test;

class MessageNoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_clock::setManual(true);
        app_clock::fix(QDateTime(QDate(2026, 3, 2), QTime(9, 30)));
        SpUtil::resetForTest(prefs.filePath(QStringLiteral("prefs.ini")),
                             std::make_unique<InMemorySecureStore>());
        // Mutes are stored per account, so the tests need a known current user; TearDown removes
        // the override again.
        SpUtil::setCurrentUserUidOverrideForTest(QStringLiteral("u1"));
    }
    void TearDown() override { SpUtil::setCurrentUserUidOverrideForTest(std::nullopt); }

    // One notice as the receiving code raises it, run to its end (the prompt is not awaited by it).
    void notice(const QString &conversationId, bool sound = true, bool notification = true,
                NoticeBody body = {QStringLiteral("你好"), 0}, int chatType = 0)
    {
        foundations_test::run(message_notice::_sendMessageNotice(
            conversationId, chatType, body, sound, notification, [] { return QStringLiteral("小林"); }));
        // Lets the prompt, which the notice does not wait for, reach the fake player before a test
        // counts sounds.
        test_wait::drain();
    }
    int sounds() const
    {
        // Destroyed players read as null and add nothing, so this is the number of plays on
        // players still alive, not a total that can only grow.
        int plays = 0;
        for (const auto &player : fakes.players->made)
            plays += player ? int(player->played.size()) : 0;
        return plays;
    }
    int notifications() const { return int(fakes.notifications->shown.size()); }

    QTemporaryDir prefs;
    PlatformFakes fakes;
};

TEST_F(MessageNoticeTest, SettingsDecideWhetherTheSoundAndTheNotificationHappen)
{
    struct Case {
        const char *name;
        std::optional<bool> globalSwitch; // none: never stored
        QString mutedConversation;        // muted by u1 (empty: none)
        QString mutedByOtherUser;         // muted by u2 only
        bool sound;
        bool notification;
        int expectedSounds;
        int expectedNotifications;
        // A group and a user may share an id: each mute is its own conversation's.
        int mutedType = 0;  // the chat type of mutedConversation
        int noticeType = 0; // the chat type of the conversation the message is for
    };
    const Case cases[] = {
        {"switch never stored", std::nullopt, {}, {}, true, true, 1, 1},
        {"switch on", true, {}, {}, true, true, 1, 1},
        {"switch off", false, {}, {}, true, true, 0, 0},
        {"this conversation muted", true, QStringLiteral("c1"), {}, true, true, 0, 0},
        {"another conversation muted", true, QStringLiteral("c2"), {}, true, true, 1, 1},
        {"muted by another account only", std::nullopt, {}, QStringLiteral("c1"), true, true, 1, 1},
        {"sound only", std::nullopt, {}, {}, true, false, 1, 0},
        {"notification only", std::nullopt, {}, {}, false, true, 0, 1},
        {"neither asked", std::nullopt, {}, {}, false, false, 0, 0},
        {"switch off, sound only", false, {}, {}, true, false, 0, 0},
        {"the group with this id muted, the friend's message",
         true,
         QStringLiteral("c1"),
         {},
         true,
         true,
         1,
         1,
         2,
         0},
        {"the group muted, its own message", true, QStringLiteral("c1"), {}, true, true, 0, 0, 2, 2},
        {"the friend with this id muted, the group's message",
         true,
         QStringLiteral("c1"),
         {},
         true,
         true,
         1,
         1,
         0,
         2},
    };
    for (const Case &c : cases) {
        // Each case has its own settings file, so a switch or mute stored by one case cannot
        // affect the next. The account override from SetUp is not repeated here; the cases rely on
        // it outlasting this reset.
        SpUtil::resetForTest(prefs.filePath(QStringLiteral("%1.ini").arg(QString::fromLatin1(c.name))),
                             std::make_unique<InMemorySecureStore>());
        // With no value the switch is left unstored, which tests the default: the first case
        // expects both the sound and the notification.
        if (c.globalSwitch)
            foundations_test::run(SpUtil::setGlobalMessageNotify(*c.globalSwitch));
        // Despite the function's name, true here means muted: the case that mutes c1 for u1
        // expects no sound and no notification.
        if (!c.mutedConversation.isEmpty())
            foundations_test::run(
                SpUtil::setMessageNotify(c.mutedConversation, c.mutedType, true, QStringLiteral("u1")));
        if (!c.mutedByOtherUser.isEmpty())
            foundations_test::run(
                SpUtil::setMessageNotify(c.mutedByOtherUser, 0, true, QStringLiteral("u2")));
        // The fakes live through the whole loop and keep earlier records, so each case is judged
        // by the difference from these counts.
        const int soundsBefore = sounds();
        const int notificationsBefore = notifications();

        notice(QStringLiteral("c1"), c.sound, c.notification, {QStringLiteral("你好"), 0}, c.noticeType);

        EXPECT_EQ(sounds() - soundsBefore, c.expectedSounds) << c.name;
        EXPECT_EQ(notifications() - notificationsBefore, c.expectedNotifications) << c.name;
        // The prompt has played before the next case, so its sound is not dropped as a second one.
        if (AudioNotice::instance().isBusy())
            fakes.players->last()->finish();
        // Lets the end of the prompt be handled before the next case starts.
        test_wait::drain();
    }
}

TEST_F(MessageNoticeTest, NotificationCarriesTheTitleAndTheMessagePreview)
{
    app_wiring::install();
    // The expected image description comes from S::current(), so the strings must be loaded before
    // the notices are raised.
    S::load(LocaleTool::instance().locale());
    notice(QStringLiteral("c1"), true, true, {QStringLiteral("晚上一起吃饭"), 0});
    // The first prompt has not finished, so this message brings no second sound; its notification
    // is still shown, which is all this test counts.
    notice(QStringLiteral("c1"), true, true, {QStringLiteral("https://img.example/1.jpg"), 1});
    ASSERT_EQ(notifications(), 2);
    EXPECT_EQ(fakes.notifications->shown[0].title, QStringLiteral("小林"));
    EXPECT_EQ(fakes.notifications->shown[0].body, QStringLiteral("晚上一起吃饭"));
    // An image shows its description, not its address.
    EXPECT_EQ(fakes.notifications->shown[1].body,
              MessageExt::parseMessageContentPreview(QStringLiteral("https://img.example/1.jpg"), 1));
    // The comparison above would also hold if the preview function returned the raw address, so
    // the next two checks pin down the text itself.
    EXPECT_TRUE(fakes.notifications->shown[1].body.contains(S::current()->general_image_desc()));
    EXPECT_NE(fakes.notifications->shown[1].body, QStringLiteral("https://img.example/1.jpg"));
}

TEST_F(MessageNoticeTest, TitleIsAskedOnlyForANotification)
{
    int titles = 0;
    auto title = [&titles] {
        ++titles;
        return QStringLiteral("t");
    };
    foundations_test::run(
        message_notice::_sendMessageNotice(QStringLiteral("c1"), 0, {}, true, false, title));
    // The sound-only notice must not ask for the title at all; the notification-only one below
    // asks for it exactly once.
    EXPECT_EQ(titles, 0);
    foundations_test::run(
        message_notice::_sendMessageNotice(QStringLiteral("c1"), 0, {}, false, true, title));
    EXPECT_EQ(titles, 1);
}

TEST_F(MessageNoticeTest, AccountSwitchedDuringTheReadsDropsTheNotice)
{
    QStringList mutedReadFor;
    // The first function replaces the read of the global switch, the second the read of the
    // conversation's mute.
    message_notice::setSettingsReads({[]() -> QCoro::Task<bool> {
                                          // The account changes while the switch is read.
                                          SpUtil::setCurrentUserUidOverrideForTest(QStringLiteral("u2"));
                                          // The switch reads as on and the mute below as not set,
                                          // so neither setting can explain the missing notice;
                                          // only the account change can.
                                          co_return true;
                                      },
                                      [&mutedReadFor](QString, int, QString userUid) -> QCoro::Task<bool> {
                                          mutedReadFor << userUid;
                                          co_return false;
                                      }});
    DebugLines debug;
    notice(QStringLiteral("c1"));
    EXPECT_EQ(sounds(), 0);
    EXPECT_EQ(notifications(), 0);
    // The mute is read for the account the message arrived for, not the new one.
    EXPECT_EQ(mutedReadFor, QStringList{QStringLiteral("u1")});
    // Dropping a notice for a changed account is a normal end, not a failure, so it must not leave
    // the failure line.
    EXPECT_FALSE(debug.lines.contains(QStringLiteral("处理消息提醒失败")));

    // Same account throughout: the notice happens.
    SpUtil::setCurrentUserUidOverrideForTest(QStringLiteral("u1"));
    // Goes back to the stored settings, and also lets go of the function that refers to the local
    // mutedReadFor before that list goes out of scope.
    message_notice::setSettingsReads({});
    notice(QStringLiteral("c1"));
    EXPECT_EQ(sounds(), 1);
    EXPECT_EQ(notifications(), 1);
}

TEST_F(MessageNoticeTest, AFailingSettingsReadEndsTheNoticeWithItsDebugLine)
{
    message_notice::setSettingsReads({[]() -> QCoro::Task<bool> {
                                          throw std::runtime_error("preferences unreadable");
                                          // Never reached, but the co_return makes the lambda a
                                          // coroutine: the exception is then kept in the task and
                                          // thrown where the task is awaited, not at the call
                                          // itself.
                                          co_return true;
                                      },
                                      {}});
    DebugLines debug;
    EXPECT_NO_THROW(notice(QStringLiteral("c1")));
    // Counts this line alone, so other debug output does not matter, but reporting the failure
    // twice would fail the test.
    EXPECT_EQ(debug.count(QStringLiteral("处理消息提醒失败")), 1);
    EXPECT_EQ(sounds(), 0);
    EXPECT_EQ(notifications(), 0);
}

TEST_F(MessageNoticeTest, TwoMessagesAtOnceGiveOneSoundAndTwoNotificationsUnderOneId)
{
    // 09:30:00.000 local is not on a 1024 ms step in general; start on one so both fall into it.
    const qint64 step = (app_clock::nowMs() >> 10) + 1;
    // The start of the next full step, for example 1024 when the time is 1000. The second message
    // comes 300 ms later, still within the same 1024 ms, so both get the id step.
    app_clock::fix(QDateTime::fromMSecsSinceEpoch(step << 10));
    notice(QStringLiteral("c1"));
    ui_clock::advance(std::chrono::milliseconds(300));
    notice(QStringLiteral("c2"));
    EXPECT_EQ(sounds(), 1) << "the second sound is dropped while the first plays";
    ASSERT_EQ(notifications(), 2);
    EXPECT_EQ(fakes.notifications->shown[0].id, step);
    EXPECT_EQ(fakes.notifications->shown[1].id, step);

    // Once the first prompt has played, the next message sounds again.
    fakes.players->last()->finish();
    test_wait::drain();
    notice(QStringLiteral("c1"));
    // Both plays are counted only if the player of the first prompt is still alive or is used
    // again, since sounds() skips destroyed players.
    EXPECT_EQ(sounds(), 2);
}

} // namespace

} // namespace message_notice_test
