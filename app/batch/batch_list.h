// The list of a batch: one row a picture with its name, its size, its
// result's size, the saving and its status or cause; below it the total,
// the progress of the run, and the cancel and save-all buttons. It shows
// what it is told and says what the user picked; the window runs the batch.
#pragma once

#include "batch_conversion.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class BatchList : public QWidget {
    Q_OBJECT

public:
    explicit BatchList(QWidget* parent = nullptr);

    // A new batch: one row a source, all waiting.
    void setSources(const QStringList& sources);
    QStringList sources() const { return sources_; }
    // Every row waits again (a run with other settings starts).
    void restart(const QString& status);
    void showRow(const BatchRow& row);
    // The run ended; rows it did not reach say that it was cancelled.
    void showFinished(bool cancelled);

    int rowCount() const;
    // The row's text in a column: 0 name, 1 size, 2 result, 3 saving,
    // 4 status or cause.
    QString cell(int row, int column) const;
    int doneCount() const { return done_; }
    QString totalText() const;
    void selectRow(int row);

    QTreeWidget* table;
    QProgressBar* progress;
    QPushButton* cancelButton;
    QPushButton* saveAllButton;

signals:
    void sourceSelected(const QString& path);
    void cancelRequested();
    void saveAllRequested();

private:
    void updateTotal();

    QStringList sources_;
    std::vector<BatchRow> rows_;
    int done_ = 0;
    QLabel* total_;
};

// "345.2 KB" for the list's size columns.
QString batchSizeText(qint64 bytes);
// "-96.5%" from the source's and the result's sizes; empty when either is 0.
QString batchSavingText(qint64 sourceBytes, qint64 resultBytes);
