// Which paths open the batch list and which pictures it lists: several
// files, or a folder (its pictures, by extension, not its subfolders).
#pragma once

#include <QStringList>

// Several paths, or one that is a folder.
bool opensBatch(const QStringList& paths);

// The files among `paths` as they are, and in place of each folder the
// pictures directly in it, sorted by name.
QStringList picturesIn(const QStringList& paths);
