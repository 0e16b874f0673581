#include "save_view.h"

#include "open_dialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <cerrno>

namespace {

QString runSaveDialog(const SaveDialogSettings& settings)
{
    QFileDialog dialog;
    // Qt's own dialog, which speaks the window's language; a desktop's
    // native one speaks the desktop's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QCoreApplication::translate("SaveView", "图片文件(*.jpg *.jpeg)"));
    if (!settings.folder.isEmpty())
        dialog.setDirectory(settings.folder);
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    dialog.selectFile(settings.fileName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

// Modal and on top, titled "信息：" like every message of the window.
int runMessageBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
                  QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, QCoreApplication::translate("SaveView", "信息："), text, buttons);
    box.setDefaultButton(defaultButton);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return box.exec();
}

void showMessageBox(QMessageBox::Icon icon, const QString& text)
{
    runMessageBox(icon, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool askQuestion(const QString& text)
{
    return runMessageBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
                         QMessageBox::No)
           == QMessageBox::Yes;
}

bool startViewer(const QString& path)
{
    // Whether the viewer xdg-open chose came up is not reported; only a
    // missing xdg-open is.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

// Why a file could not be written, in the window's words.
QString writeFailureCause(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("SaveView", "没有写入权限");
    case ENOENT:
    case ENOTDIR:
        return QCoreApplication::translate("SaveView", "文件夹不存在");
    case ENOSPC:
    case EDQUOT:
        return QCoreApplication::translate("SaveView", "磁盘已满");
    case EROFS:
        return QCoreApplication::translate("SaveView", "只读的磁盘");
    case EISDIR:
        return QCoreApplication::translate("SaveView", "这是一个文件夹");
    case ENAMETOOLONG:
        return QCoreApplication::translate("SaveView", "文件名太长");
    default:
        return QCoreApplication::translate("SaveView", "无法写入文件");
    }
}

// The new content replaces the target in one rename, so a failed write
// never leaves the user's file half overwritten. Empty on success, else the
// cause.
QString writeWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    errno = 0;
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return {};
    return writeFailureCause(errno);
}

// `path` unless it already ends in .jpg or .jpeg: the bytes saved are a
// JPEG, whatever name was typed.
QString withJpegExtension(const QString& path)
{
    const QString extension = fileExtension(path).toLower();
    if (extension == QLatin1String(".jpg") || extension == QLatin1String(".jpeg"))
        return path;
    return path + QStringLiteral(".jpg");
}

bool sameFile(const QString& a, const QString& b)
{
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

QString nameOf(const QString& path)
{
    return QFileInfo(path).fileName();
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
    return {runSaveDialog, showMessageBox, askQuestion, startViewer, runOpenDialog,
            runBatchDestinationDialog};
}

void saveCopy(const QByteArray& picture, const QString& sourcePath, const DesktopSeams& desktop)
{
    if (picture.isEmpty())
        return;
    const QString stem = fileStem(sourcePath);
    const SaveDialogSettings settings{folderOfPath(sourcePath),
                                      stem.isEmpty() ? QString() : stem + QStringLiteral(".jpg")};
    const QString typed = desktop.chooseSavePath(settings);
    if (typed.isEmpty())
        return;
    // The dialog asked before replacing what was typed, not this name.
    const QString chosen = withJpegExtension(typed);
    if (chosen != typed && QFileInfo::exists(chosen)
        && !desktop.askYesNo(QCoreApplication::translate("SaveView", "“%1”已存在。要替换它吗？").arg(nameOf(chosen))))
        return;
    if (sameFile(chosen, sourcePath)
        && !desktop.askYesNo(QCoreApplication::translate("SaveView", "“%1”是原图。要用压缩后的图片替换原图吗？原图将无法恢复。")
                                 .arg(nameOf(chosen))))
        return;
    const QString failure = writeWholeFile(chosen, picture);
    if (failure.isEmpty())
        desktop.showMessage(QMessageBox::Information, QCoreApplication::translate("SaveView", "保存成功"));
    else
        desktop.showMessage(QMessageBox::Critical,
                            QCoreApplication::translate("SaveView", "保存失败（%1）").arg(failure));
}

void openFullScreenViewer(const QByteArray& picture, const QString& outputPath,
                          const DesktopSeams& desktop)
{
    if (picture.isEmpty())
        return;
    if (!desktop.openViewer(outputPath))
        desktop.showMessage(QMessageBox::Information,
                            QCoreApplication::translate("SaveView",
                                                       "没有找到图片查看器（xdg-open），无法全屏显示。"
                                                       "可以安装 xdg-utils，或先保存图片再打开。"));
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
