#include "runner/platform/native_crash_log.h"

#include "engine/local_app_data.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace native_crash_log {
namespace {

// Filled once before the handler is installed and never changed afterwards, so the handler may read it
// from any thread without a lock.
char g_crashFilePath[4096] = {};

// A stack overflow leaves no stack to run the handler on; this one is reserved for it.
alignas(16) char g_alternateStack[64 * 1024];

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

void putDigits(char *out, unsigned int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// Days since 1970-01-01 to a proleptic Gregorian date (the usual era-based conversion).
void civilFromDays(long long days, long long &year, unsigned &month, unsigned &day)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

extern "C" void NativeCrashFilter(int signalNumber, siginfo_t *, void *)
{
    const int savedErrno = errno;
    if (g_crashFilePath[0] != '\0') {
        // Never follow a link planted at the crash file's name.
        const int fd = ::open(g_crashFilePath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            struct timespec now {};
            ::clock_gettime(CLOCK_REALTIME, &now);
            char line[kLineBufferSize];
            const int length = formatCrashLine(line, sizeof line, static_cast<long long>(now.tv_sec),
                                               static_cast<unsigned>(signalNumber));
            if (length > 0) {
                const ssize_t written = ::write(fd, line, static_cast<std::size_t>(length));
                (void)written;
            }
            ::close(fd);
        }
    }
    errno = savedErrno;
    // SA_RESETHAND has restored the default action. A fault recurs when the handler returns; a raised or
    // sent signal does not, so raise it again: it stays blocked until the handler returns, then ends the
    // process by the same signal.
    ::raise(signalNumber);
}

} // namespace

int formatCrashLine(char *buffer, std::size_t size, long long unixSeconds, unsigned int code)
{
    constexpr int kLength = 43;
    if (buffer == nullptr || size < static_cast<std::size_t>(kLength) + 1 || unixSeconds < 0)
        return 0;
    const long long days = unixSeconds / 86400;
    const long long secondsOfDay = unixSeconds % 86400;
    long long year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    if (year > 9999)
        return 0;

    char *p = buffer;
    putDigits(p, static_cast<unsigned>(year), 4);
    p[4] = '-';
    putDigits(p + 5, month, 2);
    p[7] = '-';
    putDigits(p + 8, day, 2);
    p[10] = 'T';
    putDigits(p + 11, static_cast<unsigned>(secondsOfDay / 3600), 2);
    p[13] = ':';
    putDigits(p + 14, static_cast<unsigned>(secondsOfDay / 60 % 60), 2);
    p[16] = ':';
    putDigits(p + 17, static_cast<unsigned>(secondsOfDay % 60), 2);
    p[19] = 'Z';
    static constexpr char kLabel[] = " exception=0x";
    std::memcpy(p + 20, kLabel, sizeof kLabel - 1);
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < 8; ++i)
        p[33 + i] = kHex[(code >> (28 - 4 * i)) & 0xF];
    p[41] = '\r';
    p[42] = '\n';
    p[43] = '\0';
    return kLength;
}

QString crashFilePathFor(const QString &localAppDataFolder)
{
    if (localAppDataFolder.isEmpty() || localAppDataFolder.size() > kMaxFolderLength)
        return QString();
    return localAppDataFolder + QStringLiteral("/MarvoDesktop/Diagnostics/") + QLatin1String(kCrashFileName);
}

void InstallNativeCrashLog()
{
    const QString path = crashFilePathFor(local_app_data::folder());
    if (path.isEmpty())
        return;
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.size() >= static_cast<qsizetype>(sizeof g_crashFilePath))
        return;
    // Failure is tolerated: the handler then cannot create the file and writes nothing.
    QDir().mkpath(local_app_data::diagnosticsFolder());

    std::memcpy(g_crashFilePath, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    g_crashFilePath[encoded.size()] = '\0';

    stack_t alternate{};
    alternate.ss_sp = g_alternateStack;
    alternate.ss_size = sizeof g_alternateStack;
    alternate.ss_flags = 0;
    ::sigaltstack(&alternate, nullptr);

    struct sigaction action {};
    action.sa_sigaction = &NativeCrashFilter;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kFatalSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

const char *installedCrashFilePath()
{
    return g_crashFilePath;
}

} // namespace native_crash_log
