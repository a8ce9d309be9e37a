/*
 * Tests how the owner changes a meeting's settings, through the controller and through the sheets
 * over the room screen. An accepted change goes out as a set/room request, after which the room
 * record is reloaded and a message tells the room; the fixture's helpers read these back. Values
 * set with annSets go straight to the service, so the client learns of them when the screen opens
 * or the record is reloaded. Requests and messages pile up during a test, so several checks
 * compare with a count taken before the action.
 */
#include "tests/meeting_room/meeting_room_screen_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/utils/detached_task.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/voice_live/api_voice_live.h"
#include "app/views/voice_live/view/admin_dialogs.h"
#include "app/views/voice_live/view/room_set_dialogs.h"

namespace meeting_room_test {
namespace {

using namespace voice_live;

const QString kSetRoomPath = QStringLiteral("io-live/api/voice/chat/room/set/room");
const QString kTypeListPath = QStringLiteral("io-live/api/voice/chat/room/type/list");
const QString kBackgroundPath = QStringLiteral("io-live/api/voice/chat/room/background");

// ownersRoom, setting and settled end by waiting for the room info requests, so a check that
// follows sees the reloaded record.
class RoomSettingsTest : public LiveAudioRoomTest {
public:
    // Ann's room on Ann's screen, loaded; Bob joined.
    QPointer<LiveAudioRoom> ownersRoom()
    {
        annOpens();
        // Bob's join leaves the client signed in as Bob; open() signs Ann in again before her
        // screen is made.
        joins(bob);
        const QPointer<LiveAudioRoom> screen = open(ann, true);
        EXPECT_TRUE(screen);
        answered(kInfoPath);
        return screen;
    }
    // The room messages published from `from` on: (msgType, content).
    QList<QPair<std::int64_t, QString>> published(qsizetype from) const
    {
        QList<QPair<std::int64_t, QString>> out;
        const auto &sent = room()->sentData();
        // The caller takes sentData().size() before an action and passes it as `from`, so that
        // older messages are left out. A payload that does not parse is skipped; a missing msgType
        // reads as -1 and a missing content as empty.
        for (qsizetype i = from; i < sent.size(); ++i) {
            if (const std::optional<Json> e = json_util::parse(sent.at(i).payload))
                out.append({e->value("msgType", std::int64_t(-1)),
                            QString::fromStdString(e->value("content", std::string()))});
        }
        return out;
    }
    // The keys and values of the last set/room request, in order.
    std::vector<std::pair<std::string, std::string>> lastSetting()
    {
        std::vector<std::pair<std::string, std::string>> out;
        const auto asked = dev().requestsFor(kSetRoomPath);
        // With no request yet the result is empty, which fails a comparison instead of calling
        // back() on an empty container.
        if (asked.isEmpty())
            return out;
        // Kept in a local because the loop's items() refers to the object while it runs.
        const Json params = asked.back().params();
        for (const auto &[key, value] : params.items())
            out.emplace_back(key, value.is_string() ? value.get<std::string>() : value.dump());
        return out;
    }
    // The room's owner changes a setting at the service directly.
    void annSets(RoomSettingsChange change)
    {
        // Signs the client in as Ann as a side effect. The change bypasses the controller, so the
        // controller starts no reload and a running screen keeps its old record.
        as(ann);
        ASSERT_TRUE(run(api().setLiveRoom(roomNo, std::move(change))).isSuccess());
    }
    // Runs roomSetting and waits for the reload it may start.
    void setting(RoomSettingsChange change)
    {
        run(controller().roomSetting(std::move(change)));
        answered(kInfoPath);
    }
    void settled(const QString &path, int count)
    {
        // A click or an unawaited save may return before its request is out, so waiting for an
        // empty list of pending requests alone could end too early. The count is awaited first,
        // then the answer, then the reload that the answer may start.
        EXPECT_TRUE(test_wait::until([&] { return requests(path) >= count; })) << path.toStdString();
        answered(path);
        answered(kInfoPath);
    }
};

TEST(LiveRoomSetEntityTest, WritesItsThreeKeys)
{
    const LiveRoomSetEntity entry{2, QStringLiteral("管理员"), QStringLiteral("icon_room_set_3")};
    // The text is compared whole, so the order of the keys and the unquoted number count as well.
    EXPECT_EQ(json_util::dump(entry.toJson()), R"({"id":2,"name":"管理员","icon":"icon_room_set_3"})");
}

// The owner's glyph opens the hub with three entries; its dispatch knows six sheets and nothing else.
TEST_F(RoomSettingsTest, TheHubListsThreeEntriesAndOpensSixSheets)
{
    const QPointer<LiveAudioRoom> screen = ownersRoom();
    ASSERT_TRUE(screen);
    screen->settingsButton()->click();
    test_wait::drain();
    auto *hub = qobject_cast<DialogRoomSetView *>(host().topWidget());
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->height(), DialogRoomSetView::kHeight);
    QStringList names;
    // cell() answers null past the last entry, which ends the loop.
    for (int i = 0; hub->cell(i); ++i)
        names << hub->cell(i)->findChild<QLabel *>(QStringLiteral("entryName"))->text();
    EXPECT_EQ(names, (QStringList{"房间信息", "管理员", "公屏管理"}));

    // The position in this array is the id given to openEntry: 3 must open the lock sheet, for
    // example, although the hub lists three entries.
    const char *const kinds[] = {
        "voice_live::DialogRoomDetailSetView", "voice_live::DialogRoomTypeSetView",
        "voice_live::DialogAdminListView",     "voice_live::DialogRoomLockSetView",
        "voice_live::DialogRoomScreenSetView", "voice_live::DialogRoomBackgroundSetView"};
    for (int id = 0; id < 6; ++id) {
        QWidget *sheet = hub->openEntry(id);
        test_wait::drain();
        // The background sheet asks for its pictures when it opens; the wait lets that reply
        // arrive before the sheet is popped. For the other sheets it ends once no request is
        // pending.
        answered(kBackgroundPath);
        ASSERT_NE(sheet, nullptr) << id;
        EXPECT_STREQ(sheet->metaObject()->className(), kinds[id]);
        EXPECT_EQ(host().topWidget(), sheet);
        host().pop();
        test_wait::drain();
        EXPECT_EQ(host().topWidget(), hub) << "the hub stays under every sheet";
    }
    // Six is the first id past the table and opens nothing.
    EXPECT_EQ(hub->openEntry(6), nullptr);
    test_wait::drain();
    EXPECT_EQ(host().topWidget(), hub);
}

// roomSetting sends only the given keys, after the meeting number, in a fixed order; a notice is
// announced as a line and message 14, no notice asks everyone to reload (13); a refusal does nothing more.
TEST_F(RoomSettingsTest, RoomSettingSendsInOrderAndTellsTheRoom)
{
    ownersRoom();
    RoomSettingsChange all;
    // The fields are filled in the reverse of the order expected below; the order of the sent keys
    // comes from the code that writes the request.
    all.roomLock = 1;
    all.roomNotice = QStringLiteral("abc");
    all.roomName = QStringLiteral("名字");
    all.joinRoomNotice = 1;
    all.screenSpeech = 1;
    all.backgroundImage = QStringLiteral("bg.png");
    all.roomType = QStringLiteral("2");
    all.roomPassword = QStringLiteral("pw");
    qsizetype sent = room()->sentData().size();
    const std::size_t lines = controller().chatList().size();
    setting(all);
    const std::vector<std::pair<std::string, std::string>> order{{"roomNo", roomNo.toStdString()},
                                                                 {"roomPassword", "pw"},
                                                                 {"roomType", "2"},
                                                                 {"backgroundImage", "bg.png"},
                                                                 {"screenSpeech", "1"},
                                                                 {"joinRoomNotice", "1"},
                                                                 {"roomName", "名字"},
                                                                 {"roomNotice", "abc"},
                                                                 {"roomLock", "1"}};
    EXPECT_EQ(lastSetting(), order);
    ASSERT_EQ(controller().chatList().size(), lines + 1);
    const LiveChatEntity &line = controller().chatList().back();
    EXPECT_EQ(line.msgType, 10);
    EXPECT_EQ(line.content, QStringLiteral("abc"));
    EXPECT_EQ(line.userId, ann.uid);
    EXPECT_EQ(line.bubble, -1);
    EXPECT_EQ(published(sent), (QList<QPair<std::int64_t, QString>>{{14, "abc"}}));
    ASSERT_TRUE(controller().roomInfo());
    EXPECT_EQ(controller().roomInfo()->roomName, QStringLiteral("名字")) << "the record was reloaded";

    // The mark is moved forward so that message 14 of the first change is not read again.
    sent = room()->sentData().size();
    RoomSettingsChange off;
    off.screenSpeech = 2;
    setting(off);
    EXPECT_EQ(lastSetting(), (std::vector<std::pair<std::string, std::string>>{
                                 {"roomNo", roomNo.toStdString()}, {"screenSpeech", "2"}}));
    EXPECT_EQ(published(sent), (QList<QPair<std::int64_t, QString>>{{13, ""}}));
    EXPECT_EQ(controller().roomInfo()->screenSpeech, 2);

    // Refused: no reload, no message, no line.
    sent = room()->sentData().size();
    // answered() rather than requests(), so that a reload still under way is counted before the
    // refused change and not after it.
    const int reloads = answered(kInfoPath);
    const std::size_t before = controller().chatList().size();
    dev().queueReply(kSetRoomPath, DevService::plainReply(10001, Json(), QStringLiteral("不行")));
    RoomSettingsChange refused;
    refused.roomNotice = QStringLiteral("xyz");
    setting(refused);
    EXPECT_EQ(answered(kInfoPath), reloads);
    EXPECT_TRUE(published(sent).isEmpty());
    EXPECT_EQ(controller().chatList().size(), before);
}

// The information sheet starts from the record; an emptied field sends the current value again.
TEST_F(RoomSettingsTest, TheInformationSheetKeepsWhatIsCleared)
{
    // The name and notice are set before the screen opens, so the first record it loads already
    // has them.
    annOpens();
    RoomSettingsChange named;
    named.roomName = QStringLiteral("周会");
    named.roomNotice = QStringLiteral("旧公告");
    annSets(named);
    const QPointer<LiveAudioRoom> screen = open(ann, true);
    ASSERT_TRUE(screen);
    answered(kInfoPath);

    auto *sheet = new DialogRoomDetailSetView(&controller());
    startDetached(Navigator::showBottomSheet(screen, sheet), "test.detail");
    test_wait::drain();
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("周会"));
    EXPECT_EQ(sheet->nameField()->placeholderText(), QStringLiteral("周会"));
    EXPECT_EQ(sheet->noticeField()->placeholderText(), QStringLiteral("旧公告"));
    sheet->nameField()->clear();
    // Seventeen characters are typed and sixteen stay. The notice below is cut from 101 to 100
    // even though it is set in one go.
    QTest::keyClicks(sheet->nameField(), QString(17, QLatin1Char('n')));
    EXPECT_EQ(sheet->nameField()->text().size(), 16);
    sheet->noticeField()->setText(QString(101, QLatin1Char('x')));
    EXPECT_EQ(sheet->noticeField()->text().size(), 100);

    // Both cleared: the current values go again and the notice is announced again.
    sheet->nameField()->clear();
    sheet->noticeField()->clear();
    const qsizetype sent = room()->sentData().size();
    run(sheet->save());
    answered(kInfoPath);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"roomNo", roomNo.toStdString()}, {"roomName", "周会"}, {"roomNotice", "旧公告"}};
    EXPECT_EQ(lastSetting(), expected);
    // Message 14 and not 13, because the old notice is sent as a value again.
    EXPECT_EQ(published(sent), (QList<QPair<std::int64_t, QString>>{{14, "旧公告"}}));
    EXPECT_EQ(host().topWidget(), screen.data()) << "the sheet closed";
}

// Without a notice: the hint invites one, and an empty save adds no line and sends 13.
TEST_F(RoomSettingsTest, ARoomWithoutNoticeSavedEmptyOnlyReloads)
{
    const QPointer<LiveAudioRoom> screen = ownersRoom();
    DialogRoomDetailSetView sheet(&controller());
    EXPECT_EQ(sheet.noticeField()->text(), QString());
    EXPECT_EQ(sheet.noticeField()->placeholderText(), QStringLiteral("房间公告内容..."));
    const std::size_t lines = controller().chatList().size();
    const qsizetype sent = room()->sentData().size();
    run(sheet.save());
    answered(kInfoPath);
    EXPECT_EQ(controller().chatList().size(), lines);
    EXPECT_EQ(published(sent), (QList<QPair<std::int64_t, QString>>{{13, ""}}));
}

// A switch moves at once and sends its one key; the sheet stays.
TEST_F(RoomSettingsTest, SwitchesSendTheirValueAtOnce)
{
    annOpens();
    RoomSettingsChange start;
    // In the record 1 means on and 2 means off, so the sheet starts with speech on and the join
    // notice off.
    start.screenSpeech = 1;
    start.joinRoomNotice = 2;
    annSets(start);
    const QPointer<LiveAudioRoom> screen = open(ann, true);
    ASSERT_TRUE(screen);
    answered(kInfoPath);
    auto *sheet = new DialogRoomScreenSetView(&controller());
    startDetached(Navigator::showBottomSheet(screen, sheet), "test.screen");
    test_wait::drain();
    EXPECT_TRUE(sheet->screenSpeechSwitch()->isChecked());
    EXPECT_FALSE(sheet->joinNoticeSwitch()->isChecked());

    // annSets has already sent to this path, so later counts are taken relative to this one.
    const int asked = requests(kSetRoomPath);
    sheet->screenSpeechSwitch()->click();
    EXPECT_FALSE(sheet->screenSpeechSwitch()->isChecked());
    // Nothing has been drained since the click, so this value was written locally and not read
    // from a reply.
    EXPECT_EQ(controller().roomInfo()->screenSpeech, 2) << "before the service answers";
    settled(kSetRoomPath, asked + 1);
    EXPECT_EQ(lastSetting(), (std::vector<std::pair<std::string, std::string>>{
                                 {"roomNo", roomNo.toStdString()}, {"screenSpeech", "2"}}));
    sheet->joinNoticeSwitch()->click();
    settled(kSetRoomPath, asked + 2);
    EXPECT_EQ(lastSetting(), (std::vector<std::pair<std::string, std::string>>{
                                 {"roomNo", roomNo.toStdString()}, {"joinRoomNotice", "1"}}));
    EXPECT_TRUE(sheet->joinNoticeSwitch()->isChecked());
    // The second change sends its own key and leaves the first switch where it was, also after the
    // reload.
    EXPECT_FALSE(sheet->screenSpeechSwitch()->isChecked());
    EXPECT_EQ(host().topWidget(), sheet);

    // A refused change keeps the switch until the next reload.
    dev().queueReply(kSetRoomPath, DevService::plainReply(10001, Json(), QStringLiteral("不行")));
    // Speech is 2, so the click turns it on locally while the service refuses and keeps 2. The
    // reload brings 2 back and the switch follows it to off.
    sheet->screenSpeechSwitch()->click();
    settled(kSetRoomPath, asked + 3);
    EXPECT_TRUE(sheet->screenSpeechSwitch()->isChecked());
    run(controller().initRoomInfo());
    EXPECT_FALSE(sheet->screenSpeechSwitch()->isChecked());
}

// The category list follows the service; a refusal keeps it.
TEST_F(RoomSettingsTest, CategoriesFollowTheService)
{
    ownersRoom();
    answered(kTypeListPath);
    ASSERT_EQ(controller().categoryList().size(), 3u) << "the owner's room loads them";
    dev().queueReply(kTypeListPath, DevService::plainReply(10001, Json(), QStringLiteral("不行")));
    run(controller().initCategoryList());
    EXPECT_EQ(controller().categoryList().size(), 3u);
    // An accepted empty list replaces the three categories, unlike the refusal above, which leaves
    // them in place.
    dev().queueReply(kTypeListPath, DevService::plainReply(10000, Json::array(), QStringLiteral("ok")));
    run(controller().initCategoryList());
    EXPECT_TRUE(controller().categoryList().empty());
}

// The type sheet marks the room's type, moves the mark on a tap and saves the chosen id's text.
TEST_F(RoomSettingsTest, TheTypeSheetSavesTheChosenType)
{
    annOpens();
    RoomSettingsChange typed;
    typed.roomType = QStringLiteral("3");
    annSets(typed);
    const QPointer<LiveAudioRoom> screen = open(ann, true);
    ASSERT_TRUE(screen);
    answered(kInfoPath);
    answered(kTypeListPath);

    auto *sheet = new DialogRoomTypeSetView(&controller());
    startDetached(Navigator::showBottomSheet(screen, sheet), "test.type");
    test_wait::drain();
    ASSERT_EQ(sheet->cellCount(), 3);
    // Type "3" belongs to the third cell, index 2; the tap on index 0 below therefore sends "1".
    EXPECT_EQ(sheet->choice(), QStringLiteral("3"));
    EXPECT_FALSE(sheet->isMarked(0));
    EXPECT_TRUE(sheet->isMarked(2));
    sheet->tapCell(0);
    EXPECT_TRUE(sheet->isMarked(0));
    EXPECT_FALSE(sheet->isMarked(2));
    run(sheet->save());
    answered(kInfoPath);
    EXPECT_EQ(lastSetting(), (std::vector<std::pair<std::string, std::string>>{
                                 {"roomNo", roomNo.toStdString()}, {"roomType", "1"}}));
    EXPECT_EQ(host().topWidget(), screen.data());

    // A room without a type, saved untouched, sends the empty text.
    typed.roomType = QString(QLatin1String(""));
    annSets(typed);
    as(ann);
    // annSets went past the controller, so the record is reloaded before the sheet is built from
    // it.
    run(controller().initRoomInfo());
    DialogRoomTypeSetView untouched(&controller());
    for (int i = 0; i < untouched.cellCount(); ++i)
        EXPECT_FALSE(untouched.isMarked(i));
    run(untouched.save());
    answered(kInfoPath);
    EXPECT_EQ(lastSetting(), (std::vector<std::pair<std::string, std::string>>{
                                 {"roomNo", roomNo.toStdString()}, {"roomType", ""}}));
}

// The lock sheet: a password locks, an empty field unlocks; at most ten characters, never shown.
TEST_F(RoomSettingsTest, TheLockSheetLocksWithAPasswordAndUnlocksWithout)
{
    ownersRoom();
    struct Case {
        const char *typed;
        const char *password;
        const char *lock;
    };
    // Lock 1 goes with a password and 2 with an empty one. The second case starts from a room
    // locked by the first. The third types eleven letters, of which the k is dropped.
    const Case cases[] = {{"1234", "1234", "1"}, {"", "", "2"}, {"abcdefghijk", "abcdefghij", "1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        DialogRoomLockSetView sheet(&controller());
        // The field starts empty even when the round before has set a password.
        EXPECT_EQ(sheet.passwordField()->text(), QString());
        EXPECT_EQ(sheet.passwordField()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(sheet.passwordField()->placeholderText(), QStringLiteral("请输入密码"));
        QTest::keyClicks(sheet.passwordField(), QString::fromUtf8(c.typed));
        run(sheet.save());
        answered(kInfoPath);
        EXPECT_EQ(lastSetting(),
                  (std::vector<std::pair<std::string, std::string>>{
                      {"roomNo", roomNo.toStdString()}, {"roomPassword", c.password}, {"roomLock", c.lock}}));
    }
}

// The background sheet: nothing chosen sends nothing; the second picture sends its address and stays.
TEST_F(RoomSettingsTest, TheBackgroundSheetSendsTheChosenPicture)
{
    const QPointer<LiveAudioRoom> screen = ownersRoom();
    auto *sheet = new DialogRoomBackgroundSetView(&controller());
    startDetached(Navigator::showBottomSheet(screen, sheet), "test.background");
    // The list arrives after the sheet is made; without the wait the grid could still be empty.
    answered(kBackgroundPath);
    ASSERT_EQ(sheet->backgrounds().size(), 4u);
    const Json asked = dev().requestsFor(kBackgroundPath).back().params();
    EXPECT_EQ(asked.value("pageNo", 0), 1);
    EXPECT_EQ(asked.value("pageSize", 0), 100);
    EXPECT_EQ(asked.value("type", 0), 1);
    const int before = requests(kSetRoomPath);
    // save() is not run to its end here as in the other sheets, so the test drains and then waits
    // for open requests before it compares the count.
    sheet->save();
    test_wait::drain();
    EXPECT_EQ(answered(kSetRoomPath), before);
    sheet->tapCell(1);
    EXPECT_TRUE(sheet->cell(1)->property("chosen").toBool());
    EXPECT_FALSE(sheet->cell(0)->property("chosen").toBool());
    sheet->save();
    // The count must reach before + 1 ahead of reading lastSetting, which could otherwise find no
    // new request.
    settled(kSetRoomPath, before + 1);
    const std::string second = sheet->backgrounds()[1].backgroundUrl.value_or(QString()).toStdString();
    EXPECT_EQ(lastSetting(), (std::vector<std::pair<std::string, std::string>>{
                                 {"roomNo", roomNo.toStdString()}, {"backgroundImage", second}}));
    // Unlike the information and type sheets, this one stays open after saving.
    EXPECT_EQ(host().topWidget(), sheet);
    EXPECT_EQ(screen->backgroundUrl(), QString::fromStdString(second))
        << "the screen shows it after the reload";

    // A refused list leaves the grid empty.
    dev().queueReply(kBackgroundPath, DevService::plainReply(10001, Json(), QStringLiteral("不行")));
    DialogRoomBackgroundSetView refused(&controller());
    answered(kBackgroundPath);
    EXPECT_TRUE(refused.backgrounds().empty());
    refused.save();
    test_wait::drain();
    // With an empty grid nothing is chosen, so the count stays at the one request of the picture
    // above.
    EXPECT_EQ(answered(kSetRoomPath), before + 1);
}

} // namespace
} // namespace meeting_room_test
