#pragma once

#include <QString>

#include <cstddef>

// The native crash log: one line in "<diagnostics folder>/last-native-crash.log" naming the UTC time and the
// fatal signal of the last crash, read by the app's diagnostics report. Everything the signal handler needs
// is prepared by InstallNativeCrashLog; the handler itself only formats into stack buffers and makes direct
// system calls.
namespace native_crash_log {

// The longest local-app-data folder value (in UTF-16 code units) that still leaves room for the appended
// "/MarvoDesktop/Diagnostics/last-native-crash.log" within 260 units including the terminator.
inline constexpr int kMaxFolderLength = 212;
inline constexpr std::size_t kLineBufferSize = 160;
inline constexpr const char kCrashFileName[] = "last-native-crash.log";

// The crash file for a local-app-data folder, or an empty string when the folder is empty or too long.
QString crashFilePathFor(const QString &localAppDataFolder);

// "YYYY-MM-DDTHH:MM:SSZ exception=0xCCCCCCCC\r\n" for the UTC time `unixSeconds` and `code`, written into
// `buffer`; returns the length (43), or 0 when the buffer is too small or the time is before 1970.
// Async-signal-safe: no heap, no locale, no stdio.
int formatCrashLine(char *buffer, std::size_t size, long long unixSeconds, unsigned int code);

// Creates the diagnostics folder and installs the fatal-signal handler, when the folder value passes the
// length rule; otherwise the process runs without a native crash log.
void InstallNativeCrashLog();

// The crash-file path the handler writes to; empty until the installation succeeded.
const char *installedCrashFilePath();

} // namespace native_crash_log
