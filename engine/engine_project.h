#pragma once

#include <QString>
#include <QStringList>

#include "engine/engine_export.h"

// What the host needs to start the app: the data folder beside the executable, the app library inside it,
// the name of the library's entry and the arguments handed to it.
class ENGINE_EXPORT EngineProject {
public:
    static constexpr const char *kDataFolderName = "data";
    static constexpr const char *kAppLibraryName = "app.so";

    // The standard project: "<folder of the executable>/data", "data/app.so", the entry kAppEntryName.
    EngineProject();
    // A project rooted at another folder (tests point it at a fixture library).
    EngineProject(QString dataFolder, QString appLibraryPath);

    // Relative paths are resolved against the folder of the running executable.
    QString dataFolder() const;
    QString appLibraryPath() const;
    const QString &entryName() const { return m_entryName; }
    const QStringList &entryArguments() const { return m_entryArguments; }

    void setDataFolder(const QString &folder) { m_dataFolder = folder; }
    void setAppLibraryPath(const QString &path) { m_appLibraryPath = path; }
    void setEntryName(const QString &name) { m_entryName = name; }
    void setEntryArguments(const QStringList &arguments) { m_entryArguments = arguments; }

    // Resolves `path` against the folder of the running executable unless it is absolute.
    static QString resolveAgainstExecutable(const QString &path);

private:
    QString m_dataFolder;
    QString m_appLibraryPath;
    QString m_entryName;
    QStringList m_entryArguments;
};
