#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <optional>

#include "app/desktop/desktop_diagnostics.h"
#include "tests/support/wait_until.h"

namespace diagnostics_log {

// How many uncaught errors the diagnostics log holds so far (after the writes under way are done).
inline int uncaughtErrors()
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
        return 0;
    return int(
        QString::fromUtf8(log.readAll()).count(QString::fromLatin1(DesktopDiagnostics::kUncaughtErrorEvent)));
}

} // namespace diagnostics_log
