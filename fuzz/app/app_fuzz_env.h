#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/app_init_config.h"
#include "app/app_wiring.h"
#include "app/desktop/desktop_diagnostics.h"
#include "app/http/http_request.h"
#include "app/provider/authed_info.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/app_clock.h"
#include "app/utils/app_state.h"
#include "app/utils/im_toast.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/json_util.h"
#include "app/utils/sp_util.h"
#include "app/utils/ui_clock.h"
#include "devservice/dev_service.h"
#include "engine/process_state.h"
#include "fuzz/fuzz_check.h"

// Fontconfig keeps the patterns of the fonts it has looked up for the life of the process and never frees
// them; they show as leaks the first time a script or font is met. Only its own allocations are exempt.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// One line of the suppressions in use after every leak check would be most of the output.
extern "C" const char *__lsan_default_options()
{
    return "print_suppressions=0";
}

// The surroundings of the harnesses that drive the whole client: one offscreen application per process, and
// per input a fresh client as the app has it after a sign-in (own home folder, every process-wide state back
// at its start, the app root's wiring, an in-process devservice that the API and IM settings point at, a
// fixed clock, a signed-in user). Nothing of one input survives into the next, so a crash reproduces from its
// input alone.
namespace app_fuzz {

inline const QString kMe = QStringLiteral("me");

// Bound of one settle: the in-process devservice answers in milliseconds; what is still running after this is
// cut off by the input's teardown.
inline constexpr int kSettleBoundMs = 3000;

struct ProcessRoot {
    std::unique_ptr<QTemporaryDir> folder;
    QApplication *app = nullptr;
};

inline ProcessRoot &processRoot()
{
    static ProcessRoot root;
    return root;
}

inline void setHome(const QString &home)
{
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
    qputenv("TMPDIR", (home + QStringLiteral("/tmp")).toUtf8());
    QDir().mkpath(home + QStringLiteral("/tmp"));
}

// Once per process, from LLVMFuzzerInitialize: the offscreen application in a temporary folder of its own
// (removed at exit), with every setting at its build default except the endpoints each input sets.
inline void startProcess(int *argc, char ***argv)
{
    ProcessRoot &root = processRoot();
    if (root.app)
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The harness decides the settings; a developer's overrides must not change what an input does.
    for (const char *name : {"TELVI_API_BASE_URL", "TELVI_IM_ENDPOINT", "TELVI_IM_PLATFORM_PREFIX",
                             "TELVI_IM_SERVICE_ID", "TELVI_PAYLOAD_KEY"})
        qunsetenv(name);
    // Every other host the client may reach is a closed port on loopback: a fuzzed input must never make
    // the harness talk to another machine.
    for (const char *name : {"TELVI_MEDIA_SERVER_ENDPOINT", "TELVI_IMAGE_CDN_HOST", "TELVI_OSS_BUCKET_HOST",
                             "TELVI_SHARE_BASE_URL", "TELVI_SHOP_BASE_URL", "TELVI_AMAP_MARKER_HOST"})
        qputenv(name, name == std::string_view("TELVI_MEDIA_SERVER_ENDPOINT") ? "ws://127.0.0.1:9"
                                                                              : "http://127.0.0.1:9");
    qunsetenv("LOCALAPPDATA");
    root.folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/telvi-fuzz-XXXXXX"));
    FUZZ_CHECK(root.folder->isValid());
    setHome(root.folder->path() + QStringLiteral("/home"));
    QStandardPaths::setTestModeEnabled(true);
    // Quiet: the client's debug lines would be most of the run's output.
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=false");
    static int keptArgc = 1;
    static char *keptArgv[] = {(*argv)[0], nullptr};
    Q_UNUSED(argc);
    // Never destroyed: at exit the singletons of the client may still hold objects that need it.
    root.app = new QApplication(keptArgc, keptArgv);
    QApplication::setOrganizationName(QStringLiteral("TelviFuzz"));
    QApplication::setApplicationName(QStringLiteral("telvi-fuzz"));
    std::atexit([] { processRoot().folder.reset(); });
}

// Runs the event loop until the client is at rest: queued calls and deferred deletions done, the manual UI
// clock's timers run, and no API request in flight (or the bound passed).
inline void settle(int boundMs = kSettleBoundMs)
{
    QDeadlineTimer deadline(boundMs);
    // Wakes a wait for events now and then, so a condition that changes without an event is seen.
    QTimer tick;
    tick.setInterval(5);
    tick.start();
    while (true) {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (ui_clock::pendingCount() > 0 && !deadline.hasExpired()) {
            // Toasts, notices and the cache's coalescing delay: their time passes at once.
            ui_clock::advance(std::chrono::seconds(5));
            continue;
        }
        if (http_request::_requestingList().isEmpty() || deadline.hasExpired())
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Runs a task to its end; none when it did not end within the bound (it may still end later, harmlessly).
// An exception of the task comes out here.
template <class T> std::optional<T> run(QCoro::Task<T> task, int boundMs = kSettleBoundMs)
{
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
    };
    auto outcome = std::make_shared<Outcome>();
    auto wrapper = [](QCoro::Task<T> inner, std::shared_ptr<Outcome> out) -> QCoro::Task<void> {
        try {
            out->value.emplace(co_await std::move(inner));
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    }(std::move(task), outcome);
    QDeadlineTimer deadline(boundMs);
    QTimer tick;
    tick.setInterval(5);
    tick.start();
    while (!outcome->done && !deadline.hasExpired()) {
        settle(int(std::max<qint64>(1, deadline.remainingTime())));
        if (!outcome->done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return outcome->value;
}

inline bool run(QCoro::Task<void> task, int boundMs = kSettleBoundMs)
{
    auto asBool = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    }(std::move(task));
    return run<bool>(std::move(asBool), boundMs).has_value();
}

// The same for a task whose caller takes any failure as "did not work" (as the screens do with a page of
// history): none when it failed or did not end.
template <class T> std::optional<T> runCatching(QCoro::Task<T> task, int boundMs = kSettleBoundMs)
{
    try {
        return run(std::move(task), boundMs);
    } catch (...) {
        return std::nullopt;
    }
}

// One input's client. Construct at the start of the input, destroy at its end.
class Client {
public:
    Client()
    {
        // A home of its own: the conversation cache, the preferences and the diagnostics log start empty.
        m_home = std::make_unique<QTemporaryDir>(processRoot().folder->path() + QStringLiteral("/in-XXXXXX"));
        FUZZ_CHECK(m_home->isValid());
        setHome(m_home->path());
        if (!process_state::resetAll())
            std::fprintf(stderr, "app_fuzz: a reset of process-wide state failed\n");

        m_dev = std::make_unique<DevService>();
        FUZZ_CHECK(m_dev->start() != 0);
        qputenv("TELVI_API_BASE_URL", m_dev->baseUrl().toUtf8());
        qputenv("TELVI_IM_ENDPOINT", m_dev->imEndpoint().toUtf8());

        app_wiring::install();
        SpUtil::resetForTest(m_home->filePath(QStringLiteral("prefs.ini")),
                             std::make_unique<InMemorySecureStore>());
        AppInitConfig::instance().initDio();
        ui_clock::setManual(true);
        app_clock::fix(QDateTime(QDate(2026, 3, 2), QTime(9, 30)));
        app_state::setLifecycleState(AppLifecycleState::resumed);
        m_toastHost = std::make_unique<QWidget>();
        m_toastHost->resize(400, 600);
        IMToast::setOverlayHost(m_toastHost.get());
    }

    ~Client()
    {
        settle();
        IMToast::setOverlayHost(nullptr);
        m_toastHost.reset();
        // The service goes first, so what still waits on it fails now and runs to its end here.
        m_dev.reset();
        settle();
        process_state::resetAll();
        settle();
        DesktopDiagnostics::instance().flushNow();
        setHome(processRoot().folder->path() + QStringLiteral("/home"));
        m_home.reset();
    }

    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    DevService &dev() { return *m_dev; }

    // Signs `uid` in as the app does after a login: the record in the view-model (which restores the
    // user's conversations) and the same record on the service.
    AuthedInfo signIn(const QString &uid, const QString &nickname)
    {
        Json record = Json::object();
        record["user_uid"] = uid;
        record["nickname"] = nickname;
        record["token"] = "tok-" + uid.toStdString();
        std::optional<AuthedInfo> info = AuthedInfo::fromJson(record);
        FUZZ_CHECK(info.has_value());
        m_dev->setUserRecord(uid, info->toJson());
        UserInfoVm::instance().updateUserInfo(*info);
        settle();
        return *info;
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<DevService> m_dev;
    std::unique_ptr<QWidget> m_toastHost;
};

} // namespace app_fuzz
