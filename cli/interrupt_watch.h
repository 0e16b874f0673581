// Ctrl-C, SIGTERM and SIGHUP during a run: the first one lets the conversions
// in progress finish and starts no new ones; the second ends the process at
// once, after removing the temporary files still being written, so that an
// interrupted run leaves neither a partial output nor a temporary behind.
#pragma once

#include <string>

// Call once, before any other thread starts: the threads inherit the blocked
// signals, and one watcher thread takes them all.
void startInterruptWatch();

// The first signal that arrived, or 0.
int interruptSignal();

// Temporary files that the second signal removes.
void addPendingTemporary(const std::string& path);
void forgetPendingTemporary(const std::string& path);
