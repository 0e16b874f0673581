#include "main_window.h"

#include "app_state.h"
#include "bar_fitting.h"
#include "batch/batch_list.h"
#include "batch/batch_sources.h"
#include "failure_words.h"
#include "metadata_copy.h"
#include "output_plan.h"
#include "picture_box.h"
#include "up_down_arrows.h"
#include "velmora/convert.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QUrl>
#include <QWindow>

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kWhite(0xFF, 0xFF, 0xFF);
// How often a running job is asked how far it is: often enough for a bar
// that moves smoothly.
constexpr int kProgressPollMs = 50;

// A one-pixel line instead of the style's sunken frame and margins, which
// would leave no room for text in boxes 16 pixels high.
void setBoxColours(QLineEdit* box, const QColor& background)
{
    box->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #7a7a7a; padding: 0px;"
                                      " color: black; background-color: %1; }")
                           .arg(background.name()));
}

QLineEdit* makeEditBox(const QString& name, const QString& text, const QRect& place,
                       QWidget* parent)
{
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(name);
    box->setGeometry(place);
    box->setAlignment(Qt::AlignCenter);
    // Files dropped on a box must reach the window, not be pasted as text.
    box->setAcceptDrops(false);
    setBoxColours(box, kWhite);
    return box;
}

QLabel* makeLabel(const QString& name, const QString& text, const QRect& place,
                  Qt::Alignment alignment, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setAlignment(alignment);
    // Presses fall through to the bar below, which moves the window.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QCheckBox* makeCheckBox(const QString& name, const QString& text, const QRect& place,
                        bool checked, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setGeometry(place);
    box->setChecked(checked);
    // The style's indicator is taller than the 13-pixel row the box has.
    box->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 11px; height: 11px; }"));
    return box;
}

// The bar was laid out for a 12-pixel font whose blanks and Latin letters
// are half as wide as a Chinese character: only then do the blanks in
// 透明标签1 leave room for the percent boxes and their arrows. The package
// depends on fonts-wqy-zenhei, which has such a font; asked for by name, it
// is used whatever the desktop's default font is.
QFont barFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Zen Hei Mono"),
                      QStringLiteral("Noto Sans Mono CJK SC")});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(12);
    return font;
}

bool carriesLocalFilesOnly(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty())
        return false;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return false;
    }
    return true;
}

} // namespace

MainWindow::MainWindow(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state),
      integerText_(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9-]*")),
                                                   this))
{
    setObjectName(QStringLiteral("窗口"));
    setWindowTitle(QStringLiteral("Velmora"));
    setFont(barFont());
    createControls();
    connectControls();
    resize(kOpeningWidth, kOpeningHeight);
    // Before the first show too: the opening places of the picture box and
    // the bar only fit together once the rule has run.
    layoutWindow();
    // Not the width box, whose centred placeholder would hide while it has
    // the focus.
    图片框1->setFocus();
    jobClock_.start();
}

MainWindow::~MainWindow()
{
    // A job that finished while the window closed wrote the file that stays.
    if (const std::optional<QString> kept = worker_.stop())
        state_.setOutputPath(*kept);
}

void MainWindow::createControls()
{
    图片框1 = new PictureBox(this);
    图片框1->setObjectName(QStringLiteral("图片框1"));
    图片框1->setGeometry(-1, -1, 409, 546);

    外形框1 = new QFrame(this);
    外形框1->setObjectName(QStringLiteral("外形框1"));
    外形框1->setGeometry(0, 544, 581, 33);

    // Created first so that it lies beneath the boxes its blanks leave room for.
    透明标签1 = makeLabel(QStringLiteral("透明标签1"), QString(), QRect(181, 6, 296, 18),
                          Qt::AlignLeft | Qt::AlignVCenter, 外形框1);
    // The design's label ends in a line break, which its word wrap hides.
    透明标签2 = makeLabel(QStringLiteral("透明标签2"), tr("宽度") + QStringLiteral("\r\n"),
                          QRect(89, 3, 32, 13), Qt::AlignHCenter | Qt::AlignTop, 外形框1);
    透明标签2->setWordWrap(true);
    透明标签3 = makeLabel(QStringLiteral("透明标签3"), tr("高度"), QRect(89, 17, 32, 13),
                          Qt::AlignHCenter | Qt::AlignTop, 外形框1);
    透明标签3->setWordWrap(true);

    编辑框3 = makeEditBox(QStringLiteral("编辑框3"), QString(), QRect(121, 1, 49, 16), 外形框1);
    编辑框4 = makeEditBox(QStringLiteral("编辑框4"), QString(), QRect(121, 16, 49, 16), 外形框1);
    编辑框1 = makeEditBox(QStringLiteral("编辑框1"), QString::number(kDefaultQuality), QRect(217, 5, 26, 20),
                          外形框1);
    编辑框2 = makeEditBox(QStringLiteral("编辑框2"), QString::number(kDefaultSmoothing), QRect(326, 5, 26, 20),
                          外形框1);
    qualityArrows = new UpDownArrows(编辑框1);
    qualityArrows->setObjectName(QStringLiteral("qualityArrows"));
    smoothingArrows = new UpDownArrows(编辑框2);
    smoothingArrows->setObjectName(QStringLiteral("smoothingArrows"));

    选择框2 = makeCheckBox(QStringLiteral("选择框2"), tr("压缩优化"),
                           QRect(394, 3, 75, 13), true, 外形框1);
    选择框1 = makeCheckBox(QStringLiteral("选择框1"), tr("灰度图片"),
                           QRect(394, 18, 75, 13), false, 外形框1);

    按钮1 = new QPushButton(tr("保存图片"), 外形框1);
    按钮1->setObjectName(QStringLiteral("按钮1"));
    按钮1->setGeometry(470, 1, 111, 31);
    按钮1->setStyleSheet(QStringLiteral(
        "QPushButton { color: black; background-color: #c0c0c0; border: 1px solid #808080; }"
        "QPushButton:pressed { border: 2px solid #606060; }"));

    for (QLineEdit* sizeBox : {编辑框3, 编辑框4})
        sizeBox->installEventFilter(this);
    fitBarTexts();

    batchList = new BatchList(this);
    batchList->hide();
}

void MainWindow::fitBarTexts()
{
    const QString quality = tr("压缩率", "the JPEG quality, 1 to 100");
    const QString smoothing = tr("柔化率", "the smoothing, 0 to 100");
    std::optional<PercentLabelLayout> layout;
    QFont font = fittedFont(barFont(), [&](const QFont& candidate) {
        layout = layoutPercentLabel(quality, smoothing, candidate);
        return layout.has_value();
    });
    // A translation too long even in the smallest size gives way to the
    // design's own words, which always fit.
    if (!layout) {
        font = barFont();
        layout = layoutPercentLabel(QStringLiteral("压缩率"), QStringLiteral("柔化率"), font);
    }
    透明标签1->setFont(font);
    透明标签1->setText(layout->text);
    const QRect place = 透明标签1->geometry();
    透明标签1->setGeometry(layout->left, place.y(), place.right() + 1 - layout->left,
                           place.height());
    fitWidgetTexts({透明标签2, 透明标签3}, barFont());
    fitWidgetTexts({选择框2, 选择框1}, barFont());
    fitWidgetTexts({按钮1}, barFont());
}

void MainWindow::connectControls()
{
    connect(编辑框1, &QLineEdit::textChanged, this, &MainWindow::startCompressionJob);
    connect(编辑框2, &QLineEdit::textChanged, this, &MainWindow::startCompressionJob);
    connect(选择框1, &QCheckBox::clicked, this, &MainWindow::startCompressionJob);

    connect(按钮1, &QPushButton::clicked, this, &MainWindow::saveCopy);
    connect(图片框1, &PictureBox::doubleClicked, this, &MainWindow::openFullScreenViewer);
    connect(&worker_, &CompressionWorker::jobFinished, this, &MainWindow::showJobResult);
    connect(&worker_, &CompressionWorker::sourcePreviewReady, this,
            &MainWindow::keepSourcePreview);
    progressTimer_.setInterval(kProgressPollMs);
    connect(&progressTimer_, &QTimer::timeout, this, &MainWindow::showJobProgress);
    refitTimer_.setSingleShot(true);
    connect(&refitTimer_, &QTimer::timeout, this, &MainWindow::refitPreviews);

    connect(batchList, &BatchList::sourceSelected, this, [this](const QString& path) {
        state_.setSourcePath(path);
        startCompressionJob();
    });
    connect(batchList, &BatchList::cancelRequested, &batch_, &BatchConversion::cancel);
    connect(batchList, &BatchList::saveAllRequested, this, &MainWindow::saveAllBatch);
    connect(&batch_, &BatchConversion::rowFinished, batchList, &BatchList::showRow);
    connect(&batch_, &BatchConversion::finished, batchList, &BatchList::showFinished);
    connect(&batch_, &BatchConversion::finished, this, [this] { batchSaving_ = false; });

    auto* open = new QShortcut(QKeySequence::Open, this);
    connect(open, &QShortcut::activated, this, &MainWindow::openPicture);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::ApplicationShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

void MainWindow::lockSizeBox(QLineEdit* box)
{
    box->setReadOnly(true);
    setBoxColours(box, kSilver);
    const JobRequest current = currentRequest();
    if (QSize(current.maxWidth, current.maxHeight) != requestedBox_)
        startCompressionJob();
}

void MainWindow::unlockSizeBox(QLineEdit* box)
{
    box->setValidator(integerText_);
    box->setReadOnly(false);
    setBoxColours(box, kWhite);
}

bool MainWindow::isCompressing() const
{
    return worker_.isBusy();
}

void MainWindow::layoutWindow()
{
    const int outerWidth = width() + kFrameWidth;
    const int outerHeight = height() + kFrameHeight;
    QRect pictureArea(-1, -1, outerWidth - 4, outerHeight - 70);
    if (!batchList->isHidden()) {
        // The list above, the live view of the picture picked below.
        const int listHeight = std::max(120, pictureArea.height() * 9 / 20);
        batchList->setGeometry(0, 0, width(), listHeight);
        pictureArea.setTop(listHeight);
    }
    图片框1->setGeometry(pictureArea);
    外形框1->move(outerWidth - 4 - 外形框1->width(), outerHeight - 71);
}

void MainWindow::startCompressionJob()
{
    const JobRequest request = currentRequest();
    measureBatch();
    requestedBox_ = QSize(request.maxWidth, request.maxHeight);
    jobClock_.restart();
    progressTimer_.start();
    worker_.trigger(request);
}

void MainWindow::openBatch(const QStringList& sources)
{
    batchList->setSources(sources);
    batchList->show();
    layoutWindow();
    batchMeasured_.reset();
    if (sources.isEmpty()) {
        batch_.cancel();
        return;
    }
    // Shows the first picture, which starts its job and the measuring.
    batchList->selectRow(0);
}

void MainWindow::measureBatch()
{
    if (batchList->isHidden() || batchList->rowCount() == 0)
        return;
    // A save under way is not cut short by a picture picked meanwhile.
    if (batchSaving_)
        return;
    const JobRequest request = currentRequest();
    const std::pair settings(request.settings, QSize(request.maxWidth, request.maxHeight));
    if (batchMeasured_ == settings)
        return;
    batchMeasured_ = settings;
    batchList->restart(tr("等待中"));
    batch_.measure(batchList->sources(), conversionSettings(request));
}

void MainWindow::saveAllBatch()
{
    if (batchList->rowCount() == 0)
        return;
    const BatchDestination destination = desktop.chooseBatchDestination();
    if (!destination.chosen)
        return;
    std::vector<SourceFile> inputs;
    for (const QString& source : batchList->sources()) {
        SourceFile input;
        input.path = QFile::encodeName(source).toStdString();
        inputs.push_back(input);
    }
    OutputNaming naming;
    if (destination.folder.isEmpty())
        naming.suffix = kBatchSuffix;
    else
        naming.output = QFile::encodeName(destination.folder).toStdString();
    const OutputPlan plan = planOutputs(inputs, naming, true);
    if (!plan.usageError.empty()) {
        desktop.showMessage(QMessageBox::Critical, QString::fromStdString(plan.usageError));
        return;
    }
    FileRules rules;
    rules.settings = conversionSettings(currentRequest());
    // Saved files are as the command line writes them: a damaged file is
    // refused by name rather than half saved.
    rules.settings.salvage = false;
    rules.keepMetadata = destination.keepMetadata;
    // On this thread, before any worker copies metadata.
    if (rules.keepMetadata)
        prepareMetadataCopy();
    batchSaving_ = true;
    batchList->restart(tr("保存中"));
    batch_.save(plan.files, rules);
}

void MainWindow::openPicture()
{
    const QString chosen = desktop.chooseOpenPath();
    if (chosen.isEmpty())
        return;
    state_.setSourcePath(chosen);
    startCompressionJob();
}

void MainWindow::saveCopy()
{
    ::saveCopy(图片框1->picture(), state_.sourcePath(), desktop);
}

void MainWindow::openFullScreenViewer()
{
    ::openFullScreenViewer(图片框1->picture(), shownOutputPath_, desktop);
}

JobRequest MainWindow::currentRequest() const
{
    JobRequest request;
    request.sourcePath = state_.sourcePath();
    request.settings = {编辑框1->text(), 编辑框2->text(), 选择框1->isChecked(),
                        选择框2->isChecked()};
    // An empty box reads as 0, which leaves that side free.
    request.maxWidth = readIntegerText(编辑框3->text());
    request.maxHeight = readIntegerText(编辑框4->text());
    // In device pixels, so that a screen scaled by 2 gets a sharp preview.
    request.previewArea = 图片框1->contentsRect().size() * 图片框1->devicePixelRatioF();
    return request;
}

void MainWindow::showJobResult(const JobResult& result)
{
    state_.setOutputPath(result.outputPath);
    图片框1->setPicture(result.picture, result.preview);
    shownOutputPath_ = result.outputPath;
    shownSourcePath_ = result.request.sourcePath;
    图片框1->setSourcePreview(sourcePreview_.sourcePath == shownSourcePath_
                                  ? sourcePreview_.preview
                                  : DecodedPreview());
    const qint64 written = 图片框1->pictureSize();
    if (written == 0) {
        const QString cause = jobFailureWords(result);
        setWindowTitle(jobCaption(written) + cause);
        // The caption is cut off in a narrow window; the box is not.
        图片框1->setNotice(cause.trimmed());
    } else {
        setWindowTitle(jobCaption(written) + savingText(written, result.sourceBytes)
                       + resizedText(result.outputSize, result.sourceSize));
        图片框1->setNotice(result.report.salvaged
                               ? tr("图片已损坏，只显示了能读出的部分")
                               : QString());
    }
    图片框1->setProgress(-1);
    const QSize own = result.sourceSize;
    编辑框3->setPlaceholderText(own.isEmpty() ? QString() : QString::number(own.width()));
    编辑框4->setPlaceholderText(own.isEmpty() ? QString() : QString::number(own.height()));
}

void MainWindow::keepSourcePreview(const SourcePreview& preview)
{
    sourcePreview_ = preview;
    if (preview.sourcePath == shownSourcePath_)
        图片框1->setSourcePreview(preview.preview);
}

void MainWindow::showJobProgress()
{
    if (!isCompressing()) {
        progressTimer_.stop();
        return;
    }
    const int percent = worker_.progress();
    if (percent >= 0 && jobClock_.elapsed() >= progressDelayMs)
        图片框1->setProgress(percent);
}

void MainWindow::refitPreviews()
{
    const QByteArray& picture = 图片框1->picture();
    if (picture.isEmpty())
        return;
    JobRequest request = currentRequest();
    request.sourcePath = shownSourcePath_;
    图片框1->setPicture(picture, decodePreview(picture, request.previewArea));
    worker_.refreshSourcePreview(request);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutWindow();
    refitTimer_.start(refitDelayMs);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (carriesLocalFilesOnly(event->mimeData()))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    if (!carriesLocalFilesOnly(event->mimeData()))
        return;
    event->acceptProposedAction();
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        paths << url.toLocalFile();
    // One file behaves as designed; several, or a folder, open the batch
    // list, where the design's single text of all paths could only fail.
    if (opensBatch(paths)) {
        openBatch(picturesIn(paths));
        return;
    }
    state_.setSourcePath(paths.front());
    startCompressionJob();
}

// Presses that no control takes (the preview, the bar, the labels, the bare
// window) arrive here; moving past the drag distance hands the move to the
// window manager, while a double-click on the preview still reaches it.
//
// Holding the left button on the preview shows the source until the button
// is released or the window starts moving.
//
// On a zoomed picture, moving pans it instead of moving the window.
void MainWindow::mousePressEvent(QMouseEvent* event)
{
    dragArmed_ = event->button() == Qt::LeftButton;
    dragStart_ = event->globalPosition().toPoint();
    panning_ = false;
    if (dragArmed_ && childAt(event->position().toPoint()) == 图片框1)
        图片框1->setShowingSource(true);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint here = event->globalPosition().toPoint();
    if (panning_) {
        图片框1->panBy(here - panFrom_);
        panFrom_ = here;
        return;
    }
    if (!dragArmed_)
        return;
    const QPoint travelled = here - dragStart_;
    if (travelled.manhattanLength() < QApplication::startDragDistance())
        return;
    dragArmed_ = false;
    const bool onPicture = 图片框1->isShowingSource();
    图片框1->setShowingSource(false);
    if (onPicture && 图片框1->isZoomed()) {
        panning_ = true;
        panFrom_ = here;
        图片框1->panBy(travelled);
        return;
    }
    if (QWindow* window = windowHandle())
        window->startSystemMove();
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragArmed_ = false;
    panning_ = false;
    图片框1->setShowingSource(false);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    auto* sizeBox = qobject_cast<QLineEdit*>(watched);
    if (sizeBox == 编辑框3 || sizeBox == 编辑框4) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            unlockSizeBox(sizeBox);
        } else if (event->type() == QEvent::FocusOut) {
            lockSizeBox(sizeBox);
        } else if (event->type() == QEvent::KeyPress && !sizeBox->isReadOnly()) {
            // Enter applies the value as leaving the box does, and keeps
            // the focus where it is.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                lockSizeBox(sizeBox);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
