#include "engine/first_frame_report.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <cstdio>
#include <ctime>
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

void first_frame_report::firstFrameDrawn()
{
    if (envFlag("TELVI_REPORT_FIRST_FRAME")) {
        std::printf("first-frame %.1f\n", millisecondsSinceProcessStart());
        std::fflush(stdout);
    }
    if (envFlag("TELVI_EXIT_AFTER_FIRST_FRAME") && QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}
