#include "app/my_app.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWindow>

#include <stdexcept>

#include "app/components/loading_overlay.h"
#include "app/components/overlay_host.h"
#include "app/desktop/desktop_tray.h"
#include "app/generated/app_localization_delegate.h"
#include "app/main.h"
#include "app/router/navigator.h"
#include "app/router/routes.h"
#include "app/styles/font_scale.h"
#include "app/styles/font_size_provider.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/toolkit_translations.h"
#include "app/utils/app_state.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/locale_tool.h"
#include "app/utils/sp_util.h"
#include "app/views/auth/privacy_consent_initializer.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/meeting/call_waiting_service.h"
#include "app/views/message/message_cleanup_sync.h"
#include "app/views/message/session_vm.h"
#include "app/views/my/set/youth_mode_guard.h"
#include "app/views/my/set/youth_mode_service.h"
#include "engine/process_state.h"
#include "l10n/s.h"

const char *const MyApp::initialRoute = "/loginHelp";

namespace {

QPointer<MyApp> g_instance;

MyAppNeighbours &currentNeighbours()
{
    static MyAppNeighbours neighbours = MyApp::defaultNeighbours();
    return neighbours;
}

PROCESS_STATE_RESET("MyApp", [] {
    currentNeighbours() = MyApp::defaultNeighbours();
    g_instance = nullptr;
});

int stateRank(AppLifecycleState s)
{
    // The order states pass through between the foreground and the background.
    switch (s) {
    case AppLifecycleState::resumed:
        return 0;
    case AppLifecycleState::inactive:
        return 1;
    case AppLifecycleState::hidden:
        return 2;
    case AppLifecycleState::paused:
        return 3;
    case AppLifecycleState::detached:
        return 4;
    }
    return 0;
}

AppLifecycleState stateOfRank(int rank)
{
    static const AppLifecycleState order[] = {AppLifecycleState::resumed, AppLifecycleState::inactive,
                                              AppLifecycleState::hidden, AppLifecycleState::paused};
    return order[std::clamp(rank, 0, 3)];
}

QCoro::Task<void> syncSessions(bool showLoading, bool quiet)
{
    auto sync = SessionVm::sessionVm().getNewSessionList(showLoading, quiet); // docs/coroutines.md
    co_await std::move(sync);
}

} // namespace

MyAppNeighbours MyApp::defaultNeighbours()
{
    MyAppNeighbours n;
    n.youthModeLifecycle = [](AppLifecycleState state) {
        YouthModeService::instance().handleLifecycleState(state);
    };
    n.stopVoicePlayers = [] { ChatVM::instance().stopVoicePlayers(); };
    n.syncSessions = &syncSessions;
    n.syncMessageCleanup = [](bool force) { return MessageCleanupSync::instance().sync(force); };
    n.consentInitialized = [] { return PrivacyConsentInitializer::hasInitialized(); };
    n.openLatestWaitingCall = [] { return CallWaitingService::instance().tryOpenLatestWaitingCall(); };
    n.makeTray = [] { return new DesktopTray(SessionVm::sessionVm()); };
    return n;
}

MyAppNeighbours &MyApp::neighbours()
{
    return currentNeighbours();
}

MyApp::MyApp(ColorSchemeService *colorScheme, QWidget *parent) : QWidget(parent)
{
    g_instance = this;
    setObjectName(QStringLiteral("MyApp"));
    setWindowTitle(QStringLiteral("Telvi"));

    // 1. the tray unread publisher, publishing the current count at once
    m_desktopTray = neighbours().makeTray();

    // Theme manager with the two themes, desktop dividers applied; light until the stored mode is read.
    m_themeManager =
        new ThemeManager(theme_constants::withDesktopDividers(theme_constants::lightTheme()),
                         theme_constants::withDesktopDividers(theme_constants::darkTheme()), this);
    m_themeManager->setColorSchemeService(colorScheme);
    connect(m_themeManager, &ThemeManager::changed, this, &MyApp::applyTheme);

    // The shell follows LocaleTool: its catalogue is loaded before the first widget of the shell is built
    // (the youth-mode guard may lay its lock panel over the start at once) and again on every change,
    // then every widget of the root is told to re-read its texts.
    // Qt's own texts follow too. The catalogue is installed on this root as its localisation scope, so
    // every page and dialog of the root navigator and every overlay finds it with S::of.
    m_localizations = std::make_unique<AppLocalizationDelegate>();
    m_toolkitTranslations = std::make_unique<ToolkitTranslations>();
    S::setScope(this, m_localizations->ensureLoaded(LocaleTool::instance().locale()));
    m_toolkitTranslations->apply(LocaleTool::instance().locale());
    connect(&LocaleTool::instance(), &LocaleTool::changed, this, &MyApp::onLocaleChanged);

    // The shell: overlay host outermost, the youth-mode guard inside, the root navigator inside that.
    m_navigator = new Navigator;
    m_navigator->setRoot(true);
    m_navigator->setRouteFactory([](const QString &name, const std::optional<QVariant> &arguments) {
        return app_index::onGenerateRoute(name, arguments);
    });
    m_navigator->setUnknownRoutePage(&app_index::errorPage);
    m_guard = new YouthModeGuard(m_navigator);
    m_overlayHost = new OverlayHost(this);
    m_overlayHost->setContent(m_guard);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_overlayHost);

    IMToast::setOverlayHost(m_overlayHost);
    LoadingOverlay::setHost(m_overlayHost);
    try {
        app_main::navigatorKey()->navigator = m_navigator;
    } catch (const std::logic_error &) {
        // Built outside _buildApp (tests): no key to register with; currentContext still works.
    }

    applyTheme();
    m_themeManager->restore();

    // Texts follow the font-size offset: one walk over the windows per change (font_scale.h), and the
    // default font follows an offset stored earlier from the start.
    font_scale::followApplicationFont();
    connect(&FontSizeProvider::instance(), &FontSizeProvider::changed, this,
            [] { font_scale::applyToAll(); });

    m_navigator->pushNamedPage(QString::fromLatin1(initialRoute));

    // 2. the stored language, not awaited
    startDetached(getLanguage(), "MyApp::getLanguage");
}

MyApp::~MyApp()
{
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    if (m_desktopTray) {
        m_desktopTray->dispose();
        delete m_desktopTray;
        m_desktopTray = nullptr;
    }
    if (IMToast::overlayHost() == m_overlayHost)
        IMToast::setOverlayHost(nullptr);
    LoadingOverlay::setHost(nullptr);
    if (g_instance == this)
        g_instance = nullptr;
}

QWidget *MyApp::currentContext()
{
    return Navigator::root();
}

AppLifecycleState MyApp::appLifecycleState()
{
    return app_state::lifecycleState();
}

MyApp *MyApp::instance()
{
    return g_instance.data();
}

Navigator *MyApp::navigator() const
{
    return m_navigator;
}

OverlayHost *MyApp::overlayHost() const
{
    return m_overlayHost;
}

ThemeManager *MyApp::themeManager() const
{
    return m_themeManager;
}

YouthModeGuard *MyApp::youthModeGuard() const
{
    return m_guard;
}

void MyApp::applyTheme()
{
    const AppTheme &theme = m_themeManager->currentTheme();
    const QPalette palette = theme.palette();
    // Dialogs and menus are separate windows; they take the application palette.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setPalette(palette);
    setPalette(palette);
    setStyleSheet(theme.styleSheet());
    setProperty("darkTheme", theme.dark);
}

void MyApp::onLocaleChanged()
{
    const ToolkitLocale &locale = LocaleTool::instance().locale();
    S::setScope(this, m_localizations->ensureLoaded(locale));
    if (m_toolkitTranslations->apply(locale)) {
        // Qt posts its own notice for a changed catalogue to every window; this window is told below,
        // at once, and only once.
        QCoreApplication::removePostedEvents(window(), QEvent::LanguageChange);
    }
    // A widget hands this notice on to its children itself.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(window(), &change);
}

QCoro::Task<void> MyApp::getLanguage()
{
    QPointer<MyApp> self = this;
    const QString code = co_await SpUtil::getLanguageType();
    if (!self)
        co_return;
    LocaleTool::instance().setLocale(code);
}

void MyApp::didChangeAppLifecycleState(AppLifecycleState state)
{
    // A copy: a neighbour may replace the neighbours while it runs.
    const MyAppNeighbours n = neighbours();
    app_state::setLifecycleState(state);
    n.youthModeLifecycle(state);

    if (state == AppLifecycleState::paused) {
        n.stopVoicePlayers();
        qInfo().noquote() << QStringLiteral("App进入后台");
    } else if (state == AppLifecycleState::resumed) {
        qInfo().noquote() << QStringLiteral("App回到前台");
        // The conversation list is synced quietly: no loading overlay, no error toasts.
        startDetached(n.syncSessions(false, true), "MyApp resume: session sync");
        startDetached(n.syncMessageCleanup(true), "MyApp resume: cleanup sync");
        if (n.consentInitialized())
            startDetached(n.openLatestWaitingCall(), "MyApp resume: waiting call");
    }
    emit lifecycleStateChanged(state);
}

// ---------------------------------------------------------------- window state → lifecycle

void MyApp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watchWindow();
}

void MyApp::watchWindow()
{
    QWidget *win = window();
    if (m_watchedWindow == win)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = win;
    win->installEventFilter(this);
}

AppLifecycleState MyApp::stateFromWindow() const
{
    QWidget *win = m_watchedWindow ? m_watchedWindow.data() : window();
    if (!win->isVisible())
        return AppLifecycleState::paused;
    if (win->isMinimized())
        return AppLifecycleState::hidden;
    if (!win->isActiveWindow())
        return AppLifecycleState::inactive;
    return AppLifecycleState::resumed;
}

bool MyApp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
        case QEvent::ActivationChange:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::Show:
        case QEvent::Hide: {
            // Pass through every state in between, as listeners expect (resumed → inactive →
            // hidden → paused and back).
            const int from = stateRank(app_state::lifecycleState());
            const int to = stateRank(stateFromWindow());
            if (app_state::lifecycleState() == AppLifecycleState::detached)
                break;
            const int step = to > from ? 1 : -1;
            for (int r = from; r != to;) {
                r += step;
                didChangeAppLifecycleState(stateOfRank(r));
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MyApp::keyPressEvent(QKeyEvent *event)
{
    // Escape with the focus outside the navigator (or nowhere) still closes the top page.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_navigator) {
        m_navigator->maybePop();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
