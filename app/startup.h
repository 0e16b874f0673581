// What happens once the window exists: the image named on the command line
// becomes the source and is compressed, the size boxes are locked and the
// window starts taking dropped files.
#pragma once

#include <QString>
#include <QStringList>

class AppState;
class MainWindow;
class QWidget;

// `arguments` are those after the program's own path; only the first one is
// used. A relative path is taken from the folder the program started in.
void onWindowCreated(MainWindow& window, AppState& state, const QStringList& arguments);

// The source named by one command-line argument: the text between its first
// pair of double quotes when that is not empty, otherwise the whole
// argument; made absolute against `startFolder` when relative.
QString sourcePathFromArgument(const QString& argument, const QString& startFolder);

// The text between the first `left` and the next `right` after it; empty
// when either is missing.
QString textBetween(const QString& text, const QString& left, const QString& right);

// Shows `window` in the middle of the screen it opens on.
void showCentred(QWidget& window);
