#include "open_dialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QStringList>

QString openDialogFilter()
{
    static const char* const extensions[] = {"jpg", "jpeg", "jpe", "jfif", "png", "bmp", "dib",
                                             "tif", "tiff", "pcx", "pcd", "heic", "heif", "avif",
                                             "webp", "gif"};
    QStringList patterns;
    for (const char* extension : extensions)
        patterns << QStringLiteral("*.") + QLatin1String(extension);
    // Name filters match case by case; cameras write upper-case names.
    for (const char* extension : extensions)
        patterns << QStringLiteral("*.") + QLatin1String(extension).toString().toUpper();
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
    return dialog.selectedFiles().value(0);
}
