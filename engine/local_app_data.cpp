/*
 * Builds per-user paths from the environment, read anew on each call; a variable that is set but
 * empty counts as unset. The paths are only composed, no folder is created.
 */
#include "engine/local_app_data.h"

#include <QDir>
#include <QtGlobal>

namespace local_app_data {

QString folder()
{
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (!local.isEmpty())
        return QDir::cleanPath(local);
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty())
        return QDir::cleanPath(xdg);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/share"));
}

QString diagnosticsFolder()
{
    return folder() + QStringLiteral("/MarvoDesktop/Diagnostics");
}

} // namespace local_app_data
