/*
 * Keeps the batch table in step with a run. setSources builds one row per source, restart clears
 * the results, showRow fills a row as its BatchRow arrives, and showFinished marks the rows never
 * reported. rows_ holds the reported rows by index and done_ counts them. Both feed the progress
 * bar and the total line, which sums only the rows that have a result.
 */
#include "batch_list.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

enum Column { kName, kSize, kResult, kSaving, kStatus, kColumns };

} // namespace

QString batchSizeText(qint64 bytes)
{
    // Binary kilobytes to one decimal: 353485 bytes give 345.2 KB.
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

QString batchSavingText(qint64 sourceBytes, qint64 resultBytes)
{
    if (sourceBytes <= 0 || resultBytes <= 0)
        return {};
    // The change is taken relative to the source, with its sign written separately: 1000 bytes
    // shrinking to 35 give -96.5, shown as -96.5%.
    const double change = 100.0 * double(resultBytes - sourceBytes) / double(sourceBytes);
    return (resultBytes >= sourceBytes ? QStringLiteral("+") : QStringLiteral("-"))
           + QString::number(std::abs(change), 'f', 1) + QStringLiteral("%");
}

BatchList::BatchList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("batchList"));
    table = new QTreeWidget(this);
    table->setObjectName(QStringLiteral("batchTable"));
    table->setRootIsDecorated(false);
    table->setUniformRowHeights(true);
    table->setColumnCount(kColumns);
    table->setHeaderLabels({tr("图片"), tr("原大小"), tr("压缩后"), tr("节省"), tr("状态")});
    table->header()->setStretchLastSection(true);
    table->header()->setSectionResizeMode(kName, QHeaderView::Interactive);
    table->setColumnWidth(kName, 130);
    for (int column : {kSize, kResult, kSaving})
        table->setColumnWidth(column, 72);

    total_ = new QLabel(this);
    total_->setObjectName(QStringLiteral("batchTotal"));
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("batchProgress"));
    progress->setTextVisible(false);
    progress->setMaximumHeight(8);
    cancelButton = new QPushButton(tr("取消"), this);
    cancelButton->setObjectName(QStringLiteral("batchCancel"));
    saveAllButton = new QPushButton(tr("全部保存"), this);
    saveAllButton->setObjectName(QStringLiteral("batchSaveAll"));

    auto* footer = new QHBoxLayout;
    footer->addWidget(total_, 1);
    footer->addWidget(cancelButton);
    footer->addWidget(saveAllButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(table, 1);
    layout->addWidget(progress);
    layout->addLayout(footer);

    connect(table, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // No current item, or an item past the sources, emits nothing.
        const int row = item == nullptr ? -1 : table->indexOfTopLevelItem(item);
        if (row >= 0 && row < sources_.size())
            emit sourceSelected(sources_[row]);
    });
    connect(cancelButton, &QPushButton::clicked, this, &BatchList::cancelRequested);
    connect(saveAllButton, &QPushButton::clicked, this, &BatchList::saveAllRequested);
}

void BatchList::setSources(const QStringList& sources)
{
    sources_ = sources;
    // Blocked so that clearing the table does not emit a selection for the old rows.
    QSignalBlocker quiet(table);
    table->clear();
    for (const QString& source : sources) {
        auto* item = new QTreeWidgetItem(table);
        item->setText(kName, QFileInfo(source).fileName());
        item->setToolTip(kName, source);
        for (int column : {kSize, kResult, kSaving})
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    restart(tr("等待中"));
}

void BatchList::restart(const QString& status)
{
    // Every entry starts with index -1, the mark that showFinished uses for rows never reported.
    rows_.assign(size_t(sources_.size()), BatchRow());
    done_ = 0;
    for (int row = 0; row < rowCount(); ++row) {
        QTreeWidgetItem* item = table->topLevelItem(row);
        for (int column : {kResult, kSaving})
            item->setText(column, QString());
        item->setText(kStatus, status);
    }
    // At least 1, so an empty batch keeps a range of 0 to 1 and never shows as busy.
    progress->setRange(0, std::max(1, rowCount()));
    progress->setValue(0);
    cancelButton->setEnabled(true);
    updateTotal();
}

void BatchList::showRow(const BatchRow& row)
{
    // A row outside the table is ignored and is not counted.
    if (row.index < 0 || row.index >= rowCount())
        return;
    rows_[size_t(row.index)] = row;
    // done_ counts arrivals, so the same index reported twice counts twice.
    ++done_;
    QTreeWidgetItem* item = table->topLevelItem(row.index);
    item->setText(kSize, row.sourceBytes > 0 ? batchSizeText(row.sourceBytes) : QString());
    item->setText(kResult, row.resultBytes > 0 ? batchSizeText(row.resultBytes) : QString());
    item->setText(kSaving, batchSavingText(row.sourceBytes, row.resultBytes));
    QString status = row.cause;
    // No cause means the file was written: a saved row names its path, and a measured row just
    // says done.
    if (status.isEmpty())
        status = row.savedPath.isEmpty() ? tr("完成") : tr("已保存：%1").arg(row.savedPath);
    // A salvaged result still counts, with the damage noted after the status.
    if (row.salvaged)
        status += tr("（图片已损坏）");
    item->setText(kStatus, status);
    item->setToolTip(kStatus, status);
    progress->setValue(done_);
    updateTotal();
}

void BatchList::showFinished(bool cancelled)
{
    cancelButton->setEnabled(false);
    if (!cancelled)
        return;
    for (int row = 0; row < rowCount(); ++row) {
        // Reported rows carry their own index, so only the rows never reported get the cancelled
        // status.
        if (rows_[size_t(row)].index < 0)
            table->topLevelItem(row)->setText(kStatus, tr("已取消"));
    }
}

int BatchList::rowCount() const
{
    return table->topLevelItemCount();
}

QString BatchList::cell(int row, int column) const
{
    const QTreeWidgetItem* item = table->topLevelItem(row);
    // A row out of range reads as empty text.
    return item == nullptr ? QString() : item->text(column);
}

QString BatchList::totalText() const
{
    return total_->text();
}

void BatchList::selectRow(int row)
{
    table->setCurrentItem(table->topLevelItem(row));
}

void BatchList::updateTotal()
{
    qint64 sourceBytes = 0;
    qint64 resultBytes = 0;
    for (const BatchRow& row : rows_) {
        // Only rows with a result count, so failed files add to neither side of the saving.
        if (row.resultBytes > 0) {
            sourceBytes += row.sourceBytes;
            resultBytes += row.resultBytes;
        }
    }
    QString text = tr("%1 / %2 张").arg(done_).arg(rowCount());
    // The sizes and the saving appear only once some file has a result.
    if (resultBytes > 0)
        text += tr("，%1 → %2（%3）")
                    .arg(batchSizeText(sourceBytes), batchSizeText(resultBytes),
                         batchSavingText(sourceBytes, resultBytes));
    total_->setText(text);
}
