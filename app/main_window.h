// Velmora's only window: the preview of the last result above a bar with the
// quality and smoothing boxes, the grayscale and optimise switches, the two
// size boxes and the save button. It owns its controls and wires their
// events to the compression worker and the save and view actions; it
// converts nothing itself.
#pragma once

#include "batch/batch_conversion.h"
#include "compression_worker.h"
#include "save_view.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

class AppState;
class BatchList;
class PictureBox;
class UpDownArrows;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QValidator;

class MainWindow : public QWidget {
    Q_OBJECT

public:
    // The client area the window opens with.
    static constexpr int kOpeningWidth = 490;
    static constexpr int kOpeningHeight = 566;
    // The layout rule measures the window with a frame of this size around
    // the client area, whatever frame the window manager really draws.
    static constexpr int kFrameWidth = 8;
    static constexpr int kFrameHeight = 38;

    explicit MainWindow(AppState& state, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Read-only and silver; the state both size boxes start in. Locking a
    // box whose value differs from the one the last job used starts a job.
    void lockSizeBox(QLineEdit* box);
    // Editable for digits and '-' only, on white.
    void unlockSizeBox(QLineEdit* box);

    // A compression (or the source's decoding for the before-and-after
    // view) is waiting or running, or its result is not shown yet.
    bool isCompressing() const;
    // The size boxes' values (0 for free) the last job was asked for.
    QSize requestedBox() const { return requestedBox_; }
    // The file whose bytes the preview shows; empty when it shows nothing.
    QString shownOutputPath() const { return shownOutputPath_; }

    // The save and open dialogs, the message boxes and the viewer launch.
    DesktopSeams desktop = systemDesktop();
    // A conversion shows its progress once it has run this long.
    int progressDelayMs = 500;
    // Once the window has kept its size this long, the result and the
    // source are decoded again for the picture box's new size.
    int refitDelayMs = 150;

    // The controls, under their Chinese names, which are also their objectNames.
    PictureBox* 图片框1;
    QFrame* 外形框1;
    QLabel* 透明标签1;
    QLabel* 透明标签2;
    QLabel* 透明标签3;
    QLineEdit* 编辑框1;
    QLineEdit* 编辑框2;
    QLineEdit* 编辑框3;
    QLineEdit* 编辑框4;
    QCheckBox* 选择框1;
    QCheckBox* 选择框2;
    QPushButton* 按钮1;
    UpDownArrows* qualityArrows;
    UpDownArrows* smoothingArrows;
    // Above the picture box while several pictures are open; hidden else.
    BatchList* batchList;

public slots:
    // Places the preview and the bottom bar for the current window size.
    void layoutWindow();
    // Queues one compression of the current source with the current
    // settings and size boxes.
    void startCompressionJob();
    void saveCopy();
    void openFullScreenViewer();
    // Ctrl+O: a picture chosen in a dialog, compressed as if dropped.
    void openPicture();
    // Several pictures at once: the batch list with a row each, measured
    // with the bar's settings, and the first one in the live view.
    void openBatch(const QStringList& sources);
    // "Save all": every result of the batch where the user chooses.
    void saveAllBatch();

public:
    // A batch run (measuring or saving) has not finished.
    bool isBatchRunning() const { return batch_.isRunning(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    // Sets the bar's texts in the window's language, each fitted to its place.
    void fitBarTexts();
    void connectControls();
    JobRequest currentRequest() const;
    void showJobResult(const JobResult& result);
    void keepSourcePreview(const SourcePreview& preview);
    void showJobProgress();
    // Measures the batch again when the settings differ from its last run.
    void measureBatch();
    // The result and the source decoded for the box's current size, so
    // that both stay as sharp as the box allows after a resize.
    void refitPreviews();

    AppState& state_;
    CompressionWorker worker_;
    BatchConversion batch_;
    // The settings and size boxes the batch was last measured with.
    std::optional<std::pair<JobSettings, QSize>> batchMeasured_;
    bool batchSaving_ = false;
    QValidator* integerText_;
    QString shownOutputPath_;
    // The source of the result on show, and its before-and-after picture.
    QString shownSourcePath_;
    SourcePreview sourcePreview_;
    // The size boxes' values as the last job was asked for them.
    QSize requestedBox_{0, 0};
    QPoint dragStart_;
    bool dragArmed_ = false;
    // A press on a zoomed picture pans it instead of moving the window.
    bool panning_ = false;
    QPoint panFrom_;
    // Since the last trigger; progress shows only for long work.
    QElapsedTimer jobClock_;
    // Asks the worker how far it is while a job runs.
    QTimer progressTimer_;
    // Waits for a resize to settle before decoding again.
    QTimer refitTimer_;
};
