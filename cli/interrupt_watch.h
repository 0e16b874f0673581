// Ctrl-C, SIGTERM and SIGHUP during a run. A first Ctrl-C lets the
// conversions in progress finish and starts no new ones; a second one, SIGTERM
// or SIGHUP end the process at once, after removing the temporary files still
// being written, so that an interrupted run leaves neither a partial output
// nor a temporary behind. The process then dies of that signal, so that its
// parent sees why (a shell reports 128 + the signal's number).
#pragma once

#include <functional>
#include <string>

// Call once, before any other thread starts: the threads inherit the blocked
// signals, and one watcher thread takes them all.
void startInterruptWatch();

// The Ctrl-C (SIGINT) that asked the run to wind down, or 0.
int interruptSignal();

// Named temporary files that a signal ending the run removes. `create` makes the
// file `path` and answers whether it did; it runs so that a second signal
// either comes first (and `create` never runs) or finds `path` registered.
// Unnamed temporaries need none of this: they vanish with the process.
bool createPendingTemporary(const std::string& path, const std::function<bool()>& create);
void forgetPendingTemporary(const std::string& path);
