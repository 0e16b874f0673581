#include "startup.h"

#include "app_state.h"
#include "batch/batch_sources.h"
#include "main_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QScreen>
#include <QStyle>

void onWindowCreated(MainWindow& window, AppState& state, const QStringList& arguments)
{
    state.setArguments(arguments);
    QStringList paths;
    for (const QString& argument : arguments)
        paths << sourcePathFromArgument(argument, QDir::currentPath());
    if (opensBatch(paths)) {
        window.openBatch(picturesIn(paths));
    } else if (!paths.isEmpty()) {
        state.setSourcePath(paths.front());
        window.startCompressionJob();
    }
    window.lockSizeBox(window.编辑框3);
    window.lockSizeBox(window.编辑框4);
    // The window itself takes the drops, so they land anywhere on it.
    window.setAcceptDrops(true);
}

QString sourcePathFromArgument(const QString& argument, const QString& startFolder)
{
    if (argument.isEmpty() || !QDir::isRelativePath(argument))
        return argument;
    return QDir(startFolder).absoluteFilePath(argument);
}

QSize openingClientSize(QSize designed, const QRect& available)
{
    // The frame is not known before the window manager draws it; the one
    // the layout rule assumes is a fair guess.
    const QSize room(available.width() - MainWindow::kFrameWidth,
                     available.height() - MainWindow::kFrameHeight);
    return designed.boundedTo(room).expandedTo(QSize(1, 1));
}

void showCentred(QWidget& window)
{
    if (const QScreen* screen = window.screen()) {
        const QRect available = screen->availableGeometry();
        window.resize(openingClientSize(window.size(), available));
        window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                               available));
    }
    window.show();
}
