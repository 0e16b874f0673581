// The two actions on the shown result: save a copy under a name the user
// picks, and open it in the desktop's image viewer. Both do nothing while
// the preview is empty.
//
// The dialog, the message boxes and the viewer launch go through
// DesktopSeams so that tests can stand in for the user and the desktop.
#pragma once

#include "batch/batch_destination.h"

#include <QByteArray>
#include <QMessageBox>
#include <QString>

#include <functional>

// What the save dialog starts with, taken from the source image's path:
// never the source's own name, since what is saved is a JPEG.
struct SaveDialogSettings {
    QString folder;   // empty: the dialog's own default folder
    QString fileName; // the source's name without its extension, and ".jpg"
};

struct DesktopSeams {
    // Runs the save dialog; the chosen path, or empty when cancelled.
    std::function<QString(const SaveDialogSettings&)> chooseSavePath;
    // Shows a message box with only an OK button and waits for it.
    std::function<void(QMessageBox::Icon, const QString& text)> showMessage;
    // Asks a question with Yes and No, No the default; true for Yes.
    std::function<bool(const QString& text)> askYesNo;
    // Starts the viewer on `path` without waiting for it; false when no
    // viewer could be started.
    std::function<bool(const QString& path)> openViewer;
    // Runs the open dialog; the chosen picture, or empty when cancelled.
    std::function<QString()> chooseOpenPath;
    // Asks where "Save all" writes a batch.
    std::function<BatchDestination()> chooseBatchDestination;
};

// Qt's own save and open dialogs, QMessageBox titled "信息：" and xdg-open.
DesktopSeams systemDesktop();

// Asks for a name (prefilled from `sourcePath`), gives it ".jpg" unless it
// ends in .jpg or .jpeg, asks again before the source itself is replaced,
// and writes the shown `picture` there, then says "保存成功" or "保存失败"
// with the cause.
void saveCopy(const QByteArray& picture, const QString& sourcePath, const DesktopSeams& desktop);

// Hands `outputPath` (the file the preview shows) to the viewer, and says
// so when there is none to hand it to.
void openFullScreenViewer(const QByteArray& picture, const QString& outputPath,
                          const DesktopSeams& desktop);

// "/photos/trip.png" → "/photos/": everything up to and including the last
// '/'; empty when there is none.
QString folderOfPath(const QString& path);
// "/photos/trip.png" → "trip": the final component without its extension;
// empty when the path ends in '/'.
QString fileStem(const QString& path);
// "/photos/trip.png" → ".png": from the last dot of the final component,
// dot included; empty when that component has no extension.
QString fileExtension(const QString& path);
