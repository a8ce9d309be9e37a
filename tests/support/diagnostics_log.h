#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <optional>

#include "app/desktop/desktop_diagnostics.h"
#include "tests/support/wait_until.h"

namespace diagnostics_log {

// The diagnostics log as written so far (after the writes under way are done).
inline QString text()
{
    DesktopDiagnostics &diagnostics = DesktopDiagnostics::instance();
    std::optional<QString> folder;
    auto fetch = [&]() -> QCoro::Task<void> {
        auto asked = diagnostics._diagnosticsDirectory(); // docs/coroutines.md
        folder = co_await std::move(asked);
    };
    auto running = fetch();
    EXPECT_TRUE(test_wait::until([&] { return folder.has_value(); }));
    EXPECT_TRUE(test_wait::until([&] { return !diagnostics.isWriteInFlight(); }));
    diagnostics.flushNow();
    QFile log(
        QDir(folder.value_or(QString())).filePath(QString::fromLatin1(DesktopDiagnostics::kLogFileName)));
    if (!folder || !log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll());
}

// How many times the log holds `needle` so far.
inline int count(const QString &needle)
{
    return int(text().count(needle));
}

// How many uncaught errors the diagnostics log holds so far.
inline int uncaughtErrors()
{
    return count(QString::fromLatin1(DesktopDiagnostics::kUncaughtErrorEvent));
}

} // namespace diagnostics_log
