#include "runner/runner_entry.h"

#include "engine/engine_project.h"
#include "runner/app_icon.h"
#include "runner/engine_host_window.h"
#include "runner/host_application.h"
#include "runner/platform/command_line.h"
#include "runner/platform/console.h"
#include "runner/platform/native_crash_log.h"
#include "runner/platform/session_end_watcher.h"
#include "runner/version_info.h"

#include <QApplication>

namespace {

// Windows can only be placed by the program itself under X11; where the session offers both X11 and Wayland,
// take X11 unless the user chose a platform.
void preferX11()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace

int RunPelorin(int argc, char **argv)
{
    native_crash_log::InstallNativeCrashLog();
    console::AttachOrCreateConsole();
    // Before QApplication removes the options it understands from argv.
    const QStringList arguments = command_line::GetCommandLineArguments(argc, argv);
    preferX11();

    HostApplication application(argc, argv);
    QApplication::setApplicationVersion(QString::fromLatin1(version_info::kVersion));
    QApplication::setApplicationDisplayName(QString::fromLatin1(version_info::kProductName));
    QApplication::setWindowIcon(app_icon::programIcon());
    // The window may sit hidden in the tray; the program ends when the main window is destroyed.
    QApplication::setQuitOnLastWindowClosed(false);

    EngineProject project;
    project.setEntryArguments(arguments);

    int exitCode = 1;
    {
        EngineHostWindow window(project);
        if (window.CreateScaledWindow(QString::fromLatin1(version_info::kProductName), QPoint(10, 10),
                                      QSize(1100, 720))) {
            window.CentreOnWorkArea();
            window.setQuitOnClose(true);
            SessionEndWatcher sessionEnd;
            QObject::connect(&sessionEnd, &SessionEndWatcher::sessionEnding, &window,
                             &EngineHostWindow::EndSession);
            exitCode = application.exec();
        }
    }
    return exitCode;
}
