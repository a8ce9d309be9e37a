// Queues conversation rows in a cache that, like the app's own, is never dropped, and leaves the process:
// `destroy-app` destroys the application object and returns from main, `exit` first lets one pass open the
// file and then calls exit() with the application still there, `quit` lets one pass open the file, quits the
// event loop with rows pending and queues the last row while the quit goes on (after the cache wrote what was
// pending), then returns from main. Prints nothing; the test reads the file and the exit status.
#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/views/message/session_cache.h"
#include "app/views/message/session_entity.h"

namespace {

SessionEntity row(int i)
{
    SessionEntity s;
    s.id = QStringLiteral("c%1").arg(i);
    s.chatType = 0;
    s.message = QStringLiteral("最后一条 %1").arg(i);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: cache_exit_child destroy-app|exit|quit <file> <rows>\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString file = QString::fromLocal8Bit(argv[2]);
    const int rows = std::atoi(argv[3]);
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    // Never deleted: the way out under test leaves it to the process's end. Held by a static so a leak
    // checker sees it reachable, as a process-wide cache is in the client.
    static SessionCache *cache = nullptr;
    cache = new SessionCache([file] { return file; });
    int first = 0;
    int last = rows;
    const bool opensFirst = mode == QStringLiteral("exit") || mode == QStringLiteral("quit");
    if (opensFirst) {
        // The file is open before the way out, as it is in a client that has run for a while.
        cache->queue(QStringLiteral("u1"), row(0).cacheKey(), row(0));
        cache->flushNow();
        while (cache->flushPasses() < 1)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        first = 1;
    }
    if (mode == QStringLiteral("quit"))
        last = rows - 1;
    for (int i = first; i < last; ++i) {
        const SessionEntity r = row(i);
        cache->queue(QStringLiteral("u1"), r.cacheKey(), r);
    }
    if (mode == QStringLiteral("exit"))
        std::exit(0);
    if (mode == QStringLiteral("quit")) {
        // Connected after the cache's own handler: this row comes once the quit's pass has been written.
        QObject::connect(app.get(), &QCoreApplication::aboutToQuit, [rows] {
            const SessionEntity r = row(rows - 1);
            cache->queue(QStringLiteral("u1"), r.cacheKey(), r);
        });
        QTimer::singleShot(0, app.get(), &QCoreApplication::quit);
        QCoreApplication::exec();
    }
    app.reset();
    return 0;
}
