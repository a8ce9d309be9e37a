#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "app/utils/app_lifecycle_state.h"

class AppLocalizationDelegate;
class BinaryMessenger;
class ColorSchemeService;
class DesktopTray;
class Navigator;
class OverlayHost;
class ThemeManager;
class ToolkitTranslations;
class YouthModeGuard;

// The calls the root makes into the features around it, in the order its lifecycle gives. The defaults
// are the real features (MyApp::defaultNeighbours); tests replace entries to record what is called, with
// which arguments and in which order.
struct MyAppNeighbours {
    // Every lifecycle change, right after the state is stored.
    std::function<void(AppLifecycleState state)> youthModeLifecycle;
    // Paused: the voice players of the chat stop.
    std::function<void()> stopVoicePlayers;
    // Resumed, each started without waiting: the conversation list sync (with the loading overlay and
    // error toasts as asked), the forced message cleanup, and, once the consent-time initialisation ran,
    // the latest waiting call.
    std::function<QCoro::Task<void>(bool showLoading, bool quiet)> syncSessions;
    std::function<QCoro::Task<void>(bool force)> syncMessageCleanup;
    std::function<bool()> consentInitialized;
    std::function<QCoro::Task<void>()> openLatestWaitingCall;
    // The tray unread publisher, made first thing (it publishes the current count at once); the root
    // owns it and disposes it last.
    std::function<DesktopTray *()> makeTray;
};

// The root of the running app: theme manager, overlay host with the youth-mode guard and the
// root navigator inside, lifecycle reactions and the tray unread publisher.
class MyApp : public QWidget {
    Q_OBJECT
public:
    // The page the root navigator starts on.
    static const char *const initialRoute;

    // `colorScheme` is the system's light/dark source (may be nullptr: the system counts as light).
    explicit MyApp(ColorSchemeService *colorScheme = nullptr, QWidget *parent = nullptr);
    ~MyApp() override;

    // The root navigator while one is mounted, else nullptr; callers then skip their UI step.
    static QWidget *currentContext();
    // The last lifecycle state; resumed at first.
    static AppLifecycleState appLifecycleState();
    // The mounted root, if any.
    static MyApp *instance();

    Navigator *navigator() const;
    OverlayHost *overlayHost() const;
    ThemeManager *themeManager() const;
    YouthModeGuard *youthModeGuard() const;

    // The lifecycle reaction (also driven from the window's state changes).
    void didChangeAppLifecycleState(AppLifecycleState state);
    // Reads the stored language and hands it to LocaleTool.
    QCoro::Task<void> getLanguage();
    // The neighbours the root calls now (the defaults until a test replaces entries; the test harness
    // puts the defaults back).
    static MyAppNeighbours &neighbours();
    static MyAppNeighbours defaultNeighbours();

signals:
    void lifecycleStateChanged(AppLifecycleState state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyTheme();
    void onLocaleChanged();
    void watchWindow();
    AppLifecycleState stateFromWindow() const;

    OverlayHost *m_overlayHost = nullptr;
    YouthModeGuard *m_guard = nullptr;
    Navigator *m_navigator = nullptr;
    ThemeManager *m_themeManager = nullptr;
    DesktopTray *m_desktopTray = nullptr;
    QPointer<QWidget> m_watchedWindow;
    std::unique_ptr<AppLocalizationDelegate> m_localizations;
    std::unique_ptr<ToolkitTranslations> m_toolkitTranslations;
};
