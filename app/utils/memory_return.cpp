/*
 * Trims glibc's heap at once or from a zero-delay timer, with one flag merging the requests made
 * before that timer fires. The enabled switch is read when the trim runs, so it also governs one
 * already queued.
 */
#include "app/utils/memory_return.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

std::atomic<bool> g_memoryReturnEnabled{true};
std::atomic<int> g_memoryReturnTrims{0};
bool g_memoryReturnQueued = false;

} // namespace

namespace memory_return {

void now()
{
    if (!g_memoryReturnEnabled)
        return;
#if defined(__GLIBC__)
    malloc_trim(0);
    ++g_memoryReturnTrims;
#endif
}

void limitArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kArenas);
#endif
}

void soon()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        now();
        return;
    }
    if (g_memoryReturnQueued)
        return;
    g_memoryReturnQueued = true;
    QTimer::singleShot(0, app, [] {
        // Cleared before the trim, so a later request can queue another.
        g_memoryReturnQueued = false;
        now();
    });
}

void setEnabled(bool enabled)
{
    g_memoryReturnEnabled = enabled;
}

bool isEnabled()
{
    return g_memoryReturnEnabled;
}

int trimCount()
{
    return g_memoryReturnTrims;
}

} // namespace memory_return
