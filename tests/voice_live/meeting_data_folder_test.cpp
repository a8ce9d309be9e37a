// The stand-in service's program keeps its meeting rooms in its data folder across a restart.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "devservice/meeting_endpoints.h"
#include "tests/devservice/account_test_support.h"

namespace meeting_data_folder_test {

using namespace account_test;

namespace {

// A file that cannot be opened reads as empty, so callers check for emptiness and need no separate
// test that the file exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One run of the program on `folder`: signs the first demo user in and hands the requests to `steps`.
class ProgramRun {
public:
    // Starts the program, waits for its port, then logs in. A failure on the way leaves the uid or
    // token empty, which the test sees through `signedIn()`.
    ProgramRun(const QString &folder, const QString &portFile)
    {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/devservice");
        // Port 0 lets the system pick a free port, and the program reports the one it got through
        // the port file.
        m_process.start(program, {QStringLiteral("--port"), QStringLiteral("0"),
                                  QStringLiteral("--port-file"), portFile, QStringLiteral("--data"), folder});
        // A file with content is taken as the sign that the program is listening, so each run
        // needs a fresh port file. One left from an earlier run would end the wait at once with
        // the old port.
        if (!test_wait::until([&] { return QFile(portFile).size() > 0; },
                                  test_wait::kProcessStartBoundMs))
            return;
        m_base = QStringLiteral("http://127.0.0.1:%1/").arg(readAll(portFile).trimmed().toUInt());
        const AccountEndpoints::DemoAccount &demo = AccountEndpoints::demoAccounts().first();
        // A client-side DevService only to build the envelope with the key the program uses.
        QNetworkRequest request{QUrl(m_base + QLatin1String(AccountEndpoints::kLoginPath))};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const Json params =
            loginParams(QStringLiteral("1"), QString::fromUtf8(demo.phone), QString::fromUtf8(demo.password));
        const Json body{{"newData", m_codec.encrypt(json_util::dump(params))}};
        const LoginOutcome out =
            outcomeOf(m_codec, finish(m_network.post(request, json_util::dumpUtf8(body))));
        m_uid = textOf(out.authed, "user_uid");
        m_token = textOf(out.authed, "token");
    }
    // The program is killed, not asked to quit, so whatever the next run should find must already
    // be on disk. The wait of up to 5 seconds keeps two runs from overlapping on the same folder.
    ~ProgramRun()
    {
        m_process.kill();
        test_wait::until([&] { return m_process.state() == QProcess::NotRunning; }, 5000);
    }

    bool signedIn() const { return !m_uid.isEmpty() && !m_token.isEmpty(); }

    // {status, msg, data} of a plain request made as the signed-in user.
    Json send(const QByteArray &method, const QString &path, const Json &params)
    {
        QUrl url(m_base + path);
        QNetworkRequest request(url);
        // A GET has no body, so each parameter becomes a query item. Other methods are posted with
        // the parameters as JSON.
        if (method == "GET") {
            QUrlQuery query;
            for (auto it = params.begin(); it != params.end(); ++it)
                query.addQueryItem(QString::fromStdString(it.key()),
                                   DevService::paramText(params, it.key().c_str()));
            url.setQuery(query);
            // The request took its own copy of the URL when it was built, so the query reaches it
            // only by setting the URL again.
            request.setUrl(url);
        }
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("uid", m_uid.toUtf8());
        request.setRawHeader("satoken", m_token.toUtf8());
        QNetworkReply *reply =
            method == "GET" ? m_network.get(request) : m_network.post(request, json_util::dumpUtf8(params));
        // A reply without JSON becomes a null value, so the caller's status check fails instead of
        // this helper.
        return finish(reply).json.value_or(Json());
    }

private:
    QProcess m_process;
    QNetworkAccessManager m_network;
    DevService m_codec;
    QString m_base;
    QString m_uid;
    QString m_token;
};

} // namespace

TEST(MeetingDataFolder, RoomSurvivesARestartOfTheProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Just a name inside the temporary directory: the test does not create the folder, so the
    // program has to.
    const QString folder = dir.filePath(QStringLiteral("data"));
    const QString open = QStringLiteral("io-live/api/voice/chat/room/open");
    const Json room{{"meetingType", 2},
                    {"roomCode", "12345678"},
                    {"roomLock", 1},
                    {"startTime", MeetingEndpoints::timeText(QDateTime::currentMSecsSinceEpoch())},
                    {"roomName", "周会"},
                    {"maxDuration", 600},
                    {"roomPassword", "pw-secret-77"}};
    QString roomNo;
    {
        // The inner block is the lifetime of the run. Leaving it kills the program, and only then
        // does the second one start on the same folder.
        ProgramRun first(folder, dir.filePath(QStringLiteral("port1")));
        ASSERT_TRUE(first.signedIn());
        const Json opened = first.send("POST", open, room);
        ASSERT_EQ(json_util::integer(opened, "status"), 10000) << opened.dump();
        roomNo = json_util::text(opened["data"], "roomNo");
        EXPECT_FALSE(roomNo.isEmpty());
    }
    {
        ProgramRun second(folder, dir.filePath(QStringLiteral("port2")));
        ASSERT_TRUE(second.signedIn());
        const Json info = second.send("GET", QStringLiteral("io-live/api/voice/chat/room/info"),
                                      Json{{"roomCode", "12345678"}});
        ASSERT_EQ(json_util::integer(info, "status"), 10000) << info.dump();
        // The number was handed out by the first run, so a match shows the same room came back and
        // not a new one under the same code.
        EXPECT_EQ(json_util::text(info["data"], "roomNo"), roomNo);
        EXPECT_EQ(json_util::text(info["data"], "roomName"), QStringLiteral("周会"));
        // Opening the identical room again is refused with 10001, so a room restored from disk
        // still holds its code.
        const Json again = second.send("POST", open, room);
        EXPECT_EQ(json_util::integer(again, "status"), 10001);
        EXPECT_EQ(json_util::text(again, "msg"), QStringLiteral("会议号已存在"));
    }
    const QString file = QDir(folder).filePath(QLatin1String(MeetingEndpoints::kDataFileName));
    // Read after both runs have ended, so this is what stays behind on disk.
    const QByteArray kept = readAll(file);
    ASSERT_FALSE(kept.isEmpty());
    // The room was opened with this password, and its plain text must not appear anywhere in the
    // file.
    EXPECT_FALSE(kept.contains("pw-secret-77"));
    // The mask keeps just the read bits of group and others, and both must be off. Owner bits are
    // not looked at.
    EXPECT_EQ(QFile(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
}

} // namespace meeting_data_folder_test
