// The automatic reply settings and their VIP entry against the devservice: a user signed in through the login
// request, whose record (VIP level, reply switch and text) the service holds and the client loads.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include "app/components/confirm_dialog.h"
#include "app/router/navigator.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/my/api_vip_kp.h"
#include "app/views/my/bubble_mall_page.h"
#include "app/views/my/set/auto_reply_content_dialog.h"
#include "app/views/my/set/auto_reply_setting_page.h"
#include "app/views/my/set/widgets/settings_row.h"
#include "app/views/my/vip_view.h"
#include "devservice/control_endpoints.h"
#include "l10n/s.h"
#include "tests/account/account_test_support.h"
#include "tests/support/api_row_check.h"

namespace auto_reply_setting_test {

const QString kUid = QStringLiteral("62001");
const QString kPhone = QStringLiteral("13962000001");
const QString kPassword = QStringLiteral("Replies-1");
const QString kOtherUid = QStringLiteral("62002");
const char kUpdatePath[] = "io-user/api/user/updateAutomaticReplyStatusAndInfo";
const char kGetPath[] = "io-user/api/user/getAutomaticReply";

class AutoReplySettingTest : public AccountPagesTestBase {
protected:
    void SetUp() override
    {
        AccountPagesTestBase::SetUp();
        addServiceUser(kUid, kPhone, kPassword, QStringLiteral("Rue"));
        addServiceUser(kOtherUid, QStringLiteral("13962000002"), QStringLiteral("Other-pw2"),
                       QStringLiteral("Oz"));
        ASSERT_TRUE(passwordSignIn(kPhone, kPassword));
    }

    // Sets (or, for a null value, removes) fields of the user's record on the service, then loads the
    // record into the client as the profile refresh does.
    void serviceRecord(const Json &fields)
    {
        Json record = dev().userRecord(kUid).value_or(Json::object());
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (it->is_null())
                record.erase(it.key());
            else
                record[it.key()] = *it;
        }
        dev().setUserRecord(kUid, record);
        ContactEndpoints::of(dev()).updateUser(record);
        ASSERT_TRUE(run(UserInfoVm::instance().getUserInfo()).isSuccess());
    }
    Json storedRecord(const QString &uid = kUid) { return dev().userRecord(uid).value_or(Json::object()); }

    // The page, once the service's stored reply has been asked for.
    AutoReplySettingPage *openPage()
    {
        auto *page = new AutoReplySettingPage;
        QSignalSpy loaded(page, &AutoReplySettingPage::replyLoaded);
        open(page);
        EXPECT_TRUE(test_wait::forSpy(loaded));
        return page;
    }

    // Clicks the switch and waits until the change was answered.
    bool flip(AutoReplySettingPage *page)
    {
        QSignalSpy finished(page, &AutoReplySettingPage::changeFinished);
        click(page->statusSwitch());
        if (!test_wait::forSpy(finished))
            return false;
        return finished.first().first().toBool();
    }

    // Opens the editor, writes `text` and leaves with "确定" (or "取消").
    void edit(AutoReplySettingPage *page, const QString &text, bool confirm = true)
    {
        click(page->editLink());
        ASSERT_TRUE(
            test_wait::until([&] { return page->contentDialog() && page->contentDialog()->isVisible(); }));
        AutoReplyContentDialog *dialog = page->contentDialog();
        dialog->field()->setPlainText(text);
        click(confirm ? dialog->confirmButton() : dialog->cancelButton());
        ASSERT_TRUE(test_wait::until([&] { return !page->contentDialog(); }));
        test_wait::drain(6);
    }

    int updates() { return requestCount(kUpdatePath); }
    static Json sentParams(const std::optional<DevService::Request> &request)
    {
        return request && request->newData ? *request->newData : Json();
    }

    // The text toast shown over a dialog's barrier.
    static QString toastOverDialog(QWidget *dialog)
    {
        QWidget *w = dialog;
        while (w->parentWidget() && !qobject_cast<Navigator *>(w->parentWidget()))
            w = w->parentWidget();
        return textToast(w);
    }
};

TEST_F(AutoReplySettingTest, ThePageShowsTheRecordAndThenTheServicesStoredText)
{
    struct Case {
        Json status;
        bool on;
    };
    for (const Case &c : {Case{"1", true}, Case{"2", false}, Case{nullptr, false}, Case{"0", false}}) {
        SCOPED_TRACE(c.status.dump());
        serviceRecord(Json{{"automaticReplyStatus", c.status}, {"automaticReplyContent", nullptr}});
        AutoReplySettingPage *page = openPage();
        EXPECT_EQ(page->title(), S::current()->vip_feature_settings());
        EXPECT_FALSE(page->loading());
        EXPECT_EQ(page->enabled(), c.on);
        EXPECT_EQ(page->statusSwitch()->isChecked(), c.on);
        EXPECT_EQ(page->contentLabel()->text(), S::current()->auto_reply_not_set());
        EXPECT_EQ(page->contentLabel()->palette().color(QPalette::WindowText), QColor(0x99, 0x99, 0x99))
            << "in grey";
        EXPECT_TRUE(page->contentLabel()->alignment() & Qt::AlignRight);
        root()->pop();
        test_wait::drain(4);
    }

    // The service's stored text wins over the record's.
    serviceRecord(Json{{"automaticReplyContent", "稍后回复 Back soon"}});
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &r) { r.automaticReplyContent = "old text"; });
    AutoReplySettingPage *page = openPage();
    EXPECT_EQ(page->content(), QStringLiteral("稍后回复 Back soon"));
    EXPECT_EQ(page->contentLabel()->text(), QStringLiteral("稍后回复 Back soon"));
    EXPECT_NE(page->contentLabel()->palette().color(QPalette::WindowText), QColor(0x99, 0x99, 0x99));
    root()->pop();
    test_wait::drain(4);

    // Replies the page cannot read keep the record's text.
    const Json unreadable[] = {Json("[{\"content\":\"x\"}]"), Json::array(), Json::array({1, 2}),
                               Json::array({Json::object()}), Json::object({{"content", "y"}})};
    for (const Json &data : unreadable) {
        SCOPED_TRACE(data.dump());
        dev().setReply(QString::fromLatin1(kGetPath), DevService::plainReply(10000, data));
        AutoReplySettingPage *kept = openPage();
        EXPECT_EQ(kept->content(), QStringLiteral("old text"));
        root()->pop();
        test_wait::drain(4);
    }
    dev().setReply(QString::fromLatin1(kGetPath), DevService::plainReply(10001, Json(nullptr), "x"));
    EXPECT_EQ(openPage()->content(), QStringLiteral("old text"));
    root()->pop();
    test_wait::drain(4);

    // Refused through the service's failure switch: the record's values stay and nothing is toasted.
    dev().clearScripts();
    ASSERT_TRUE(ControlEndpoints::of(dev()).setFailures(Json{{"refusePath", kGetPath}, {"msg", "服务繁忙"}}));
    AutoReplySettingPage *refused = openPage();
    EXPECT_EQ(refused->content(), QStringLiteral("old text"));
    test_wait::drain(4);
    EXPECT_NE(toastText(), QStringLiteral("服务繁忙"));
    EXPECT_NE(toastOver(refused), QStringLiteral("服务繁忙"));
}

TEST_F(AutoReplySettingTest, WithoutVipTurningOnOnlyShowsTheDialogButTurningOffWorks)
{
    for (const Json &level : {Json("0"), Json(""), Json("gold"), Json(nullptr)}) {
        SCOPED_TRACE(level.dump());
        serviceRecord(Json{{"userVip", level}, {"automaticReplyStatus", "0"}});
        AutoReplySettingPage *page = openPage();
        click(page->statusSwitch());
        ASSERT_TRUE(test_wait::until([&] { return page->vipDialog() && page->vipDialog()->isVisible(); }));
        ConfirmDialog *dialog = page->vipDialog();
        EXPECT_EQ(dialog->titleLabel()->text(), S::current()->dynamics_dialog_prompt());
        EXPECT_EQ(dialog->messageLabel()->text(), S::current()->auto_reply_vip_only());
        EXPECT_EQ(dialog->confirmButton()->text(), S::current()->z_vip_tip_5());
        EXPECT_FALSE(page->statusSwitch()->isChecked()) << "the switch stays off";

        // The desktop takes no payment: the gate says so and the dialog stays.
        click(dialog->confirmButton());
        test_wait::drain(6);
        EXPECT_EQ(toastOverDialog(dialog), QStringLiteral("请在App端支付购买"));
        ASSERT_TRUE(page->vipDialog());
        EXPECT_TRUE(page->vipDialog()->isVisible());
        click(dialog->cancelButton());
        EXPECT_TRUE(test_wait::until([&] { return !page->vipDialog(); }));
        EXPECT_EQ(updates(), 0);
        root()->pop();
        test_wait::drain(4);
    }

    // Turning off needs no membership.
    serviceRecord(Json{{"userVip", "0"}, {"automaticReplyStatus", "1"}});
    AutoReplySettingPage *page = openPage();
    ASSERT_TRUE(page->statusSwitch()->isChecked());
    EXPECT_TRUE(flip(page));
    EXPECT_EQ(sentParams(lastRequest(kUpdatePath)), (Json{{"userId", kUid.toStdString()}, {"status", "0"}}));
    EXPECT_FALSE(page->statusSwitch()->isChecked());
    EXPECT_EQ(toastText(), S::current()->auto_reply_saved());
    EXPECT_EQ(UserInfoVm::instance().currentUser().automaticReplyStatus, QStringLiteral("0"));
    EXPECT_EQ(storedRecord().value("automaticReplyStatus", Json()), Json("0"));
}

TEST_F(AutoReplySettingTest, AMemberSwitchesAndARefusalSpringsBack)
{
    serviceRecord(Json{{"userVip", "2"}, {"automaticReplyStatus", "0"}});
    AutoReplySettingPage *page = openPage();
    EXPECT_TRUE(flip(page));
    const Json sent = sentParams(lastRequest(kUpdatePath));
    EXPECT_EQ(json_util::dump(sent), QStringLiteral(R"({"userId":"62001","status":"1"})"))
        << "no content key";
    EXPECT_TRUE(page->statusSwitch()->isChecked());
    EXPECT_EQ(toastText(), S::current()->auto_reply_saved());
    EXPECT_EQ(UserInfoVm::instance().currentUser().automaticReplyStatus, QStringLiteral("1"));
    EXPECT_EQ(storedRecord().value("automaticReplyStatus", Json()), Json("1"));
    // The profile answer shows the stored switch.
    ASSERT_TRUE(run(UserInfoVm::instance().getUserInfo()).isSuccess());
    EXPECT_EQ(UserInfoVm::instance().currentUser().automaticReplyStatus, QStringLiteral("1"));

    ASSERT_TRUE(
        ControlEndpoints::of(dev()).setFailures(Json{{"refusePath", kUpdatePath}, {"msg", "稍后再试"}}));
    click(page->statusSwitch());
    EXPECT_TRUE(page->statusSwitch()->isChecked()) << "shows the stored state while the change is on its way";
    QSignalSpy finished(page, &AutoReplySettingPage::changeFinished);
    ASSERT_TRUE(test_wait::forSpy(finished));
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_EQ(toastText(), QStringLiteral("稍后再试"));
    EXPECT_TRUE(page->statusSwitch()->isChecked()) << "a refused switch-off springs back";
    EXPECT_TRUE(page->enabled());
    EXPECT_EQ(UserInfoVm::instance().currentUser().automaticReplyStatus, QStringLiteral("1"));
    EXPECT_EQ(storedRecord().value("automaticReplyStatus", Json()), Json("1"));
}

TEST_F(AutoReplySettingTest, TheTextIsSavedTrimmedWithTheCurrentSwitchAndBlankOrCancelledSendsNothing)
{
    serviceRecord(Json{{"userVip", "1"}, {"automaticReplyStatus", "1"}, {"automaticReplyContent", "在忙"}});
    AutoReplySettingPage *page = openPage();
    EXPECT_EQ(page->contentLabel()->text(), QStringLiteral("在忙"));

    edit(page, QStringLiteral("   "));
    edit(page, QStringLiteral("new text"), false);
    edit(page, QStringLiteral("\n \t"));
    EXPECT_EQ(updates(), 0);
    EXPECT_EQ(page->content(), QStringLiteral("在忙"));

    click(page->editLink());
    ASSERT_TRUE(
        test_wait::until([&] { return page->contentDialog() && page->contentDialog()->isVisible(); }));
    EXPECT_EQ(page->contentDialog()->field()->toPlainText(), QStringLiteral("在忙")) << "prefilled";
    EXPECT_EQ(page->contentDialog()->field()->placeholderText(), S::current()->auto_reply_hint());
    EXPECT_EQ(page->contentDialog()->titleLabel()->text(), S::current()->auto_reply_edit_title());
    click(page->contentDialog()->cancelButton());
    ASSERT_TRUE(test_wait::until([&] { return !page->contentDialog(); }));

    QSignalSpy finished(page, &AutoReplySettingPage::changeFinished);
    edit(page, QStringLiteral("  hi  "));
    ASSERT_TRUE(test_wait::forSpy(finished));
    EXPECT_EQ(json_util::dump(sentParams(lastRequest(kUpdatePath))),
              QStringLiteral(R"({"userId":"62001","status":"1","content":"hi"})"));
    EXPECT_EQ(page->content(), QStringLiteral("hi"));
    EXPECT_EQ(page->contentLabel()->text(), QStringLiteral("hi"));
    EXPECT_EQ(toastText(), S::current()->auto_reply_saved());
    EXPECT_EQ(UserInfoVm::instance().currentUser().automaticReplyContent, QStringLiteral("hi"));
    EXPECT_EQ(storedRecord().value("automaticReplyContent", Json()), Json("hi"));
    // The profile answer carries the stored text.
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &r) { r.automaticReplyContent = "stale"; });
    ASSERT_TRUE(run(UserInfoVm::instance().getUserInfo()).isSuccess());
    EXPECT_EQ(UserInfoVm::instance().currentUser().automaticReplyContent, QStringLiteral("hi"));
    EXPECT_EQ(run(ApiVipKp::instance().getAutomaticReply()).data, (Json::array({Json{{"content", "hi"}}})));

    // A long text shows in two lines at most, cut with an ellipsis.
    const QString longText =
        QString(20, QChar(0x957F)) + QStringLiteral(" ") + QString(300, QLatin1Char('w'));
    finished.clear();
    edit(page, longText);
    ASSERT_TRUE(test_wait::forSpy(finished));
    EXPECT_EQ(page->content(), longText);
    const QStringList lines = page->contentLabel()->text().split(QLatin1Char('\n'));
    EXPECT_LE(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));

    // A refused save changes nothing.
    ASSERT_TRUE(
        ControlEndpoints::of(dev()).setFailures(Json{{"refusePath", kUpdatePath}, {"msg", "含有敏感词"}}));
    finished.clear();
    edit(page, QStringLiteral("bad"));
    ASSERT_TRUE(test_wait::forSpy(finished));
    EXPECT_EQ(toastText(), QStringLiteral("含有敏感词"));
    EXPECT_EQ(page->content(), longText);
    EXPECT_EQ(UserInfoVm::instance().currentUser().automaticReplyContent, longText);
}

TEST_F(AutoReplySettingTest, WithoutAnOwnIdNothingIsSentAndTheServiceRefusesAnotherUsersId)
{
    serviceRecord(Json{{"userVip", "1"}, {"automaticReplyStatus", "0"}});
    AutoReplySettingPage *page = openPage();
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &r) { r.user_uid = QString(); });
    click(page->statusSwitch());
    edit(page, QStringLiteral("hi"));
    test_wait::drain(6);
    EXPECT_EQ(updates(), 0);
    EXPECT_FALSE(page->statusSwitch()->isChecked());
    EXPECT_EQ(page->content(), QString());

    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &r) { r.user_uid = kUid; });
    const BaseResponse forged =
        run(ApiVipKp::instance().updateAutomaticReplyStatusAndInfo("1", kOtherUid, QStringLiteral("x")));
    EXPECT_FALSE(forged.isSuccess());
    EXPECT_FALSE(storedRecord(kOtherUid).contains("automaticReplyContent"));
    EXPECT_FALSE(storedRecord(kOtherUid).contains("automaticReplyStatus"));
}

TEST_F(AutoReplySettingTest, TheVipEntryOpensThePageForMembersAndTheBubbleRowOpensTheShop)
{
    for (const Json &level : {Json("0"), Json(nullptr)}) {
        SCOPED_TRACE(level.dump());
        serviceRecord(Json{{"userVip", level}});
        VipView *vip = open(new VipView);
        click(vip->autoReplyEntry());
        EXPECT_EQ(toastText(), S::current()->vip_open_first());
        test_wait::drain(4);
        EXPECT_EQ(root()->topPage(), vip);
        root()->pop();
        test_wait::drain(4);
    }
    serviceRecord(Json{{"userVip", "3"}});
    VipView *vip = open(new VipView);
    EXPECT_EQ(vip->autoReplyEntry()->text(), S::current()->vip_feature_settings());
    click(vip->autoReplyEntry());
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<AutoReplySettingPage *>(root()->topPage()); }));
    auto *page = qobject_cast<AutoReplySettingPage *>(root()->topPage());
    click(page->bubbleRow());
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<BubbleMallPage *>(root()->topPage()); }));
    EXPECT_EQ(qobject_cast<BubbleMallPage *>(root()->topPage())->title(), S::current()->my_chat_bubbles());
}

TEST_F(AutoReplySettingTest, TheRequestsOfTheVipClientAndTheServicesEmptyReply)
{
    // Nothing stored yet: the service answers an empty list.
    EXPECT_EQ(run(ApiVipKp::instance().getAutomaticReply()).data, Json::array());

    struct Row {
        std::function<QCoro::Task<BaseResponse>()> call;
        const char *path;
        QByteArray method;
        api_row_check::Form form;
        QString sent;
        bool toast;
    };
    const Row rows[] = {
        {[] { return ApiVipKp::instance().getAutomaticReply(); }, kGetPath, "POST",
         api_row_check::Form::plain, QStringLiteral("{}"), false},
        {[] { return ApiVipKp::instance().updateAutomaticReplyStatusAndInfo("0", kUid); }, kUpdatePath,
         "POST", api_row_check::Form::enciphered, QStringLiteral(R"({"userId":"62001","status":"0"})"), true},
        {[] {
             return ApiVipKp::instance().updateAutomaticReplyStatusAndInfo("1", kUid, QStringLiteral("在忙"));
         },
         kUpdatePath, "POST", api_row_check::Form::enciphered,
         QStringLiteral(R"({"userId":"62001","status":"1","content":"在忙"})"), true},
        {[] { return ApiVipKp::instance().getVipPriceList(QStringLiteral("2")); },
         "io-user/api/usersviptype/selectUsersVipType", "GET", api_row_check::Form::plain,
         QStringLiteral(R"({"vipType":"2"})"), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.sent.toStdString());
        api_row_check::check(
            dev(), row.call,
            {QString::fromLatin1(row.path), row.method, row.form, row.sent, row.toast, /*overlay*/ false},
            QStringLiteral("稍后再试"));
    }
}

TEST_F(AutoReplySettingTest, TheTextGoesWithTheSwitchAsItIsAndAClosedPageTakesNoAnswer)
{
    serviceRecord(Json{{"userVip", "1"}, {"automaticReplyStatus", "0"}});

    // The page is closed while the switch-on is on its way: the service stores it, but neither the page's
    // toast nor the record follows.
    AutoReplySettingPage *page = openPage();
    dev().holdPath(QString::fromLatin1(kUpdatePath));
    click(page->statusSwitch());
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    const QPointer<AutoReplySettingPage> watched(page);
    root()->pop();
    WAIT_TRUE(!watched, 5000);
    dev().unholdPath(QString::fromLatin1(kUpdatePath));
    dev().releaseHeld();
    test_wait::drain(10);
    EXPECT_NE(toastText(), S::current()->auto_reply_saved());
    EXPECT_EQ(storedRecord().value("automaticReplyStatus", Json()), Json("1"));
    EXPECT_EQ(UserInfoVm::instance().currentUser().automaticReplyStatus, QStringLiteral("0"));

    // Saved while the switch is off: the update carries "0".
    AutoReplySettingPage *again = openPage();
    ASSERT_FALSE(again->enabled());
    QSignalSpy finished(again, &AutoReplySettingPage::changeFinished);
    edit(again, QStringLiteral("\n 外出中 \n"));
    ASSERT_TRUE(test_wait::forSpy(finished));
    EXPECT_EQ(json_util::dump(sentParams(lastRequest(kUpdatePath))),
              QStringLiteral(R"({"userId":"62001","status":"0","content":"外出中"})"));
    EXPECT_EQ(again->content(), QStringLiteral("外出中"));

    // The editor shows four lines and takes any length.
    click(again->editLink());
    ASSERT_TRUE(
        test_wait::until([&] { return again->contentDialog() && again->contentDialog()->isVisible(); }));
    QPlainTextEdit *field = again->contentDialog()->field();
    const int line = QFontMetrics(field->font()).lineSpacing();
    EXPECT_GE(field->height(), 4 * line);
    EXPECT_LT(field->height(), 5 * line);
    const QString longText(2000, QLatin1Char('z'));
    field->setPlainText(longText);
    EXPECT_EQ(field->toPlainText(), longText);
    click(again->contentDialog()->cancelButton());
    ASSERT_TRUE(test_wait::until([&] { return !again->contentDialog(); }));
}

// A change made while an update is on its way is not lost: it is sent when that update is answered, with
// the switch as the service then has it. Held answers stand for a slow service.
TEST_F(AutoReplySettingTest, AChangeMadeWhileAnUpdateIsOnItsWayIsSentAfterItsAnswer)
{
    serviceRecord(Json{{"userVip", "1"}, {"automaticReplyStatus", "0"}, {"automaticReplyContent", "在忙"}});
    struct Case {
        const char *name;
        bool switchFirst; // else the text is saved first
    };
    const Case cases[] = {{"text saved during a switch-on", true}, {"switched on during a text save", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        serviceRecord(Json{{"automaticReplyStatus", "0"}, {"automaticReplyContent", "在忙"}});
        AutoReplySettingPage *page = openPage();
        ASSERT_FALSE(page->enabled());
        const int before = updates();
        QSignalSpy finished(page, &AutoReplySettingPage::changeFinished);
        dev().holdPath(QString::fromLatin1(kUpdatePath));
        if (c.switchFirst)
            click(page->statusSwitch());
        else
            edit(page, QStringLiteral("外出中"));
        ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
        if (c.switchFirst)
            edit(page, QStringLiteral("外出中"));
        else
            click(page->statusSwitch());
        test_wait::drain(6);
        EXPECT_EQ(updates(), before + 1) << "one update at a time";
        dev().unholdPath(QString::fromLatin1(kUpdatePath));
        dev().releaseHeld();
        ASSERT_TRUE(test_wait::until([&] { return finished.count() == 2; }));
        EXPECT_EQ(updates(), before + 2);
        const Json last = sentParams(lastRequest(kUpdatePath));
        EXPECT_EQ(last.value("status", Json()), Json("1"));
        EXPECT_EQ(last.value("content", Json()), c.switchFirst ? Json("外出中") : Json());
        EXPECT_TRUE(page->enabled());
        EXPECT_TRUE(page->statusSwitch()->isChecked());
        EXPECT_EQ(page->content(), QStringLiteral("外出中"));
        EXPECT_EQ(storedRecord().value("automaticReplyStatus", Json()), Json("1"));
        EXPECT_EQ(storedRecord().value("automaticReplyContent", Json()), Json("外出中"));
        EXPECT_EQ(UserInfoVm::instance().currentUser().automaticReplyStatus, QStringLiteral("1"));
        EXPECT_EQ(UserInfoVm::instance().currentUser().automaticReplyContent, QStringLiteral("外出中"));
        root()->pop();
        test_wait::drain(6);
    }
}

} // namespace auto_reply_setting_test
