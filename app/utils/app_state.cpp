#include "app/utils/app_state.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <vector>

#include "engine/process_state.h"

namespace app_state {

namespace {

AppLifecycleState g_lifecycleState = AppLifecycleState::resumed;
BinaryMessenger *g_messenger = nullptr;
PluginRegistrar *g_registrar = nullptr;

// The host objects belong to the program that set them; a reset only forgets the state the app reported.
PROCESS_STATE_RESET("app_state", [] { g_lifecycleState = AppLifecycleState::resumed; });

} // namespace

AppLifecycleState lifecycleState()
{
    return g_lifecycleState;
}

void setLifecycleState(AppLifecycleState state)
{
    g_lifecycleState = state;
}

BinaryMessenger *binaryMessenger()
{
    return g_messenger;
}

PluginRegistrar *pluginRegistrar()
{
    return g_registrar;
}

void setHost(BinaryMessenger *messenger, PluginRegistrar *registrar)
{
    g_messenger = messenger;
    g_registrar = registrar;
}

namespace {

std::vector<void (*)()> &pendingReleases()
{
    static std::vector<void (*)()> releases;
    return releases;
}

bool g_releaseRoutineAdded = false;
QPointer<QCoreApplication> g_quitWatched;

// Each release once, the latest registered first (a later object may use an earlier one). A release may
// register another.
void runReleases()
{
    while (!pendingReleases().empty()) {
        void (*release)() = pendingReleases().back();
        pendingReleases().pop_back();
        release();
    }
}

void releaseAtAppDestruction()
{
    g_releaseRoutineAdded = false;
    runReleases();
}

} // namespace

void releaseBeforeTheAppEnds(void (*release)())
{
    auto &releases = pendingReleases();
    if (std::find(releases.begin(), releases.end(), release) == releases.end())
        releases.push_back(release);
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (!g_releaseRoutineAdded) {
        // Post routines run first thing when the application is destroyed, while the D-Bus thread and the
        // platform still work.
        g_releaseRoutineAdded = true;
        qAddPostRoutine(releaseAtAppDestruction);
    }
    if (g_quitWatched != app) {
        g_quitWatched = app;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, runReleases);
    }
}

} // namespace app_state
