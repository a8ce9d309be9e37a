// Installs the native crash log, then dies the way argv[1] says: "segv" (a real invalid access), "abort", or
// a signal number that is raised directly. Exits with 3 when it unexpectedly survives.
#include "runner/platform/native_crash_log.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

namespace {

// The invalid store is the whole point here; the undefined-behaviour checker is told not to report it.
__attribute__((no_sanitize("null"))) void writeThroughNull()
{
    volatile int *nowhere = nullptr;
    *nowhere = 1;
}

} // namespace

int main(int argc, char **argv)
{
    // The test crashes this program on purpose; no core files for that.
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    native_crash_log::InstallNativeCrashLog();
    if (argc < 2)
        return 2;
    if (std::strcmp(argv[1], "segv") == 0) {
        writeThroughNull();
    } else if (std::strcmp(argv[1], "abort") == 0) {
        std::abort();
    } else {
        std::raise(std::atoi(argv[1]));
    }
    return 3;
}
