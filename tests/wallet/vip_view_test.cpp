// The VIP centre against the devservice's price lists: the durations of each level, the selection, the
// privileges' limits, the bottom bar and its payment gate, the agreement and the way to the auto reply.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/utils/im_toast.h"
#include "app/views/my/api_vip_kp.h"
#include "app/views/my/license_agreement_page.h"
#include "app/views/my/model/vip_category_kp_model.h"
#include "app/views/my/set/auto_reply_setting_page.h"
#include "app/views/my/vip_view.h"
#include "devservice/vip_endpoints.h"
#include "l10n/s.h"
#include "tests/chat/qstring_printer.h"
#include "tests/wallet/red_wallet_fixture.h"

namespace vip_view_test {

namespace {

// The same text picks out the recorded requests, holds their replies and releases them, so these
// steps all address one endpoint.
const QString kPriceListPath = QStringLiteral("io-user/api/usersviptype/selectUsersVipType");

// Builds one entry of a price list. The coin price goes into ext1, which the card shows as "金币300"
// for "300". Further keys come through extra: {{"ext3", 8000}} gives that duration a friend limit
// of its own, and without it the entry has no limits and the page falls back on those of the
// level.
Json duration(const char *id, const char *name, const char *coins, const Json &extra = Json::object())
{
    Json item{{"id", id}, {"vipTimeName", name}, {"ext1", coins}};
    // Merged last, so a key in extra replaces one set above; the default empty object changes
    // nothing.
    item.update(extra);
    return item;
}

// Tests script the price lists through vip() before the page asks for them, then drive the page
// with real clicks and compare what it shows with what the devservice recorded.
class VipViewTest : public RedWalletFixture {
protected:
    VipEndpoints &vip() { return VipEndpoints::of(dev()); }

    // The returned page has its first price list behind it: settle() runs before the loading flag
    // is checked. A test that needs a special list for the first level must therefore set it
    // before this call, and one that wants to hold a later reply must start holding after it.
    VipView *openVip()
    {
        auto *page = new VipView;
        root->pushPage(page, Navigator::Transition::none);
        settle();
        // An EXPECT and not an ASSERT, because the fatal form of gtest returns without a value and
        // so does not compile in a function that returns a pointer.
        EXPECT_FALSE(page->isLoading());
        return page;
    }

    // The vipType of each price-list request, in order.
    QStringList askedLevels()
    {
        // Repeated requests are kept as repeated entries, so comparing the whole list proves the
        // order and also that nothing was asked twice.
        QStringList levels;
        for (const DevService::Request &request : dev().requestsFor(kPriceListPath))
            levels << DevService::paramText(request.params(), "vipType");
        return levels;
    }

    // A card without the named label gives a null string. That differs from the texts expected
    // here, so the comparison fails with a readable message where a null pointer would have ended
    // the run.
    static QString cardText(QPushButton *card, const char *name)
    {
        auto *label = card->findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QString();
    }

    // One flag for each card in display order, such as ("x", "-") when the first of two is
    // selected. Comparing the full list shows that the right card is marked and also that the
    // earlier one lost its mark. A card on which the property was not set reads as "-".
    static QStringList selectedFlags(VipView *page)
    {
        QStringList flags;
        for (QPushButton *card : page->durationCards())
            flags << (card->property("selected").toBool() ? QStringLiteral("x") : QStringLiteral("-"));
        return flags;
    }

    // Positions used by the tests: 0 to 2 are the fixed texts for auto reply, badge and name, 3 is
    // the friend limit, 4 the group size and 5 the bubble. Only 3 and 4 depend on the level and
    // the selected duration.
    static QString subtitle(VipView *page, int index) { return page->privilegeSubtitles().at(index)->text(); }
};

} // namespace

// The price falls through ext1, vipPrice and money to "0", with the text "null" counting as
// absent. Limits have no such default: an absent one stays empty, which leaves the page free to
// put in the limit of the level.
TEST(VipCategoryKpModel, TextsAndThePriceTheyGive)
{
    struct Case {
        const char *name;
        const char *json;
        QString coinPrice;
        QString groupLimit;
        QString friendLimit;
    };
    // The fourth row marks the edge of the fallback: an empty vipPrice is still a value, so the
    // result is empty and the "9" in money is not reached. In the third row both earlier fields
    // are null, one as text and one as JSON null, and money 30 becomes "30".
    const Case cases[] = {
        {"ext1 wins", R"({"ext1":"500","vipPrice":"50","money":"5"})", "500", "", ""},
        {"numbers become their text", R"({"ext1":800,"ext2":3000,"ext3":8000})", "800", "3000", "8000"},
        {"ext1 \"null\", vipPrice null, money 30", R"({"ext1":"null","vipPrice":null,"money":30})", "30", "",
         ""},
        {"an empty ext1 gives way to an empty vipPrice", R"({"ext1":"","vipPrice":"","money":"9"})", "", "",
         ""},
        {"nothing at all", R"({})", "0", "", ""},
        {"limits \"null\" and \"\" are absent", R"({"ext2":"null","ext3":""})", "0", "", ""},
        {"a fraction is kept as written", R"({"ext1":12.5})", "12.5", "", ""},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message; the expectations below are shared by all rows and
        // would otherwise not tell which one failed.
        SCOPED_TRACE(c.name);
        const VipCategoryKpModel model = VipCategoryKpModel::fromJson(Json::parse(c.json));
        EXPECT_EQ(model.iosCoinPrice(), c.coinPrice);
        EXPECT_EQ(model.groupMemberLimit(), c.groupLimit);
        EXPECT_EQ(model.friendLimit(), c.friendLimit);
    }
    // Numeric ids become text, as the prices do. A JSON null gives nullopt and not an empty
    // string, and the key vipTime does not fill vipTimeName.
    const VipCategoryKpModel ids =
        VipCategoryKpModel::fromJson(Json::parse(R"({"id":7,"categoryId":2,"name":null,"vipTime":"30"})"));
    EXPECT_EQ(ids.id, QStringLiteral("7"));
    EXPECT_EQ(ids.categoryId, QStringLiteral("2"));
    EXPECT_EQ(ids.name, std::nullopt);
    EXPECT_EQ(ids.vipTimeName, std::nullopt);
}

TEST_F(VipViewTest, OpeningShowsTheFirstVipDurationSelected)
{
    // Tab positions count from 0 while the vipType sent to the server counts from 1, so the list
    // for "1" is the one that level 0 shows.
    vip().setPriceList(QStringLiteral("1"),
                       Json::array({duration("a", "1个月", "300", {{"categoryId", "1"}}),
                                    duration("b", "3个月", "800", {{"categoryId", "1"}})}));
    VipView *page = openVip();
    // Exactly one request: the lists of the other two levels are not fetched ahead.
    EXPECT_EQ(askedLevels(), QStringList{QStringLiteral("1")});
    EXPECT_EQ(page->level(), 0);
    ASSERT_EQ(page->durationCards().size(), 2);
    EXPECT_EQ(cardText(page->durationCards().at(0), "vipDurationName"), QStringLiteral("1个月"));
    EXPECT_EQ(cardText(page->durationCards().at(0), "vipDurationPrice"), QStringLiteral("金币300"));
    // The first duration is selected without a click, and the bar below takes its price from that
    // selection.
    EXPECT_EQ(selectedFlags(page), (QStringList{QStringLiteral("x"), QStringLiteral("-")}));
    EXPECT_EQ(page->barPrice()->text(), QStringLiteral("金币 300"));
    EXPECT_EQ(page->privilegeHeader()->text(), QStringLiteral("VIP尊享特权"));
    EXPECT_TRUE(page->spinner()->isHidden());

    // Selecting another card moves the mark and the price together from data already loaded. The
    // request count at the end covers this click as well.
    QTest::mouseClick(page->durationCards().at(1), Qt::LeftButton);
    EXPECT_EQ(selectedFlags(page), (QStringList{QStringLiteral("-"), QStringLiteral("x")}));
    EXPECT_EQ(page->barPrice()->text(), QStringLiteral("金币 800"));
    // Reopening the shown level asks nothing.
    QTest::mouseClick(page->tabs().at(0), Qt::LeftButton);
    // Gives a wrongly sent request the time to arrive; counting straight after the click could
    // miss it.
    settle();
    EXPECT_EQ(askedLevels().size(), 1);
}

TEST_F(VipViewTest, AnotherLevelClearsTheSelectionWhileItsListLoads)
{
    // The two entries differ on purpose: s1 has no limits, while s2 has a friend limit but no
    // group limit. This lets one test show both the fallback and the override.
    vip().setPriceList(
        QStringLiteral("3"),
        Json::array({duration("s1", "1个月", "1200"), duration("s2", "12个月", "9000", {{"ext3", 8000}})}));
    VipView *page = openVip();
    // The selection must exist before the switch, or finding it empty afterwards would prove
    // nothing.
    ASSERT_TRUE(page->selected().has_value());
    // Holding starts once the first list is in, so the one held request is that of the tab clicked
    // next.
    dev().holdPath(kPriceListPath);
    QTest::mouseClick(page->tabs().at(2), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    EXPECT_EQ(page->level(), 2);
    // The old duration belongs to another level. If it stayed selected during the load, the bar
    // would show a price that does not fit the open tab; with no selection it shows 0.
    EXPECT_FALSE(page->selected().has_value());
    EXPECT_TRUE(page->isLoading());
    EXPECT_FALSE(page->spinner()->isHidden());
    EXPECT_EQ(page->barPrice()->text(), QStringLiteral("金币 0"));
    // Holding ends first, then the waiting reply is let go, so later requests to the path are
    // answered normally.
    dev().unholdPath(kPriceListPath);
    dev().releaseHeld(kPriceListPath);
    settle();
    EXPECT_EQ(askedLevels(), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    EXPECT_EQ(page->selected()->id, QStringLiteral("s1"));
    EXPECT_EQ(page->privilegeHeader()->text(), QStringLiteral("SSVIP尊享特权"));
    // s1 carries no ext3, so the 10000 of the third level applies.
    EXPECT_EQ(subtitle(page, 3), QStringLiteral("10000人上限"));
    QTest::mouseClick(page->durationCards().at(1), Qt::LeftButton);
    // s2 brings ext3 8000, which replaces the level's 10000 even though it is lower.
    EXPECT_EQ(subtitle(page, 3), QStringLiteral("8000人上限"));
    // The two limits fall back separately: s2 has no ext2, so the group size stays at 10000 while
    // the friend limit has changed.
    EXPECT_EQ(subtitle(page, 4), QStringLiteral("可建10000人群"));
}

TEST_F(VipViewTest, WithoutDurationsEachLevelShowsItsOwnLimits)
{
    // Indexed by tab position; the same number serves as friend limit and as group size.
    const QString limits[] = {QStringLiteral("2000"), QStringLiteral("5000"), QStringLiteral("10000")};
    for (int level = 0; level < 3; ++level)
        vip().setPriceList(VipView::categoryOf(level), Json::array());
    VipView *page = openVip();
    // The first click hits the level already open. The last one goes back from 10000 to 2000, so a
    // limit left over from a higher level would show up.
    for (int level : {0, 1, 2, 0}) {
        SCOPED_TRACE(level);
        QTest::mouseClick(page->tabs().at(level), Qt::LeftButton);
        settle();
        EXPECT_TRUE(page->durationCards().isEmpty());
        EXPECT_FALSE(page->selected().has_value());
        EXPECT_EQ(subtitle(page, 3), limits[level] + QStringLiteral("人上限"));
        EXPECT_EQ(subtitle(page, 4), QStringLiteral("可建") + limits[level] + QStringLiteral("人群"));
        EXPECT_EQ(page->barPrice()->text(), QStringLiteral("金币 0"));
    }
    const QStringList fixed = {S::current()->vip_privilege_auto_reply_sub(),
                               S::current()->vip_privilege_badge_sub(),
                               S::current()->vip_privilege_name_sub()};
    // These positions are checked after the page has been through the three levels, so a switch
    // must not have touched them.
    for (int i = 0; i < fixed.size(); ++i)
        EXPECT_EQ(subtitle(page, i), fixed.at(i));
    EXPECT_EQ(subtitle(page, 5), S::current()->vip_privilege_bubble_sub());
}

TEST_F(VipViewTest, AFailedListLeavesNoDurationsAndKeepsTheSelection)
{
    vip().setPriceList(QStringLiteral("1"),
                       Json::array({duration("a", "1个月", "300", {{"categoryId", "1"}})}));
    VipView *page = openVip();
    // Set after the page has opened, so there is a good list and a selection for the failed reload
    // to act on.
    vip().setPriceListFailure(QStringLiteral("1"), 10001);
    // Called directly because a click on the tab already shown does not load again.
    startDetached(page->_load(), "test: reload");
    settle();
    EXPECT_TRUE(page->durationCards().isEmpty());
    // The cards go but the selection stays on "a". The check is fatal since the next line reads
    // through the optional.
    ASSERT_TRUE(page->selected().has_value());
    EXPECT_EQ(page->selected()->id, QStringLiteral("a"));
    EXPECT_FALSE(page->isLoading());
}

TEST_F(VipViewTest, ASlowReplyForALevelNoLongerShownIsDropped)
{
    vip().setPriceList(QStringLiteral("2"), Json::array({duration("v2", "1个月", "600")}));
    vip().setPriceList(QStringLiteral("3"), Json::array({duration("v3", "1个月", "1200")}));
    VipView *page = openVip();
    // Only the second level's request falls into the hold: it is lifted below before the third tab
    // is clicked. The replies thus arrive in reverse order, "3" before "2".
    dev().holdPath(kPriceListPath);
    QTest::mouseClick(page->tabs().at(1), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    dev().unholdPath(kPriceListPath);
    QTest::mouseClick(page->tabs().at(2), Qt::LeftButton);
    // The SVIP reply is still held, so only the SSVIP one can have arrived.
    ASSERT_TRUE(
        test_wait::until([&] { return page->selected() && page->selected()->id == QStringLiteral("v3"); }));
    // Lets work still queued from the "3" reply finish, so the late reply meets a page at rest.
    test_wait::drain();
    dev().releaseHeld(kPriceListPath);
    settle();
    // The request for "2" was really sent, so the result below comes from dropping its reply and
    // not from skipping the question. Were the reply applied, the card would show 600 and the
    // selection would be v2.
    EXPECT_EQ(askedLevels(), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(page->level(), 2);
    EXPECT_EQ(page->selected()->id, QStringLiteral("v3"));
    ASSERT_EQ(page->durationCards().size(), 1);
    EXPECT_EQ(cardText(page->durationCards().at(0), "vipDurationPrice"), QStringLiteral("金币1200"));
}

TEST_F(VipViewTest, OpenStopsAtThePaymentGateWithOrWithoutConsent)
{
    VipView *page = openVip();
    ASSERT_TRUE(page->selected().has_value());
    // The first try is made without consent and is stopped by the gate all the same, so the gate
    // comes before the consent check.
    expectGated(page, page->openButton());
    // The text and the box work on one state: a click on the text ticks the box, and a later click
    // on the box takes the consent back.
    QTest::mouseClick(page->consentText(), Qt::LeftButton);
    EXPECT_TRUE(page->consent());
    EXPECT_TRUE(page->consentBox()->isChecked());
    expectGated(page, page->openButton());
    QTest::mouseClick(page->consentBox(), Qt::LeftButton);
    EXPECT_FALSE(page->consent());
}

TEST_F(VipViewTest, BehindTheGateConsentIsAskedAndTheRefusedPurchaseChangesNothing)
{
    VipView *page = openVip();
    // Drops the requests made while opening, so the empty list further down speaks for the two
    // purchase attempts.
    dev().clearRequests();
    run(page->_openVipBehindGate());
    EXPECT_EQ(IMToast::currentText(), S::current()->vip_agree_first());
    page->flipConsent();
    // With consent given the flow gets past the toast to the purchase, which is refused inside the
    // client: no request goes out and the user's level stays unset.
    run(page->_openVipBehindGate());
    EXPECT_TRUE(dev().requests().isEmpty());
    EXPECT_EQ(UserInfoVm::instance().currentUser().userVip, std::nullopt);
    // The same refusal seen from the API itself, with the status and text a caller receives.
    const BaseResponse refused = run(ApiVipKp::instance().purchaseVip(kMe, QStringLiteral("101")));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.msg, QStringLiteral("请在App端支付购买"));
    EXPECT_TRUE(dev().requests().isEmpty());
}

TEST_F(VipViewTest, FeatureSettingsLeadMembersToTheAutoReply)
{
    struct Case {
        std::optional<QString> level;
        bool opens;
    };
    // "0", a missing level and an empty one all count as no membership; "2" opens the settings.
    const Case cases[] = {{QStringLiteral("0"), false},
                          {std::nullopt, false},
                          {QStringLiteral(""), false},
                          {QStringLiteral("2"), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level.value_or(QStringLiteral("<missing>")).toStdString());
        UserInfoVm::instance().patchCurrentUser([&c](AuthedInfo &user) { user.userVip = c.level; });
        VipView *page = openVip();
        EXPECT_EQ(page->autoReplyEntry()->text(), S::current()->vip_feature_settings());
        QTest::mouseClick(page->autoReplyEntry(), Qt::LeftButton);
        test_wait::drain();
        if (c.opens) {
            EXPECT_TRUE(test_wait::until([&] { return topPageAs<AutoReplySettingPage>() != nullptr; }));
        } else {
            EXPECT_EQ(IMToast::currentText(), S::current()->vip_open_first());
            // The refusal is a toast over the VIP page, with no navigation.
            EXPECT_EQ(root->topPage(), page);
        }
        // Clears what the case left behind. If the settings opened, this removes them and the next
        // step removes the VIP page below. If not, this already removes the VIP page, and the
        // pointer is then compared but not read through.
        root->removeRoute(root->topPage());
        if (root->topPage() == page)
            root->removeRoute(page);
        settle();
    }
}

TEST_F(VipViewTest, UserSectionFollowsTheRecord)
{
    VipView *page = openVip();
    // Looks the label up at each call, so a section rebuilt after the user changes is read afresh
    // and not through an old pointer.
    auto endText = [page] { return page->findChild<QLabel *>(QStringLiteral("vipUserEnd"))->text(); };
    EXPECT_EQ(endText(), S::current()->vip_user_pitch());
    // Changes the user while the page is open. The end date has to replace the pitch without
    // reopening.
    UserInfoVm::instance().patchCurrentUser(
        [](AuthedInfo &user) {
            user.userVip = QStringLiteral("2");
            user.userVipEndTime = QStringLiteral("2027-01-31");
        },
        true);
    test_wait::drain();
    EXPECT_EQ(endText(), QStringLiteral("2027-01-31"));
}

TEST_F(VipViewTest, TheBottomBarStaysFixedFromTheMinimumHeightOn)
{
    VipView *page = openVip();
    QWidget *content = page->findChild<QWidget *>(QStringLiteral("vipContent"));
    ASSERT_NE(content, nullptr);
    struct Case {
        int height;
        bool fixed;
    };
    // 279 and 280 sit on both sides of the limit. The order fixed, scrolling, fixed after the
    // first case moves the bar back and forth, so both directions of the switch are covered.
    for (const Case c : {Case{279, false}, Case{280, true}, Case{200, false}, Case{600, true}}) {
        SCOPED_TRACE(c.height);
        page->resize(420, c.height);
        test_wait::drain();
        EXPECT_EQ(page->barFixed(), c.fixed);
        EXPECT_EQ(page->bottomBar()->parentWidget(), c.fixed ? static_cast<QWidget *>(page) : content);
        // Qt hides a widget when its parent changes, so the bar has to be shown again after each
        // move. Asking relative to the page leaves out whether the window itself is on screen.
        EXPECT_TRUE(page->bottomBar()->isVisibleTo(page));
    }
}

TEST_F(VipViewTest, TheAgreementShowsItsTextOrWhyItCannot)
{
    VipView *page = openVip();
    QTest::mouseClick(page->agreementLink(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return topPageAs<LicenseAgreementPage>() != nullptr; }));
    auto *agreement = topPageAs<LicenseAgreementPage>();
    EXPECT_EQ(agreement->title(), S::current()->z_vip_tip_4());
    EXPECT_TRUE(agreement->textView()->toPlainText().startsWith(QStringLiteral("VIP会员服务协议")));
    EXPECT_TRUE(agreement->textView()->isReadOnly());

    // Built directly with a path that has no file and not pushed on a navigator; the constructor
    // alone must leave the error in the text area.
    LicenseAgreementPage missing(QStringLiteral("协议"), QStringLiteral("assets/agreement/none.txt"));
    EXPECT_TRUE(missing.textView()->toPlainText().startsWith(QStringLiteral("无法加载文件: ")));
    // Longer than the prefix, so some reason follows it, whatever its wording.
    EXPECT_GT(missing.textView()->toPlainText().size(), QStringLiteral("无法加载文件: ").size());
}

TEST_F(VipViewTest, ThePriceListsDebugLineStaysAtDebugLevel)
{
    // Qt takes a plain function pointer as handler, so the lambda cannot capture; a static list is
    // how it hands the messages out. Static storage outlives the test body, hence the clear() that
    // follows.
    static QList<QPair<QtMsgType, QString>> seen;
    seen.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            seen.append({type, text});
        });
    const BaseResponse reply = run(ApiVipKp::instance().getVipPriceList(QStringLiteral("2")));
    // Put back before the first expectation, so the handler does not stay installed when one
    // fails.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(reply.isSuccess());
    int lines = 0;
    for (const auto &[type, text] : seen) {
        // Other Qt messages may arrive during the call and are passed over; the count at the end
        // still demands exactly one matching line.
        if (!text.startsWith(QStringLiteral("【getVipPriceList】")))
            continue;
        ++lines;
        EXPECT_EQ(type, QtDebugMsg);
        // The line carries the category, the status and the start of the list; the ending checked
        // next shows that the message was empty.
        EXPECT_TRUE(text.startsWith(QStringLiteral("【getVipPriceList】categoryId=2 status=10000 data=[")));
        EXPECT_TRUE(text.endsWith(QStringLiteral(" msg=")));
    }
    EXPECT_EQ(lines, 1);
    const auto request = dev().lastRequest(kPriceListPath);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->method, QByteArray("GET"));
    EXPECT_EQ(DevService::paramText(request->params(), "vipType"), QStringLiteral("2"));
}

} // namespace vip_view_test
