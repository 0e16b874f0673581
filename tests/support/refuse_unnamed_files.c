// Preloaded into a program under test, this makes every folder behave like
// one on a file system that cannot make unnamed files: open() with
// O_TMPFILE fails with EOPNOTSUPP, as it does on such a file system, and
// every other open() goes through untouched.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>

typedef int (*OpenFunction)(const char*, int, ...);
typedef int (*OpenAtFunction)(int, const char*, int, ...);

static int refused(int flags)
{
    if ((flags & __O_TMPFILE) == 0)
        return 0;
    errno = EOPNOTSUPP;
    return 1;
}

// The mode argument is there only when the flags create a file.
static mode_t modeArgument(int flags, va_list arguments)
{
    return (flags & (O_CREAT | __O_TMPFILE)) != 0 ? va_arg(arguments, mode_t) : 0;
}

#define FORWARD_OPEN(name)                                                        \
    int name(const char* path, int flags, ...)                                    \
    {                                                                             \
        va_list arguments;                                                        \
        va_start(arguments, flags);                                               \
        const mode_t mode = modeArgument(flags, arguments);                       \
        va_end(arguments);                                                        \
        if (refused(flags))                                                       \
            return -1;                                                            \
        return ((OpenFunction)dlsym(RTLD_NEXT, #name))(path, flags, mode);       \
    }

#define FORWARD_OPENAT(name)                                                      \
    int name(int folder, const char* path, int flags, ...)                        \
    {                                                                             \
        va_list arguments;                                                        \
        va_start(arguments, flags);                                               \
        const mode_t mode = modeArgument(flags, arguments);                       \
        va_end(arguments);                                                        \
        if (refused(flags))                                                       \
            return -1;                                                            \
        return ((OpenAtFunction)dlsym(RTLD_NEXT, #name))(folder, path, flags, mode); \
    }

FORWARD_OPEN(open)
FORWARD_OPEN(open64)
FORWARD_OPENAT(openat)
FORWARD_OPENAT(openat64)
