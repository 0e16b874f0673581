#include "startup.h"

#include "app_state.h"
#include "main_window.h"

#include <QDir>
#include <QScreen>
#include <QStyle>

void onWindowCreated(MainWindow& window, AppState& state, const QStringList& arguments)
{
    state.setArguments(arguments);
    if (!arguments.isEmpty()) {
        state.setSourcePath(sourcePathFromArgument(arguments.front(), QDir::currentPath()));
        window.startCompressionJob();
    }
    window.lockSizeBox(window.编辑框3);
    window.lockSizeBox(window.编辑框4);
    // The window itself takes the drops, so they land anywhere on it.
    window.setAcceptDrops(true);
}

QString sourcePathFromArgument(const QString& argument, const QString& startFolder)
{
    const QString quoted = textBetween(argument, QStringLiteral("\""), QStringLiteral("\""));
    const QString path = quoted.isEmpty() ? argument : quoted;
    if (path.isEmpty() || !QDir::isRelativePath(path))
        return path;
    return QDir(startFolder).absoluteFilePath(path);
}

QString textBetween(const QString& text, const QString& left, const QString& right)
{
    const qsizetype leftAt = text.indexOf(left);
    if (leftAt < 0)
        return {};
    const qsizetype start = leftAt + left.size();
    const qsizetype rightAt = text.indexOf(right, start);
    if (rightAt < 0)
        return {};
    return text.mid(start, rightAt - start);
}

void showCentred(QWidget& window)
{
    if (const QScreen* screen = window.screen()) {
        window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                               screen->availableGeometry()));
    }
    window.show();
}
