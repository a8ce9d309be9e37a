#include "runner/engine_host_window.h"

#include "engine/app_host.h"
#include "engine/first_frame_report.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "plugins/desktop_notification_plugin.h"
#include "plugins/portal_color_scheme_plugin.h"
#include "plugins/screen_wake_lock_plugin.h"
#include "runner/app_icon.h"
#include "runner/media_plugin_module.h"
#include "runner/platform/theme_decision.h"
#include "runner/platform/title_bar_theme.h"
#include "runner/qt_tray_backend.h"
#include "runner/register_plugins.h"
#include "runner/tray_icon.h"
#include "runner/tray_method_call.h"

#include <QApplication>
#include <QCloseEvent>
#include <QStyle>

#include <cstdio>

EngineHostWindow::EngineHostWindow(EngineProject project, QWidget *parent)
    : TopLevelWindow(parent), m_project(std::move(project))
{
}

EngineHostWindow::~EngineHostWindow()
{
    release();
}

bool EngineHostWindow::OnWindowCreated()
{
    if (!TopLevelWindow::OnWindowCreated())
        return false;
    m_error.clear();

    // The app's entry may look platform services up, so the plugins are in place before it runs.
    release();
    m_appHost = std::make_unique<AppHost>(m_project);
    RegisterPlugins(*m_appHost->registrar(),
                    std::make_shared<MediaPluginModule>(MediaPluginModule::pathIn(m_project.dataFolder())));
    m_colorScheme = PortalColorSchemePlugin::registerWith(*m_appHost->registrar());
    DesktopNotificationPlugin::registerWith(*m_appHost->registrar());
    ScreenWakeLockPlugin::registerWith(*m_appHost->registrar());
    if (!m_appHost->load()) {
        m_error = m_appHost->errorString();
        std::fprintf(stderr, "%s\n", m_error.toLocal8Bit().constData());
        m_appHost.reset();
        m_colorScheme.reset();
        return false;
    }
    AttachChildView(m_appHost->rootWidget());

    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    std::unique_ptr<TrayBackend> backend =
        m_trayBackendFactory ? m_trayBackendFactory() : std::make_unique<QtTrayBackend>();
    m_trayIcon = std::make_unique<TrayIcon>(this, std::move(backend), app_icon::imageAt(iconSize));
    connect(m_trayIcon.get(), &TrayIcon::exitRequested, this, &EngineHostWindow::RequestExit);

    m_trayChannel = std::make_unique<MethodChannel>(m_appHost->messenger(),
                                                    QString::fromLatin1(tray_channel::kChannelName));
    m_trayChannel->setMethodCallHandler([this](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        HandleTrayMethodCall(m_trayIcon.get(), call, *result);
    });

    connect(m_colorScheme.get(), &ColorSchemeService::schemeChanged, this, &EngineHostWindow::applyTheme);
    applyTheme();

    m_appHost->setNextFrameCallback([this] {
        ShowNormal();
        first_frame_report::firstFrameDrawn();
        emit firstFrameShown();
    });
    m_appHost->requestFrame();
    return true;
}

void EngineHostWindow::OnWindowDestroyed()
{
    release();
}

void EngineHostWindow::release()
{
    if (m_trayChannel) {
        m_trayChannel->setMethodCallHandler(nullptr);
        m_trayChannel.reset();
    }
    m_trayIcon.reset();
    if (m_appHost) {
        // The app's root widget is part of the engine's view: it goes before the host that created it.
        delete m_appHost->rootWidget();
        AttachChildView(nullptr);
        m_appHost.reset();
    }
    if (m_colorScheme) {
        disconnect(m_colorScheme.get(), nullptr, this, nullptr);
        m_colorScheme.reset();
    }
}

void EngineHostWindow::applyTheme()
{
    if (m_colorScheme)
        applyTitleBarTheme(
            this, theme_decision::darkTitleBar(theme_decision::appsUseLightTheme(m_colorScheme->scheme())));
}

void EngineHostWindow::RequestExit()
{
    m_exiting = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void EngineHostWindow::EndSession()
{
    m_exiting = true;
    close();
}

void EngineHostWindow::closeEvent(QCloseEvent *event)
{
    // The title-bar close only hides the window while the icon is there to bring it back.
    if (!m_exiting && m_trayIcon && m_trayIcon->HandleCloseRequest()) {
        event->ignore();
        return;
    }
    TopLevelWindow::closeEvent(event);
}
