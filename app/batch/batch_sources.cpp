/*
 * Decides when the given paths open a batch, and expands folders into the pictures they hold,
 * judged by the extensions that pictureExtensions lists.
 */
#include "batch_sources.h"

#include "open_dialog.h"

#include <QDir>
#include <QFileInfo>

bool opensBatch(const QStringList& paths)
{
    // A single path that is a file gives false.
    return paths.size() > 1 || (paths.size() == 1 && QFileInfo(paths.front()).isDir());
}

QStringList picturesIn(const QStringList& paths)
{
    QStringList patterns;
    for (const QString& extension : pictureExtensions())
        patterns << QStringLiteral("*.") + extension;
    QStringList pictures;
    for (const QString& path : paths) {
        // Paths that are not folders pass through unchecked, whatever their extension.
        if (!QFileInfo(path).isDir()) {
            pictures << path;
            continue;
        }
        const QDir folder(path);
        for (const QString& name :
             folder.entryList(patterns, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase))
            pictures << folder.filePath(name);
    }
    return pictures;
}
