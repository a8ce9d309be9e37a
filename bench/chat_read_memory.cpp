// Reading a 100,000-message chat from the newest message to the oldest on the real client wiring, and what
// the client holds afterwards. The client is the client driver, a process of its own (signed in with 1,000
// conversations, its IM link up, its history pages asked over HTTP), against the stand-in service in this
// process; the resident sizes are the driver's, read from /proc/<pid>/status:
//   before opening   signed in, conversations synced
//   at opening       the newest page shown
//   after all        every page read, back to the first message (the records the chat still holds too)
//   after closing    the chat closed
// Goals: at most 150 MB after all, and within 10 MB of the figure before opening once closed; the
// program fails when either is missed or the read-through did not reach the first message.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

#include "app/utils/json_util.h"
#include "devservice/account_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/seed_endpoints.h"

namespace {

constexpr int kConversations = 1000;
constexpr int kMessages = SeedEndpoints::kMaxHistory;
constexpr double kEndGoalMB = 150;
constexpr double kClosedGoalMB = 10;
const QString kMe = QStringLiteral("reader");
const QString kPeer = QStringLiteral("writer");

// VmRSS of process `pid` in MB (10^6 bytes, as the figures of the issue tracker are); -1 when unknown.
double residentMB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024 / 1e6;
    }
    return -1;
}

// The client driver commanded with one JSON line per command; every wait is bounded.
class Driver {
public:
    Driver(const QString &folder, const QString &apiBase, const QString &imEndpoint)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), folder);
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/cache"));
        env.insert(QStringLiteral("TELVI_DRIVER_PREFS"), folder + QStringLiteral("/prefs.ini"));
        env.insert(QStringLiteral("TELVI_API_BASE_URL"), apiBase);
        env.insert(QStringLiteral("TELVI_IM_ENDPOINT"), imEndpoint);
        m_process.setProcessEnvironment(env);
        m_process.setStandardErrorFile(folder + QStringLiteral("/driver.log"));
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_buffer += m_process.readAllStandardOutput(); });
        m_process.start(QStringLiteral(TELVI_CLIENT_DRIVER), {});
    }
    ~Driver()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

    qint64 pid() const { return m_process.processId(); }

    std::optional<Json> command(Json cmd, int boundMs = 30000)
    {
        const std::int64_t id = ++m_nextId;
        cmd["id"] = id;
        m_process.write(QByteArray::fromStdString(cmd.dump()) + '\n');
        const QDeadlineTimer bound(boundMs);
        while (!bound.hasExpired() && m_process.state() != QProcess::NotRunning) {
            qsizetype end;
            while ((end = m_buffer.indexOf('\n')) >= 0) {
                const std::optional<Json> reply = json_util::parse(m_buffer.left(end));
                m_buffer.remove(0, end + 1);
                if (reply && reply->is_object() && reply->value("id", Json()) == Json(id)) {
                    if (!reply->value("ok", false))
                        std::fprintf(stderr, "the driver refused %s: %s\n", cmd.dump().c_str(),
                                     reply->dump().c_str());
                    return reply->value("ok", false) ? reply : std::nullopt;
                }
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        std::fprintf(stderr, "the driver gave no answer to %s\n", cmd.dump().c_str());
        return std::nullopt;
    }

private:
    QProcess m_process;
    QByteArray m_buffer;
    std::int64_t m_nextId = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    DevService dev;
    if (!folder.isValid() || dev.start() == 0) {
        std::fprintf(stderr, "no folder or no service\n");
        return 1;
    }
    const QString token = AccountEndpoints::of(dev).addUser(
        kMe, QStringLiteral("13800000001"), QStringLiteral("pw-reader"), QStringLiteral("读者"));
    AccountEndpoints::of(dev).addUser(kPeer, QStringLiteral("13800000002"), QStringLiteral("pw-writer"),
                                      QStringLiteral("作者"));
    dev.setUserRecord(kMe, Json{{"user_uid", kMe.toStdString()}, {"nickname", "读者"}});
    dev.setUserRecord(kPeer, Json{{"user_uid", kPeer.toStdString()}, {"nickname", "作者"}});
    QList<Json> conversations;
    for (int i = 0; i < kConversations - 1; ++i)
        conversations.append(Json{{"id", QStringLiteral("c%1").arg(i).toStdString()},
                                  {"chatType", i % 4 == 0 ? 2 : 0},
                                  {"nickName", QStringLiteral("会话 %1").arg(i).toStdString()},
                                  {"message", "较早的消息"},
                                  {"msgType", 0}});
    SeedEndpoints &seed = SeedEndpoints::of(dev);
    seed.seedConversations(kMe, conversations);
    SeedEndpoints::History history;
    history.from = kPeer;
    history.to = kMe;
    history.count = kMessages;
    history.text = QStringLiteral("今天下午三点开会，记得带上电脑 and the slides");
    const std::optional<SeedEndpoints::Seeded> seeded = seed.seedHistory(history);
    if (!seeded) {
        std::fprintf(stderr, "the history was not seeded\n");
        return 1;
    }

    Driver driver(folder.path(), dev.baseUrl(), dev.imEndpoint());
    const bool signedIn = driver
                              .command(Json{{"cmd", "signin"},
                                            {"uid", kMe.toStdString()},
                                            {"nickname", "读者"},
                                            {"token", token.toStdString()}})
                              .has_value();
    bool ready = false;
    const QDeadlineTimer upBound(60000);
    while (signedIn && !ready && !upBound.hasExpired()) {
        const std::optional<Json> state = driver.command(Json{{"cmd", "state"}});
        ready = state && state->value("imConnected", false) && state->value("synced", false) &&
                !state->value("syncRunning", true) && state->value("sessions", Json::array()).size() >= 1000;
    }
    if (!ready) {
        std::fprintf(stderr, "the client did not sign in with its conversations and IM link\n");
        return 1;
    }
    const qint64 pid = driver.pid();
    const double before = residentMB(pid);
    const Json chat{{"chat", kPeer.toStdString()}, {"chatType", 0}};
    Json open = chat;
    open["cmd"] = "open";
    open["fp"] = "";
    if (!driver.command(open)) {
        std::fprintf(stderr, "the chat did not open\n");
        return 1;
    }
    const double opened = residentMB(pid);
    Json loadAll = chat;
    loadAll["cmd"] = "loadAll";
    const std::optional<Json> read = driver.command(loadAll, 30 * 60 * 1000);
    Json state = chat;
    state["cmd"] = "state";
    const std::optional<Json> held = driver.command(state);
    const double afterAll = residentMB(pid);
    const std::size_t records = held ? held->value("messages", Json::array()).size() : 0;
    Json close = chat;
    close["cmd"] = "close";
    driver.command(close);
    // What the close let go of is given back at the allocator's next turn; a state answer is one.
    driver.command(Json{{"cmd", "state"}});
    const double closed = residentMB(pid);

    const int pages = read ? int(read->value("pages", 0)) : -1;
    const bool reachedFirst = pages >= kMessages / 20;
    std::printf("%d conversations, a chat of %d messages read from the newest to the oldest in %d pages "
                "(client driver, resident MB)\n",
                kConversations, kMessages, pages);
    std::printf("before opening %.1f, at opening %.1f, after all %.1f (%zu records held; goal at most %.0f: "
                "%s), after closing %.1f (%+.1f from before opening; goal within %.0f: %s)\n",
                before, opened, afterAll, records, kEndGoalMB, afterAll <= kEndGoalMB ? "met" : "MISSED",
                closed, closed - before, kClosedGoalMB, closed - before <= kClosedGoalMB ? "met" : "MISSED");
    if (!reachedFirst)
        std::printf("the read-through did NOT reach the first message\n");
    return reachedFirst && afterAll <= kEndGoalMB && closed - before <= kClosedGoalMB ? 0 : 1;
}
