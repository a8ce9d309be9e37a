/*
 * Checks descriptors 0 to 2 in ascending order and fills the closed ones.
 */
#include "runner/platform/console.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace console {

void AttachOrCreateConsole()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null < 0)
            continue;
        // open returns the lowest free number, usually fd itself; otherwise the descriptor is
        // moved there.
        if (null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

} // namespace console
