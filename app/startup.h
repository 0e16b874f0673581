// What happens once the window exists: the image named on the command line
// becomes the source and is compressed, the size boxes are locked and the
// window starts taking dropped files.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class AppState;
class MainWindow;
class QWidget;

// `arguments` are those after the program's own path: one picture opens as
// designed, several (or a folder) open the batch list. A relative path is
// taken from the folder the program started in.
void onWindowCreated(MainWindow& window, AppState& state, const QStringList& arguments);

// The source named by one command-line argument: the argument as the system
// passed it, quotes and all, made absolute against `startFolder` when
// relative.
QString sourcePathFromArgument(const QString& argument, const QString& startFolder);

// The client size the window opens with on a screen whose free area (task
// bars and panels left out) is `available`: the designed size, made smaller
// where it would reach beyond that area with its frame. The layout rule then
// places the bar along the bottom of whatever size this gives.
QSize openingClientSize(QSize designed, const QRect& available);

// Shows `window` in the middle of the screen it opens on, within its free
// area.
void showCentred(QWidget& window);
