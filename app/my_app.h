#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "app/utils/app_lifecycle_state.h"

class AppLocalizationDelegate;
class ColorSchemeService;
class DesktopTray;
class Navigator;
class OverlayHost;
class ThemeManager;
class YouthModeGuard;

// The root of the running app: theme manager, overlay host with the youth-mode guard and the
// root navigator inside, lifecycle reactions and the tray unread publisher.
class MyApp : public QWidget
{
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
    // Tests only.
    static void resetLifecycleStateForTest();
    // What opens the latest waiting call on resume; empty means CallWaitingService. Tests count
    // the calls through it.
    static std::function<QCoro::Task<void>()> waitingCallOpener;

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
};
