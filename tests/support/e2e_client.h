#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <optional>

#include "app/utils/json_util.h"
#include "tests/support/wait_until.h"

// One client driver process (tests/e2e/client_driver): a signed-in client of its own, commanded with one
// JSON line per command and answering one JSON line per command. Every wait is bounded; a driver that does
// not answer fails the test instead of hanging it.
class E2eClient {
public:
    // The driver runs offscreen against `apiBase`, `imEndpoint` and (when given) the media server
    // `mediaEndpoint`, with its home, preferences and temporary files below `folder` (a folder of the calling
    // test's own).
    E2eClient(const QString &program, const QString &folder, const QString &apiBase,
              const QString &imEndpoint, const QString &mediaEndpoint = QString())
    {
        QDir().mkpath(folder + QStringLiteral("/tmp"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), folder);
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/cache"));
        env.insert(QStringLiteral("TMPDIR"), folder + QStringLiteral("/tmp"));
        env.insert(QStringLiteral("TELVI_DRIVER_PREFS"), folder + QStringLiteral("/prefs.ini"));
        env.insert(QStringLiteral("TELVI_API_BASE_URL"), apiBase);
        env.insert(QStringLiteral("TELVI_IM_ENDPOINT"), imEndpoint);
        if (!mediaEndpoint.isEmpty())
            env.insert(QStringLiteral("TELVI_MEDIA_SERVER_ENDPOINT"), mediaEndpoint);
        env.remove(QStringLiteral("LOCALAPPDATA"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // The driver's diagnostics go where the test's own go, so a failing run shows them.
        m_process.setStandardErrorFile(folder + QStringLiteral("/driver.log"));
        m_log = folder + QStringLiteral("/driver.log");
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readAnswers(); });
        m_process.start(program, {});
    }

    ~E2eClient()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel(); // the driver ends when its input closes
            if (!test_wait::until([this] { return m_process.state() == QProcess::NotRunning; }, 5000)) {
                m_process.kill();
                test_wait::until([this] { return m_process.state() == QProcess::NotRunning; }, 5000);
            }
        }
    }

    E2eClient(const E2eClient &) = delete;
    E2eClient &operator=(const E2eClient &) = delete;

    // The driver's process id (0 while none runs), for measuring what it costs.
    qint64 processId() const { return m_process.processId(); }

    bool started()
    {
        return test_wait::until([this] { return m_process.state() == QProcess::Running; },
                               test_wait::kProcessStartBoundMs);
    }

    // Sends one command and answers its reply; none (with a test failure) when no reply came in time.
    std::optional<Json> command(Json cmd, int boundMs = test_wait::kDefaultBoundMs)
    {
        const std::optional<Json> reply = send(cmd, boundMs);
        if (reply && !reply->value("ok", false))
            ADD_FAILURE() << "the driver refused " << cmd.dump() << ": " << reply->dump();
        return reply;
    }
    // Sends a command the driver is to refuse and answers its reply; a test failure when it was carried out
    // or no reply came in time.
    std::optional<Json> refused(Json cmd, int boundMs = test_wait::kDefaultBoundMs)
    {
        const std::optional<Json> reply = send(cmd, boundMs);
        if (reply && reply->value("ok", false))
            ADD_FAILURE() << "the driver carried out " << cmd.dump() << ": " << reply->dump();
        return reply;
    }

private:
    std::optional<Json> send(Json &cmd, int boundMs)
    {
        const std::int64_t id = ++m_nextId;
        cmd["id"] = id;
        m_process.write(QByteArray::fromStdString(cmd.dump()) + '\n');
        std::optional<Json> reply;
        const bool answered = test_wait::until(
            [&] {
                for (qsizetype i = 0; i < m_answers.size(); ++i) {
                    if (m_answers[i].value("id", Json()) == Json(id)) {
                        reply = m_answers.takeAt(i);
                        return true;
                    }
                }
                return m_process.state() == QProcess::NotRunning;
            },
            boundMs);
        if (!answered || !reply) {
            if (m_process.state() != QProcess::NotRunning)
                ADD_FAILURE() << "the driver gave no answer to " << cmd.dump() << " (log: " << m_log.toStdString()
                              << ")";
            else if (!m_endReported)
                ADD_FAILURE() << endReport(cmd); // once: later commands of the same test fail quietly
            m_endReported = m_process.state() == QProcess::NotRunning;
            return std::nullopt;
        }
        return reply;
    }

public:

    // The client's state (with the messages of `chat`), an empty object when the driver did not answer.
    // The state with the messages of the chat (`chat`, `chatType`); without a chat type the driver takes the
    // open conversation's when it is that chat, else 0.
    Json state(const QString &chat = QString(), std::optional<int> chatType = std::nullopt)
    {
        Json cmd{{"cmd", "state"}, {"chat", chat.toStdString()}};
        if (chatType)
            cmd["chatType"] = *chatType;
        return command(cmd).value_or(Json::object());
    }

    // Asks for the state until `holds` is true for it or the bound passed; answers the last state seen.
    // Each answer is an event, so this waits on the driver, never on a clock.
    Json stateWhen(const std::function<bool(const Json &)> &holds, const QString &chat = QString(),
                   int boundMs = test_wait::kDefaultBoundMs, bool *met = nullptr,
                   std::optional<int> chatType = std::nullopt)
    {
        Json last = Json::object();
        const bool ok = test_wait::until(
            [&] {
                last = state(chat, chatType);
                return holds(last);
            },
            boundMs);
        if (met)
            *met = ok;
        return last;
    }

    QString logPath() const { return m_log; }
    // The driver's process id (benchmarks read its /proc entries); 0 when it does not run.
    qint64 pid() const { return m_process.processId(); }

    // How a driver ended.
    struct Exit {
        bool ended = false;   // within the bound
        bool crashed = false; // by a signal (an abort included)
        int code = -1;        // its exit code when it was not a crash
    };
    // Sends "quit" and waits for the process to end.
    Exit quit(int boundMs = test_wait::kDefaultBoundMs)
    {
        command(Json{{"cmd", "quit"}});
        Exit exit;
        exit.ended = test_wait::until([this] { return m_process.state() == QProcess::NotRunning; }, boundMs);
        if (exit.ended) {
            exit.crashed = m_process.exitStatus() == QProcess::CrashExit;
            exit.code = exit.crashed ? -1 : m_process.exitCode();
        }
        return exit;
    }

private:
    void readAnswers()
    {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            if (std::optional<Json> parsed = json_util::parse(line); parsed && parsed->is_object())
                m_answers.append(*parsed);
        }
    }

    // How the driver ended and the last lines of its log: a crash in a long run says where it was.
    std::string endReport(const Json &cmd) const
    {
        std::string out = "the driver ended before it answered " + cmd.dump() + ": ";
        out += m_process.exitStatus() == QProcess::CrashExit
                   ? std::string("it crashed")
                   : "it exited with code " + std::to_string(m_process.exitCode());
        QFile log(m_log);
        if (log.open(QIODevice::ReadOnly)) {
            constexpr qint64 kTail = 6000;
            log.seek(std::max<qint64>(0, log.size() - kTail));
            out += "; the end of its log (" + m_log.toStdString() + "):\n" + log.readAll().toStdString();
        }
        return out;
    }

    QProcess m_process;
    QString m_log;
    bool m_endReported = false;
    QByteArray m_buffer;
    QList<Json> m_answers;
    std::int64_t m_nextId = 0;
};
