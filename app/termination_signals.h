// SIGTERM (a session ending, `kill`) and SIGINT (Ctrl-C in the terminal that
// started the program) close the window as Esc does, so that the program
// ends through its normal path: the running conversion finishes and no
// working file is left behind.
#pragma once

class QWidget;

// Call once, on the GUI thread, before the event loop starts. The signals
// are turned into events through a pipe: a signal handler may not touch Qt.
void closeOnTerminationSignals(QWidget& window);
