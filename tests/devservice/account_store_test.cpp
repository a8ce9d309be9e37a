/*
 * Checks that accounts and contacts survive a restart of the dev service, where a restart means
 * destroying one DevService and pointing a new one at the same files in a temporary directory. The
 * restart tests act in an inner block, let that service go, then reopen the folder and compare
 * passwords, tokens, profiles and friendships with what was set before. Others hand the stores
 * damaged files and require a refusal that leaves the bytes untouched. The last test runs the
 * built program as a separate process and kills it between two logins. Within a service, the
 * folder or file is attached before users are added or seeded.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "devservice/account_endpoints.h"
#include "devservice/contact_endpoints.h"
#include "devservice/dev_service.h"
#include "tests/devservice/account_test_support.h"

namespace account_store_test {

using namespace account_test;

namespace {

const QString kUid = QStringLiteral("701");
const QString kPhone = QStringLiteral("13900000701");
const QString kPassword = QStringLiteral("Cl3ar-Passw0rd");

// A file that cannot be opened reads as empty, the same as an empty one, so callers check for
// content before they conclude that something is absent from it.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // ASSERT leaves only this helper, not the test that called it. The file is closed when the
    // helper returns, so the bytes are on disk before a service opens them.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Every form a secret could take in a file: as is, and Base64 / hex of its UTF-8 bytes.
void expectNotIn(const QByteArray &file, const QString &secret)
{
    // textOf() gives an empty string when a login failed, so this also catches a secret that was
    // never obtained, such as droppedUserPsw, which has no check of its own.
    ASSERT_FALSE(secret.isEmpty());
    const QByteArray utf8 = secret.toUtf8();
    // For the text 701 the three forms are 701, NzAx and 373031.
    for (const QByteArray &form : {utf8, utf8.toBase64(), utf8.toHex()})
        EXPECT_FALSE(file.contains(form)) << "found " << form.toStdString();
}

} // namespace

class AccountStoreTest : public ::testing::Test {
protected:
    // Gives a running service with no data attached; each test attaches its own. The key is set
    // before start(), and a result of 0 counts as a failed start. EXPECT is used because ASSERT
    // cannot return from a function that has a result.
    std::unique_ptr<DevService> newService()
    {
        auto dev = std::make_unique<DevService>();
        dev->setPayloadKey(kKey);
        EXPECT_NE(dev->start(), 0);
        return dev;
    }

    // Removed with its contents when the fixture goes. Each test gets its own fixture, so no test
    // sees another's files.
    QTemporaryDir dir;
    QNetworkAccessManager network;
};

TEST_F(AccountStoreTest, AccountsTokensAndCredentialsOutliveTheServiceWithoutSecretsInTheFile)
{
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("data"));
    // Declared outside the block because they are compared with the file and tried again after the
    // service that issued them is gone.
    QString firstToken;
    QString loginToken;
    QString userPsw;
    QString droppedUserPsw;
    {
        auto dev = newService();
        AccountEndpoints &accounts = AccountEndpoints::of(*dev);
        QString error;
        ASSERT_TRUE(accounts.useDataFolder(folder, &error)) << error.toStdString();
        firstToken = accounts.addUser(kUid, kPhone, kPassword, QStringLiteral("赵六"));
        // This userPsw is obtained under the first password. The login has to come before
        // changePassword(), because the test later expects the change to have made this value
        // useless.
        droppedUserPsw =
            textOf(login(network, *dev, QStringLiteral("1"), kPhone, kPassword).authed, "userPsw");
        ASSERT_TRUE(accounts.changePassword(kUid, QStringLiteral("S3cond-Passw0rd")));
        const LoginOutcome out =
            login(network, *dev, QStringLiteral("1"), kPhone, QStringLiteral("S3cond-Passw0rd"));
        loginToken = textOf(out.authed, "token");
        userPsw = textOf(out.authed, "userPsw");
        ASSERT_FALSE(loginToken.isEmpty());
        ASSERT_FALSE(userPsw.isEmpty());
    }

    // The first service is destroyed by now, so this is exactly what the next one will load.
    const QByteArray file = readAll(QDir(folder).filePath(QLatin1String(AccountEndpoints::kDataFileName)));
    ASSERT_FALSE(file.isEmpty());
    for (const QString &secret :
         {kPassword, QStringLiteral("S3cond-Passw0rd"), firstToken, loginToken, userPsw, droppedUserPsw}) {
        SCOPED_TRACE(secret.toStdString());
        expectNotIn(file, secret);
    }
    // Masking keeps just the two read bits under test: a file with mode 0600 leaves nothing, one
    // with 0644 would leave both.
    EXPECT_EQ(QFile::permissions(QDir(folder).filePath(QLatin1String(AccountEndpoints::kDataFileName))) &
                  (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());

    auto dev = newService();
    AccountEndpoints &accounts = AccountEndpoints::of(*dev);
    ASSERT_TRUE(accounts.useDataFolder(folder));
    ASSERT_TRUE(accounts.hasAccount(kUid));
    EXPECT_EQ(accounts.account(kUid)->phone, kPhone);
    EXPECT_EQ(accounts.account(kUid)->nickname, QStringLiteral("赵六"));
    EXPECT_TRUE(accounts.passwordMatches(kUid, QStringLiteral("S3cond-Passw0rd")));
    EXPECT_FALSE(accounts.passwordMatches(kUid, kPassword));
    // Tokens outlast the password change, even the one addUser() gave out before it, while the
    // userPsw from the old password does not.
    EXPECT_TRUE(accounts.tokenValid(kUid, firstToken));
    EXPECT_TRUE(accounts.tokenValid(kUid, loginToken));
    EXPECT_FALSE(accounts.reloginValid(kUid, droppedUserPsw));
    // A client that kept its login comes back: silent re-login, then IM on the token it stored.
    EXPECT_EQ(login(network, *dev, QStringLiteral("3"), kPhone, userPsw).status, 10000);
    EXPECT_EQ(imLoginCode(*dev, kUid, imLoginInfo(kUid, loginToken)), 0);
    // The forged token shows that the 0 above comes from a real comparison and not from accepting
    // whatever is sent.
    EXPECT_EQ(imLoginCode(*dev, kUid, imLoginInfo(kUid, QStringLiteral("tk1-forged"))),
              AccountEndpoints::kImLoginRefused);
}

TEST_F(AccountStoreTest, AFileThatIsNotAnAccountFileIsRefusedAndLeftAlone)
{
    // Lets a real service write a valid file to derive a damaged one from. The file is read while
    // that service is still alive, so addUser() must have saved it before returning.
    const QByteArray good = [&] {
        const QString folder = dir.filePath(QStringLiteral("good"));
        auto dev = newService();
        EXPECT_TRUE(AccountEndpoints::of(*dev).useDataFolder(folder));
        AccountEndpoints::of(*dev).addUser(kUid, kPhone, kPassword, QStringLiteral("n"));
        return readAll(QDir(folder).filePath(QLatin1String(AccountEndpoints::kDataFileName)));
    }();
    ASSERT_FALSE(good.isEmpty());
    QByteArray shortHash = good;
    // The searched text, quotes and colon included, is 8 characters long, so the position lands on
    // the first character of the hash value. Removing 8 characters from there shortens the hash
    // but leaves the JSON well formed, so only a check of the hash itself can refuse it.
    const qsizetype at = shortHash.indexOf("\"hash\":\"") + 8;
    shortHash.remove(at, 8);

    // Each entry gets one step further than plain syntax: the version, the list, the fields of an
    // account, then the content of a field. The first member names the case in a failure message.
    const std::pair<const char *, QByteArray> cases[] = {
        {"not JSON", "{accounts"},
        {"other version", R"({"version":2,"accounts":[]})"},
        {"no account list", R"({"version":1})"},
        {"account without uid", R"({"version":1,"accounts":[{"phone":"1"}]})"},
        {"hash cut short", shortHash},
    };
    int n = 0;
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Folders bad1 to bad5, so no case can meet a file left by another.
        const QString folder = dir.filePath(QStringLiteral("bad%1").arg(++n));
        // QFile does not create missing directories, so writeAll() needs the folder to exist.
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(QLatin1String(AccountEndpoints::kDataFileName));
        writeAll(path, bytes);
        auto dev = newService();
        AccountEndpoints &accounts = AccountEndpoints::of(*dev);
        QString error;
        EXPECT_FALSE(accounts.useDataFolder(folder, &error));
        EXPECT_FALSE(error.isEmpty());
        // Nothing is kept from then on, so the file is never overwritten.
        accounts.addUser(kUid, kPhone, kPassword, QStringLiteral("n"));
        EXPECT_EQ(readAll(path), bytes);
        EXPECT_TRUE(accounts.dataFile().isEmpty());
    }
}

TEST_F(AccountStoreTest, DemoAccountsAreSeededOnceAndAreFriends)
{
    const QString folder = dir.filePath(QStringLiteral("demo"));
    const auto &demo = AccountEndpoints::demoAccounts();
    // Guards the two index accesses below.
    ASSERT_EQ(demo.size(), 2);
    const QString a = QString::fromUtf8(demo[0].uid);
    const QString b = QString::fromUtf8(demo[1].uid);
    {
        auto dev = newService();
        AccountEndpoints &accounts = AccountEndpoints::of(*dev);
        ASSERT_TRUE(accounts.useDataFolder(folder));
        // Seeding comes after the folder is attached, so that it can see accounts which are
        // already stored and so that new ones are kept.
        accounts.seedDemo();
        for (const auto &d : demo) {
            const QString uid = QString::fromUtf8(d.uid);
            ASSERT_TRUE(accounts.hasAccount(uid));
            EXPECT_TRUE(accounts.passwordMatches(uid, QString::fromUtf8(d.password)));
            const std::optional<Json> record = dev->userRecord(uid);
            ASSERT_TRUE(record);
            EXPECT_EQ(json_util::text(*record, "nickname"), QString::fromUtf8(d.nickname));
            EXPECT_EQ(login(network, *dev, QStringLiteral("1"), QString::fromUtf8(d.phone),
                            QString::fromUtf8(d.password))
                          .status,
                      10000);
        }
        // Asked both ways round, since a friendship recorded on one side only would pass a single
        // check.
        EXPECT_TRUE(ContactEndpoints::of(*dev).isFriend(a, b));
        EXPECT_TRUE(ContactEndpoints::of(*dev).isFriend(b, a));
        // Changed last, after the logins with the demo password. The second run can then tell a
        // kept account from one that was seeded over.
        ASSERT_TRUE(accounts.changePassword(a, QStringLiteral("changed-later")));
    }
    auto dev = newService();
    AccountEndpoints &accounts = AccountEndpoints::of(*dev);
    ASSERT_TRUE(accounts.useDataFolder(folder));
    accounts.seedDemo();
    // Still 2 and not 4: seeding found the stored accounts and added no duplicates.
    EXPECT_EQ(accounts.accountCount(), 2);
    // Seeding again keeps what changed since; the friendship is set up again in the fresh contact store.
    EXPECT_TRUE(accounts.passwordMatches(a, QStringLiteral("changed-later")));
    EXPECT_FALSE(accounts.passwordMatches(a, QString::fromUtf8(demo[0].password)));
    EXPECT_TRUE(ContactEndpoints::of(*dev).isFriend(a, b));
    EXPECT_TRUE(ContactEndpoints::of(*dev).isFriend(b, a));
}

// With a data folder the users' profiles as changed, their friendships and pending requests are there after
// a restart, and an account that had no profile yet (a folder from before users were kept) gets one.
TEST_F(AccountStoreTest, ProfilesFriendsAndRequestsOutliveTheService)
{
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("users"));
    const QString usersFile = QDir(folder).filePath(QStringLiteral("users.json"));
    const auto &demo = AccountEndpoints::demoAccounts();
    const QString a = QString::fromUtf8(demo[0].uid);
    const QString b = QString::fromUtf8(demo[1].uid);
    // Accounts and contacts are kept in separate files, so both have to be attached for a service
    // to come back complete.
    const auto open = [&](DevService &dev) {
        QString error;
        EXPECT_TRUE(AccountEndpoints::of(dev).useDataFolder(folder, &error)) << error.toStdString();
        EXPECT_TRUE(ContactEndpoints::of(dev).useDataFile(usersFile, &error)) << error.toStdString();
    };
    {
        // Only the account store is attached here, which leaves a folder with an account in it but
        // no users.json.
        auto dev = newService();
        ASSERT_TRUE(AccountEndpoints::of(*dev).useDataFolder(folder));
        AccountEndpoints::of(*dev).addUser(kUid, kPhone, kPassword, QStringLiteral("赵六"));
    }
    {
        auto dev = newService();
        open(*dev);
        AccountEndpoints::of(*dev).seedDemo();
        ContactEndpoints &contacts = ContactEndpoints::of(*dev);
        ASSERT_TRUE(contacts.hasUser(kUid)) << "the earlier account became a user others can find";
        // The first argument is the user being asked and the second the one who asks: after the
        // restart it is a who has kUid pending.
        contacts.addFriendRequest(a, kUid, QStringLiteral("你好"), 1000);
        // A's nickname changed through the profile endpoint, kept before the reply.
        const Json params{{"uid", a.toStdString()}, {"nickName", "新名字"}};
        // Goes through HTTP with the parameters encrypted in newData, so the whole path of a
        // profile change is covered and not just the store.
        const Answer answer = finish(postJson(network, *dev, QStringLiteral("io-user/api/user/userUpdate"),
                                              Json{{"newData", dev->encrypt(json_util::dump(params))}}));
        ASSERT_TRUE(answer.json);
        EXPECT_EQ(answer.json->value("status", Json()), Json(10000))
            << json_util::dump(*answer.json).toStdString();
    }
    auto dev = newService();
    open(*dev);
    AccountEndpoints::of(*dev).seedDemo();
    ContactEndpoints &contacts = ContactEndpoints::of(*dev);
    // A missing record turns into an empty object, so the comparison fails with a message instead
    // of reading an empty optional.
    EXPECT_EQ(json_util::text(dev->userRecord(a).value_or(Json::object()), "nickname"),
              QStringLiteral("新名字"))
        << "seeding again keeps the changed profile";
    EXPECT_EQ(json_util::text(dev->userRecord(kUid).value_or(Json::object()), "phone"), kPhone);
    EXPECT_EQ(contacts.pendingRequestsFor(a), QStringList{kUid});
    EXPECT_TRUE(contacts.isFriend(a, b));
    EXPECT_TRUE(contacts.isFriend(b, a));
    // A pending request must not come back as a friendship.
    EXPECT_FALSE(contacts.isFriend(a, kUid));
    // The changed nickname has to reach the login reply as well, not just the user record.
    const LoginOutcome signedIn = login(network, *dev, QStringLiteral("1"), QString::fromUtf8(demo[0].phone),
                                        QString::fromUtf8(demo[0].password));
    EXPECT_EQ(textOf(signedIn.authed, "nickname"), QStringLiteral("新名字"));
    EXPECT_EQ(QFile(usersFile).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

TEST_F(AccountStoreTest, AnUnreadableUserFileIsRefusedAndLeftAsItWas)
{
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("users.json"));
    // In order: broken syntax, users as an object instead of a list with the other sections
    // absent, another version, a user without a uid, and a friend whose uid is a number instead of
    // text.
    for (const QByteArray &bytes :
         {QByteArray("{"), QByteArray(R"({"version":1,"users":{}})"),
          QByteArray(R"({"version":2,"users":[],"friends":{},"requests":{},"black":{}})"),
          QByteArray(R"({"version":1,"users":[{"nickname":"x"}],"friends":{},)"
                     R"("requests":{},"black":{}})"),
          QByteArray(R"({"version":1,"users":[],"friends":{"1":[{"uid":2}]},)"
                     R"("requests":{},"black":{}})")}) {
        SCOPED_TRACE(bytes.toStdString());
        writeAll(file, bytes);
        auto dev = newService();
        QString error;
        EXPECT_FALSE(ContactEndpoints::of(*dev).useDataFile(file, &error));
        // The message has to name the file, so that whoever reads it knows which one was refused.
        EXPECT_TRUE(error.contains(file)) << error.toStdString();
        ContactEndpoints::of(*dev).addUser(Json{{"user_uid", "9"}, {"nickname", "n"}});
        // With no file attached there is nothing to write, and that counts as success. Flushing
        // before the comparison keeps a postponed write from going unnoticed.
        EXPECT_TRUE(ContactEndpoints::of(*dev).flush());
        EXPECT_EQ(readAll(file), bytes);
    }
}

TEST_F(AccountStoreTest, TheProgramKeepsItsAccountsInTheDataFolder)
{
    // The program is looked up relative to the test binary, in the bin directory next to the
    // test's own, so it has to be built first.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/devservice");
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
    const QString folder = dir.filePath(QStringLiteral("program-data"));
    const AccountEndpoints::DemoAccount &demo = AccountEndpoints::demoAccounts().first();
    const QString phone = QString::fromUtf8(demo.phone);

    // Runs the program once, answers the login outcome of `type` with `secret`.
    auto run = [&](int round, const QString &type, const QString &secret) {
        // One port file per round. A file left from round 1 would already have content, and round
        // 2 would connect to the port of the dead process.
        const QString portFile = dir.filePath(QStringLiteral("port%1").arg(round));
        QProcess process;
        // Port 0 lets the system choose a free port; the program reports the choice through the
        // port file, whose content is also the sign that it is up.
        process.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"),
                                portFile, QStringLiteral("--data"), folder});
        LoginOutcome out;
        if (!test_wait::until([&] { return QFile(portFile).size() > 0; },
                                  test_wait::kProcessStartBoundMs)) {
            // The returned outcome still has status -1, so the status check after the run fails
            // too.
            ADD_FAILURE() << "the program did not start";
            return out;
        }
        const quint16 port = quint16(readAll(portFile).trimmed().toUInt());
        // A client-side DevService only to build the envelope with the key the program uses (the settings').
        DevService codec;
        QNetworkRequest request{QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port) +
                                     QLatin1String(AccountEndpoints::kLoginPath))};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const Json body{{"newData", codec.encrypt(json_util::dump(loginParams(type, phone, secret)))}};
        // finish() waits for the reply and owns it, so the exchange is over before the process is
        // killed.
        out = outcomeOf(codec, finish(network.post(request, json_util::dumpUtf8(body))));
        // Killing leaves the program no chance to save on exit. Whatever the second round relies
        // on must have been written while it ran.
        process.kill();
        // Waits for the end so that two processes never use the data folder at once and the
        // QProcess is not destroyed while its child runs.
        EXPECT_TRUE(test_wait::until([&] { return process.state() == QProcess::NotRunning; }, 5000));
        return out;
    };

    // Nothing is seeded from here, so this login succeeds only if the program creates the demo
    // accounts itself.
    const LoginOutcome first = run(1, QStringLiteral("1"), QString::fromUtf8(demo.password));
    ASSERT_EQ(first.status, 10000) << first.msg.toStdString();
    const QString userPsw = textOf(first.authed, "userPsw");
    // Type 3 sends the userPsw from the first process in place of the password, so the second
    // process must recognise it from the folder alone.
    const LoginOutcome second = run(2, QStringLiteral("3"), userPsw);
    EXPECT_EQ(second.status, 10000) << second.msg.toStdString();
    EXPECT_EQ(textOf(second.authed, "user_uid"), QString::fromUtf8(demo.uid));

    const QByteArray file = readAll(QDir(folder).filePath(QLatin1String(AccountEndpoints::kDataFileName)));
    ASSERT_FALSE(file.isEmpty());
    expectNotIn(file, QString::fromUtf8(demo.password));
    expectNotIn(file, userPsw);
    expectNotIn(file, textOf(first.authed, "token"));
}

} // namespace account_store_test
