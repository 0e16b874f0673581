// window_response PICTURE ROUNDS: opens the window offscreen on PICTURE,
// waits for its first result and the source's before-and-after picture,
// then changes the quality ROUNDS times (70 and 69 in turns) and prints, one
// line each, the wall seconds from the change until the new caption is set
// and the new preview painted. TMPDIR should name a folder of the run's own.
#include "app_state.h"
#include "main_window.h"
#include "picture_box.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

namespace {

// Runs events until the window is idle; false after a minute.
bool settle(const MainWindow& window)
{
    QElapsedTimer waited;
    waited.start();
    while (window.isCompressing()) {
        if (waited.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int rounds = arguments.size() == 3 ? arguments[2].toInt() : 0;
    if (rounds <= 0) {
        std::fputs("usage: window_response PICTURE ROUNDS\n", stderr);
        return 2;
    }
    AppState state;
    MainWindow window(state);
    window.show();
    state.setSourcePath(arguments[1]);
    window.startCompressionJob();
    if (!settle(window) || window.图片框1->pictureSize() == 0) {
        std::fputs("window_response: the first conversion failed\n", stderr);
        return 1;
    }

    for (int round = 0; round < rounds; ++round) {
        const QString quality = round % 2 == 0 ? QStringLiteral("69") : QStringLiteral("70");
        QEventLoop captionSet;
        const auto connection = QObject::connect(&window, &QWidget::windowTitleChanged,
                                                 &captionSet, &QEventLoop::quit);
        QElapsedTimer elapsed;
        elapsed.start();
        window.编辑框1->setText(quality);
        captionSet.exec();
        // The caption is set with the new picture in place; painting it is
        // the last step of showing it.
        window.repaint();
        const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
        QObject::disconnect(connection);
        std::printf("%.4f\n", seconds);
        if (!settle(window))
            return 1;
    }
    window.close();
    return 0;
}
