// SIGTERM (a session ending, `kill`), SIGINT (Ctrl-C in the terminal that
// started the program) and SIGHUP (that terminal closing) close the window
// as Esc does, so that the program ends through its normal path: the
// running conversion finishes and no working file is left behind. A second
// one ends the program at once, with 128 + the signal's number: every
// working file is unnamed until it is complete, so nothing is left then
// either.
#pragma once

class QWidget;

// Call once, on the GUI thread, before the event loop starts. The signals
// are turned into events through a pipe: a signal handler may not touch Qt.
void closeOnTerminationSignals(QWidget& window);
