/*
 * Checks that conversations kept in a data file outlive the service that wrote them. Two tests run
 * DevService in this process and attach the file with useDataFile(); the third starts the built
 * devservice program twice on one data folder. The HTTP helpers take a port, so they serve both
 * kinds of service. What comes back after a restart includes the record id and cloud id counters,
 * not just the conversations, and a file that cannot be accepted is left byte for byte as it was.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

#include "devservice/conversation_endpoints.h"
#include "devservice/dev_service.h"
#include "tests/support/wait_until.h"

namespace conversation_store_test {

namespace {

const char kSync[] = "io-im/api/cloudMessages/syncConversations";
const char kTopping[] = "io-im/api/cloudMessagesRecord/setMessagesToppingStatus";
const char kCreate[] = "io-im/api/cloudMessagesRecord/createCloudMessage";

// A file that cannot be opened reads as empty, the same as an empty one, so callers check the
// content and not the success of the read.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is closed on return, so its bytes are complete before a service opens it. A failed
// ASSERT leaves this function only; the calling test goes on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class ConversationStoreTest : public ::testing::Test {
protected:
    // Gives a started service with no data file attached. Destroying one and making the next
    // stands for a restart within the process.
    std::unique_ptr<DevService> newService()
    {
        auto dev = std::make_unique<DevService>();
        EXPECT_NE(dev->start(), 0);
        return dev;
    }

    // Owns and deletes the reply. A body that is not JSON comes back as null.
    Json finish(QNetworkReply *reply)
    {
        std::unique_ptr<QNetworkReply> owned(reply);
        EXPECT_TRUE(test_wait::until([&] { return reply->isFinished(); }, 5000));
        return json_util::parse(reply->readAll()).value_or(Json(nullptr));
    }

    Json post(quint16 port, const char *path, const Json &body)
    {
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(QLatin1String(path))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return finish(network.post(request, json_util::dumpUtf8(body)));
    }

    // The records of `uid`'s first sync page.
    Json syncedRecords(quint16 port, const QString &uid)
    {
        QUrl url(QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(QLatin1String(kSync)));
        QUrlQuery query;
        query.setQueryItems({{"uid", uid}, {"afterId", "0"}, {"pageSize", "200"}});
        url.setQuery(query);
        const Json answer = finish(network.get(QNetworkRequest(url)));
        EXPECT_EQ(answer.value("status", Json(nullptr)), 10000) << answer.dump();
        // Gives null when the answer has no data object or no records, so a caller can tell this
        // from an empty page with is_array().
        return answer.contains("data") && answer["data"].is_object() ? answer["data"].value("records", Json())
                                                                     : Json();
    }

    // Lies in the fixture's temporary folder, so it does not exist at the start of a test and goes
    // away with it.
    QString file() const { return dir.filePath(QStringLiteral("conversations.json")); }

    QTemporaryDir dir;
    QNetworkAccessManager network;
};

// Writes through both ways in, the store and an HTTP request, destroys the service, and compares
// what a second service loads from the same file with copies taken before.
TEST_F(ConversationStoreTest, ConversationsAndTheirCountersOutliveTheService)
{
    QList<Json> mine;
    QList<Json> theirs;
    std::int64_t lastRecordId = 0;
    {
        auto dev = newService();
        ConversationEndpoints &store = ConversationEndpoints::of(*dev);
        QString error;
        // The file does not exist yet; that is accepted and not treated as a load error.
        ASSERT_TRUE(store.useDataFile(file(), &error)) << error.toStdString();
        store.putConversation(
            QStringLiteral("u1"),
            Json{{"id", "p1"}, {"chatType", 0}, {"message", "你好 👋"}, {"unreadEntries", 2}});
        store.putConversation(QStringLiteral("u1"),
                              Json{{"id", "g1"}, {"chatType", 2}, {"nickName", "家庭群"}});
        store.putConversation(QStringLiteral("u2"), Json{{"id", "u1"}, {"chatType", 0}});
        // A change through the API is on disk by the time its reply arrives.
        const Json answer =
            post(dev->port(), kTopping, Json{{"srcUid", "p1"}, {"topping", "1"}, {"destUid", "u1"}});
        ASSERT_EQ(answer.value("status", Json(nullptr)), 10000) << answer.dump();
        // Read directly after the reply, so a write postponed to some later moment would fail
        // here.
        const std::optional<Json> onDisk = json_util::parse(readAll(file()));
        ASSERT_TRUE(onDisk.has_value());
        EXPECT_NE(onDisk->dump().find(R"("topping":"1")"), std::string::npos) << "the pin was not written";
        store.changeConversation(QStringLiteral("u2"), QStringLiteral("u1"), Json{{"deleted", true}});
        // These copies are taken after the last change and include the record ids, so the
        // comparison after the restart also covers the order of the records.
        mine = store.conversations(QStringLiteral("u1"));
        theirs = store.conversations(QStringLiteral("u2"));
        lastRecordId = store.lastRecordId();
        // The last change is written when the service goes away, before any event loop turn.
    }
    const QFile::Permissions permissions = QFile(file()).permissions();
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::ReadOther)) << "previews are for the owner only";

    auto dev = newService();
    ConversationEndpoints &store = ConversationEndpoints::of(*dev);
    // From here the new service holds what the file says; comparing before this call would find
    // nothing.
    ASSERT_TRUE(store.useDataFile(file()));
    EXPECT_EQ(store.conversations(QStringLiteral("u1")), mine);
    EXPECT_EQ(store.conversations(QStringLiteral("u2")), theirs);
    ASSERT_EQ(theirs.size(), 1);
    EXPECT_EQ(theirs.first()["deleted"], true);
    EXPECT_EQ(store.lastRecordId(), lastRecordId);
    // The sync answers what was kept, and new changes page after it.
    const Json records = syncedRecords(dev->port(), QStringLiteral("u1"));
    ASSERT_TRUE(records.is_array());
    ASSERT_EQ(records.size(), 2u);
    // p1 was seeded before g1, but pinning gave it a newer record id, so it comes second in
    // ascending order.
    EXPECT_EQ(records[1]["id"], "p1");
    EXPECT_EQ(records[1]["topping"], "1");
    EXPECT_EQ(records[1]["message"], "你好 👋");
    // The counter goes on where the first service stopped. Starting over would hand out ids that
    // clients have already passed, and their next sync would miss the change.
    const std::int64_t next = store.putConversation(QStringLiteral("u3"), Json{{"id", "x"}});
    EXPECT_EQ(next, lastRecordId + 1);
    const std::int64_t cloudIds[] = {
        store.conversations(QStringLiteral("u1"))[0]["cloudId"].get<std::int64_t>(),
        store.conversations(QStringLiteral("u1"))[1]["cloudId"].get<std::int64_t>(),
        store.conversations(QStringLiteral("u3"))[0]["cloudId"].get<std::int64_t>()};
    EXPECT_GT(cloudIds[2], std::max(cloudIds[0], cloudIds[1])) << "cloud ids are not handed out twice";
}

// Tries a range of broken files, from plain non-JSON to a single bad conversation deep inside, and
// expects the same result for each: an error text, no file attached, memory kept and the file
// unchanged.
TEST_F(ConversationStoreTest, AFileThatIsNotAConversationFileIsRefusedAndLeftAlone)
{
    const std::pair<const char *, QByteArray> cases[] = {
        {"not JSON", "{owners"},
        {"other version", R"({"version":2,"lastRecordId":0,"lastCloudId":0,"owners":[]})"},
        {"no counters", R"({"version":1,"owners":[]})"},
        {"no owner list", R"({"version":1,"lastRecordId":0,"lastCloudId":0})"},
        {"owner without uid",
         R"({"version":1,"lastRecordId":1,"lastCloudId":1,"owners":[{"conversations":[]}]})"},
        {"owner twice",
         R"({"version":1,"lastRecordId":0,"lastCloudId":0,"owners":[{"uid":"a","conversations":[]},)"
         R"({"uid":"a","conversations":[]}]})"},
        {"conversation without id",
         R"({"version":1,"lastRecordId":1,"lastCloudId":1,"owners":[{"uid":"a","conversations":[{"recordId":1}]}]})"},
        {"conversation without record id",
         R"({"version":1,"lastRecordId":1,"lastCloudId":1,"owners":[{"uid":"a","conversations":[{"id":"p"}]}]})"},
        {"conversation that is no object",
         R"({"version":1,"lastRecordId":1,"lastCloudId":1,"owners":[{"uid":"a","conversations":["p"]}]})"},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        writeAll(file(), bytes);
        auto dev = newService();
        ConversationEndpoints &store = ConversationEndpoints::of(*dev);
        // Put before the load is tried, so that a load which clears the lists before it finds the
        // error would be noticed.
        store.putConversation(QStringLiteral("u1"), Json{{"id", "kept"}});
        QString error;
        EXPECT_FALSE(store.useDataFile(file(), &error));
        EXPECT_FALSE(error.isEmpty());
        // An empty path shows that the refused file was not kept as the target for later writes.
        EXPECT_TRUE(store.dataFile().isEmpty());
        // What the service held stays, and nothing is written over the file from then on.
        EXPECT_EQ(store.conversations(QStringLiteral("u1")).size(), 1);
        store.putConversation(QStringLiteral("u1"), Json{{"id", "later"}});
        test_wait::drain(3);
        // The first test relies on a last write when the service is destroyed, so the service has
        // to be gone before the file is compared.
        dev.reset();
        EXPECT_EQ(readAll(file()), bytes);
    }
}

// Covers the real program with its command line. The data folder is the one thing both runs share.
TEST_F(ConversationStoreTest, TheProgramShowsTheConversationsOfTheLastRunAfterARestart)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/devservice");
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
    const QString folder = dir.filePath(QStringLiteral("program-data"));

    // Runs the program once against the data folder, does `use` with its port, then kills it outright.
    auto runOnce = [&](int round, const std::function<void(quint16)> &use) {
        // The name differs by round because the wait below takes a non-empty file as the sign of a
        // started program. With one shared name, round 2 would read the port left by round 1.
        const QString portFile = dir.filePath(QStringLiteral("port%1").arg(round));
        QProcess process;
        process.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"),
                                portFile, QStringLiteral("--data"), folder});
        if (!test_wait::until([&] { return QFile(portFile).size() > 0; },
                                  test_wait::kProcessStartBoundMs)) {
            ADD_FAILURE() << "the program did not start";
            return;
        }
        // The program was started with port 0, so the number to connect to is known only from the
        // port file.
        use(quint16(readAll(portFile).trimmed().toUInt()));
        // A kill leaves the program no chance to save on exit, so round 2 finds only what was
        // written while round 1 was still serving.
        process.kill();
        // Waiting for the end keeps two programs from using the same data folder at once.
        EXPECT_TRUE(test_wait::until([&] { return process.state() == QProcess::NotRunning; }, 5000));
    };

    runOnce(1, [&](quint16 port) {
        const Json answer = post(port, kCreate, Json{{"srcUid", "u1"}, {"destUid", "p1"}, {"chatType", 0}});
        EXPECT_EQ(answer.value("status", Json(nullptr)), 10000) << answer.dump();
        EXPECT_EQ(syncedRecords(port, QStringLiteral("u1")).size(), 1u);
    });
    runOnce(2, [&](quint16 port) {
        const Json records = syncedRecords(port, QStringLiteral("u1"));
        // A failed ASSERT returns from this lambda only, so runOnce() still kills the program and
        // waits for it.
        ASSERT_TRUE(records.is_array());
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["id"], "p1");
        EXPECT_EQ(records[0]["chatType"], 0);
    });
}

} // namespace conversation_store_test
