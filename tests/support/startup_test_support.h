#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/desktop/desktop_diagnostics.h"
#include "engine/local_app_data.h"
#include "tests/support/foundations_task_runner.h"

namespace startup_test {

// Runs `task` from a test body until it finishes (bounded); rethrows the task's error.
template <class T> T runTask(QCoro::Task<T> task, int timeoutMs = 5000)
{
    return foundations_test::run(std::move(task), timeoutMs);
}

inline void runTask(QCoro::Task<void> task, int timeoutMs = 5000)
{
    foundations_test::run(std::move(task), timeoutMs);
}

} // namespace startup_test

// Points the diagnostics folder at a fresh temporary LOCALAPPDATA for one test and restores it afterwards.
class DiagnosticsFolderScope {
public:
    DiagnosticsFolderScope() : m_previous(qgetenv("LOCALAPPDATA"))
    {
        settle();
        qputenv("LOCALAPPDATA", m_dir.path().toUtf8());
    }
    ~DiagnosticsFolderScope()
    {
        settle();
        qputenv("LOCALAPPDATA", m_previous);
    }

    QString folder() const { return local_app_data::diagnosticsFolder(); }
    QString logPath() const { return QDir(folder()).filePath(QStringLiteral("desktop.log")); }

    // Waits until nothing is pending or being written.
    static void settle()
    {
        auto &diagnostics = DesktopDiagnostics::instance();
        EXPECT_TRUE(test_wait::until(
            [&] { return !diagnostics.isWriteInFlight() && diagnostics.pendingLineCount() == 0; }, 5000));
    }

    QByteArray log() const
    {
        settle();
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The event names of the log's record lines, in order (indented location lines skipped).
    QStringList events() const
    {
        QStringList names;
        for (const QByteArray &line : log().split('\n')) {
            if (line.isEmpty() || line.startsWith(' '))
                continue;
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() >= 2)
                names << QString::fromLatin1(parts.at(1));
        }
        return names;
    }

    // Every complete record (timestamp stripped), in order.
    QStringList records() const
    {
        QStringList result;
        for (const QByteArray &line : log().split('\n')) {
            if (line.isEmpty())
                continue;
            if (line.startsWith(' ') && !result.isEmpty())
                result.last() += QLatin1Char('\n') + QString::fromLatin1(line);
            else
                result << QString::fromLatin1(line.mid(line.indexOf(' ') + 1));
        }
        return result;
    }

private:
    QByteArray m_previous;
    QTemporaryDir m_dir;
};
