// Descriptors 0, 1 and 2 made safe before a program opens anything. One that
// was closed (`>&-`) would be the number the next open file gets, and what
// is written to "standard output" would then land in it: report lines in an
// output picture. Shared by velmora-convert and the window, so it holds
// nothing but system calls, inline.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

struct ClosedStandardStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};

// Call first in main. Opens /dev/null on each of descriptors 0 to 2 that is
// closed and answers which were. Where /dev/null cannot be opened the
// process ends at once (status 127): it could write nowhere safely.
inline ClosedStandardStreams openClosedStandardStreams()
{
    ClosedStandardStreams closed;
    bool* const flags[] = {&closed.input, &closed.output, &closed.error};
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        *flags[descriptor] = true;
        // open takes the lowest free number: this one, as those below it
        // are open by now.
        if (open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY) != descriptor)
            _exit(127);
    }
    return closed;
}
