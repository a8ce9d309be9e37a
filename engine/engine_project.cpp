/*
 * Keeps both paths as given and resolves them each time they are read. A relative path therefore
 * needs the QCoreApplication to exist when a getter runs, not when the project is constructed.
 */
#include "engine/engine_project.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "engine/app_entry.h"

EngineProject::EngineProject()
    : EngineProject(QString::fromLatin1(kDataFolderName), QString::fromLatin1(kDataFolderName) +
                                                              QLatin1Char('/') +
                                                              QString::fromLatin1(kAppLibraryName))
{
}

EngineProject::EngineProject(QString dataFolder, QString appLibraryPath)
    : m_dataFolder(std::move(dataFolder)), m_appLibraryPath(std::move(appLibraryPath)),
      m_entryName(QString::fromLatin1(kAppEntryName))
{
}

QString EngineProject::dataFolder() const
{
    return resolveAgainstExecutable(m_dataFolder);
}

QString EngineProject::appLibraryPath() const
{
    return resolveAgainstExecutable(m_appLibraryPath);
}

QString EngineProject::resolveAgainstExecutable(const QString &path)
{
    // An empty path stays empty instead of turning into the executable's folder. For an executable
    // in /opt/x, "data/app.so" becomes /opt/x/data/app.so, while an absolute path is returned
    // uncleaned.
    if (path.isEmpty() || QFileInfo(path).isAbsolute())
        return path;
    // Never the working directory: the program may be started from anywhere.
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(path));
}
