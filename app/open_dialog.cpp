/*
 * Builds the Ctrl+O dialog from the engine's readable formats: their space-separated suffix lists
 * become extensions, then name patterns in lower and upper case, then the dialog's filter.
 * runOpenDialog returns the one chosen path, or empty.
 */
#include "open_dialog.h"

#include "velmora/convert.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QStringList>

QStringList pictureExtensions()
{
    QStringList extensions;
    // Each format's suffixes arrive as one space-separated string, so "jpg jpeg" yields two
    // extensions.
    for (const PictureFormat& format : readableFormats())
        extensions << QString::fromUtf8(format.suffixes.data(), qsizetype(format.suffixes.size()))
                          .split(QLatin1Char(' '));
    return extensions;
}

QString openDialogFilter()
{
    const QStringList extensions = pictureExtensions();
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    // Name filters match case by case; cameras write upper-case names.
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension.toUpper();
    // %1 takes every pattern joined by spaces; the second filter lets any file be chosen.
    return QCoreApplication::translate("OpenDialog", "图片文件(%1);;所有文件(*)")
        .arg(patterns.join(QLatin1Char(' ')));
}

QString runOpenDialog()
{
    QFileDialog dialog;
    // Qt's own dialog, which speaks the window's language.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(QCoreApplication::translate("OpenDialog", "打开图片"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(openDialogFilter());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) gives an empty string if the list is empty.
    return dialog.selectedFiles().value(0);
}
