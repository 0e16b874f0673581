// The few file-system questions the engine asks, answered for POSIX paths.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class FileUtil {
public:
    // stat() finds an entry of any kind at `path`.
    static bool exists(const char* path);
    // `path`, less one trailing '/', names a directory.
    static bool isDirectory(const char* path);
    // True when nothing is left at `path` afterwards.
    static bool deleteIfExists(const char* path);
    // Size of an open stream; the stream is left at offset 0. 0 without a
    // stream, on a failed seek, or for sizes beyond 32 bits.
    static int32_t fileSize(FILE* stream);
    // $TMPDIR when it names a directory, else /tmp; always ends in '/'.
    static std::string temporaryFolder();
    // The first name folder + prefix + n + ".tmp", n counting up from `number`,
    // at which nothing exists; `number` is left at the n chosen. An absent or
    // empty folder means the temporary folder. Fails when the folder is not a
    // directory or every number up to the bound is taken.
    static bool makeTempFileName(const char* prefix, const char* folder, std::string& name,
                                 int32_t& number);
    // Creates the first free such name (the temporary folder's, prefix, n
    // from 0), mode 0600, and returns its descriptor, open for reading and
    // writing and closed on exec; -1 with errno on failure. Picking the
    // number and creating the file are one step across threads and
    // processes, and a link planted at a name is skipped, never followed.
    static int createTempFile(const char* prefix, std::string& name);
    // A file in the temporary folder that never has a name (O_TMPFILE), open
    // for reading and writing and closed on exec; -1 with errno on failure.
    // Where the folder's file system cannot make one (EOPNOTSUPP, as on NFS
    // or FAT; EISDIR or EINVAL from kernels that predate the flag), the file
    // gets the first free numbered name with `prefix` and loses it at once.
    static int createNamelessTempFile(const char* prefix);
    // For a process about to end at once: waits until no file made by
    // createNamelessTempFile has a name and keeps any other from getting
    // one, so that ending now leaves none of those names behind.
    static void stopNamingTemporaries();
};
