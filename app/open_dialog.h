// Ctrl+O's dialog: any picture the engine reads, chosen without a file
// manager.
#pragma once

#include <QString>
#include <QStringList>

// The extensions (lower case, without the dot) of every format the engine
// reads.
QStringList pictureExtensions();

// "图片文件(*.jpg *.jpeg ... *.gif)" and, after it, every file: the name
// patterns of every format the engine reads, in both cases.
QString openDialogFilter();

// Qt's own open dialog, in the window's language; the chosen path, or
// empty when cancelled.
QString runOpenDialog();
