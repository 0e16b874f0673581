// Velmora: drop an image on the window, or name it on the command line, and
// it is recompressed as a JPEG in the temporary folder and shown with its
// new size.
#include "app_state.h"
#include "main_window.h"
#include "startup.h"
#include "termination_signals.h"
#include "../cli/standard_streams.h"
#include "user_language.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    openClosedStandardStreams();
    QApplication application(argc, argv);
    speakLanguage(application, chosenLanguage(QProcessEnvironment::systemEnvironment()));
    application.setWindowIcon(QIcon(QStringLiteral(":/velmora.svg")));
    // Lets Wayland compositors match the window to its desktop entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));

    AppState state;
    MainWindow window(state);
    closeOnTerminationSignals(window);
    showCentred(window);
    onWindowCreated(window, state, QCoreApplication::arguments().mid(1));
    // Closing the window ends the loop; leaving this scope then waits for
    // the conversion that may be running and drops those still waiting.
    return application.exec();
}
