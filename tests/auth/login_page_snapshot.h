#pragma once

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

// For looking at the pages by eye: with TELVI_SNAPSHOT_DIR set, a test saves what its window shows there.
// Without it nothing is written.
inline void saveSnapshot(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("TELVI_SNAPSHOT_DIR");
    if (dir.isEmpty() || !window)
        return;
    QDir().mkpath(dir);
    window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}
