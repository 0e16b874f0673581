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

static int refused(int flags)
{
    if ((flags & __O_TMPFILE) == 0)
        return 0;
    errno = EOPNOTSUPP;
    return 1;
}

// Takes the mode argument, there only when the flags create a file, into
// `mode`, and returns -1 at once for an unnamed file.
#define MODE_OR_REFUSE(flags, mode)                                              \
    mode_t mode = 0;                                                             \
    {                                                                            \
        va_list arguments;                                                       \
        va_start(arguments, flags);                                              \
        if ((flags & (O_CREAT | __O_TMPFILE)) != 0)                              \
            mode = va_arg(arguments, mode_t);                                    \
        va_end(arguments);                                                       \
    }                                                                            \
    if (refused(flags))                                                          \
        return -1;

#define NEXT(name) ((name##Function)dlsym(RTLD_NEXT, #name))

typedef int (*openFunction)(const char*, int, ...);
typedef int (*open64Function)(const char*, int, ...);
typedef int (*openatFunction)(int, const char*, int, ...);
typedef int (*openat64Function)(int, const char*, int, ...);

int open(const char* path, int flags, ...)
{
    MODE_OR_REFUSE(flags, mode)
    return NEXT(open)(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    MODE_OR_REFUSE(flags, mode)
    return NEXT(open64)(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...)
{
    MODE_OR_REFUSE(flags, mode)
    return NEXT(openat)(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...)
{
    MODE_OR_REFUSE(flags, mode)
    return NEXT(openat64)(folder, path, flags, mode);
}
