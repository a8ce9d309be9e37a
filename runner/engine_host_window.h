#pragma once

#include "engine/engine_project.h"
#include "runner/top_level_window.h"

#include <functional>
#include <memory>

class AppHost;
class ColorSchemeService;
class MethodChannel;
class TrayBackend;
class TrayIcon;

// The host's main window: starts the app library, registers the native plugins, embeds the app's root widget,
// keeps the notification-area icon and the tray channel, and stays hidden until the app's first frame.
class EngineHostWindow : public TopLevelWindow {
    Q_OBJECT
public:
    using TrayBackendFactory = std::function<std::unique_ptr<TrayBackend>()>;

    explicit EngineHostWindow(EngineProject project, QWidget *parent = nullptr);
    ~EngineHostWindow() override;

    // Tests put a fake notification area here before CreateScaledWindow.
    void setTrayBackendFactory(TrayBackendFactory factory) { m_trayBackendFactory = std::move(factory); }

    // Closes the window for real rather than to the tray ("退出", the end of the session), once the current
    // event has been handled.
    void RequestExit();
    // The session is ending (log-out, shut-down, SIGTERM): the window goes at once, tray or not.
    void EndSession();

    AppHost *appHost() const { return m_appHost.get(); }
    TrayIcon *trayIcon() const { return m_trayIcon.get(); }
    MethodChannel *trayChannel() const { return m_trayChannel.get(); }
    QString errorString() const { return m_error; }

signals:
    // The app's first frame is drawn and the window shown.
    void firstFrameShown();

protected:
    bool OnWindowCreated() override;
    void OnWindowDestroyed() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void release();
    void applyTheme();

    EngineProject m_project;
    std::unique_ptr<AppHost> m_appHost;
    std::unique_ptr<TrayIcon> m_trayIcon;
    std::unique_ptr<MethodChannel> m_trayChannel;
    std::shared_ptr<ColorSchemeService> m_colorScheme;
    TrayBackendFactory m_trayBackendFactory;
    QString m_error;
    bool m_exiting = false;
};
