#include "app/main.h"

#include <QLabel>
#include <QVBoxLayout>

#include <stdexcept>

#include "app/app_init_config.h"
#include "app/app_wiring.h"
#include "app/desktop/desktop_diagnostics.h"
#include "app/event/event_bus.h"
#include "app/my_app.h"
#include "app/startup/desktop_startup.h"
#include "app/startup/window_size_wait.h"
#include "app/styles/f_style.h"
#include "app/utils/app_state.h"
#include "app/utils/locale_tool.h"
#include "app/utils/memory_return.h"
#include "app/views/my/set/youth_mode_service.h"
#include "engine/app_entry.h"
#include "engine/plugin_registrar.h"
#include "engine/process_state.h"
#include "engine/services/color_scheme_service.h"
#include "l10n/s.h"

namespace app_main {

namespace {

std::shared_ptr<NavigatorKey> g_navigatorKey;

PROCESS_STATE_RESET("app_main navigatorKey", [] { g_navigatorKey.reset(); });

} // namespace

QWidget *main(const EngineEntryContext *context)
{
    // The UI binding is the QApplication the host already runs. Sizes are Qt device-independent pixels
    // throughout, so there is no screen-size scaling to switch off.
    if (context)
        app_state::setHost(context->messenger, context->registrar);
    // Before any media thread: what those threads free is kept in a few arenas, not one per thread.
    memory_return::limitArenas();
    DesktopDiagnostics::instance().installErrorHandlers();
    app_wiring::install();
    YouthModeService &youthMode = YouthModeService::instance();

    // The start-up screen speaks the language the shell starts in (the stored one is read once the shell is
    // up).
    S::load(LocaleTool::instance().locale());
    // The window step waits on the start-up screen's own window, which exists only once the screen does.
    auto screen = std::make_shared<QPointer<QWidget>>();
    QList<DesktopStartupStep> steps{
        {QStringLiteral("window"), S::current()->startup_step_window(),
         [screen]() -> QCoro::Task<void> { return waitForWindowSize(*screen); }},
        {QStringLiteral("preferences"), S::current()->startup_step_preferences(),
         [] { return FStyle::initFontSizeChange(); }},
        {QStringLiteral("youth_mode"), S::current()->startup_step_youth_mode(),
         [&youthMode] { return youthMode.initialize(); }},
        {QStringLiteral("network"), S::current()->startup_step_network(),
         [] { return _initializeNetwork(); }},
    };
    auto *startup = new DesktopStartup(
        std::move(steps), [](QWidget *) { return _buildApp(); }, kStepTimeout);
    *screen = startup;
    return startup;
}

QCoro::Task<void> _initializeNetwork()
{
    co_await AppInitConfig::instance().initConfig();
}

QWidget *_buildApp()
{
    g_navigatorKey = std::make_shared<NavigatorKey>();
    // LocaleTool and FontSizeProvider are the app-wide notifiers the root listens to; the root
    // registers its navigator under the fresh key.
    ColorSchemeService *colorScheme = nullptr;
    if (PluginRegistrar *registrar = app_state::pluginRegistrar())
        colorScheme = registrar->service<ColorSchemeService>().get();
    return new MyApp(colorScheme);
}

std::shared_ptr<NavigatorKey> navigatorKey()
{
    if (!g_navigatorKey)
        throw std::logic_error("the root navigator key is read before the app root was built");
    return g_navigatorKey;
}

EventBus &eventBus()
{
    static EventBus *bus = new EventBus;
    return *bus;
}

} // namespace app_main
