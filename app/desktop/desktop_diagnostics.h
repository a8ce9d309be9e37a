#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <source_location>

// An error of our own that knows the name diagnostics show for it and where it was raised. C++ has no
// portable stack trace, so the place of the throw (captured by the constructor's default argument) is the
// one source location such an error contributes.
class TracedError : public std::exception {
public:
    explicit TracedError(std::source_location where = std::source_location::current());
    // The name written as the error type (it must satisfy the event-name rule to be written at all).
    virtual QString typeName() const = 0;
    // "path/file.cpp:line:column" relative to the source tree.
    QString stackTrace() const { return m_stack; }

private:
    QString m_stack;
};

// The local diagnostics log "desktop.log" and the report that support asks users for.
//
// Only named events are written: a timestamp, the event name, an error's type name and source locations.
// Never message texts, tokens or anything a user typed. The queue lives on the UI thread (records from other
// threads are handed over to it); the file work runs on a worker thread and at most one write is in flight.
class DesktopDiagnostics : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPendingLines = 32;
    static constexpr int kMaxStackFrames = 12;
    static constexpr qint64 kMaxLogBytes = 65536;
    static inline std::chrono::milliseconds reportStepTimeout{2000};

    static inline const char kLogFileName[] = "desktop.log";
    static inline const char kNativeCrashFileName[] = "last-native-crash.log";
    // Events of the installed error handlers.
    static inline const char kUiErrorEvent[] = "error.ui";
    static inline const char kUncaughtErrorEvent[] = "error.uncaught";
    // A JSON text refused for nesting deeper than the parser's bound (written once per distinct text).
    static inline const char kJsonTooDeepEvent[] = "json.refused";

    static DesktopDiagnostics &instance();

    // Installs the handlers for Qt critical/fatal messages (message handler), exceptions that end the process
    // (terminate handler), exceptions that escaped an event handler (the engine's error hook, which the
    // host's application object feeds) and, through startDetached, uncaught errors of tasks nobody awaits.
    // Each keeps and calls the handler installed before it. Idempotent.
    void installErrorHandlers();

    // Queues one line; never blocks, never fails. An invalid event name records nothing. `errorType` is the
    // error's type name (written as "Error" when it breaks the name rule); `stack` is stack text from which
    // at most 12 source locations are taken.
    void record(const QString &eventName, const std::optional<QString> &errorType = std::nullopt,
                const std::optional<QString> &stack = std::nullopt);
    // Same, for a caught exception: its type name and, for a TracedError, where it was raised.
    void recordException(const QString &eventName, std::exception_ptr error);

    // The uncaught-error handler: records kUncaughtErrorEvent for `error`. `what` goes only to the standard
    // error, never into the log.
    void reportUncaughtError(std::exception_ptr error, const char *what = nullptr);
    // Exceptions that escaped an event handler (call from a QApplication::notify override or a catch around
    // the event loop): records kUiErrorEvent.
    void reportUiError(std::exception_ptr error);

    // The support report: system, version, "desktop.log" and "last-native-crash.log". Never fails.
    QCoro::Task<QString> report();

    // The folder of both files, not created.
    QCoro::Task<QString> _diagnosticsDirectory();

    // Writes whatever is pending now, synchronously, after the write in flight (if any) has landed: for the
    // moments before the process ends (a fatal error, and the application's quit, which calls it).
    void flushNow();

    // The version text "version+build"; replaceable for tests. Empty or throwing counts as unreadable.
    std::function<QCoro::Task<QString>()> versionReader;

    // Rules and formatting, exposed for tests.
    static bool isValidName(const QString &name);
    static QStringList sourceLocations(const QString &stackText);
    static QString formatTimestamp(std::chrono::system_clock::time_point time);
    static QString formatLine(std::chrono::system_clock::time_point time, const QString &eventName,
                              const std::optional<QString> &errorType, const std::optional<QString> &stack);
    // The diagnostics name of an exception's type: our own name for TracedError, else the demangled C++ type
    // with "::" written as ".".
    static QString exceptionTypeName(std::exception_ptr error);
    static QString exceptionStack(std::exception_ptr error);

    // Back to the start-up state (pending lines dropped, default version reader, handlers uninstalled); the
    // test harness's reset calls it.
    void resetForTests();

    int pendingLineCount() const { return static_cast<int>(m_pending.size()); }
    bool isWriteInFlight() const { return m_writeInFlight; }

signals:
    // Emitted when a write ends, successful or not.
    void writeFinished();

private:
    DesktopDiagnostics();
    void _flushAtQuit();
    void enqueue(const QString &line);
    void _scheduleWrite();
    void _write();

    std::deque<QString> m_pending;
    bool m_writeInFlight = false;
    QFuture<void> m_inFlightWrite;
    QMetaObject::Connection m_quitConnection;
    bool m_handlersInstalled = false;
};
