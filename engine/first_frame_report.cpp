#include "engine/first_frame_report.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {

bool envFlag(const char *name)
{
    return qEnvironmentVariable(name) == QLatin1String("1");
}

// The kernel's start time of this process in seconds since boot (field 22 of /proc/self/stat, in clock
// ticks); negative when it cannot be read.
double processStartSinceBoot()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name (field 2) is in parentheses and may itself contain spaces or ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // fields[0] is field 3 (state), so field 22 is fields[19].
    if (fields.size() < 20)
        return -1;
    bool ok = false;
    const qulonglong ticks = fields[19].toULongLong(&ok);
    const long hz = sysconf(_SC_CLK_TCK);
    if (!ok || hz <= 0)
        return -1;
    return double(ticks) / double(hz);
}

} // namespace

double first_frame_report::millisecondsSinceProcessStart()
{
    const double start = processStartSinceBoot();
    timespec now{};
    if (start < 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    const double nowSeconds = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    return (nowSeconds - start) * 1000.0;
}

double first_frame_report::cpuMilliseconds()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

long long first_frame_report::residentKib()
{
    // Field 2 of /proc/self/statm: resident pages.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    bool ok = false;
    const long long pages = fields.size() > 1 ? fields[1].toLongLong(&ok) : 0;
    const long pageSize = sysconf(_SC_PAGESIZE);
    return ok && pageSize > 0 ? pages * (pageSize / 1024) : -1;
}

namespace {

void printStartupMoment(const char *what, const char *exitFlag)
{
    if (envFlag("TELVI_REPORT_FIRST_FRAME")) {
        // Measured in this order, so the line's own work is not counted.
        const double at = first_frame_report::millisecondsSinceProcessStart();
        const double cpu = first_frame_report::cpuMilliseconds();
        const long long rss = first_frame_report::residentKib();
        std::printf("%s %.1f cpu %.1f rss %lld\n", what, at, cpu, rss);
        std::fflush(stdout);
    }
    if (envFlag(exitFlag) && QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

} // namespace

void first_frame_report::firstFrameDrawn()
{
    printStartupMoment("first-frame", "TELVI_EXIT_AFTER_FIRST_FRAME");
}

void first_frame_report::launchPageDrawn()
{
    printStartupMoment("launch-page", "TELVI_EXIT_AFTER_LAUNCH_PAGE");
}

void first_frame_report::launchDecided()
{
    printStartupMoment("launch-decided", "TELVI_EXIT_AFTER_LAUNCH_DECIDED");
}
