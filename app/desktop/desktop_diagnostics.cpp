#include "app/desktop/desktop_diagnostics.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSysInfo>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroSignal>

#include <cxxabi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <typeinfo>

#include "app/utils/json_util.h"
#include "app/utils/off_thread.h"
#include "app/utils/shared_outcome.h"
#include "engine/engine_errors.h"
#include "engine/local_app_data.h"
#include "engine/process_state.h"

namespace {

// The source tree's root as the compiler saw it, so locations are written relative to it.
QString sourceRoot()
{
    static const QString root = [] {
        QString self = QString::fromUtf8(std::source_location::current().file_name());
        const QString tail = QStringLiteral("app/desktop/desktop_diagnostics.cpp");
        return self.endsWith(tail) ? self.left(self.size() - tail.size()) : QString();
    }();
    return root;
}

QString demangle(const char *name)
{
    int status = 0;
    char *readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString result = QString::fromLatin1(status == 0 && readable ? readable : name);
    std::free(readable);
    return result;
}

// Appends `batch` to the log, or replaces the log with it when the log would pass its bound. Runs on a
// worker thread; failures lose the batch.
void writeBatch(const QString &folder, const QByteArray &batch)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    QFile file(QDir(folder).filePath(QString::fromLatin1(DesktopDiagnostics::kLogFileName)));
    const qint64 current = file.exists() ? file.size() : 0;
    const bool append = batch.size() + current <= DesktopDiagnostics::kMaxLogBytes;
    if (!file.open(append ? (QIODevice::WriteOnly | QIODevice::Append)
                          : (QIODevice::WriteOnly | QIODevice::Truncate)))
        return;
    if (file.write(batch) != batch.size())
        return;
    file.flush();
    ::fsync(file.handle());
}

// The whole file as UTF-8 text, an empty optional when it is missing or too large; throws when it cannot be
// read or is not UTF-8.
std::optional<QString> readDiagnosticsFile(const QString &path)
{
    QFileInfo info(path);
    if (!info.exists() || info.size() > DesktopDiagnostics::kMaxLogBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("diagnostics file unreadable");
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw std::runtime_error("diagnostics file is not UTF-8");
    return text;
}

QtMessageHandler previousMessageHandler = nullptr;
std::terminate_handler previousTerminateHandler = nullptr;
thread_local bool insideMessageHandler = false;

void diagnosticsMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if ((type == QtCriticalMsg || type == QtFatalMsg) && !insideMessageHandler &&
        QCoreApplication::instance()) {
        insideMessageHandler = true;
        const QString typeName =
            type == QtFatalMsg ? QStringLiteral("QtFatalMsg") : QStringLiteral("QtCriticalMsg");
        // Only where the message was raised, never the message itself.
        const QString stack =
            context.file ? QStringLiteral("%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line)
                         : QString();
        auto &diagnostics = DesktopDiagnostics::instance();
        diagnostics.record(QString::fromLatin1(DesktopDiagnostics::kUiErrorEvent), typeName, stack);
        if (type == QtFatalMsg && QThread::currentThread() == diagnostics.thread())
            diagnostics.flushNow();
        insideMessageHandler = false;
    }
    if (previousMessageHandler) {
        previousMessageHandler(type, context, message);
    } else {
        const QString formatted = qFormatLogMessage(type, context, message);
        std::fprintf(stderr, "%s\n", formatted.toLocal8Bit().constData());
        std::fflush(stderr);
    }
}

void diagnosticsTerminateHandler()
{
    if (auto error = std::current_exception(); error && QCoreApplication::instance()) {
        auto &diagnostics = DesktopDiagnostics::instance();
        if (QThread::currentThread() == diagnostics.thread()) {
            diagnostics.reportUiError(error);
            diagnostics.flushNow();
        }
    }
    if (previousTerminateHandler)
        previousTerminateHandler();
    std::abort();
}

} // namespace

TracedError::TracedError(std::source_location where)
{
    QString file = QString::fromUtf8(where.file_name());
    const QString root = sourceRoot();
    if (!root.isEmpty() && file.startsWith(root))
        file = file.mid(root.size());
    m_stack = QStringLiteral("%1:%2:%3").arg(file).arg(where.line()).arg(where.column());
}

DesktopDiagnostics &DesktopDiagnostics::instance()
{
    static DesktopDiagnostics *diagnostics = [] {
        auto *created = new DesktopDiagnostics;
        // Its queue and writes belong to the UI thread even when a worker thread records first.
        if (QCoreApplication::instance() && created->thread() != QCoreApplication::instance()->thread())
            created->moveToThread(QCoreApplication::instance()->thread());
        return created;
    }();
    return *diagnostics;
}

namespace {
std::function<QCoro::Task<QString>()> defaultVersionReader()
{
    return []() -> QCoro::Task<QString> { co_return QCoreApplication::applicationVersion(); };
}

const bool kDiagnosticsReset = process_state::registerReset(
    "DesktopDiagnostics", [] { DesktopDiagnostics::instance().resetForTests(); });

// A stored message that is refused is parsed again at every layout and preview; one line per text is
// enough, and the log stays readable.
struct RefusedTexts {
    static constexpr std::size_t kRemembered = 64;
    std::mutex mutex;
    std::deque<std::size_t> hashes;

    // True the first time `hash` is seen among the last kRemembered.
    bool firstTime(std::size_t hash)
    {
        const std::lock_guard lock(mutex);
        if (std::find(hashes.begin(), hashes.end(), hash) != hashes.end())
            return false;
        if (hashes.size() >= kRemembered)
            hashes.pop_front();
        hashes.push_back(hash);
        return true;
    }
    void clear()
    {
        const std::lock_guard lock(mutex);
        hashes.clear();
    }
};

RefusedTexts &refusedTexts()
{
    static RefusedTexts texts;
    return texts;
}

void recordTooDeep(QByteArrayView utf8)
{
    if (refusedTexts().firstTime(qHash(utf8)))
        DesktopDiagnostics::instance().record(QString::fromLatin1(DesktopDiagnostics::kJsonTooDeepEvent),
                                              QStringLiteral("tooDeep"));
}
} // namespace

DesktopDiagnostics::DesktopDiagnostics()
{
    versionReader = defaultVersionReader();
    json_util::setDepthRefusalHandler(&recordTooDeep);
    _flushAtQuit();
}

void DesktopDiagnostics::resetForTests()
{
    // A write still running belongs to the previous test: let it land before the state is cleared.
    m_inFlightWrite.waitForFinished();
    m_pending.clear();
    refusedTexts().clear();
    versionReader = defaultVersionReader();
    if (m_handlersInstalled) {
        qInstallMessageHandler(previousMessageHandler);
        std::set_terminate(previousTerminateHandler);
        previousMessageHandler = nullptr;
        previousTerminateHandler = nullptr;
        m_handlersInstalled = false;
    }
    _flushAtQuit();
}

void DesktopDiagnostics::_flushAtQuit()
{
    // Lines recorded while a write is in flight wait for it on the event loop, which stops at quit; the
    // quit therefore writes them itself, synchronously, or a quit right after start-up loses them.
    if (m_quitConnection || !QCoreApplication::instance())
        return;
    m_quitConnection = connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                               &DesktopDiagnostics::flushNow, Qt::DirectConnection);
}

void DesktopDiagnostics::installErrorHandlers()
{
    _flushAtQuit();
    if (m_handlersInstalled)
        return;
    m_handlersInstalled = true;
    previousMessageHandler = qInstallMessageHandler(diagnosticsMessageHandler);
    previousTerminateHandler = std::set_terminate(diagnosticsTerminateHandler);
    engine_errors::setHandler([](std::exception_ptr error, const char *where) {
        Q_UNUSED(where); // the log names the error's type only
        DesktopDiagnostics::instance().reportUiError(error);
    });
}

bool DesktopDiagnostics::isValidName(const QString &name)
{
    // 1 to 80 of [a-zA-Z0-9_.-]. Checked by hand: it runs at every start, and a regular expression there
    // loads and compiles the expression engine for nothing else before the first page. (A "$" would also
    // have let one final line break through.)
    if (name.isEmpty() || name.size() > 80)
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
               u == u'_' || u == u'.' || u == u'-';
    });
}

QStringList DesktopDiagnostics::sourceLocations(const QString &stackText)
{
    // A location is a path of [A-Za-z0-9_/.-] naming a C++ source file, ":" line and optionally ":" column.
    static const QRegularExpression location(
        QStringLiteral("[A-Za-z0-9_/.\\-]+\\.(?:cpp|cc|cxx|h|hpp):\\d+(?::\\d+)?"));
    QStringList result;
    auto matches = location.globalMatch(stackText);
    while (matches.hasNext() && result.size() < kMaxStackFrames)
        result << matches.next().captured(0);
    return result;
}

QString DesktopDiagnostics::formatTimestamp(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const qint64 micros = duration_cast<microseconds>(time.time_since_epoch()).count();
    const qint64 millis = micros >= 0 ? micros / 1000 : (micros - 999) / 1000;
    const int subMillis = static_cast<int>(micros - millis * 1000);
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC);
    QString text = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (subMillis != 0)
        text += QStringLiteral("%1").arg(subMillis, 3, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

QString DesktopDiagnostics::formatLine(std::chrono::system_clock::time_point time, const QString &eventName,
                                       const std::optional<QString> &errorType,
                                       const std::optional<QString> &stack)
{
    QString line = formatTimestamp(time) + QLatin1Char(' ') + eventName;
    if (errorType)
        line += QLatin1Char(' ') + (isValidName(*errorType) ? *errorType : QStringLiteral("Error"));
    if (stack) {
        for (const QString &frame : sourceLocations(*stack))
            line += QStringLiteral("\n  ") + frame;
    }
    return line + QLatin1Char('\n');
}

QString DesktopDiagnostics::exceptionTypeName(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("Error");
    QString name;
    try {
        std::rethrow_exception(error);
    } catch (const TracedError &traced) {
        return traced.typeName();
    } catch (const std::exception &e) {
        name = demangle(typeid(e).name());
    } catch (...) {
        const std::type_info *type = abi::__cxa_current_exception_type();
        name = type ? demangle(type->name()) : QString();
    }
    // C++ scopes are written in the dotted form the name rule admits.
    name.replace(QStringLiteral("::"), QStringLiteral("."));
    return name.isEmpty() ? QStringLiteral("Error") : name;
}

QString DesktopDiagnostics::exceptionStack(std::exception_ptr error)
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const TracedError &traced) {
        return traced.stackTrace();
    } catch (...) {
    }
    return QString();
}

void DesktopDiagnostics::record(const QString &eventName, const std::optional<QString> &errorType,
                                const std::optional<QString> &stack)
{
    if (!isValidName(eventName))
        return;
    const QString line = formatLine(std::chrono::system_clock::now(), eventName, errorType, stack);
    if (QThread::currentThread() != thread()) {
        // The queue belongs to the UI thread; a record from elsewhere joins it there.
        QMetaObject::invokeMethod(
            this, [this, line] { enqueue(line); }, Qt::QueuedConnection);
        return;
    }
    enqueue(line);
}

void DesktopDiagnostics::enqueue(const QString &line)
{
    if (static_cast<int>(m_pending.size()) >= kMaxPendingLines)
        m_pending.pop_front();
    m_pending.push_back(line);
    _scheduleWrite();
}

void DesktopDiagnostics::recordException(const QString &eventName, std::exception_ptr error)
{
    record(eventName, exceptionTypeName(error), exceptionStack(error));
}

void DesktopDiagnostics::reportUncaughtError(std::exception_ptr error, const char *what)
{
    recordException(QString::fromLatin1(kUncaughtErrorEvent), error);
    std::fprintf(stderr, "Uncaught error in %s: %s\n", what ? what : "a detached task",
                 exceptionTypeName(error).toLatin1().constData());
}

void DesktopDiagnostics::reportUiError(std::exception_ptr error)
{
    recordException(QString::fromLatin1(kUiErrorEvent), error);
}

void DesktopDiagnostics::_scheduleWrite()
{
    if (m_writeInFlight || m_pending.empty())
        return;
    _write();
}

void DesktopDiagnostics::_write()
{
    QByteArray batch;
    for (const QString &line : m_pending)
        batch += line.toLatin1();
    m_pending.clear();
    m_writeInFlight = true;
    const QString folder = local_app_data::diagnosticsFolder();
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_writeInFlight = false;
        emit writeFinished();
        _scheduleWrite();
    });
    m_inFlightWrite = QtConcurrent::run([folder, batch] {
        try {
            writeBatch(folder, batch);
        } catch (...) {
        }
    });
    watcher->setFuture(m_inFlightWrite);
}

void DesktopDiagnostics::flushNow()
{
    // The batch in flight holds older lines: it lands first so the log stays in order.
    m_inFlightWrite.waitForFinished();
    if (m_pending.empty())
        return;
    QByteArray batch;
    for (const QString &line : m_pending)
        batch += line.toLatin1();
    m_pending.clear();
    writeBatch(local_app_data::diagnosticsFolder(), batch);
}

QCoro::Task<QString> DesktopDiagnostics::_diagnosticsDirectory()
{
    co_return local_app_data::diagnosticsFolder();
}

QCoro::Task<QString> DesktopDiagnostics::report()
{
    QString text =
        QStringLiteral("Telvi桌面端诊断\n系统 ") + QSysInfo::prettyProductName() + QLatin1Char('\n');

    auto readVersion = versionReader ? versionReader : []() -> QCoro::Task<QString> { co_return QString(); };
    const auto version = SharedOutcome<QString>::run(readVersion);
    auto versionWait = version.waitFor(reportStepTimeout);
    const bool versionSettled = co_await std::move(versionWait);
    QString versionText;
    if (versionSettled && !version.error())
        versionText = version.value().value_or(QString());
    text += versionText.isEmpty() ? QStringLiteral("版本读取失败\n")
                                  : QStringLiteral("版本 ") + versionText + QLatin1Char('\n');

    bool readable = true;
    if (m_writeInFlight) {
        // docs/coroutines.md
        auto writeEnded = qCoro(this, &DesktopDiagnostics::writeFinished, reportStepTimeout);
        const auto ended = co_await std::move(writeEnded);
        readable = ended.has_value();
    }
    QString folder;
    if (readable) {
        const auto dir = SharedOutcome<QString>::start(_diagnosticsDirectory());
        auto dirWait = dir.waitFor(reportStepTimeout);
        // Kept apart from the test of the error: g++ 12 mis-evaluates co_await inside && expressions.
        const bool settled = co_await std::move(dirWait);
        readable = settled && !dir.error();
        if (readable)
            folder = dir.value().value_or(QString());
    }
    for (const char *name : {kLogFileName, kNativeCrashFileName}) {
        if (!readable)
            break;
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        // The read runs off the UI thread; a throw inside fails the outcome.
        const auto read = SharedOutcome<std::optional<QString>>::start(
            off_thread::run([path] { return readDiagnosticsFile(path); }));
        auto readWait = read.waitFor(reportStepTimeout);
        const bool settled = co_await std::move(readWait);
        readable = settled && !read.error();
        if (!readable)
            break;
        const std::optional<QString> content = read.value().value_or(std::nullopt);
        if (content)
            text += *content + QLatin1Char('\n');
    }
    if (!readable)
        text += QStringLiteral("本地诊断记录暂不可读\n");
    co_return text;
}
