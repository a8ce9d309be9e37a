#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// One start of the real program, driven by its robot user (tests/e2e/signin_driver/program), inside a
// private D-Bus session of its own. The session either runs a Secret Service (gnome-keyring, unlocked with a
// throwaway password) whose keyring lives in the given home, or none at all, so the app finds no keychain.
// The bus never starts services on demand: only what the session starts itself is there.
//
// Waits run the calling thread's event loop (the test's in-process stand-in service lives there) and are
// bounded; a failed wait leaves a message in lastError().
class SigninSession {
public:
    enum class Keychain { secretService, none };

    struct Options {
        QString home;       // HOME; the XDG data, config and cache folders are below it
        QString runtimeDir; // XDG_RUNTIME_DIR and the bus socket (created 0700 if missing)
        QString apiBaseUrl; // TELVI_API_BASE_URL
        QString imEndpoint; // TELVI_IM_ENDPOINT
        Keychain keychain = Keychain::secretService;
        QString keyringPassword = QStringLiteral("throwaway-keyring-password");
        QStringList watched;          // classes whose showing and hiding the robot notes from the start
        QStringList extraEnvironment; // "NAME=value" entries laid over the rest
    };

    // The reason the private session cannot be made here (a program missing), none when it can.
    static std::optional<QString> missingTools();

    // Runs `command` (program and arguments) in a private session as described; the robot driver and the
    // keychain probe are started this way.
    explicit SigninSession(Options options);
    ~SigninSession();
    SigninSession(const SigninSession &) = delete;
    SigninSession &operator=(const SigninSession &) = delete;

    // Starts the robot-driven program.
    bool startDriver();
    // Runs the keychain probe to its end in a fresh private session and answers its output line.
    static QString runProbe(const Options &options, const QStringList &arguments, int boundMs = 60000);

    // One command and its answer; an empty object when none came within the bound.
    QJsonObject command(const QJsonObject &command, int boundMs = 120000);
    QJsonObject state() { return command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("state")}}); }
    QJsonObject type(const QString &target, const QString &text);
    QJsonObject click(const QString &target);
    bool watch(const QStringList &classes);
    QJsonArray events();

    // Asks for the state until `holds` accepts it; answers the last state seen (empty when none came).
    QJsonObject waitForState(const std::function<bool(const QJsonObject &)> &holds, int boundMs = 120000);

    // "quit", then waits for the program (and its session) to end. True when it ended with exit code 0.
    bool quit(int boundMs = 60000);
    bool running() const;
    // Everything the program printed besides the robot's answers.
    QString programOutput() const { return m_otherOutput; }
    QString lastError() const { return m_lastError; }

    // Readers of a state answer.
    static QStringList pageClasses(const QJsonObject &state);
    static QStringList classes(const QJsonObject &state);
    static QStringList texts(const QJsonObject &state);

private:
    static QProcessEnvironment environment(const Options &options);
    static QStringList sessionArguments(const Options &options, const QString &program,
                                        const QStringList &arguments);
    void readOutput();

    Options m_options;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_stdout;
    QList<QJsonObject> m_answers;
    QString m_otherOutput;
    QString m_lastError;
};
