// The demo world of the devservice program (what scripts/run starts): something in every area, its pictures
// and clips served by the program, and nothing doubled when it starts again on the same data folder.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/utils/json_util.h"
#include "tests/support/wait_until.h"

namespace demo_world_test {

namespace {

// One HTTP answer. A request that times out keeps httpStatus at 0, and json stays empty when the
// body does not parse, so a caller can tell the two failures apart.
struct Fetched {
    int httpStatus = 0;
    QByteArray body;
    std::optional<Json> json;
};

// Runs the built devservice program as a child process and looks at it from outside, over HTTP and
// through the files in its data folder. The temporary folder lives as long as the fixture, so a
// test can start the program on it more than once.
class DemoWorldTest : public ::testing::Test {
protected:
    // Starts the program on `folder` (no media room: the world's data is what is looked at).
    bool start(const QString &folder)
    {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/devservice");
        if (!QFile::exists(program)) {
            ADD_FAILURE() << program.toStdString();
            return false;
        }
        // The file name differs for each run (port1, then port2): the wait below accepts any
        // non-empty file, and one left by the previous run would end it at once with an old port.
        const QString portFile = dir.filePath(QStringLiteral("port%1").arg(++m_runs));
        process = std::make_unique<QProcess>();
        // Port 0 leaves the choice of a free port to the system, so the number has to come back
        // through the port file.
        process->start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"),
                                 portFile, QStringLiteral("--data"), folder, QStringLiteral("--no-media")});
        // A file that does not exist has size 0, so this waits both for the file to appear and for
        // its content.
        if (!test_wait::until([&] { return QFile(portFile).size() > 0; }, 30000))
            return false;
        QFile file(portFile);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        origin = QStringLiteral("http://127.0.0.1:%1").arg(file.readAll().trimmed().toUInt());
        return true;
    }
    void stop()
    {
        if (!process)
            return;
        // The program gets no chance to save anything on its way out, so the file checks made
        // after a stop rest on what it had written before.
        process->kill();
        EXPECT_TRUE(test_wait::until([&] { return process->state() == QProcess::NotRunning; }, 10000));
        process.reset();
    }
    // Also ends the program when a failed ASSERT leaves the test early; after a normal stop
    // process is null and nothing happens.
    void TearDown() override { stop(); }

    Fetched get(const QString &pathOrUrl)
    {
        // Picture and clip addresses from the service are complete and used as they are; a path
        // such as io-note/api/x gets the origin and a slash put in front.
        const QString url =
            pathOrUrl.startsWith(QLatin1String("http")) ? pathOrUrl : origin + u'/' + pathOrUrl;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest{QUrl(url)}));
        Fetched out;
        if (!test_wait::until([&] { return reply->isFinished(); }, 10000))
            return out;
        out.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = reply->readAll();
        out.json = json_util::parse(out.body);
        return out;
    }
    // The "data" of a plain service reply; null when the reply is not one.
    Json data(const QString &path)
    {
        const Fetched f = get(path);
        // A reply without a status counts as 0 and therefore fails here.
        if (!f.json || f.json->value("status", 0) != 10000) {
            ADD_FAILURE() << path.toStdString() << ": " << f.body.toStdString();
            return nullptr;
        }
        return f.json->value("data", Json());
    }
    static QStringList names(const Json &list, const char *key = "name")
    {
        // An item without the key adds an empty string instead of being skipped, so the result is
        // as long as the list.
        QStringList out;
        if (list.is_array())
            for (const Json &item : list)
                out << QString::fromStdString(item.value(key, std::string()));
        return out;
    }
    QByteArray fileOf(const QString &folder, const char *name)
    {
        QFile file(QDir(folder).filePath(QLatin1String(name)));
        // A file that cannot be opened reads as empty, which makes the counts below 0 and fails
        // their checks.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QNetworkAccessManager network;
    std::unique_ptr<QProcess> process;
    QString origin;

private:
    int m_runs = 0;
};

TEST_F(DemoWorldTest, EveryAreaHasSomethingAndARestartDoublesNothing)
{
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("data"));
    // Both runs use the same folder and must meet the same exact counts, so anything the second
    // start added again would show up here.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(start(folder));

        // Circles, with pictures the program serves.
        const Json circles = data(QStringLiteral("io-note/api/circle/noLogin/index"));
        ASSERT_EQ(names(circles).size(), 3) << circles.dump();
        const QString circleImage = QString::fromStdString(circles[0].value("img", std::string()));
        // The second run may listen on another port, so an address stored with the first run's
        // port would not pass.
        ASSERT_TRUE(circleImage.startsWith(origin)) << circleImage.toStdString();
        const Fetched picture = get(circleImage);
        EXPECT_EQ(picture.httpStatus, 200);
        EXPECT_TRUE(picture.body.startsWith("\x89PNG")) << "a PNG picture";

        // A circle's posts carry pictures.
        const Json page = data(QStringLiteral(
            "io-note/api/post/getCirclePageList?pageNo=1&pageSize=20&circleId=802&searchType=2"));
        const Json posts = page.value("lists", Json::array());
        ASSERT_EQ(posts.size(), 2u) << page.dump();
        const Json urls = posts[0].value("fileUrls", Json::array());
        ASSERT_FALSE(urls.empty());
        EXPECT_EQ(get(QString::fromStdString(urls[0].get<std::string>())).httpStatus, 200);

        // The short drama and its clips.
        const Json dramas = data(QStringLiteral("io-note/api/shortplay/un/list?pageNo=1&pageSize=10"));
        const Json dramaList = dramas.value("lists", Json::array());
        ASSERT_EQ(names(dramaList), QStringList{QStringLiteral("星河来信")}) << dramas.dump();
        const Json episodes =
            data(QStringLiteral("io-note/api/shortplay/episodes/list?pageNo=1&pageSize=10&shortId=") +
                 QString::number(dramaList[0].value("id", 0)));
        const Json episodeList = episodes.value("lists", Json::array());
        ASSERT_EQ(episodeList.size(), 3u) << episodes.dump();
        // For an episode fileUrls is a single string, whereas a post has a list under the same
        // key.
        const Fetched clip = get(QString::fromStdString(episodeList[0].value("fileUrls", std::string())));
        EXPECT_EQ(clip.httpStatus, 200);
        // An MP4 file opens with a four-byte box size followed by the box type, hence the four
        // bytes from offset 4.
        EXPECT_EQ(clip.body.mid(4, 4), QByteArray("ftyp")) << "an MP4 clip";

        // Good numbers for sale.
        const Json classes = data(QStringLiteral("io-user/api/goodnumber/selectGoodNumbers?type=1"));
        EXPECT_EQ(names(classes, "classify").size(), 2) << classes.dump();

        stop();
        // Past meetings and the shared drama card are kept in the data folder, once.
        const QByteArray meetings = fileOf(folder, "meetings.json");
        EXPECT_EQ(meetings.count("90020001"), 1);
        EXPECT_EQ(meetings.count("90020002"), 1);
        const QByteArray notes = fileOf(folder, "notes.json");
        // The search is for raw UTF-8 bytes, so the text has to be stored unescaped to be found.
        EXPECT_EQ(notes.count(QStringLiteral("巷子里的新店").toUtf8()), 1)
            << "a restart puts the demo posts again, not twice";
        const QByteArray conversations = fileOf(folder, "conversations.json");
        EXPECT_TRUE(conversations.contains("20001")) << "the card reached the demo users' conversation";
    }
}

} // namespace

} // namespace demo_world_test
