/*
 * Asks in a modal message box whether to save into a folder or beside the sources, with a checkbox
 * for keeping metadata. When the folder button was picked, it then asks for the folder.
 */
#include "batch_destination.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

BatchDestination runBatchDestinationDialog()
{
    QMessageBox box(QMessageBox::Question, QCoreApplication::translate("SaveView", "信息："),
                    QCoreApplication::translate("BatchDestination", "把全部压缩结果保存到哪里？"),
                    QMessageBox::Cancel);
    QPushButton* folder = box.addButton(
        QCoreApplication::translate("BatchDestination", "保存到文件夹…"), QMessageBox::AcceptRole);
    QPushButton* beside = box.addButton(
        QCoreApplication::translate("BatchDestination", "保存在原图旁边（文件名加 %1）")
            .arg(QLatin1String(kBatchSuffix)),
        QMessageBox::AcceptRole);
    box.setDefaultButton(folder);
    // Owned by the box, which outlives every read below.
    auto* keep = new QCheckBox(
        QCoreApplication::translate("BatchDestination", "保留拍摄信息（相机、日期、作者，不含位置）"));
    box.setCheckBox(keep);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // Read before the branches, so both destinations carry the box's choice.
    const bool keepMetadata = keep->isChecked();
    if (box.clickedButton() == beside)
        return {true, QString(), keepMetadata};
    // Cancel, or closing the box, chooses nothing.
    if (box.clickedButton() != folder)
        return {};
    QFileDialog dialog;
    // Qt's own dialog, which speaks the window's language.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setWindowTitle(QCoreApplication::translate("BatchDestination", "选择保存的文件夹"));
    // A dialog accepted with no selection also chooses nothing; otherwise the first selected path
    // is the folder.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return {true, dialog.selectedFiles().front(), keepMetadata};
}
