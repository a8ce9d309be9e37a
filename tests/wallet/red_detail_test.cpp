// The red packet's detail (records read, best luck, the claimed line, what each viewer sees) against the
// devservice, and the claim dialog with its payment gate.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "app/http/http_request.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_toast.h"
#include "app/utils/toast_bubble.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/chat_json_error.h"
#include "app/views/chat/entity/chat_record.h"
#include "app/views/chat/red/controller/red_detail_controller.h"
#include "app/views/chat/red/dialog_grab_red.h"
#include "app/views/chat/red/model/red_grab_list_model.h"
#include "app/views/chat/red/model/red_packet_detail_model.h"
#include "app/views/chat/red/red_packet_detail_view.h"
#include "app/views/chat/red/red_packet_tap.h"
#include "app/views/chat/red/view/red_grab_rows.h"
#include "app/views/chat/red/view/red_packet_record_view.h"
#include "devservice/red_notice_endpoints.h"
#include "tests/chat/qstring_printer.h"
#include "tests/wallet/red_wallet_fixture.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace red_detail_test {

namespace {

// The query behind the detail page. The tests count its requests to tell whether a page has asked.
const QString kInfoPath = QStringLiteral("io-user/api/redEnvelope/queryInfo");

// One claim under the first key names. The nickname is "N" plus the id, so "a" appears as "Na",
// and there is no avatar key, which makes the rows fall back to the receiver's id.
Json claim(const char *uid, const char *amount, bool lucky = false)
{
    return Json{{"receiverId", uid},
                {"receiverNickname", std::string("N") + uid},
                {"amount", amount},
                {"lucky", lucky},
                {"createTime", "2026-12-01 10:00"}};
}

class RedDetailTest : public RedWalletFixture {
protected:
    // Opens the detail page of packet `id` and waits until its query has been answered.
    RedPacketDetailView *openDetail(const QString &id, const QString &avatar = QStringLiteral("s1"),
                                    const QString &name = QStringLiteral("小李"))
    {
        // Counted before the page opens. The wait then needs one request more than this and no
        // request under way, so an earlier page's answered query cannot end it too soon.
        const qsizetype asked = dev().requestsFor(kInfoPath).size();
        auto *page = new RedPacketDetailView(RedPacketArguments{avatar, name, id, std::nullopt});
        root->pushPage(page, Navigator::Transition::none);
        EXPECT_TRUE(test_wait::until([&] {
            return dev().requestsFor(kInfoPath).size() > asked && http_request::_requestingList().isEmpty();
        }));
        // The reply has arrived by now; this lets the page take it over before the caller reads
        // its labels and rows.
        test_wait::drain();
        return page;
    }

    // The painted rows' texts, region by region.
    static RowLayout rowLayout(RedPacketDetailView *page, int row)
    {
        // The rows are painted by a delegate and have no labels to look up, so the tests read the
        // layout the delegate computes for a row in this view.
        return page->claimsDelegate()->layoutInView(page->claimsView(), page->claimsModel()->index(row));
    }
};

} // namespace

// Checks the two records without a page: reading under several key names, writing back, and the
// refusal of wrong kinds.
TEST(RedDetailRecords, EachKeyAndItsAlternativesAreReadAndWrittenUnderTheFirstName)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // The keys stand in the order in which toJson() is expected to write them. groupId, type and
    // remainingAmount come as numbers here although the model holds them as text.
    const Json first =
        Json::parse(R"({"id":7,"senderId":"u1","content":"c","title":"t","useNum":2,"groupId":9,
        "targetUserId":"x","targetNickname":"n","type":2,"subType":1,"totalAmount":"3.00","totalCount":3,
        "remainingAmount":1.5,"remainingCount":1,"status":1,"remark":"r","expireTime":"e","createTime":"c2",
        "updateTime":{"a":1},"delFlag":0,"isClick":true,"received":true})");
    const RedPacketDetailModel a = RedPacketDetailModel::fromJson(first);
    EXPECT_EQ(a.id, 7);
    EXPECT_EQ(a.groupId, QStringLiteral("9"));
    EXPECT_EQ(a.type, QStringLiteral("2"));
    EXPECT_EQ(a.remainingAmount, QStringLiteral("1.5"));
    // updateTime is kept as the JSON it came as, so even an object survives.
    EXPECT_EQ(a.updateTime, Json::parse(R"({"a":1})"));
    EXPECT_TRUE(a.isClick && a.received);
    Json written = a.toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    // Comparing the vectors checks the order as well as the names. The order is not alphabetical,
    // so Json must keep the order of insertion.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "id",          "senderId",     "content",         "title",          "useNum",
                        "groupId",     "targetUserId", "targetNickname",  "type",           "subType",
                        "totalAmount", "totalCount",   "remainingAmount", "remainingCount", "status",
                        "remark",      "expireTime",   "createTime",      "updateTime",     "delFlag",
                        "isClick",     "received"}));
    // Reading what was written must give an equal record, which also covers the fields not checked
    // one by one above.
    EXPECT_EQ(RedPacketDetailModel::fromJson(written), a);

    // The alternatives, each taken only when the names before it are missing or null.
    const RedPacketDetailModel b = RedPacketDetailModel::fromJson(
        Json::parse(R"({"senderId":null,"srcUid":"u2","totalPrice":"8","totalNum":4,"residuePrice":"2.5"})"));
    // senderId is present but null, so the reading moves on to srcUid.
    EXPECT_EQ(b.senderId, QStringLiteral("u2"));
    EXPECT_EQ(b.totalAmount, QStringLiteral("8"));
    EXPECT_EQ(b.totalCount, 4);
    EXPECT_EQ(b.remainingAmount, QStringLiteral("2.5"));
    EXPECT_EQ(b.targetNickname, QString());
    EXPECT_FALSE(b.isClick || b.received);
    // The third name for the sender, reached because both others are missing; the number 5 becomes
    // the text "5".
    EXPECT_EQ(RedPacketDetailModel::fromJson(Json::parse(R"({"sendUid":5})")).senderId, QStringLiteral("5"));
    const Json empty = RedPacketDetailModel().toJson();
    // An unset id and updateTime are written as null, while an unset nickname is written as an
    // empty text.
    EXPECT_TRUE(empty["id"].is_null() && empty["updateTime"].is_null());
    EXPECT_EQ(empty["targetNickname"], "");

    const RedGrabListModel g = RedGrabListModel::fromJson(Json::parse(
        R"({"uid":12,"uname":"甲","best":true,"price":0.5,"receiverAvatar":"k","createTime":"t"})"));
    // Here uid, uname, best and price stand in for receiverId, receiverNickname, lucky and amount.
    // The numbers 12 and 0.5 are taken over as text.
    EXPECT_EQ(g, (RedGrabListModel{QStringLiteral("12"), QStringLiteral("甲"), QStringLiteral("k"), true,
                                   QStringLiteral("0.5"), QStringLiteral("t")}));
    // The dumped text fixes the names, their order and the kinds: the id read as the number 12
    // goes out as "12".
    EXPECT_EQ(
        json_util::dump(g.toJson()),
        QStringLiteral(R"({"receiverId":"12","receiverNickname":"甲","receiverAvatar":"k","lucky":true,)"
                       R"("amount":"0.5","createTime":"t"})"));

    // "Must be" keys refuse another kind; text-form keys take any.
    for (const char *bad : {R"({"id":"7"})", R"({"totalNum":"4"})", R"({"title":3})", R"({"status":1.5})"})
        EXPECT_THROW(RedPacketDetailModel::fromJson(Json::parse(bad)), ChatJsonError) << bad;
    // A numeric uname is refused although a numeric uid was accepted above, so the strictness is
    // set key by key. An array in place of the object is refused too.
    for (const char *bad : {R"({"lucky":"yes"})", R"({"uname":1})", R"([])"})
        EXPECT_THROW(RedGrabListModel::fromJson(Json::parse(bad)), ChatJsonError) << bad;
}

// Sends each reply through the devservice and compares the controller's records with the labels
// and painted rows, so a mismatch between the two would show.
TEST_F(RedDetailTest, TheDetailFollowsTheReplyForEachViewer)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Case {
        const char *name;
        Json data;
        // What the page shows.
        const char *price;
        // Claimed count over total count, then either the amount left or the text for an emptied
        // packet.
        const char *redText;
        // The expected best-luck marks in row order. Its size is also the expected number of
        // claims, so an empty list means no rows.
        std::vector<bool> lucky;
        // Whether the viewer's own claim is found among the records.
        bool mine;
    };
    // The reply marks the smallest claim, b with 0.50. This lets the rows tell the reply's mark
    // from one worked out by amount, which would fall on a and c with 1.00 each.
    const Json three = Json::array({claim("a", "1.00"), claim("b", "0.50", true), claim("c", "1.00")});
    // 50001 is the viewer, so this list has a claim of their own; it is also the larger of the
    // two.
    const Json withMe = Json::array({claim("a", "0.20"), claim("50001", "0.80")});
    // The claimed number is total minus remaining when both are known: 5 - 2 gives 3/5. With the
    // counts missing, the three claims are counted and the total shows as 0, giving 3/0. Marks are
    // worked out anew when remainingCount is 0; in the row without that key the reply's marks
    // stay, although its remaining amount of 0 already makes it read as emptied. Amounts that are
    // no numbers count as 0, so "abc" left means emptied and 0.01 beats "x". A null recordList
    // gives way to list.
    const Case cases[] = {
        {"finished: ties marked, reply's mark replaced",
         Json{{"senderId", "s1"},
              {"totalCount", 3},
              {"remainingCount", 0},
              {"remainingAmount", "0.00"},
              {"totalAmount", "2.50"},
              {"list", three}},
         "已抢完",
         "已领取3/3, 已抢完!",
         {true, false, true},
         false},
        {"still open: the reply's marks",
         Json{{"senderId", "s1"},
              {"totalCount", 4},
              {"remainingCount", 1},
              {"remainingAmount", "0.70"},
              {"list", three}},
         "已抢完",
         "已领取3/4, 剩余0.70",
         {false, true, false},
         false},
        {"used from the counts",
         Json{{"senderId", "s1"}, {"totalCount", 5}, {"remainingCount", 2}, {"remainingAmount", "1.20"}},
         "已抢完",
         "已领取3/5, 剩余1.20",
         {},
         false},
        {"used from the claims, under another list name",
         Json{{"senderId", "s1"}, {"remainingAmount", "0"}, {"grabList", three}},
         "已抢完",
         "已领取3/0, 已抢完!",
         {false, true, false},
         false},
        {"the sender who did not claim sees the total",
         Json{{"srcUid", "50001"},
              {"totalPrice", "6.66"},
              {"totalNum", 2},
              {"remainingCount", 2},
              {"residuePrice", "6.66"},
              {"recordList", nullptr},
              {"list", Json::array()}},
         "6.66元",
         "已领取0/2, 剩余6.66",
         {},
         false},
        {"the claimer sees the own amount",
         Json{{"senderId", "s1"},
              {"totalCount", 2},
              {"remainingCount", 0},
              {"remainingAmount", "0.00"},
              {"recordList", withMe}},
         "0.80元",
         "已领取2/2, 已抢完!",
         {false, true},
         true},
        {"an amount that is no number counts as 0",
         Json{{"senderId", "s1"},
              {"remainingCount", 0},
              {"remainingAmount", "abc"},
              {"list", Json::array({claim("a", "x"), claim("b", "0.01")})}},
         "已抢完",
         "已领取2/0, 已抢完!",
         {false, true},
         false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new id for each row, r1, r2 and so on, keeps its reply and its request apart from
        // those of the rows before.
        const QString id = QStringLiteral("r%1").arg(++n);
        // Sent enciphered, so the rows also check that the detail is deciphered before it is read.
        RedNoticeEndpoints::of(dev()).setRedInfo(id, c.data, /*enciphered=*/true);
        RedPacketDetailView *page = openDetail(id);
        const QList<DevService::Request> asked = dev().requestsFor(kInfoPath);
        ASSERT_FALSE(asked.isEmpty());
        // The last request belongs to the page just opened; it must carry the packet's id and the
        // viewer's.
        EXPECT_EQ(asked.last().query.queryItemValue(QStringLiteral("id")), id);
        EXPECT_EQ(asked.last().query.queryItemValue(QStringLiteral("uid")), kMe);
        RedDetailController *controller = page->controller();
        ASSERT_TRUE(controller->detail().has_value());
        EXPECT_EQ(page->priceLabel()->text(), QString::fromUtf8(c.price));
        EXPECT_EQ(page->redTextLabel()->text(), QString::fromUtf8(c.redText));
        // Both sizes are asserted because the loop below indexes the records and the rows by the
        // expected marks.
        ASSERT_EQ(controller->records().size(), qsizetype(c.lucky.size()));
        ASSERT_EQ(page->claimsModel()->rowCount(), int(c.lucky.size()));
        for (int i = 0; i < int(c.lucky.size()); ++i) {
            // An unset mark counts as not lucky.
            EXPECT_EQ(controller->records()[i].lucky.value_or(false), c.lucky[i]) << i;
            const RowLayout row = rowLayout(page, i);
            EXPECT_EQ(row.text(QStringLiteral("note")), c.lucky[i] ? QStringLiteral("手气最佳") : QString())
                << i;
            // The icon must be missing from the layout, not just empty, when the row is not the
            // luckiest.
            EXPECT_EQ(row.contains(QStringLiteral("luckIcon")), c.lucky[i]) << i;
            EXPECT_EQ(row.text(QStringLiteral("amount")),
                      controller->records()[i].amount.value_or(QString()) + QStringLiteral("元"));
        }
        EXPECT_EQ(controller->myRecord().has_value(), c.mine);
        // Takes the page away before the next row, so that topmost page and running work belong to
        // one case at a time.
        root->pop();
        test_wait::drain();
    }
}

TEST_F(RedDetailTest, WhatTheHeaderShowsAndWhatAFailedOrMistypedReplyLeaves)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // The sender and the content differ from what openDetail() passes as arguments, so the header
    // shows which of the two wins. Neither useNum nor totalCount is given.
    RedNoticeEndpoints::of(dev()).setRedInfo(QStringLiteral("h1"),
                                             Json{{"senderId", "s9"},
                                                  {"content", "老王的红包"},
                                                  {"remark", "大吉"},
                                                  {"remainingCount", 0},
                                                  {"list", Json::array({claim("a", "1"), claim("b", "2")})}});
    RedPacketDetailView *page = openDetail(QStringLiteral("h1"));
    // The reply's sender replaces "s1" from the arguments, and its content replaces the name "小李".
    EXPECT_EQ(page->avatarKey(), QStringLiteral("s9"));
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("老王的红包"));
    EXPECT_EQ(page->greetingLabel()->text(), QStringLiteral("大吉"));
    EXPECT_EQ(rowLayout(page, 0).text(QStringLiteral("name")), QStringLiteral("Na"));
    EXPECT_EQ(rowLayout(page, 1).text(QStringLiteral("time")), QStringLiteral("2026-12-01 10:00"));
    // The claim has no avatar key, so the row uses the receiver's id "b" for the picture.
    EXPECT_EQ(rowLayout(page, 1).text(QStringLiteral("avatar")), QStringLiteral("b"));
    // Filled in from the two claims, as the reply names no used count.
    EXPECT_EQ(page->controller()->detail()->useNum, 2);

    // A failure, a mistyped id and an element that is no object: the arguments stay, nothing crashes.
    RedNoticeEndpoints::of(dev()).setRedInfoFailure(QStringLiteral("h2"), 10001);
    // The id is a text where the record demands an integer. That rejects the whole detail, so the
    // valid senderId beside it is not taken over either.
    RedNoticeEndpoints::of(dev()).setRedInfo(QStringLiteral("h3"), Json{{"id", "7"}, {"senderId", "s9"}});
    // Here the header fields are sound and one list element is not. The detail is kept, but the
    // list is dropped as a whole: no row is expected, not even for the good claim.
    RedNoticeEndpoints::of(dev()).setRedInfo(
        QStringLiteral("h4"),
        Json{{"senderId", "s9"}, {"title", "t"}, {"list", Json::array({claim("a", "1"), 5})}});
    for (const char *id : {"h2", "h3"}) {
        SCOPED_TRACE(id);
        // The empty name makes the label fall back to a fixed text, and "s7" differs from the
        // replies' "s9", so a value taken from a rejected reply would show.
        RedPacketDetailView *failed = openDetail(QString::fromLatin1(id), QStringLiteral("s7"), QString());
        EXPECT_FALSE(failed->controller()->detail().has_value());
        EXPECT_EQ(failed->avatarKey(), QStringLiteral("s7"));
        EXPECT_EQ(failed->nameLabel()->text(), QStringLiteral("发出的红包"));
        EXPECT_EQ(failed->claimsModel()->rowCount(), 0);
        // isHidden() tells that the label itself was hidden; a merely invisible parent would not
        // satisfy it.
        EXPECT_TRUE(failed->priceLabel()->isHidden());
        EXPECT_EQ(failed->redTextLabel()->text(), QString());
    }
    RedPacketDetailView *partial =
        openDetail(QStringLiteral("h4"), QStringLiteral("s7"), QStringLiteral("小李"));
    ASSERT_TRUE(partial->controller()->detail().has_value());
    // The reply has no remark, so the greeting uses the title. It has no content either, so the
    // name stays the one from the arguments.
    EXPECT_EQ(partial->greetingLabel()->text(), QStringLiteral("t"));
    EXPECT_EQ(partial->nameLabel()->text(), QStringLiteral("小李"));
    EXPECT_EQ(partial->claimsModel()->rowCount(), 0);

    // Without an id nothing is asked.
    const qsizetype asked = dev().requestsFor(kInfoPath).size();
    // Pushed by hand because openDetail() waits for a query, and without an id none is sent.
    root->pushPage(new RedPacketDetailView(RedPacketArguments{QStringLiteral("s1"), QStringLiteral("n"),
                                                              std::nullopt, std::nullopt}),
                   Navigator::Transition::none);
    test_wait::drain();
    EXPECT_EQ(dev().requestsFor(kInfoPath).size(), asked);

    // "红包记录" opens the records.
    QTest::mouseClick(topPageAs<RedPacketDetailView>()->recordsButton(), Qt::LeftButton);
    // The records must be reachable even from this page, which has no detail loaded.
    EXPECT_TRUE(test_wait::until([this] { return topPageAs<RedPacketRecordView>() != nullptr; }));
}

// Goes through the packet states the dialog can meet. An open packet leads to the gate, the others
// to the detail page.
TEST_F(RedDetailTest, TheDialogShowsWhyAPacketCannotBeOpenedAndTheGateStopsTheOpenButton)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Case {
        const char *status; // nullptr: none
        // The dialog's own state number, where 0 means the packet can be opened.
        int statusInt;
        const char *middle;
    };
    // The packet's status texts map to one less than their number: "1" to 0, "2" to 1, "3" to 2. A
    // packet without a status is treated as expired. Only an open packet shows its title in the
    // middle; the others give the reason.
    const Case cases[] = {{"1", 0, "恭喜发财"},
                          {"2", 1, "手慢了,红包派完了"},
                          {"3", 2, "红包已过期"},
                          {nullptr, 2, "红包已过期"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status ? c.status : "none");
        SendRedBean packet;
        packet.id = QStringLiteral("p9");
        packet.title = QStringLiteral("恭喜发财");
        if (c.status)
            packet.status = QString::fromLatin1(c.status);
        // The id argument is left empty and the packet carries "p9", so the detail page below must
        // get its id from the packet.
        auto *dialog = new DialogGrabRed(
            RedPacketArguments{QStringLiteral("s1"), QStringLiteral("小李"), std::nullopt, packet});
        root->showDialogEntry(dialog);
        test_wait::drain();
        EXPECT_EQ(dialog->status(), c.statusInt);
        EXPECT_EQ(dialog->senderLabel()->text(), QStringLiteral("小李发出的红包"));
        EXPECT_EQ(dialog->middleLabel()->text(), QString::fromUtf8(c.middle));
        // The button that does not apply is not created at all, so a caller has to expect a null
        // pointer. One of the two exists in each state.
        EXPECT_EQ(dialog->openButton() != nullptr, c.statusInt == 0);
        EXPECT_EQ(dialog->detailButton() != nullptr, c.statusInt != 0);
        if (c.statusInt == 0) {
            // Cleared before the click, so that a request found afterwards comes from the open
            // button or the claim.
            dev().clearRequests();
            QTest::mouseClick(dialog->openButton(), Qt::LeftButton);
            test_wait::drain();
            // The message is looked up on the dialog's own host, so one shown on the page beneath
            // would not count.
            QWidget *host = root->hostOf(dialog);
            auto *bubble = qobject_cast<ToastBubble *>(TextToast::current(host));
            ASSERT_NE(bubble, nullptr);
            EXPECT_EQ(bubble->text(), QStringLiteral("请在App端支付购买"));
            // One bubble here and no IMToast below: the message may not be doubled or also go out
            // through the other kind of toast.
            EXPECT_EQ(host->findChildren<ToastBubble *>().size(), 1);
            EXPECT_EQ(IMToast::currentToast(), nullptr);
            EXPECT_TRUE(dev().requests().isEmpty());
            EXPECT_EQ(topDialog(), dialog);
            // Behind the gate the claim is answered locally and refused: the dialog stays, nothing is sent.
            startDetached(dialog->grab(), "test: grab");
            test_wait::drain();
            // The same dialog is still on top, so the refused claim neither closed it nor put
            // another in front of it.
            EXPECT_EQ(topDialog(), dialog);
            EXPECT_TRUE(dev().requests().isEmpty());
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("grab.close")), Qt::LeftButton);
        } else {
            // Set before the click, since the detail page sends its query as soon as it opens.
            RedNoticeEndpoints::of(dev()).setRedInfo(QStringLiteral("p9"), Json{{"senderId", "s1"}});
            QTest::mouseClick(dialog->detailButton(), Qt::LeftButton);
            ASSERT_TRUE(test_wait::until([this] { return topPageAs<RedPacketDetailView>() != nullptr; }));
            // The dialog must have closed on the way and may not lie over the new page.
            EXPECT_EQ(topDialog(), nullptr);
            // A reference into the page, valid until the page is popped below, so the checks on it
            // have to come first.
            const RedPacketArguments &a = topPageAs<RedPacketDetailView>()->arguments();
            EXPECT_EQ(a.avatar, QStringLiteral("s1"));
            EXPECT_EQ(a.name, QStringLiteral("小李"));
            EXPECT_EQ(a.id, QStringLiteral("p9"));
            // Lets the page's query end before the page goes, so that it does not run on into the
            // next row.
            test_wait::until([] { return http_request::_requestingList().isEmpty(); });
            root->pop();
        }
        test_wait::drain();
        // Holds for both branches: closed by its button, or by the way to the detail.
        EXPECT_EQ(topDialog(), nullptr);
    }
}

// As a user meets them: packets in a group chat, one already claimed and one still closed, tapped with the
// chat's own openers; the detail leads on to the records.
TEST_F(RedDetailTest, TappedPacketsOpenTheDetailOrTheDialogAndTheDetailLeadsToTheRecords)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // The service tells the two packets apart: "got" is reported as received and "open" as not.
    // The messages tapped below differ just in their ids and both claim status "1", so the outcome
    // has to come from the service's reply.
    RedNoticeEndpoints &red = RedNoticeEndpoints::of(dev());
    red.setRedStatus(QStringLiteral("got"), Json{{"received", true}, {"status", "2"}}, true);
    red.setRedStatus(QStringLiteral("open"), Json{{"receive", false}, {"status", "1"}});
    // Two claims of two, nothing left, and 0.66 of it for the viewer 50001. Title, remark and
    // content are left out, so the page has to fall back for its header.
    red.setRedInfo(QStringLiteral("got"),
                   Json{{"senderId", "s1"},
                        {"totalCount", 2},
                        {"remainingCount", 0},
                        {"remainingAmount", "0"},
                        {"list", Json::array({claim("50001", "0.66"), claim("b", "1.34")})}});
    // Builds the chat message for a packet and taps it, then blocks until the outcome is known.
    // What the tap opened is on screen when it returns.
    auto tap = [this](const char *id) {
        ChatRecord r;
        r.msgType = 12;
        r.text =
            QStringLiteral(R"({"id":"%1","srcUid":"s1","srcName":"老王","title":"大吉大利","status":"1"})")
                .arg(QLatin1String(id));
        r.senderId = QStringLiteral("s1");
        r.chatType = 2;
        r.gId = QStringLiteral("g1");
        // The id doubles as the fingerprint, so the two messages do not pass for one.
        r.fingerPrintOfProtocal = QString::fromLatin1(id);
        // Empty until the tap has finished, which is what the wait below looks for.
        std::optional<red_packet_tap::Outcome> outcome;
        // A coroutine lambda reads its captures from the lambda object. It is therefore kept in a
        // named variable and waited for, as a temporary would be gone when the tap resumes.
        auto tapping = [&]() -> QCoro::Task<void> {
            outcome = co_await red_packet_tap::tap(QPointer<QWidget>(root->topPage()), r,
                                                   QStringLiteral("g1"), 2, kMe);
        };
        startDetached(tapping(), "test: tap");
        EXPECT_TRUE(test_wait::until([&] { return outcome.has_value(); }));
        // If the wait runs out, the result is none, which matches neither expected outcome, so the
        // caller's check fails as well.
        return outcome.value_or(red_packet_tap::Outcome::none);
    };

    // The unclaimed packet is tapped first; its dialog has to be closed again before the other
    // tap.
    EXPECT_EQ(tap("open"), red_packet_tap::Outcome::grab);
    auto *dialog = qobject_cast<DialogGrabRed *>(topDialog());
    ASSERT_NE(dialog, nullptr);
    // Title and sender come from the message text, where srcName is "老王".
    EXPECT_EQ(dialog->middleLabel()->text(), QStringLiteral("大吉大利"));
    EXPECT_EQ(dialog->senderLabel()->text(), QStringLiteral("老王发出的红包"));
    ASSERT_NE(dialog->openButton(), nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("grab.close")), Qt::LeftButton);
    // The next tap starts from the top page, so the dialog must be gone by then.
    ASSERT_TRUE(test_wait::until([this] { return topDialog() == nullptr; }));

    EXPECT_EQ(tap("got"), red_packet_tap::Outcome::detail);
    // Waits for the reply as well as the page, because the labels below are filled from it. The
    // page is checked for null first, as the condition also runs before it has opened.
    ASSERT_TRUE(test_wait::until([this] {
        auto *page = topPageAs<RedPacketDetailView>();
        return page && page->controller()->detail().has_value();
    }));
    auto *detail = topPageAs<RedPacketDetailView>();
    // The viewer's own share, not the packet's total.
    EXPECT_EQ(detail->priceLabel()->text(), QStringLiteral("0.66元"));
    EXPECT_EQ(detail->redTextLabel()->text(), QStringLiteral("已领取2/2, 已抢完!"));
    // The reply has no content, so the sender's name carried over from the tapped message remains.
    EXPECT_EQ(detail->nameLabel()->text(), QStringLiteral("老王"));
    EXPECT_EQ(detail->greetingLabel()->text(), QString()); // the reply has neither title nor remark
    QTest::mouseClick(detail->recordsButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([this] { return topPageAs<RedPacketRecordView>() != nullptr; }));
    // The records page being on top does not yet mean it has asked, so its query is waited for
    // separately.
    EXPECT_TRUE(test_wait::until([this] {
        return !dev()
                    .requestsFor(QStringLiteral("io-user/api/redEnvelopeRecord/getRedEnvelopeQuery"))
                    .isEmpty();
    }));
    // Waits for open requests to be answered, so that no reply arrives after the test's pages are
    // gone.
    test_wait::until([] { return http_request::_requestingList().isEmpty(); });
    // ChatVM is one shared instance, so what the taps left in it would otherwise be there for the
    // tests that follow.
    ChatVM::instance().clearAll();
}

} // namespace red_detail_test
