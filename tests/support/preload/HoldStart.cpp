// Preloaded into a program by a test (LD_PRELOAD): with QEM_TEST_HOLD_START naming a FIFO, the
// program's start stops while its shared libraries initialise, after the executable's
// pre-initialisers and before main(), until the test opens the FIFO and closes it again. The test
// knows the program is there once its open of the FIFO for writing succeeds.

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void holdStart()
{
    const char *fifo = std::getenv("QEM_TEST_HOLD_START");
    if (!fifo)
        return;
    const int fd = ::open(fifo, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char byte = 0;
    // A signal the program catches lands here (and the read goes on); one it does not, ends it here.
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(fd);
}

} // namespace
