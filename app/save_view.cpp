#include "save_view.h"

#include <QFileDialog>
#include <QProcess>
#include <QSaveFile>

namespace {

QString runSaveDialog(const SaveDialogSettings& settings)
{
    QFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("图片文件(*.jpg *.jpeg *.png *.bmp)"));
    if (!settings.folder.isEmpty())
        dialog.setDirectory(settings.folder);
    dialog.setDefaultSuffix(settings.defaultSuffix);
    dialog.selectFile(settings.fileName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

void showMessageBox(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, QStringLiteral("信息："), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void startViewer(const QString& path)
{
    // Whether a viewer came up is not reported, as on every other desktop
    // this program knows.
    QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

// The new content replaces the target in one rename, so a failed write
// never leaves the user's file (possibly the source image itself) half
// overwritten.
bool writeWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Where the final component starts: after the last '/' that is followed by
// a name, so "/photos/" keeps "photos/".
qsizetype finalComponentStart(const QString& path)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        if (path[i] == '/' && path[i + 1] != '/')
            start = i + 1;
    }
    return start;
}

} // namespace

DesktopSeams systemDesktop()
{
    return {runSaveDialog, showMessageBox, startViewer};
}

void saveCopy(const QByteArray& picture, const QString& sourcePath, const DesktopSeams& desktop)
{
    if (picture.isEmpty())
        return;
    const SaveDialogSettings settings{folderOfPath(sourcePath), fileStem(sourcePath),
                                      fileExtension(sourcePath).mid(1)};
    const QString chosenPath = desktop.chooseSavePath(settings);
    if (chosenPath.isEmpty())
        return;
    if (writeWholeFile(chosenPath, picture))
        desktop.showMessage(QMessageBox::Information, QStringLiteral("保存成功"));
    else
        desktop.showMessage(QMessageBox::Critical, QStringLiteral("保存失败"));
}

void openFullScreenViewer(const QByteArray& picture, const QString& outputPath,
                          const DesktopSeams& desktop)
{
    if (picture.isEmpty())
        return;
    desktop.openViewer(outputPath);
}

QString folderOfPath(const QString& path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString fileStem(const QString& path)
{
    const QString name = path.mid(finalComponentStart(path));
    if (name.endsWith(QLatin1Char('/')))
        return {};
    return name.left(name.size() - fileExtension(name).size());
}

QString fileExtension(const QString& path)
{
    // An extension holds no blank: "notes.v2 final" has none.
    qsizetype dot = -1;
    for (qsizetype i = finalComponentStart(path); i < path.size(); ++i) {
        if (path[i] == '.')
            dot = i;
        else if (path[i] == ' ' || path[i] == '/')
            dot = -1;
    }
    return dot < 0 ? QString() : path.mid(dot);
}
