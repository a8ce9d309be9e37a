/*
 * Runs a program under dbus-run-session with a bus configuration, runtime folder and environment
 * made for that start, and talks to the robot inside it through pipes. command() writes one JSON
 * line and waits, while readOutput() sorts what comes back into answers and other output; the
 * remaining requests are built on command(). startDriver() must succeed before any of them, and
 * quit() or the destructor ends the process. runProbe() shares the session set-up but runs its own
 * process to the end and needs no object.
 */
#include "tests/e2e/signin_driver/signin_session.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

#include <atomic>

#include "tests/support/wait_until.h"

namespace {

// Marks the lines of standard output that are answers, since the program may print other lines to
// the same stream. The space at the end is part of the mark.
constexpr char kAnswerPrefix[] = "@robot ";

// Starts the keyring daemon when the session should have one, then becomes the program. The password comes
// through the environment because standard input belongs to the robot's channel. The daemon claims its bus
// name a moment after "--unlock" returns; the program starts once the name is there (at most 30 s).
constexpr char kSessionScript[] =
    "if [ -n \"$SIGNIN_KEYRING_PASSWORD\" ]; then\n"
    "  printf '%s' \"$SIGNIN_KEYRING_PASSWORD\" | gnome-keyring-daemon --unlock --components=secrets "
    ">/dev/null || exit 97\n"
    "  tries=0\n"
    "  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
    "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; "
    "do\n"
    "    tries=$((tries + 1)); [ \"$tries\" -gt 600 ] && exit 98\n"
    "    sleep 0.05\n"
    "  done\n"
    "fi\n"
    "unset SIGNIN_KEYRING_PASSWORD\n"
    "exec \"$@\"\n";

// A session bus like the desktop's but without service files: nothing is started on demand, so a session
// without the keyring daemon really has no Secret Service.
QString busConfig(const QString &socketDir)
{
    // The bus makes its socket inside the given folder. The path is escaped because it stands in
    // XML, where a "&" in a folder name would break the file.
    return QStringLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir=%1</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n")
        .arg(socketDir.toHtmlEscaped());
}

// Each start gets its own runtime folder: a keyring daemon finds an earlier one by its control socket there,
// and must never be handed the one of a session that has ended.
QString freshRuntimeFolder(const QString &parent)
{
    // The first folder is "session-1", and the atomic counter keeps starts from several threads
    // apart. It counts within one process only, so processes running at once need different parent
    // folders.
    static std::atomic<int> next{0};
    const QString path = QDir(parent).filePath(QStringLiteral("session-%1").arg(++next));
    QDir().mkpath(path);
    // A runtime folder has to be open to its owner alone, and mkpath() by itself leaves the mode
    // to the umask.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

std::optional<QString> SigninSession::missingTools()
{
    // Stops at the first tool not found on the PATH, so the message names one even when several
    // are absent.
    for (const char *tool : {"dbus-run-session", "dbus-send", "gnome-keyring-daemon", "sh", "grep"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
    }
    return std::nullopt;
}

SigninSession::SigninSession(Options options) : m_options(std::move(options)) {}

SigninSession::~SigninSession()
{
    // Also covers an object whose startDriver() was never called.
    if (!running())
        return;
    // The robot ends the program when its input closes; a program that does not is killed.
    m_process->closeWriteChannel();
    // The program has 30 s to end by itself. After a kill the short wait lets the process be
    // collected before its QProcess is destroyed.
    if (!test_wait::until([this] { return !running(); }, 30000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QProcessEnvironment SigninSession::environment(const Options &options)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These would lead the program to the desktop's own bus, screen or keyring, or change how it
    // runs. The password goes too, so that only the keychain option below decides whether it is
    // set.
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP",
                             "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK",
                             "TELVI_EXIT_AFTER_FIRST_FRAME", "SIGNIN_KEYRING_PASSWORD"})
        env.remove(QString::fromLatin1(name));
    const QDir home(options.home);
    // A screen of the size people have: the offscreen platform's own is smaller than the client's window.
    const QString screens = home.filePath(QStringLiteral("offscreen-screens.json"));
    // Written anew at each start. The home folder must exist by now, because open() does not
    // create folders.
    QFile screenFile(screens);
    if (screenFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        screenFile.write(R"({"screens":[{"name":"robot","x":0,"y":0,"width":1920,"height":1080,)"
                         R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens);
    env.insert(QStringLiteral("HOME"), options.home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral(".local/state")));
    env.insert(QStringLiteral("LOCALAPPDATA"), QString());
    env.insert(QStringLiteral("TELVI_API_BASE_URL"), options.apiBaseUrl);
    env.insert(QStringLiteral("TELVI_IM_ENDPOINT"), options.imEndpoint);
    // The variable itself is the switch: the session script starts the keyring daemon only when it
    // is set and not empty.
    if (options.keychain == Keychain::secretService)
        env.insert(QStringLiteral("SIGNIN_KEYRING_PASSWORD"), options.keyringPassword);
    env.insert(QStringLiteral("SIGNIN_ROBOT_WATCH"), options.watched.join(QLatin1Char(',')));
    for (const QString &entry : options.extraEnvironment) {
        // Splits at the first "=", so "A=b=c" sets A to "b=c". Entries without "=" or without a
        // name are passed over, and a valid one replaces a value set above.
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq > 0)
            env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    return env;
}

QStringList SigninSession::sessionArguments(const Options &options, const QString &program,
                                            const QStringList &arguments)
{
    // Every call makes a new folder on disk, so this is to be called once for each start.
    const QString runtime = freshRuntimeFolder(options.runtimeDir);
    const QString config = QDir(runtime).filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(busConfig(runtime).toUtf8());
    // The second "sh" becomes the script's $0, so "$@" begins with the program and the exec at the
    // end runs it with its arguments.
    QStringList args{QStringLiteral("--config-file=") + config,
                     QStringLiteral("--"),
                     QStringLiteral("sh"),
                     QStringLiteral("-c"),
                     QString::fromLatin1(kSessionScript),
                     QStringLiteral("sh"),
                     program};
    // The runtime folder goes to the program's environment through the script's own variable.
    args.insert(2, QStringLiteral("env"));
    // The two inserts put "env XDG_RUNTIME_DIR=..." between "--" and "sh". The order matters, as
    // env takes the first word without "=" for the command. Only what runs inside the session gets
    // the new folder; dbus-run-session keeps the caller's.
    args.insert(3, QStringLiteral("XDG_RUNTIME_DIR=") + runtime);
    return args + arguments;
}

bool SigninSession::startDriver()
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment(m_options));
    m_process->start(QStringLiteral("dbus-run-session"),
                     sessionArguments(m_options, QStringLiteral(TELVI_SIGNIN_DRIVER), {}));
    // Success means only that dbus-run-session was launched. The keyring and the program come up
    // afterwards, so the first command's wait has to cover that time as well.
    if (!m_process->waitForStarted(30000)) {
        m_lastError = QStringLiteral("dbus-run-session did not start: ") + m_process->errorString();
        return false;
    }
    return true;
}

QString SigninSession::runProbe(const Options &options, const QStringList &arguments, int boundMs)
{
    QProcess process;
    process.setProcessEnvironment(environment(options));
    process.start(QStringLiteral("dbus-run-session"),
                  sessionArguments(options, QStringLiteral(TELVI_SIGNIN_KEYCHAIN_PROBE), arguments));
    // The probe gets no input, so it sees the end of its standard input at once instead of waiting
    // for more.
    process.closeWriteChannel();
    // Waits through test_wait and not waitForFinished(), so that a service living in the calling
    // thread can answer the probe meanwhile.
    if (!test_wait::until([&] { return process.state() == QProcess::NotRunning; }, boundMs)) {
        process.kill();
        process.waitForFinished(5000);
        return QStringLiteral("timed out");
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    // The status is checked along with the code, because a crashed process has no meaningful exit
    // code.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("exit %1: %2 %3")
            .arg(process.exitCode())
            .arg(out, QString::fromUtf8(process.readAllStandardError()).trimmed());
    // Only the last line is the answer: "note\nfound" gives "found". The trim above matters, since
    // a newline at the end would make the last section empty.
    return out.section(QLatin1Char('\n'), -1);
}

bool SigninSession::running() const
{
    // A process that is still starting counts as running.
    return m_process && m_process->state() != QProcess::NotRunning;
}

void SigninSession::readOutput()
{
    if (!m_process)
        return;
    // Output arrives in pieces that need not end at a line break, so an unfinished line stays in
    // m_stdout until a later call brings the rest.
    m_stdout += m_process->readAllStandardOutput();
    m_otherOutput += QString::fromUtf8(m_process->readAllStandardError());
    qsizetype end;
    while ((end = m_stdout.indexOf('\n')) >= 0) {
        const QByteArray line = m_stdout.left(end);
        m_stdout.remove(0, end + 1);
        // sizeof counts the terminating zero, so 8 - 1 = 7 characters are cut and the JSON
        // remains. A line with the mark but no valid JSON still adds an answer, an empty object.
        if (line.startsWith(kAnswerPrefix))
            m_answers.append(QJsonDocument::fromJson(line.mid(qsizetype(sizeof kAnswerPrefix) - 1)).object());
        else
            m_otherOutput += QString::fromUtf8(line) + QLatin1Char('\n');
    }
}

QJsonObject SigninSession::command(const QJsonObject &command, int boundMs)
{
    if (!running()) {
        m_lastError = QStringLiteral("the program is not running; its output:\n") + m_otherOutput;
        return {};
    }
    // The compact form has no line breaks of its own, which keeps one command to one line.
    m_process->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    const bool answered = test_wait::until(
        [this] {
            readOutput();
            // The end of the program also ends the wait, so a crash is reported at once and not
            // after the whole bound.
            return !m_answers.isEmpty() || !running();
        },
        boundMs);
    // Picks up what came in after the last check, such as the final words of a program that has
    // just ended, for the answer or the error message.
    readOutput();
    if (!answered || m_answers.isEmpty()) {
        m_lastError =
            QStringLiteral("no answer to %1; the program's output:\n%2")
                .arg(QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)), m_otherOutput);
        return {};
    }
    // Answers carry no number and are matched to commands by order alone, so one command has to be
    // answered before the next is sent.
    return m_answers.takeFirst();
}

QJsonObject SigninSession::type(const QString &target, const QString &text)
{
    return command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("type")},
                               {QStringLiteral("target"), target},
                               {QStringLiteral("text"), text}});
}

QJsonObject SigninSession::click(const QString &target)
{
    return command(
        QJsonObject{{QStringLiteral("cmd"), QStringLiteral("click")}, {QStringLiteral("target"), target}});
}

bool SigninSession::watch(const QStringList &classes)
{
    const QJsonObject answer =
        command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("watch")},
                            {QStringLiteral("classes"), QJsonArray::fromStringList(classes)}});
    // No answer gives an empty object, which reads as false here.
    return answer.value(QStringLiteral("ok")).toBool();
}

// An empty array can mean that nothing was noted or that the command failed.
QJsonArray SigninSession::events()
{
    return command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("events")}})
        .value(QStringLiteral("events"))
        .toArray();
}

// The last state comes back whether or not `holds` accepted it, so the caller has to check the
// result. state() waits under its own bound of 120000 ms, apart from boundMs.
QJsonObject SigninSession::waitForState(const std::function<bool(const QJsonObject &)> &holds, int boundMs)
{
    QJsonObject last;
    test_wait::until(
        [&] {
            // Once the program has ended no new state can come, so the wait stops with the last
            // one seen.
            if (!running())
                return true;
            const QJsonObject now = state();
            if (!now.isEmpty())
                last = now;
            // `holds` is never given an empty state, so it need not allow for a missing answer.
            return !now.isEmpty() && holds(now);
        },
        boundMs);
    return last;
}

bool SigninSession::quit(int boundMs)
{
    // The answer is ignored, because what counts is that the process ends. A program that has
    // already ended goes straight to the exit check; startDriver() must have been called in either
    // case.
    if (running())
        command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("quit")}});
    if (!test_wait::until([this] { return !running(); }, boundMs)) {
        m_lastError = QStringLiteral("the program did not end after quit");
        return false;
    }
    // Collects what was printed while shutting down, so that the message below is complete.
    readOutput();
    if (m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0)
        return true;
    // The session script's own exits show up here too. Code 97 means the keyring daemon could not
    // be unlocked, and 98 that its bus name was still absent after 600 pauses of 0.05 s, which is
    // 30 s.
    m_lastError = QStringLiteral("the program ended %1 %2; its output:\n%3")
                      .arg(m_process->exitStatus() == QProcess::NormalExit ? QStringLiteral("with exit code")
                                                                           : QStringLiteral("by signal"))
                      .arg(m_process->exitCode())
                      .arg(m_otherOutput);
    return false;
}

// Keeps the order of the state answer. A state without "pages", such as the empty one of a failed
// command, gives an empty list, so a test for an absent page should first make sure that a state
// came.
QStringList SigninSession::pageClasses(const QJsonObject &state)
{
    QStringList out;
    for (const QJsonValue &page : state.value(QStringLiteral("pages")).toArray())
        out << page.toObject().value(QStringLiteral("class")).toString();
    return out;
}

// Unlike pages, these entries are plain strings, each class once and without those whose names
// begin with "Q".
QStringList SigninSession::classes(const QJsonObject &state)
{
    QStringList out;
    for (const QJsonValue &name : state.value(QStringLiteral("classes")).toArray())
        out << name.toString();
    return out;
}

// Holds the texts of labels and buttons only, already freed of markup and shortcut marks; what
// stands in input fields is under "fields".
QStringList SigninSession::texts(const QJsonObject &state)
{
    QStringList out;
    for (const QJsonValue &text : state.value(QStringLiteral("texts")).toArray())
        out << text.toString();
    return out;
}
