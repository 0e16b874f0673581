#include "interrupt_watch.h"

#include "velmora/file_util.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace {

struct WatchState {
    std::mutex mutex;
    std::set<std::string> temporaries;
    std::atomic<int> firstSignal{0};
};

// Never destroyed: the watcher may still run while the process exits.
WatchState& watchState()
{
    static auto* state = new WatchState;
    return *state;
}

sigset_t watchedSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

[[noreturn]] void removeTemporariesAndDie(int number)
{
    WatchState& state = watchState();
    // Held until the end, so that no worker registers or renames meanwhile,
    // and no working file of the engine's is left with a name.
    state.mutex.lock();
    FileUtil::stopNamingTemporaries();
    for (const auto& path : state.temporaries)
        unlink(path.c_str());
    signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
    _exit(128 + number);
}

void watch(sigset_t signals)
{
    for (;;) {
        int number = 0;
        if (sigwait(&signals, &number) != 0)
            continue;
        // Only a first Ctrl-C is a request to wind down; SIGTERM and SIGHUP
        // (the terminal is gone) end the run at once.
        int none = 0;
        if (number != SIGINT || !watchState().firstSignal.compare_exchange_strong(none, number))
            removeTemporariesAndDie(number);
        static const char note[] = "\nvelmora-convert: interrupted; finishing the files in "
                                   "progress (interrupt again to stop at once)\n";
        [[maybe_unused]] const auto written = write(STDERR_FILENO, note, sizeof note - 1);
    }
}

} // namespace

void startInterruptWatch()
{
    const sigset_t signals = watchedSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(watch, signals).detach();
}

int interruptSignal()
{
    return watchState().firstSignal.load();
}

bool createPendingTemporary(const std::string& path, const std::function<bool()>& create)
{
    // The watcher takes this lock for good before it removes anything.
    std::lock_guard lock(watchState().mutex);
    if (!create())
        return false;
    watchState().temporaries.insert(path);
    return true;
}

void forgetPendingTemporary(const std::string& path)
{
    std::lock_guard lock(watchState().mutex);
    watchState().temporaries.erase(path);
}
