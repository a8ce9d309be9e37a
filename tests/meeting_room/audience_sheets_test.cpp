/*
 * Tests what people in a meeting room can do to one another: the audience list with its kick and
 * invite buttons, the sheet about one person, and the moderation of chat lines. Each test on a
 * room fills it through the service and then opens the screen as one viewer, whose role decides
 * what is offered. An action is followed on three paths: the request to the service, the message
 * published to the room and the toast. A refused action must publish nothing, so the tests note
 * the number of messages sent beforehand and look only at what comes after.
 */
#include "tests/meeting_room/meeting_room_screen_fixture.h"

#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>

#include "app/components/bottom_picker_sheet.h"
#include "app/components/choice_sheet.h"
#include "app/components/confirm_dialog.h"
#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/views/other_dynamics_people_info.h"
#include "app/utils/detached_task.h"
#include "app/views/voice_live/view/audience_dialogs.h"
#include "app/views/voice_live/view/seat_dialogs.h"
#include "devservice/account_endpoints.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace meeting_room_test {
namespace {

using voice_live::DialogAudienceListView;
using voice_live::DialogRoomPeopleAdminView;

const QString kAudienceListPath = QStringLiteral("io-live/api/voice/chat/room/audience/list");
const QString kKickOutPath = QStringLiteral("io-live/api/voice/chat/room/kicOut");
const QString kBanSpeechPath = QStringLiteral("api/voice/chat/room/banSpeech");
const QString kSeatChangePath = QStringLiteral("io-live/api/voice/chat/room/update/seat");
const QString kPersonInfoPath = QStringLiteral("io-live/api/voice/chat/room/user/info");

// A well-formed answer whose code is not the 10000 of a success. Queued for a path, it meets the
// next request there.
DevService::Reply refusal()
{
    return DevService::plainReply(10001, Json(), QStringLiteral("被拒绝"));
}

// Adds helpers for the three things these tests observe, and for filling a room with people and
// chat lines.
class AudienceSheetsTest : public LiveAudioRoomTest {
public:
    // The room messages the client published from `from` on: (msgType, content).
    QList<QPair<std::int64_t, QString>> published(qsizetype from) const
    {
        QList<QPair<std::int64_t, QString>> out;
        const auto &sent = room()->sentData();
        for (qsizetype i = from; i < sent.size(); ++i) {
            // Payloads that are no JSON are left out. A message without a type is kept with -1, so
            // it still counts and matches no expected type.
            const std::optional<Json> e = json_util::parse(sent.at(i).payload);
            if (e)
                out.append({e->value("msgType", std::int64_t(-1)),
                            QString::fromStdString(e->value("content", std::string()))});
        }
        return out;
    }
    // Waits until `path` was asked `count` times in all and nothing is unanswered.
    void askedTimes(const QString &path, int count)
    {
        // Waits for at least this many, so a request too many does not fail here. Where the exact
        // number matters, the test compares requests() itself.
        EXPECT_TRUE(test_wait::until([&] { return requests(path) >= count; })) << path.toStdString();
        answered(path);
    }
    void listenForToasts()
    {
        // Works only once a room is open, because it connects to the running controller, and the
        // connection ends with that controller. Toasts shown earlier are not collected.
        QObject::connect(&controller(), &LiveController::toastShown, &controller(),
                         [this](const QString &text) { toasts << text; });
    }
    // `count` people with accounts who join the room `code` (not seated).
    void crowdJoins(const QString &code, int count, int first = 0)
    {
        for (int i = first; i < first + count; ++i) {
            // The ids count on from `first`, so crowds with different ranges do not share
            // accounts. Person 100 becomes "p100" with the number 13900000100.
            const QByteArray uid = QStringLiteral("p%1").arg(i).toLatin1();
            const QByteArray phone = QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')).toLatin1();
            const User u = account_users::add(dev(), uid.constData(), phone.constData(), uid.constData());
            // Leaves the last person who joined as the current user, so a caller that goes on as
            // somebody else has to switch back with as().
            as(u);
            ASSERT_TRUE(run(api().joinRoom(code, u.uid)).isSuccess());
        }
    }
    QString accountOf(const User &u)
    {
        const auto account = AccountEndpoints::of(dev()).account(u.uid);
        return account ? account->accountNumber : QString();
    }
    static QStringList rowIds(const voice_live::AudienceRowModel &model)
    {
        // Keeps the order of the model, so a test can compare the rows' order as well as their
        // ids.
        QStringList ids;
        for (const auto &person : model.records())
            ids << person.userId;
        return ids;
    }
    static Json lastParams(DevService &dev, const QString &path)
    {
        // Only the latest request counts. Without any request the result is a null value.
        const auto asked = dev.requestsFor(path);
        return asked.isEmpty() ? Json() : asked.back().params();
    }
    // A chat line of `uid` arrives from the media room.
    void lineFrom(const User &u, const char *text)
    {
        // The chat line is packed twice: this object becomes a string, and that string is the
        // content of the outer message sent to the room.
        Json line{{"name", u.nickname.toStdString()},
                  {"content", text},
                  {"userId", u.uid.toStdString()},
                  {"msgType", 0}};
        Json e{{"msgType", 0}, {"content", line.dump()}, {"userId", u.uid.toStdString()}, {"nickName", "x"}};
        room()->sendData(u.uid, QByteArray::fromStdString(e.dump()), QString(), false);
        test_wait::drain();
    }
};

// Pages are asked 20 at a time; the owner's entry is dropped from a page, but paging goes on by what the
// service sent.
TEST_F(AudienceSheetsTest, TheListLeavesTheOwnerOutAndPagesByWhatTheServiceSent)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Case {
        // How many people join besides the owner, how many rows the first page then shows, and
        // whether the list expects a further page.
        int joiners;
        int rows;
        bool more;
    };
    // The owner is in every room, first: a page of 20 with the owner shows 19 rows and asks for more.
    const Case cases[] = {{19, 19, true}, {5, 5, false}, {0, 0, false}};
    int made = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.joiners);
        // Each case opens a room of its own, 20000000 for the first and 20000001 for the second,
        // so people of one case are not listed in the next.
        const QString code = QStringLiteral("2000000%1").arg(made);
        as(ann);
        const BaseResponse opened =
            run(api().openLive(2, code, 2, MeetingEndpoints::timeText(app_clock::nowMs()), 60));
        ASSERT_TRUE(opened.isSuccess());
        // The service gives the room a number of its own besides the code, and the list model
        // needs both.
        const QString no = QString::fromStdString(
            opened.read<Json>(ReadMode::strict, Decrypt::no).value->value("roomNo", std::string()));
        // The first case adds p0 to p18 and the second p100 to p104, so no account is created
        // twice.
        crowdJoins(code, c.joiners, made * 100);
        ++made;
        // The people who joined were the current users one after another, and the list is to be
        // asked for as the owner.
        as(ann);
        voice_live::AudienceRowModel model(no, code, ann.uid);
        model.refresh();
        answered(kAudienceListPath);
        EXPECT_EQ(model.size(), c.rows);
        EXPECT_FALSE(rowIds(model).contains(ann.uid));
        // With 19 people and the owner the service sent 20 entries, a full page, so more may
        // follow although 19 rows are shown. With 5 people it sent 6, which ends the list.
        EXPECT_EQ(model.hasMore(), c.more);
        EXPECT_EQ(lastParams(dev(), kAudienceListPath).value("pageNo", 0), 1);
        EXPECT_EQ(lastParams(dev(), kAudienceListPath).value("pageSize", 0), 20);
        if (!c.more)
            continue;
        const int asked = requests(kAudienceListPath);
        // The second page brings no new rows, since the first held everybody. Only this short page
        // ends the paging.
        EXPECT_TRUE(model.loadMore());
        answered(kAudienceListPath);
        EXPECT_EQ(requests(kAudienceListPath), asked + 1);
        EXPECT_EQ(lastParams(dev(), kAudienceListPath).value("pageNo", 0), 2);
        EXPECT_EQ(model.size(), c.rows);
        EXPECT_FALSE(model.hasMore());

        // A refused page keeps the rows and ends the refresh.
        dev().queueReply(kAudienceListPath, refusal());
        // The refusal meets the reload of the first page. The rows already shown must outlast it,
        // and the refreshing state must not hang.
        EXPECT_TRUE(model.refresh());
        answered(kAudienceListPath);
        EXPECT_EQ(model.size(), c.rows);
        EXPECT_FALSE(model.isRefreshing());
    }
}

// The strip opens the list in management mode for managers: the viewer's own row is refused, another row
// goes at once and is kicked with message 5; a refused kick sends no message.
TEST_F(AudienceSheetsTest, ManagersKickFromTheListButNeverThemselves)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    as(ann);
    // Bob becomes an administrator before he opens the room, so the details loaded with his screen
    // already show him as one.
    ASSERT_TRUE(run(api().addOrRemoveLiveAdmin(roomNo, bob.uid)).isSuccess());
    joins(bob);
    joins(cat);
    crowdJoins(kCode, 1);
    const QPointer<voice_live::LiveAudioRoom> screen = open(bob, false);
    ASSERT_TRUE(screen);
    answered(kInfoPath);
    ASSERT_TRUE(controller().isAdmin());
    listenForToasts();

    screen->openAudienceList();
    answered(kAudienceListPath);
    auto *sheet = qobject_cast<DialogAudienceListView *>(host().topWidget());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->mode(), DialogAudienceListView::management);
    EXPECT_EQ(sheet->height(), DialogAudienceListView::kHeight);
    // The owner is missing here too. Bob sees his own row, which makes it possible to press the
    // button on himself.
    ASSERT_EQ(rowIds(*sheet->model()), (QStringList{bob.uid, cat.uid, QStringLiteral("p0")}));
    const RowLayout row = sheet->delegate()->layoutInView(sheet->list(), sheet->model()->index(1));
    EXPECT_EQ(row.text(QStringLiteral("button:kick")), QStringLiteral("踢出房间"));
    EXPECT_EQ(row.text(QStringLiteral("account")), QStringLiteral("ID:") + accountOf(cat));

    // The messages sent so far. published(sent) then returns only those caused by the kicks.
    const qsizetype sent = room()->sentData().size();
    // Row 0 is Bob himself, so a toast appears and the list keeps its three rows.
    sheet->tapRow(0, QStringLiteral("button:kick"));
    EXPECT_EQ(toastCount("不能操作自己"), 1);
    EXPECT_EQ(sheet->model()->size(), 3);
    sheet->tapRow(1, QStringLiteral("button:kick"));
    EXPECT_EQ(rowIds(*sheet->model()), (QStringList{bob.uid, QStringLiteral("p0")}))
        << "gone before the answer";
    askedTimes(kKickOutPath, 1);
    EXPECT_EQ(lastParams(dev(), kKickOutPath).value("userId", std::string()), cat.uid.toStdString());
    // The message carries the id of the person kicked as its whole content.
    EXPECT_EQ(published(sent), (QList<QPair<std::int64_t, QString>>{{5, cat.uid}}));

    dev().queueReply(kKickOutPath, refusal());
    // With Cat gone, row 1 is now p0.
    sheet->tapRow(1, QStringLiteral("button:kick"));
    askedTimes(kKickOutPath, 2);
    // The row disappears even though the service refuses, because it is removed before the answer
    // is known.
    EXPECT_EQ(rowIds(*sheet->model()), (QStringList{bob.uid}));
    EXPECT_EQ(published(sent).size(), 1) << "a refused kick tells nobody";
    // The next refresh brings the refused one back.
    sheet->model()->refresh();
    answered(kAudienceListPath);
    EXPECT_EQ(rowIds(*sheet->model()), (QStringList{bob.uid, QStringLiteral("p0")}));
}

// Plain mode offers no button; invite mode hands the row's id to the action; the seat sheet's invite
// invites, toasts and closes the list.
TEST_F(AudienceSheetsTest, PlainAndInviteModes)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    joins(bob);
    const QPointer<voice_live::LiveAudioRoom> screen = open(ann, true);
    ASSERT_TRUE(screen);
    answered(kInfoPath);
    listenForToasts();

    // Built directly and not shown over the screen, so that its rows can be looked at without
    // touching the pages of the host.
    DialogAudienceListView plain(&controller(), DialogAudienceListView::plain);
    answered(kAudienceListPath);
    ASSERT_EQ(plain.model()->size(), 1);
    const RowLayout row = plain.delegate()->layoutInView(plain.list(), plain.model()->index(0));
    EXPECT_FALSE(row.contains(QStringLiteral("button:kick")));
    EXPECT_FALSE(row.contains(QStringLiteral("button:invite")));
    EXPECT_EQ(row.text(QStringLiteral("name")), QStringLiteral("Bob"));

    // From a free seat's sheet.
    auto *seatSheet = new voice_live::DialogMicSetView(controller().micList()[4], &controller(), false);
    startDetached(Navigator::showBottomSheet(screen, seatSheet), "test.seatSheet");
    test_wait::drain();
    // Taken before the invitation, so exactly one message may follow.
    const qsizetype sent = room()->sentData().size();
    ASSERT_TRUE(seatSheet->tap(QStringLiteral("邀请")));
    answered(kAudienceListPath);
    auto *list = qobject_cast<DialogAudienceListView *>(host().topWidget());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->mode(), DialogAudienceListView::invite);
    // Bob is the only one who can be invited, as the owner is left out of the list.
    ASSERT_EQ(list->model()->size(), 1);
    EXPECT_EQ(list->delegate()
                  ->layoutInView(list->list(), list->model()->index(0))
                  .text(QStringLiteral("button:invite")),
              QStringLiteral("邀请"));
    list->tapRow(0, QStringLiteral("button:invite"));
    test_wait::drain();
    // Closing the list must take off one sheet only, not the seat sheet it was opened from.
    EXPECT_EQ(host().topWidget(), seatSheet) << "the list closes, the seat sheet stays";
    EXPECT_EQ(toastCount("邀请成功，等待对方同意"), 1);
    const auto told = published(sent);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().first, 15);
    // Message 15 carries JSON as its content, because it has to name both the person and the seat.
    EXPECT_EQ(json_util::parse(told.first().second.toUtf8())->value("userId", std::string()), "b1");
    EXPECT_EQ(json_util::parse(told.first().second.toUtf8())->value("micId", std::string()), "5");
}

// The sex arrives as text: "1" and "0" have pictures of their own, and other values, "null" among
// them, get the neutral one. An age of "null" or an empty one leaves the text empty, without even
// the six spaces.
TEST(SexAgeWidgetTest, PictureBySexAndAgeAfterSixSpaces)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Case {
        const char *sex;
        const char *age;
        const char *picture;
        const char *text;
    };
    const Case cases[] = {{"1", "23", "icon_nan_1", "      23"},
                          {"0", "null", "icon_nv_1", ""},
                          {"null", "", "icon_moren_1", ""},
                          {"2", "5", "icon_moren_1", "      5"}};
    for (const Case &c : cases) {
        voice_live::SexAgeWidget badge(QString::fromUtf8(c.sex), QString::fromUtf8(c.age));
        EXPECT_EQ(badge.picture(), QString::fromUtf8(c.picture)) << c.sex;
        EXPECT_EQ(badge.text(), QString::fromUtf8(c.text)) << c.age;
        EXPECT_EQ(badge.width(), voice_live::SexAgeWidget::kWidth);
    }
}

// What the person sheet offers depends on whose it is and who looks.
TEST_F(AudienceSheetsTest, ThePersonSheetOffersWhatTheRoleAllows)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    as(ann);
    // Gives the room its three roles: Ann owns it, Cat is an administrator and Bob a plain
    // participant.
    ASSERT_TRUE(run(api().addOrRemoveLiveAdmin(roomNo, cat.uid)).isSuccess());
    joins(bob, QStringLiteral("2"));
    joins(cat, QStringLiteral("3"));
    struct Case {
        const char *what;
        const User *viewer;
        const User *person;
        const char *micId;
        // The three things the sheet may contain. A participant on a seat gets the plain button
        // for leaving it on the own sheet, while managers get the seat controls.
        bool leaveSeat;
        bool seatControls;
        bool report;
    };
    // Reporting is offered on the sheet of another person and missing on one's own. Seat controls
    // need a manager as the viewer and a seat to act on, so the administrator gets none on the
    // owner's sheet, where the seat id is "0".
    const Case cases[] = {
        {"the owner's, to an admin", &cat, &ann, "0", false, false, true},
        {"a participant's own", &bob, &bob, "2", true, false, false},
        {"an admin's own", &cat, &cat, "3", false, true, false},
        {"a seated participant's, to the owner", &ann, &bob, "2", false, true, true},
        {"a seated admin's, to a participant", &bob, &cat, "3", false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QPointer<voice_live::LiveAudioRoom> screen = open(*c.viewer, c.viewer == &ann);
        ASSERT_TRUE(screen);
        answered(kInfoPath);
        std::optional<voice_live::MicInformation> seat;
        // The id "0" stands for no seat in the list, so the sheet of the owner is built without
        // seat information.
        if (QString::fromUtf8(c.micId) != QStringLiteral("0"))
            seat = *controller().seatOf(QString::fromUtf8(c.micId));
        DialogRoomPeopleAdminView sheet(&controller(), c.person->uid, c.person->nickname,
                                        QString::fromUtf8(c.micId), seat);
        answered(kPersonInfoPath);
        EXPECT_EQ(sheet.nicknameLabel()->text(), c.person->nickname);
        EXPECT_EQ(sheet.leaveSeatButton() != nullptr, c.leaveSeat);
        EXPECT_EQ(sheet.seatControls() != nullptr, c.seatControls);
        EXPECT_EQ(sheet.reportLink() != nullptr, c.report);
        // The next case opens the room as another viewer. The running room must be left and torn
        // down first, and then its screen is taken off the host.
        run(controller().disconnect());
        ASSERT_TRUE(tornDown());
        host().pop();
        test_wait::drain();
    }
}

// The profile fills the badge and the lines; a refusal leaves them empty. "下麦旁听" leaves the seat and
// closes; the avatar opens the person's page over the room, which goes on unminimised.
TEST_F(AudienceSheetsTest, ThePersonSheetShowsTheProfileAndActs)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    // Stored before Bob opens the room, so the profile request of his sheet finds these values.
    dev().setUserRecord(bob.uid, Json{{"user_sex", "1"}, {"age", "23"}, {"whatsUp", "你好"}});
    joins(bob, QStringLiteral("2"));
    const QPointer<voice_live::LiveAudioRoom> screen = open(bob, false);
    ASSERT_TRUE(screen);
    answered(kInfoPath);

    // Queued for one request only: it meets the sheet built next, while the second sheet below
    // gets the real profile.
    dev().queueReply(kPersonInfoPath, refusal());
    DialogRoomPeopleAdminView refused(&controller(), ann.uid, QStringLiteral("Ann"), QStringLiteral("0"));
    answered(kPersonInfoPath);
    EXPECT_FALSE(refused.profile());
    // The name is handed in from outside, but the account number comes with the profile, so after
    // a refusal only its prefix is left.
    EXPECT_EQ(refused.accountLabel()->text(), QStringLiteral("ID:"));
    EXPECT_EQ(refused.signatureLabel()->text(), QString());
    EXPECT_EQ(refused.sexAge()->picture(), QStringLiteral("icon_moren_1"));
    EXPECT_EQ(refused.sexAge()->text(), QString());

    auto *sheet =
        new DialogRoomPeopleAdminView(&controller(), bob.uid, QStringLiteral("Bob"), QStringLiteral("2"),
                                      *controller().seatOf(QStringLiteral("2")));
    startDetached(Navigator::showBottomSheet(screen, sheet), "test.person");
    answered(kPersonInfoPath);
    ASSERT_TRUE(sheet->profile());
    EXPECT_EQ(sheet->sexAge()->picture(), QStringLiteral("icon_nan_1"));
    EXPECT_EQ(sheet->sexAge()->text(), QStringLiteral("      23"));
    EXPECT_EQ(sheet->accountLabel()->text(), QStringLiteral("ID:") + accountOf(bob));
    EXPECT_EQ(sheet->signatureLabel()->text(), QStringLiteral("你好"));
    // The avatar stands above the sheet's black body, centred.
    EXPECT_EQ(sheet->avatar()->geometry(),
              QRect((sheet->width() - DialogRoomPeopleAdminView::kAvatar) / 2, 0,
                    DialogRoomPeopleAdminView::kAvatar, DialogRoomPeopleAdminView::kAvatar));

    // Seat changes asked for before this point are not to be counted, so the number is taken just
    // before the tap.
    const int seatAsks = requests(kSeatChangePath);
    sheet->tapLeaveSeat();
    askedTimes(kSeatChangePath, seatAsks + 1);
    answered(kInfoPath);
    EXPECT_EQ(host().topWidget(), screen.data());
    // askedTimes() accepts more requests than named, so the exact number is checked here: one tap,
    // one request.
    ASSERT_EQ(requests(kSeatChangePath), seatAsks + 1);
    const Json left = lastParams(dev(), kSeatChangePath);
    // The value 2 goes out when a seat is left, together with the seat and the person.
    EXPECT_EQ(left.value("isUpSeat", 0), 2);
    EXPECT_EQ(left.value("roomSeat", std::string()), "2");
    EXPECT_EQ(left.value("userId", std::string()), "b1");
    // The seat is free on the client's side as well, not only at the service.
    EXPECT_FALSE(controller().myMic());

    // The host's face opens the owner's sheet; its avatar the owner's page, over the running room.
    screen->tapHost();
    test_wait::drain();
    auto *host_sheet = qobject_cast<DialogRoomPeopleAdminView *>(host().topWidget());
    ASSERT_NE(host_sheet, nullptr);
    // Bob is a participant looking at the owner, so no seat controls may appear.
    EXPECT_FALSE(host_sheet->seatControls());
    host_sheet->tapAvatar();
    ASSERT_TRUE(
        test_wait::until([&] { return qobject_cast<OtherDynamicsPeopleInfo *>(host().topWidget()); }));
    EXPECT_TRUE(screen);
    // Opening another page over the room must not leave it: the controller still runs, is not
    // minimised and keeps its connection.
    ASSERT_TRUE(LiveController::instance());
    EXPECT_FALSE(controller().isMinimized());
    EXPECT_EQ(room()->state(), MediaRoom::State::connected);
}

// A manager's tap on another user's line: the ban picker (the fifth entry lifts the ban) and the kick
// confirmation. Participants and one's own lines get nothing.
TEST_F(AudienceSheetsTest, ChatLineModerationBansAndKicks)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    joins(bob);
    const QPointer<voice_live::LiveAudioRoom> screen = open(ann, true);
    ASSERT_TRUE(screen);
    answered(kInfoPath);
    listenForToasts();
    lineFrom(bob, "hi");
    ASSERT_FALSE(controller().chatList().empty());
    // A copy of Bob's line, used again further down to open the moderation without another tap on
    // the screen.
    const voice_live::LiveChatEntity bobs = controller().chatList().back();
    voice_live::LiveChatEntity own = bobs;
    // Ann is a manager, so with her own id on the line only the rule about one's own lines can
    // refuse it.
    own.userId = ann.uid;
    EXPECT_FALSE(voice_live::line_moderation::open(screen, &controller(), own));
    EXPECT_EQ(host().topWidget(), screen.data());

    // Lifting a ban: banSpeechType 0, message 18, "操作成功".
    const qsizetype sent = room()->sentData().size();
    // The line that arrived last stands at the end of the list, hence the size minus one.
    screen->tapChatLine(int(controller().chatList().size()) - 1, QStringLiteral("bubble"));
    test_wait::drain();
    auto *sheet = qobject_cast<ChoiceSheet *>(host().topWidget());
    ASSERT_NE(sheet, nullptr);
    sheet->findChild<QPushButton *>(QStringLiteral("moderationMute"))->click();
    test_wait::drain();
    EXPECT_EQ(host().topWidget(), screen.data()) << "the choice closes the sheet";
    // The picker does not open together with the choice but only after this delay, so the clock
    // has to be moved before it can be found.
    advance(voice_live::line_moderation::followDelay);
    auto *picker = qobject_cast<BottomPickerSheet *>(host().topWidget());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->list()->count(), 5);
    // Index 4 is the fifth and last entry, the one that lifts the ban.
    picker->setCurrentIndex(4);
    picker->confirmButton()->click();
    askedTimes(kBanSpeechPath, 1);
    EXPECT_EQ(lastParams(dev(), kBanSpeechPath).value("banSpeechType", -1), 0);
    EXPECT_EQ(lastParams(dev(), kBanSpeechPath).value("userId", std::string()), "b1");
    // The room is told with message 18 and the id of the person concerned.
    EXPECT_EQ(published(sent), (QList<QPair<std::int64_t, QString>>{{18, bob.uid}}));
    EXPECT_EQ(toastCount("操作成功"), 1);

    // A refused ban: no toast, no message.
    dev().queueReply(kBanSpeechPath, refusal());
    ASSERT_TRUE(voice_live::line_moderation::open(screen, &controller(), bobs));
    test_wait::drain();
    qobject_cast<ChoiceSheet *>(host().topWidget())
        ->findChild<QPushButton *>(QStringLiteral("moderationMute"))
        ->click();
    advance(voice_live::line_moderation::followDelay);
    picker = qobject_cast<BottomPickerSheet *>(host().topWidget());
    ASSERT_NE(picker, nullptr);
    picker->setCurrentIndex(0);
    picker->confirmButton()->click();
    askedTimes(kBanSpeechPath, 2);
    // Still the one message and the one toast from the ban lifted above, so the refused ban added
    // neither.
    EXPECT_EQ(published(sent).size(), 1);
    EXPECT_EQ(toastCount("操作成功"), 1);

    // The kick asks first.
    ASSERT_TRUE(voice_live::line_moderation::open(screen, &controller(), bobs));
    test_wait::drain();
    qobject_cast<ChoiceSheet *>(host().topWidget())
        ->findChild<QPushButton *>(QStringLiteral("moderationKick"))
        ->click();
    // The confirmation follows the choice after the same delay as the picker.
    advance(voice_live::line_moderation::followDelay);
    auto *confirm = qobject_cast<ConfirmDialog *>(host().topWidget());
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->titleLabel()->text(), QStringLiteral("提示"));
    EXPECT_EQ(confirm->messageLabel()->text(), QStringLiteral("确定要踢出该用户？"));
    confirm->confirmButton()->click();
    // This is the first kick request of the test, so choosing the entry alone has sent nothing.
    askedTimes(kKickOutPath, 1);
    EXPECT_EQ(lastParams(dev(), kKickOutPath).value("userId", std::string()), "b1");
    // The same message 5 that a kick from the audience list publishes.
    EXPECT_EQ(published(sent).back(), (QPair<std::int64_t, QString>{5, bob.uid}));
    EXPECT_EQ(host().topWidget(), screen.data());
}

// A participant gets no sheet; and should a participant's client ask anyway, the service refuses and the
// room hears nothing.
TEST_F(AudienceSheetsTest, ParticipantsCannotModerate)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    joins(bob);
    joins(cat);
    const QPointer<voice_live::LiveAudioRoom> screen = open(bob, false);
    ASSERT_TRUE(screen);
    answered(kInfoPath);
    lineFrom(cat, "hello");
    ASSERT_FALSE(controller().chatList().empty());
    screen->tapChatLine(int(controller().chatList().size()) - 1, QStringLiteral("bubble"));
    test_wait::drain();
    // The tap on another person's line changes nothing on the screen, since Bob has no managing
    // role.
    EXPECT_EQ(host().topWidget(), screen.data());

    const qsizetype sent = room()->sentData().size();
    // Goes past the screen and calls the controller directly, so here it is the service that says
    // no. The ban reports the failure as false, and neither call may publish a message.
    EXPECT_FALSE(run(controller().banUser(cat.uid, 1)));
    run(controller().kickUser(cat.uid));
    EXPECT_EQ(published(sent).size(), 0);
    // The room is asked about as Ann. The three people counted are Ann, Bob and Cat, so the kick
    // that Bob tried had no effect.
    as(ann);
    EXPECT_EQ(run(api().getLiveRoomDetail(kCode))
                  .read<Json>(ReadMode::strict, Decrypt::no)
                  .value->value("userCount", 0),
              3)
        << "nobody was removed";
}

} // namespace
} // namespace meeting_room_test
