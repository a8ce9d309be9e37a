/*
 * Runs the UserInfoVm singleton against a scripted dev service and checks three things: the
 * requests it sends, the user record it holds afterwards and the signals it emits. Each test signs
 * in through signInFull, which gives the service and the view model the same user, so a later
 * refresh reads back a matching record. Replies queued for a path script refusals and odd data;
 * otherwise the service answers by itself. Calls go through run(), while work that continues after
 * a call returns is awaited with test_wait::until.
 */
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "app/api/api_my_info.h"
#include "app/components/image_cache.h"
#include "app/provider/user_info_vm.h"
#include "app/views/message/session_vm.h"
#include "tests/support/http_test_support.h"

namespace user_info_vm_test {

namespace {
// Each path serves as a key on the dev service, both for queueing a reply and for finding the
// request that was sent.
const QString kUpdate = QStringLiteral("io-user/api/user/userUpdate");
const QString kSignature = QStringLiteral("io-user/api/user/userUpdatePersonalSignature");
const QString kInfo = QStringLiteral("io-im/api/friends/getFriendsInfo");
const QString kRealName = QStringLiteral("io-user/api/remote/user/realNameAuthentication");
const QString kAvatar = QStringLiteral("io-user/api/file/userAvatarUploader");
} // namespace

// Adds a complete signed-in user to the HTTP fixture. The view models are singletons, so a test
// must set up the state it compares against.
class UserInfoVmTest : public HttpTestBase {
protected:
    // Stores the record in the service before the view model gets it, so a refresh finds the user.
    // Returns the parsed record, which tests keep as the "before" value when they check that a
    // failure changed nothing.
    AuthedInfo signInFull()
    {
        Json record = Json::object();
        record["user_uid"] = "u7";
        record["nickname"] = "Ann";
        record["user_sex"] = "0";
        record["birthday"] = "1990-01-02";
        record["accountNumber"] = "ann90";
        record["token"] = "tok";
        auto info = AuthedInfo::fromJson(record);
        EXPECT_TRUE(info);
        dev().setUserRecord(QStringLiteral("u7"), info->toJson());
        UserInfoVm::instance().updateUserInfo(*info);
        return *info;
    }
};

TEST_F(UserInfoVmTest, LogoutEmptiesTheRecordAndConversationsAndNotifiesOnce)
{
    signInFull();
    // The conversation owner follows the sign-in with a delay. Logging out before it is set would
    // leave nothing for the owner check below to prove.
    ASSERT_TRUE(test_wait::until([] { return SessionVm::instance().owner() == QStringLiteral("u7"); }, 5000));
    // Created after the sign-in, so that the sign-in's own signal is not counted.
    QSignalSpy spy(&UserInfoVm::instance(), &UserInfoVm::changed);
    UserInfoVm::instance().logout();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(UserInfoVm::instance().currentUser(), AuthedInfo());
    // Read without waiting: logout has to empty the conversations before it returns.
    EXPECT_TRUE(SessionVm::instance().sessionList().isEmpty());
    EXPECT_TRUE(SessionVm::instance().owner().isEmpty());
}

TEST_F(UserInfoVmTest, UpdateUserInfoSwitchesTheConversationOwner)
{
    // Created before the sign-in, so the single signal expected below is the one from
    // updateUserInfo.
    QSignalSpy spy(&UserInfoVm::instance(), &UserInfoVm::changed);
    signInFull();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(UserInfoVm::instance().currentUser().uid(), QStringLiteral("u7"));
    EXPECT_TRUE(test_wait::until([] { return SessionVm::instance().owner() == QStringLiteral("u7"); }, 5000));
}

TEST_F(UserInfoVmTest, UpdateWithOnlySexSendsTheRestFromTheCurrentRecordAndRefreshes)
{
    signInFull();
    QSignalSpy spy(&UserInfoVm::instance(), &UserInfoVm::changed);
    // Only the sex is passed; the nickname is nullopt and must be filled from the current record.
    const BaseResponse response =
        run(UserInfoVm::instance().updateUserInfoApi(std::nullopt, QStringLiteral("1")));
    EXPECT_EQ(response.status, 10000);
    const auto sent = dev().lastRequest(kUpdate);
    ASSERT_TRUE(sent && sent->newDataPlain);
    // Compared as exact text, which fixes the key order and the wire names too: the record's
    // "nickname" goes out as "nickName" and "user_sex" as "sex". Only the sex differs from the
    // record, "1" instead of "0".
    EXPECT_EQ(*sent->newDataPlain,
              QStringLiteral("{\"uid\":\"u7\",\"nickName\":\"Ann\",\"sex\":\"1\",\"birthday\":\"1990-01-02\","
                             "\"accountNumber\":\"ann90\"}"));
    // The refresh runs on its own and brings the service's new record in.
    ASSERT_TRUE(test_wait::until(
        [&] { return UserInfoVm::instance().currentUser().user_sex == QStringLiteral("1"); }, 5000));
    // Counted over the whole test, so it also shows that signing in did not fetch the record.
    EXPECT_EQ(dev().requestsFor(kInfo).size(), 1);
    const auto info = dev().lastRequest(kInfo);
    // Both ids are the user's own, since the record is read through the same endpoint as a
    // friend's.
    EXPECT_EQ(*info->newDataPlain,
              QStringLiteral("{\"use_mail\":\"1\",\"friend_uid\":\"u7\",\"my_uid\":\"u7\"}"));
    EXPECT_GE(spy.count(), 1);
}

TEST_F(UserInfoVmTest, FailedUpdatesLeaveTheRecordAndDoNotRefresh)
{
    const AuthedInfo before = signInFull();
    // Two kinds of failure: the service refuses with its own status 10010 and a message, or HTTP
    // itself answers 500. The caller sees the message in the first case and the HTTP code as
    // status in the second.
    dev().queueReply(kUpdate, dev().envelopeReply(10010, std::nullopt, QStringLiteral("昵称不合法")));
    dev().queueReply(kSignature, DevService::jsonReply(Json::object(), 500));
    EXPECT_EQ(run(UserInfoVm::instance().updateUserInfoApi(QStringLiteral("Bob"))).getMsg(),
              QStringLiteral("昵称不合法"));
    EXPECT_EQ(run(UserInfoVm::instance().updateUserSignature(QStringLiteral("hi"))).status, 500);
    // Lets work that is still pending run first. Without this, a refresh started by mistake could
    // send its request after the check below had passed.
    test_wait::drain();
    EXPECT_TRUE(dev().requestsFor(kInfo).isEmpty());
    EXPECT_EQ(UserInfoVm::instance().currentUser(), before);
}

TEST_F(UserInfoVmTest, SignatureIsSentAndTheRefreshedRecordCarriesIt)
{
    signInFull();
    const BaseResponse response = run(UserInfoVm::instance().updateUserSignature(QStringLiteral("今天很好")));
    EXPECT_TRUE(response.isSuccess());
    // The signature is called "whats_up" in the request but whatsUp in the record.
    EXPECT_EQ(*dev().lastRequest(kSignature)->newDataPlain,
              QStringLiteral("{\"uid\":\"u7\",\"whats_up\":\"今天很好\"}"));
    // No reply was queued, so the new text can only come back through the service's stored record,
    // which the refresh reads.
    ASSERT_TRUE(test_wait::until(
        [&] { return UserInfoVm::instance().currentUser().whatsUp == QStringLiteral("今天很好"); }, 5000));
}

TEST_F(UserInfoVmTest, GetUserInfoFailsOnARecordThatDoesNotParseAndKeepsTheOldOne)
{
    const AuthedInfo before = signInFull();
    // The status says success but user_uid is a number, so the failure comes from parsing the
    // record and is thrown.
    dev().queueReply(kInfo, dev().envelopeReply(10000, Json{{"user_uid", 7}, {"nickname", "x"}}));
    EXPECT_THROW(run(UserInfoVm::instance().getUserInfo()), std::runtime_error);
    EXPECT_EQ(UserInfoVm::instance().currentUser(), before);

    // A refusal by the service is returned as a response, not thrown; the record stays in both
    // cases.
    dev().queueReply(kInfo, dev().envelopeReply(10010, std::nullopt, QStringLiteral("no")));
    EXPECT_EQ(run(UserInfoVm::instance().getUserInfo()).status, 10010);
    EXPECT_EQ(UserInfoVm::instance().currentUser(), before);
}

TEST_F(UserInfoVmTest, RealNameFlagReadsThePlainDataLeniently)
{
    struct Row {
        Json data;
        bool expected;
    };
    // Only true, the integer 1 and the texts "1" and "true" in any case count as true. The
    // floating 1.0, the integer 2 and "yes" do not. The second row follows a true one, so a false
    // answer must overwrite the stored flag.
    const std::vector<Row> rows = {{true, true}, {false, false},   {1, true},    {2, false},
                                   {0, false},   {"TRUE", true},   {"1", true},  {"yes", false},
                                   {"0", false}, {nullptr, false}, {1.0, false}, {Json::object(), false}};
    signInFull();
    for (const Row &row : rows) {
        SCOPED_TRACE(json_util::dump(row.data).toStdString());
        dev().queueReply(kRealName, DevService::plainReply(10000, row.data, QString()));
        EXPECT_EQ(run(UserInfoVm::instance().refreshRealNameAuthenticationFlag()), row.expected);
        EXPECT_EQ(UserInfoVm::instance().currentUser().realNameAuthenticationFlag, row.expected);
    }
    // The check is a GET with the user id in the query and no newData, unlike the updates above.
    const auto sent = dev().lastRequest(kRealName);
    EXPECT_EQ(sent->method, "GET");
    EXPECT_EQ(sent->query.queryItemValue(QStringLiteral("userId")), QStringLiteral("u7"));
    EXPECT_FALSE(sent->newData.has_value());
}

TEST_F(UserInfoVmTest, FailedRealNameCheckReturnsTheStoredFlagUnchanged)
{
    signInFull();
    // With true stored, a failed check that fell back to false would show. The spy comes after
    // this line so that it counts only what the check emits.
    UserInfoVm::instance().updateRealNameAuthenticationFlag(true);
    QSignalSpy spy(&UserInfoVm::instance(), &UserInfoVm::changed);
    dev().queueReply(kRealName, DevService::jsonReply(Json::object(), 503));
    EXPECT_TRUE(run(UserInfoVm::instance().refreshRealNameAuthenticationFlag()));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(toastText(), QString()); // this check runs without the error toast
}

TEST_F(UserInfoVmTest, AvatarChangeUploadsStampsAndCallsBack)
{
    signInFull();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pick.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("JPEGDATA");
    // Closed before the upload so that the bytes are on disk when the file is read by its path.
    file.close();

    // The old own avatar sits in the image cache; the change must evict it.
    ImageCache::instance().setDiskFolder(dir.filePath(QStringLiteral("images")));
    const QString avatar = AppInitConfig::avatarUrl(QStringLiteral("u7"));
    // Writes a file straight to the place where the cache looks for this URL. The folder may not
    // exist yet, so it is made first.
    auto plantAvatar = [&] {
        QDir().mkpath(QFileInfo(ImageCache::instance().fileFor(avatar)).absolutePath());
        QFile cached(ImageCache::instance().fileFor(avatar));
        ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
        cached.write("OLD");
    };
    plantAvatar();
    // Proves that the planted file is seen as cached; otherwise the eviction check after the
    // upload would pass without any eviction.
    ASSERT_TRUE(ImageCache::instance().containsOnDisk(avatar));
    int callbacks = 0;
    // Success calls back once with an empty text. The lambda counts through a reference to the
    // local variable, which is read once run() has returned.
    run(UserInfoVm::instance().updateUserAvatar(path, [&](const QString &text) {
        EXPECT_EQ(text, QString());
        ++callbacks;
    }));
    const auto firstStamp = UserInfoVm::instance().avatarStamp();
    ASSERT_TRUE(firstStamp);
    EXPECT_EQ(callbacks, 1);
    EXPECT_FALSE(ImageCache::instance().containsOnDisk(avatar));
    const auto sent = dev().lastRequest(kAvatar);
    ASSERT_TRUE(sent);
    ASSERT_FALSE(sent->parts.isEmpty());
    EXPECT_EQ(sent->parts[0].name, QStringLiteral("file"));
    EXPECT_EQ(sent->parts[0].content, "JPEGDATA");
    EXPECT_EQ(sent->field(QStringLiteral("user_uid")), QStringLiteral("u7"));
    // This is not the "tok" of the record that signInFull stores.
    EXPECT_EQ(sent->field(QStringLiteral("token")), QStringLiteral("token"));
    const QString name = sent->field(QStringLiteral("file_name")).value_or(QString());
    // The uploaded name is the uid, an underscore, a lower-case version 1 UUID and ".jpg". The
    // third group must start with 1, the version, and the fourth with 8, 9, a or b, the variant.
    const QRegularExpression v1(
        QStringLiteral("^u7_[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.jpg$"));
    EXPECT_TRUE(v1.match(name).hasMatch()) << name.toStdString();

    run(UserInfoVm::instance().updateUserAvatar(path, [&](const QString &) { ++callbacks; }));
    // Strictly greater: two changes in quick succession must still give different stamps.
    EXPECT_GT(*UserInfoVm::instance().avatarStamp(), *firstStamp);

    // A failed upload changes nothing.
    const auto stamp = UserInfoVm::instance().avatarStamp();
    // The first change evicted the file, so it is planted again to show that a failed upload
    // leaves it alone.
    plantAvatar();
    dev().queueReply(kAvatar, dev().envelopeReply(10010, std::nullopt, QStringLiteral("上传失败")));
    run(UserInfoVm::instance().updateUserAvatar(path, [&](const QString &) { ++callbacks; }));
    // Still the two calls from the successful uploads; the failed one does not call back.
    EXPECT_EQ(callbacks, 2);
    EXPECT_TRUE(ImageCache::instance().containsOnDisk(avatar));
    EXPECT_EQ(UserInfoVm::instance().avatarStamp(), stamp);

    // Log-out keeps the stamp: the next sign-in must not get the old picture back from a cache.
    UserInfoVm::instance().logout();
    EXPECT_EQ(UserInfoVm::instance().avatarStamp(), stamp);
}

TEST_F(UserInfoVmTest, AddFriendVerifyGoesToTheKindsEndpointAndTakesOnlyItsField)
{
    const std::pair<const char *, const char *> kinds[] = {
        {"account", "io-user/api/user/updateAllowNicknameSearch"},
        {"phone", "io-user/api/user/updateAllowPhoneSearch"},
        {"group", "io-user/api/user/updateAddMethodGroup"},
        {"card", "io-user/api/user/updateAddMethodCard"},
        {"qr", "io-user/api/user/updateAddMethodQr"},
    };
    const AuthedInfo base = signInFull();
    for (const auto &[kind, path] : kinds) {
        SCOPED_TRACE(kind);
        // Gives a pointer to the record member that belongs to the kind, so one loop can set and
        // read five different fields. A null pointer means that the kind has no field.
        const auto field = UserInfoVm::addFriendVerifyField(QString::fromLatin1(kind));
        ASSERT_NE(field, nullptr);
        AuthedInfo changed = UserInfoVm::instance().currentUser();
        // The record holds the value as text, while the request below carries the number 2.
        changed.*field = QStringLiteral("2");
        // A stale copy of another field must not come back with the switch.
        changed.nickname = QStringLiteral("stale");
        QSignalSpy spy(&UserInfoVm::instance(), &UserInfoVm::changed);
        EXPECT_TRUE(
            run(UserInfoVm::instance().updateUserAddFriendVerify(changed, 2, QString::fromLatin1(kind))));
        const auto sent = dev().lastRequest(QString::fromLatin1(path));
        ASSERT_TRUE(sent && sent->newDataPlain);
        EXPECT_EQ(*sent->newDataPlain, QStringLiteral("{\"userId\":\"u7\",\"status\":2}"));
        EXPECT_EQ(UserInfoVm::instance().currentUser().*field, QStringLiteral("2"));
        EXPECT_EQ(UserInfoVm::instance().currentUser().nickname, base.nickname);
        // An accepted switch is stored without emitting changed, so listeners to that signal are
        // not told of it.
        EXPECT_EQ(spy.count(), 0);
    }
    AuthedInfo rejected = UserInfoVm::instance().currentUser();
    // The loop left this field at "2", so "1" is a real change that the refused call must not
    // keep.
    rejected.addMethodCard = QStringLiteral("1");
    dev().queueReply(QStringLiteral("io-user/api/user/updateAddMethodCard"),
                     DevService::jsonReply(Json::object(), 500));
    const AuthedInfo kept = UserInfoVm::instance().currentUser();
    QSignalSpy reverted(&UserInfoVm::instance(), &UserInfoVm::addFriendVerifyReverted);
    EXPECT_FALSE(run(UserInfoVm::instance().updateUserAddFriendVerify(rejected, 1, QStringLiteral("card"))));
    EXPECT_EQ(UserInfoVm::instance().currentUser(), kept) << "the refused value went back";
    // A refusal is announced once, with the kind as its argument, so that a listener can tell
    // which switch to set back.
    ASSERT_EQ(reverted.count(), 1);
    EXPECT_EQ(reverted.first().first().toString(), QStringLiteral("card"));
}

} // namespace user_info_vm_test
