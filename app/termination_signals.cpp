#include "termination_signals.h"

#include <QSocketNotifier>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// Never closed: a signal may still arrive while the program winds down.
int signalPipe[2] = {-1, -1};
// Atomic rather than volatile: the handler runs on whichever thread the
// signal lands on, so two signals may be handled on two threads at once.
std::atomic<bool> signalSeen{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used in a signal handler");

void noteSignal(int signalNumber)
{
    // Whoever asks twice does not want to wait for the running conversion.
    if (signalSeen.exchange(true))
        _exit(128 + signalNumber);
    const int savedErrno = errno;
    const char byte = 1;
    // Wakes the notifier on the GUI thread.
    [[maybe_unused]] const auto written = write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

void closeOnTerminationSignals(QWidget& window)
{
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char bytes[64];
        while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        window.close();
    });
    struct sigaction action{};
    action.sa_handler = noteSignal;
    // One handler at a time, so that two signals in a row count as two.
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}
