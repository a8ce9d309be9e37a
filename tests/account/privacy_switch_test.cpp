// The privacy hub and its two switch pages against the devservice: what the switches show, what they send,
// a refusal putting a switch back, and that the service honours a switch that is off.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/api/api_contact.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/contact/black_list.h"
#include "app/views/my/set/set_privacy.h"
#include "app/views/my/set/set_privacy_add_friend_method.h"
#include "app/views/my/set/set_privacy_search_method.h"
#include "app/views/my/set/widgets/settings_row.h"
#include "l10n/s.h"
#include "tests/account/account_test_support.h"

namespace privacy_switch_test {

const QString kUid = QStringLiteral("80001");
const QString kPhone = QStringLiteral("13980000001");
const QString kPassword = QStringLiteral("Privacy-pw1");

struct KindPath {
    const char *kind;
    const char *path;
};
// Serves pathOf() and also the model test that loops over the whole table, so a row added here is
// switched off and checked there too.
constexpr KindPath kKinds[] = {
    {"account", "io-user/api/user/updateAllowNicknameSearch"},
    {"phone", "io-user/api/user/updateAllowPhoneSearch"},
    {"group", "io-user/api/user/updateAddMethodGroup"},
    {"card", "io-user/api/user/updateAddMethodCard"},
    {"qr", "io-user/api/user/updateAddMethodQr"},
};

class PrivacyModelTest : public AccountPagesTestBase {};

class PrivacyTest : public AccountPagesTestBase {
protected:
    // The order matters: the user has to exist before the password sign-in, and getUserInfo() then
    // fills currentUser(), which field() reads. A fatal failure here keeps googletest from running
    // the test body.
    void SetUp() override
    {
        AccountPagesTestBase::SetUp();
        // The own record on the service has no QR setting at all.
        addServiceUser(kUid, kPhone, kPassword, QStringLiteral("Fay"));
        ASSERT_TRUE(passwordSignIn(kPhone, kPassword));
        ASSERT_TRUE(run(UserInfoVm::instance().getUserInfo()).isSuccess());
    }

    // Reads a setting from the client's record through the pointer to member that the model gives
    // for the kind. The pointer is used as it comes, so pass one of the kinds in kKinds: "mail",
    // for instance, yields nullptr. "<absent>" keeps a missing value apart from a stored "1" or
    // "2".
    static QString field(const char *kind)
    {
        const auto member = UserInfoVm::addFriendVerifyField(QString::fromLatin1(kind));
        return (UserInfoVm::instance().currentUser().*member).value_or(QStringLiteral("<absent>"));
    }
    // Looks at the record kept by the service, where field() looks at the client's copy. The two
    // can differ for a while, because a switch changes the client's copy at once.
    QString serviceField(const char *name) { return json_util::text(*dev().userRecord(kUid), name); }

    // The number the last request to `path` carried.
    std::optional<Json> sentStatus(const char *path)
    {
        const auto sent = lastRequest(path);
        // No request so far and a request without newData both end here, so a test can wait on
        // has_value() until the request has gone out.
        if (!sent || !sent->newData)
            return std::nullopt;
        return (*sent->newData)["status"];
    }

    static const char *pathOf(const char *kind)
    {
        for (const KindPath &k : kKinds) {
            if (qstrcmp(k.kind, kind) == 0)
                return k.path;
        }
        return "";
    }
};

TEST_F(PrivacyTest, TheHubLeadsToBothSwitchPagesAndTheBlackList)
{
    auto *hub = open(new SetPrivacy);
    EXPECT_EQ(hub->title(), S::current()->set_privacy());
    EXPECT_EQ(hub->searchRow()->text(), QStringLiteral("可通过以下方式搜索到我"));
    EXPECT_EQ(hub->addFriendRow()->text(), QStringLiteral("可通过以下方式添加我为好友"));
    EXPECT_EQ(hub->blackListRow()->text(), QStringLiteral("通讯录黑名单"));
    click(hub->searchRow());
    WAIT_TRUE(qobject_cast<SetPrivacySearchMethod *>(root()->topPage()) != nullptr, 5000);
    auto *search = qobject_cast<SetPrivacySearchMethod *>(root()->topPage());
    EXPECT_EQ(search->kinds(), (QStringList{QStringLiteral("account"), QStringLiteral("phone")}));
    // Copied before the pop, as the page may be deleted by the time the two titles are compared.
    const QString searchTitle = search->title();
    root()->pop();
    click(hub->addFriendRow());
    WAIT_TRUE(qobject_cast<SetPrivacyAddFriendMethod *>(root()->topPage()) != nullptr, 5000);
    auto *add = qobject_cast<SetPrivacyAddFriendMethod *>(root()->topPage());
    EXPECT_EQ(add->kinds(),
              (QStringList{QStringLiteral("group"), QStringLiteral("card"), QStringLiteral("qr")}));
    EXPECT_EQ(add->title(), QStringLiteral("可通过以下方式添加我为好友"));
    EXPECT_EQ(searchTitle, add->title()) << "both pages carry the same title";
    root()->pop();
    click(hub->blackListRow());
    WAIT_TRUE(qobject_cast<BlackList *>(root()->topPage()) != nullptr, 5000);
}

TEST_F(PrivacyTest, SwitchesShowTheRecordAndSendTheNumber)
{
    auto *add = open(new SetPrivacyAddFriendMethod);
    // The steps below rest on this start: from absent, which shows as off, one click has to lead
    // to "1". With the setting present and on, the same click would give "2".
    ASSERT_EQ(field("qr"), QStringLiteral("<absent>"));
    EXPECT_FALSE(add->switchFor(QStringLiteral("qr"))->isChecked()) << "absent is off";
    EXPECT_TRUE(add->switchFor(QStringLiteral("group"))->isChecked());
    click(add->switchFor(QStringLiteral("qr")));
    EXPECT_TRUE(add->switchFor(QStringLiteral("qr"))->isChecked()) << "moves at once";
    EXPECT_EQ(field("qr"), QStringLiteral("1"));
    WAIT_TRUE(sentStatus(pathOf("qr")).has_value(), 10000);
    EXPECT_EQ(*sentStatus(pathOf("qr")), Json(1)) << "the number, not a text";
    WAIT_EQ(serviceField("addMethodQr"), QStringLiteral("1"), 10000);

    auto *search = open(new SetPrivacySearchMethod);
    EXPECT_TRUE(search->switchFor(QStringLiteral("account"))->isChecked());
    click(search->switchFor(QStringLiteral("account")));
    // Off is stored as "2", on as "1". The record keeps them as text, while the request carries
    // the bare number.
    EXPECT_EQ(field("account"), QStringLiteral("2"));
    WAIT_TRUE(sentStatus(pathOf("account")).has_value(), 10000);
    const auto sent = lastRequest(pathOf("account"));
    // Comparing the whole text also pins the order of the keys and the absence of further fields,
    // which looking up "status" alone would let pass.
    EXPECT_EQ(*sent->newDataPlain, QStringLiteral("{\"userId\":\"80001\",\"status\":2}"));
    WAIT_EQ(serviceField("allowNicknameSearch"), QStringLiteral("2"), 10000);
    EXPECT_EQ(field("account"), QStringLiteral("2"));
}

TEST_F(PrivacyTest, ARefusalPutsTheSwitchAndTheFieldBack)
{
    auto *add = open(new SetPrivacyAddFriendMethod);
    const QString before = field("card");
    ASSERT_EQ(before, QStringLiteral("1"));
    dev().queueReply(QString::fromLatin1(pathOf("card")),
                     dev().envelopeReply(10001, std::nullopt, QStringLiteral("操作过于频繁")));
    QSignalSpy reverted(&UserInfoVm::instance(), &UserInfoVm::addFriendVerifyReverted);
    // Another field changes meanwhile (a reload): the answer must not undo it.
    click(add->switchFor(QStringLiteral("card")));
    EXPECT_FALSE(add->switchFor(QStringLiteral("card"))->isChecked());
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &u) { u.nickname = QStringLiteral("Reloaded"); });
    WAIT_EQ(reverted.count(), 1, 10000);
    EXPECT_EQ(field("card"), before);
    EXPECT_TRUE(add->switchFor(QStringLiteral("card"))->isChecked()) << "the page shows the kept value";
    // Fails if the rollback puts back the whole record saved before the click instead of the one
    // field: the nickname patched in the meantime would be lost.
    EXPECT_EQ(UserInfoVm::instance().currentUser().nickname, QStringLiteral("Reloaded"));
    WAIT_EQ(toastText(), QStringLiteral("操作过于频繁"), 5000);
    EXPECT_EQ(serviceField("addMethodCard"), QStringLiteral("1"));
}

TEST_F(PrivacyTest, WithTheFirstOfTwoQuickTogglesRefusedTheSecondsValueStays)
{
    auto *add = open(new SetPrivacyAddFriendMethod);
    const QString path = QString::fromLatin1(pathOf("group"));
    DevService::Reply refused = dev().envelopeReply(10001, std::nullopt, QStringLiteral("稍后再试"));
    refused.hold = true;
    dev().queueReply(path, refused);
    QSignalSpy reverted(&UserInfoVm::instance(), &UserInfoVm::addFriendVerifyReverted);
    click(add->switchFor(QStringLiteral("group"))); // off, refused (held)
    // Waiting here makes sure that the first toggle has used up the queued refusal. Otherwise the
    // second request could be the one to meet it.
    WAIT_EQ(dev().heldCount(), 1, 10000);
    click(add->switchFor(QStringLiteral("group"))); // on again, taken
    WAIT_TRUE(dev().requestsFor(path).size() == 2, 10000);
    WAIT_EQ(serviceField("addMethodGroup"), QStringLiteral("1"), 10000);
    dev().releaseHeld();
    // The toast shows that the late refusal has reached the client. The checks below would say
    // little before that point.
    WAIT_EQ(toastText(), QStringLiteral("稍后再试"), 10000);
    // Gives a wrong revert time to show itself, as a count of zero would otherwise hold merely
    // because nothing had run yet.
    test_wait::drain(6);
    EXPECT_EQ(reverted.count(), 0);
    EXPECT_EQ(field("group"), QStringLiteral("1"));
    EXPECT_TRUE(add->switchFor(QStringLiteral("group"))->isChecked());
}

// Off and on again quickly, both refused: once neither is on its way, the switch and the record show what
// the service kept (on), whichever answer comes first.
TEST_F(PrivacyTest, TwoQuickTogglesBothRefusedEndOnTheServicesValue)
{
    // With holdSecond both refusals wait at the service and are released together. Without it the
    // second refusal arrives while the first is still held.
    struct Case {
        const char *name;
        bool holdSecond;
    };
    const Case cases[] = {{"answered in order", true}, {"the second answered first", false}};
    auto *add = open(new SetPrivacyAddFriendMethod);
    const QString path = QString::fromLatin1(pathOf("group"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(field("group"), QStringLiteral("1"));
        const int sentBefore = int(dev().requestsFor(path).size());
        DevService::Reply first = dev().envelopeReply(10001, std::nullopt, QStringLiteral("稍后再试"));
        first.hold = true;
        DevService::Reply second = first;
        second.hold = c.holdSecond;
        dev().queueReply(path, first);
        dev().queueReply(path, second);
        QSignalSpy reverted(&UserInfoVm::instance(), &UserInfoVm::addFriendVerifyReverted);
        click(add->switchFor(QStringLiteral("group"))); // off
        WAIT_EQ(dev().heldCount(), 1, 10000);
        click(add->switchFor(QStringLiteral("group"))); // on again
        EXPECT_TRUE(add->switchFor(QStringLiteral("group"))->isChecked());
        WAIT_TRUE(int(dev().requestsFor(path).size()) == sentBefore + 2, 10000);
        // When the second refusal is held, its arrival shows in the held count. When it is not,
        // that count stays at 1, so the events are drained to let the client take the second
        // refusal before the first is released.
        if (c.holdSecond)
            WAIT_EQ(dev().heldCount(), 2, 10000);
        else
            test_wait::drain(6);
        dev().releaseHeld();
        WAIT_EQ(dev().heldCount(), 0, 10000);
        test_wait::drain(6);
        // The record went "1", "2", "1" with the clicks and the service kept "1" throughout, so
        // neither refusal has anything to put back.
        EXPECT_EQ(field("group"), QStringLiteral("1"));
        EXPECT_TRUE(add->switchFor(QStringLiteral("group"))->isChecked());
        EXPECT_EQ(serviceField("addMethodGroup"), QStringLiteral("1"));
        EXPECT_EQ(reverted.count(), 0) << "the record already shows the service's value";
    }
    // A later single refusal still springs back to the confirmed value.
    dev().queueReply(path, dev().envelopeReply(10001, std::nullopt, QStringLiteral("稍后再试")));
    // Here the record stands at "2" and the confirmed value is "1" when the refusal comes in, so
    // one revert is due, unlike in the cases above.
    QSignalSpy reverted(&UserInfoVm::instance(), &UserInfoVm::addFriendVerifyReverted);
    click(add->switchFor(QStringLiteral("group")));
    WAIT_EQ(reverted.count(), 1, 10000);
    EXPECT_EQ(field("group"), QStringLiteral("1"));
    EXPECT_TRUE(add->switchFor(QStringLiteral("group"))->isChecked());
}

TEST_F(PrivacyTest, PhoneSearchOffHidesTheUserFromAnotherClientsSearch)
{
    // Takes an account number as well as a phone. It returns a value, so it uses EXPECT_TRUE: the
    // fatal ASSERT macros need a function returning void.
    auto findByPhone = [](const QString &text) {
        const BaseResponse found = run(ApiContact::instance().searchUserByPhone(text));
        EXPECT_TRUE(found.isSuccess());
        return found.getData();
    };
    EXPECT_TRUE(findByPhone(kPhone).contains(kUid)) << "found while allowed";
    auto *search = open(new SetPrivacySearchMethod);
    click(search->switchFor(QStringLiteral("phone")));
    // The service must have stored the setting before the next sign-in, or the second user's
    // search could still find the phone.
    WAIT_EQ(serviceField("allowPhoneSearch"), QStringLiteral("2"), 10000);
    // Another user of the service looks for that phone, and for the account number that stays findable.
    addServiceUser(QStringLiteral("80002"), QStringLiteral("13980000002"), QStringLiteral("Other-pw2"),
                   QStringLiteral("Gus"));
    ASSERT_TRUE(passwordSignIn(QStringLiteral("13980000002"), QStringLiteral("Other-pw2")));
    // The answer counts as a success with the text "null" for its data, so finding nobody is not
    // an error.
    EXPECT_EQ(findByPhone(kPhone), QStringLiteral("null"));
    EXPECT_TRUE(findByPhone(QStringLiteral("acc80001")).contains(kUid));
}

TEST_F(PrivacyModelTest, TheServiceFindsAUserOnlyInTheWaysTheUserAllows)
{
    struct Case {
        const char *phoneSearch;
        const char *accountSearch;
        const char *query;
        bool found;
    };
    // Each setting governs its own kind of query: with "2", "1" the phone finds nobody while
    // "acc-h" still does, and with "1", "2" it is the other way round. The last row shows that a
    // missing account setting counts as allowed.
    const Case cases[] = {
        {"1", "1", "13981111111", true}, {"1", "1", "acc-h", true},         {"2", "1", "13981111111", false},
        {"2", "1", "acc-h", true},       {"1", "2", "acc-h", false},        {"1", "2", "13981111111", true},
        {"2", "2", "acc-h", false},      {nullptr, nullptr, "acc-h", true},
    };
    signIn(QStringLiteral("searcher"));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.query) + " phone " + (c.phoneSearch ? c.phoneSearch : "-") + " account " +
                     (c.accountSearch ? c.accountSearch : "-"));
        Json record = Json::object();
        record["user_uid"] = "hidden";
        record["nickname"] = "Hana";
        record["phone"] = "13981111111";
        record["accountNumber"] = "acc-h";
        if (c.phoneSearch)
            record["allowPhoneSearch"] = c.phoneSearch;
        if (c.accountSearch)
            record["allowNicknameSearch"] = c.accountSearch;
        ContactEndpoints::of(dev()).addUser(record);
        const BaseResponse answer =
            run(ApiContact::instance().searchUserByPhone(QString::fromLatin1(c.query)));
        ASSERT_TRUE(answer.isSuccess());
        EXPECT_EQ(answer.getData().contains(QStringLiteral("hidden")), c.found);
    }
}

} // namespace privacy_switch_test

// The current-user model's side of a switch, without a page.
namespace privacy_switch_test {

TEST_F(PrivacyModelTest, OnlyTheSwitchedFieldIsTakenAndAnAnswerForAnotherUserChangesNothing)
{
    signIn(QStringLiteral("u9"));
    for (const KindPath &k : kKinds) {
        SCOPED_TRACE(k.kind);
        const auto member = UserInfoVm::addFriendVerifyField(QString::fromLatin1(k.kind));
        ASSERT_NE(member, nullptr);
        AuthedInfo changed = UserInfoVm::instance().currentUser();
        changed.*member = QStringLiteral("2");
        // Differs from the current user on purpose: if the model took over the copy as a whole,
        // the nickname below would no longer be "Ann".
        changed.nickname = QStringLiteral("stale copy");
        dev().setUserRecord(QStringLiteral("u9"), UserInfoVm::instance().currentUser().toJson());
        EXPECT_TRUE(
            run(UserInfoVm::instance().updateUserAddFriendVerify(changed, 2, QString::fromLatin1(k.kind))));
        EXPECT_EQ(UserInfoVm::instance().currentUser().*member, QStringLiteral("2"));
        EXPECT_EQ(UserInfoVm::instance().currentUser().nickname, QStringLiteral("Ann"));
    }
    EXPECT_EQ(UserInfoVm::addFriendVerifyField(QStringLiteral("mail")), nullptr);

    // Signed out while a refused change runs: the next user's record is left alone.
    DevService::Reply refused = dev().envelopeReply(10001, std::nullopt, QStringLiteral("no"));
    refused.hold = true;
    dev().queueReply(QStringLiteral("io-user/api/user/updateAddMethodQr"), refused);
    AuthedInfo changed = UserInfoVm::instance().currentUser();
    changed.addMethodQr = QStringLiteral("1");
    // Stays empty until the coroutine has ended, which keeps "not answered yet" apart from the
    // false of a refusal.
    std::optional<bool> answer;
    // The closure outlives its coroutine (which refers to it).
    const auto body = [&]() -> QCoro::Task<void> {
        auto task = UserInfoVm::instance().updateUserAddFriendVerify(changed, 1, QStringLiteral("qr"));
        answer = co_await std::move(task);
    };
    // The task runs to its first suspension right at the call and is kept in a variable while the
    // answer is outstanding.
    auto sending = body();
    // The request must have reached the service as u9's before the next sign-in changes the
    // current user.
    WAIT_EQ(dev().heldCount(), 1, 10000);
    signIn(QStringLiteral("u10"));
    const AuthedInfo next = UserInfoVm::instance().currentUser();
    dev().releaseHeld();
    WAIT_TRUE(answer.has_value(), 10000);
    EXPECT_FALSE(*answer);
    // Compares the whole record of u10, so a rollback meant for u9 would show in whichever field
    // it touched.
    EXPECT_EQ(UserInfoVm::instance().currentUser(), next);
}

} // namespace privacy_switch_test
