// What the window tells and offers beyond its design: the cause after
// "0KB", the hint on an empty window, Ctrl+O, size boxes that apply on Enter
// or a click on the picture, the changed size in the caption, a zoom that
// shows pixels one to one, progress on long work, a missing viewer named,
// and an opening size that fits the screen.
#include "app_state.h"
#include "app_test_support.h"
#include "compression_job.h"
#include "failure_words.h"
#include "main_window.h"
#include "open_dialog.h"
#include "picture_box.h"
#include "picture_geometry.h"
#include "startup.h"
#include "up_down_arrows.h"
#include "velmora/convert.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

const QString kDesignedFailure = QStringLiteral("Velmora  -  文件大小：0KB");

// One-pixel stripes and a diagonal: any scaling or blending shows.
QImage stripedPattern(QSize size)
{
    QImage pattern(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const bool stripe = (x + y / 3) % 2 == 0;
            pattern.setPixel(x, y, stripe ? qRgb(250, 250, 250)
                                          : qRgb(20, (x * 7) % 256, (y * 5) % 256));
        }
    }
    return pattern;
}

// How many pixels of `box` inside both its contents and `place` differ from
// `picture` placed at the corner of `place`, one to one.
int pixelsNotOneToOne(PictureBox* box, const QRect& place, const QImage& picture)
{
    const QImage a = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage b = picture.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    const QRect inside = place.intersected(box->contentsRect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x - place.x(), y - place.y()))
                ++differing;
        }
    }
    return differing;
}

void turnWheel(QWidget* widget, QPoint at, int notches)
{
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

} // namespace

class WindowGuidanceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyCauseHasItsWords_data();
    void everyCauseHasItsWords();
    void causeFollowsZeroKilobytes_data();
    void causeFollowsZeroKilobytes();
    void emptyWindowShowsAHint();
    void openShortcutStartsAJob();
    void sizeBoxAppliesOnEnterAndOnAClickOnThePicture_data();
    void sizeBoxAppliesOnEnterAndOnAClickOnThePicture();
    void widthBoxShowsItsPlaceholderAtStart();
    void zoomShowsPixelsOneToOneAndTheSourceInPlace();
    void draggingPansOnlyWhileZoomed();
    void longConversionShowsProgress();
    void missingViewerIsNamed();
    void openingSizeFitsTheScreen_data();
    void openingSizeFitsTheScreen();
    void percentSignsStandBesideTheirBoxes();
    void damagedPictureSaysSoInTheBox();
    void heldSourceFollowsTheWindowSize();

private:
    void showActive();
    void compress(const QString& source);
    QString writePicture(const QString& name, const QImage& picture);
    // A file of these bytes among the test's files; its path.
    QString writeBytes(const QString& name, const QByteArray& bytes);

    PrivateTmpdir tmpdir_;
    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<MainWindow> window_;
    QStringList messages_;
};

void WindowGuidanceTest::initTestCase()
{
    QVERIFY(tmpdir_.isValid());
}

void WindowGuidanceTest::init()
{
    files_ = std::make_unique<QTemporaryDir>();
    QVERIFY(files_->isValid());
    state_ = std::make_unique<AppState>();
    window_ = std::make_unique<MainWindow>(*state_);
    messages_.clear();
    window_->desktop.showMessage = [this](QMessageBox::Icon, const QString& text) {
        messages_ << text;
    };
}

void WindowGuidanceTest::cleanup()
{
    closeAndRemoveLastOutput(window_, *state_, tmpdir_);
    files_.reset();
    state_.reset();
    QCOMPARE(tmpdir_.entries(), QStringList());
}

void WindowGuidanceTest::showActive()
{
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void WindowGuidanceTest::compress(const QString& source)
{
    state_->setSourcePath(source);
    window_->startCompressionJob();
    QVERIFY(waitForCompression(*window_));
}

QString WindowGuidanceTest::writePicture(const QString& name, const QImage& picture)
{
    const QString path = files_->filePath(name);
    if (!picture.save(path))
        return {};
    return path;
}

QString WindowGuidanceTest::writeBytes(const QString& name, const QByteArray& bytes)
{
    const QString path = files_->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

void WindowGuidanceTest::everyCauseHasItsWords_data()
{
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("words");
    const auto row = [](FailureCause cause, const char* words) {
        QTest::addRow("%d", int(cause)) << int(cause) << QString::fromUtf8(words);
    };
    row(FailureCause::none, "");
    row(FailureCause::invalidSettings, "（设置无效）");
    row(FailureCause::notFound, "（找不到文件）");
    row(FailureCause::permissionDenied, "（无法读取：没有读取权限）");
    row(FailureCause::isFolder, "（无法读取：这是一个文件夹）");
    row(FailureCause::notRegularFile, "（无法读取：不是普通文件）");
    row(FailureCause::unreadable, "（无法读取文件）");
    row(FailureCause::unsupportedFormat, "（无法读取：不是支持的图片格式）");
    row(FailureCause::unsupportedVariant, "（无法读取：不支持这种 HEIF 图片）");
    row(FailureCause::damaged, "（无法读取：图片已损坏）");
    row(FailureCause::tooLarge, "（图片过大：26000×26000）");
    row(FailureCause::outOfMemory, "（内存不足，无法读取图片）");
    row(FailureCause::workFolderUnusable, "（临时文件夹无法使用）");
    row(FailureCause::destinationUnwritable, "（无法写入压缩结果）");
    row(FailureCause::targetUnreachable, "（无法压缩到目标大小）");
    row(FailureCause::tooLargeForJpeg, "（图片过大：JPEG 每边最多 65500 像素）");
    // Never shown: the window drops a job or row it cancelled.
    row(FailureCause::cancelled, "（转换失败）");
}

// The table is whole: a cause added to the engine without words here fails
// the row count, before any user sees a bare fallback.
void WindowGuidanceTest::everyCauseHasItsWords()
{
    QFETCH(int, cause);
    QFETCH(QString, words);
    QCOMPARE(QTest::currentDataTag(), QByteArray::number(cause));
    QCOMPARE(int(FailureCause::cancelled) + 1, 17);
    ConversionReport report;
    report.result = cause == int(FailureCause::none) ? kConverted : kSourceUnreadable;
    report.cause = FailureCause(cause);
    report.format = "HEIF";
    report.widthIn = 26000;
    report.heightIn = 26000;
    QCOMPARE(failureWords(report), words);
}

void WindowGuidanceTest::causeFollowsZeroKilobytes_data()
{
    QTest::addColumn<QString>("source"); // a kind of file, made by the test
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("cause");
    QTest::newRow("a text file") << "text" << "70" << "（无法读取：不是支持的图片格式）";
    QTest::newRow("quality letters") << "picture" << "abc" << "（压缩率须为 1 到 100）";
    QTest::newRow("quality wrapped to 0") << "picture" << "wrap" << "（压缩率须为 1 到 100）";
    QTest::newRow("a picture too large") << "huge" << "70" << "（图片过大：26000×26000）";
    QTest::newRow("a folder") << "folder" << "70" << "（无法读取：这是一个文件夹）";
}

void WindowGuidanceTest::causeFollowsZeroKilobytes()
{
    QFETCH(QString, source);
    QFETCH(QString, quality);
    QFETCH(QString, cause);
    const QString picture = files_->filePath(QStringLiteral("picture.jpg"));
    QVERIFY(writeJpegFixture(picture, QSize(40, 30)));
    QString path = picture;
    if (source == QLatin1String("text")) {
        path = writeBytes(QStringLiteral("notes.jpg"), "just some words\n");
    } else if (source == QLatin1String("huge")) {
        // A 24-bit BMP header that declares 26000 × 26000 pixels.
        QByteArray bmp("BM", 2);
        const auto le32 = [&bmp](quint32 value) {
            for (int i = 0; i < 4; ++i)
                bmp.append(char((value >> (8 * i)) & 0xff));
        };
        const auto le16 = [&bmp](quint16 value) {
            bmp.append(char(value & 0xff));
            bmp.append(char(value >> 8));
        };
        le32(54 + 64);
        le32(0);
        le32(54);
        le32(40);
        le32(26000);
        le32(26000);
        le16(1);
        le16(24);
        le32(0);
        le32(0);
        le32(2835);
        le32(2835);
        le32(0);
        le32(0);
        bmp.append(64, '\0');
        path = writeBytes(QStringLiteral("huge.bmp"), bmp);
    } else if (source == QLatin1String("folder")) {
        path = files_->path();
    }
    if (quality == QLatin1String("wrap")) {
        window_->编辑框1->setText(QStringLiteral("100"));
        QVERIFY(waitForCompression(*window_));
        QTest::mouseClick(window_->qualityArrows->upButton(), Qt::LeftButton);
        QCOMPARE(window_->编辑框1->text(), QStringLiteral("0"));
    } else {
        window_->编辑框1->setText(quality);
    }
    compress(path);
    QCOMPARE(window_->图片框1->pictureSize(), 0);
    QCOMPARE(window_->windowTitle(), kDesignedFailure + cause);
}

void WindowGuidanceTest::emptyWindowShowsAHint()
{
    showActive();
    PictureBox* box = window_->图片框1;
    QVERIFY(box->showsHint());
    // The hint is drawn: the middle of the empty box is not one flat colour.
    const QImage empty = box->grab().toImage();
    const QRect middle = box->contentsRect().adjusted(40, 100, -40, -100);
    QSet<QRgb> colours;
    for (int y = middle.top(); y <= middle.bottom(); y += 2) {
        for (int x = middle.left(); x <= middle.right(); x += 2)
            colours.insert(empty.pixel(x, y));
    }
    QVERIFY2(colours.size() > 2, "no hint drawn");

    // A failure replaces it with its cause, the first picture for good.
    const QString notes = writeBytes(QStringLiteral("notes.txt"), "words\n");
    compress(notes);
    QVERIFY(!box->showsHint());
    QCOMPARE(box->notice(), QStringLiteral("（无法读取：不是支持的图片格式）"));
    const QString picture = files_->filePath(QStringLiteral("picture.jpg"));
    QVERIFY(writeJpegFixture(picture, QSize(40, 30)));
    compress(picture);
    QVERIFY(!box->showsHint());
    QVERIFY(box->notice().isEmpty());
    compress(notes);
    QVERIFY(!box->showsHint());
    QCOMPARE(box->notice(), QStringLiteral("（无法读取：不是支持的图片格式）"));
}

void WindowGuidanceTest::openShortcutStartsAJob()
{
    const QString picture = files_->filePath(QStringLiteral("打开.jpg"));
    QVERIFY(writeJpegFixture(picture, QSize(40, 30)));
    QString answer;
    int asked = 0;
    window_->desktop.chooseOpenPath = [&] {
        ++asked;
        return answer;
    };
    showActive();

    // Cancelled: nothing starts.
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(asked, 1);
    QVERIFY(!window_->isCompressing());
    QCOMPARE(window_->windowTitle(), QStringLiteral("Velmora"));

    answer = picture;
    QTest::keyClick(window_->编辑框1, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(asked, 2);
    QCOMPARE(state_->sourcePath(), picture);
    QVERIFY(waitForCompression(*window_));
    QVERIFY(window_->图片框1->pictureSize() > 0);
    QCOMPARE(window_->图片框1->shownPictureSize(), QSize(40, 30));

    // The dialog offers every format read, in either case.
    const QString filter = openDialogFilter();
    for (const char* pattern : {"*.jpg", "*.JPG", "*.png", "*.bmp", "*.tif", "*.pcx", "*.pcd",
                                "*.heic", "*.avif", "*.webp", "*.gif", "*.HEIC"})
        QVERIFY2(filter.contains(QLatin1String(pattern)), pattern);
    QVERIFY(filter.startsWith(QStringLiteral("图片文件(")));
}

void WindowGuidanceTest::sizeBoxAppliesOnEnterAndOnAClickOnThePicture_data()
{
    QTest::addColumn<bool>("height");
    QTest::addColumn<bool>("enter"); // otherwise a click on the picture
    QTest::addColumn<QSize>("result");
    QTest::newRow("width, Enter") << false << true << QSize(60, 40);
    QTest::newRow("height, click on the picture") << true << false << QSize(30, 20);
}

void WindowGuidanceTest::sizeBoxAppliesOnEnterAndOnAClickOnThePicture()
{
    QFETCH(bool, height);
    QFETCH(bool, enter);
    QFETCH(QSize, result);
    const QString picture = files_->filePath(QStringLiteral("picture.jpg"));
    QVERIFY(writeJpegFixture(picture, QSize(120, 80)));
    onWindowCreated(*window_, *state_, {picture});
    showActive();
    QVERIFY(waitForCompression(*window_));
    QVERIFY(!window_->windowTitle().contains(QStringLiteral("×")));

    QLineEdit* box = height ? window_->编辑框4 : window_->编辑框3;
    QTest::mouseDClick(box, Qt::LeftButton);
    QVERIFY(!box->isReadOnly());
    box->setFocus();
    QTest::keyClicks(box, QString::number(height ? result.height() : result.width()));
    if (enter) {
        QTest::keyClick(box, Qt::Key_Return);
        // Locked where it is: Enter does not move the focus.
        QVERIFY(box->hasFocus());
    } else {
        QTest::mouseClick(window_->图片框1, Qt::LeftButton, {},
                          window_->图片框1->rect().center());
        QTRY_VERIFY(window_->图片框1->hasFocus());
    }
    QVERIFY(box->isReadOnly());
    QVERIFY(waitForCompression(*window_));
    QCOMPARE(window_->图片框1->shownPictureSize(), result);
    // The caption names the new size after the saving.
    QVERIFY2(window_->windowTitle().endsWith(
                 QStringLiteral("） %1×%2").arg(result.width()).arg(result.height())),
             qPrintable(window_->windowTitle()));
}

void WindowGuidanceTest::widthBoxShowsItsPlaceholderAtStart()
{
    const QString picture = files_->filePath(QStringLiteral("picture.jpg"));
    QVERIFY(writeJpegFixture(picture, QSize(120, 80)));
    onWindowCreated(*window_, *state_, {picture});
    showActive();
    QVERIFY(waitForCompression(*window_));
    QCOMPARE(window_->编辑框3->placeholderText(), QStringLiteral("120"));
    // A centred placeholder is hidden while its box has the focus.
    QVERIFY(!window_->编辑框3->hasFocus());
    QVERIFY(!window_->编辑框4->hasFocus());
    QCOMPARE(QApplication::focusWidget(), window_->图片框1);
}

void WindowGuidanceTest::zoomShowsPixelsOneToOneAndTheSourceInPlace()
{
    const QImage pattern = stripedPattern(QSize(640, 120));
    const QString source = writePicture(QStringLiteral("stripes.png"), pattern);
    QVERIFY(!source.isEmpty());
    window_->编辑框1->setText(QStringLiteral("95"));
    compress(source);
    PictureBox* box = window_->图片框1;
    QVERIFY(box->zoomScale() < 1.0);
    QVERIFY(!box->isZoomed());

    // Notch by notch towards the pointer; the way in stops at 100 %.
    const QPoint pointer = box->contentsRect().center() + QPoint(30, -20);
    for (int notch = 0; notch < 20 && box->zoomScale() < 1.0; ++notch)
        turnWheel(box, pointer, 1);
    QCOMPARE(box->zoomScale(), 1.0);
    QVERIFY(box->isZoomed());
    const QRect place = box->picturePlace();
    QCOMPARE(place.size(), QSize(640, 120));

    const QImage output(window_->shownOutputPath());
    QCOMPARE(output.size(), QSize(640, 120));
    QCOMPARE(pixelsNotOneToOne(box, place, output), 0);

    // Held: the source, at the same zoom and place, pixel for pixel.
    QTest::mousePress(box, Qt::LeftButton, {}, box->rect().center());
    QVERIFY(box->isShowingSource());
    QTRY_COMPARE(pixelsNotOneToOne(box, place, pattern), 0);
    QTest::mouseRelease(box, Qt::LeftButton, {}, box->rect().center());

    // A new quality keeps the zoom, so that the two results compare.
    window_->编辑框1->setText(QStringLiteral("20"));
    QVERIFY(waitForCompression(*window_));
    QCOMPARE(box->zoomScale(), 1.0);
    QCOMPARE(box->picturePlace(), place);
    QCOMPARE(pixelsNotOneToOne(box, place,
                               QImage(window_->shownOutputPath())),
             0);

    // Beyond 100 % with + (the picture has the focus), back to fit with −.
    QTest::keyClick(box, Qt::Key_Plus);
    QVERIFY(box->zoomScale() > 1.0);
    for (int press = 0; press < 30 && box->isZoomed(); ++press)
        QTest::keyClick(box, Qt::Key_Minus);
    QVERIFY(!box->isZoomed());
    QCOMPARE(box->picturePlace(), centredPictureRect(QSize(640, 120), box->contentsRect()));
}

void WindowGuidanceTest::draggingPansOnlyWhileZoomed()
{
    const QString source = writePicture(QStringLiteral("stripes.png"),
                                        stripedPattern(QSize(640, 120)));
    compress(source);
    PictureBox* box = window_->图片框1;
    const QPoint middle = box->rect().center();
    // Twenty notches stop at 100 %; twenty more go as far as the zoom goes.
    turnWheel(box, middle, 20);
    QCOMPARE(box->zoomScale(), 1.0);
    turnWheel(box, middle, 20);
    QCOMPARE(box->zoomScale(), PictureZoom::kLargestScale);
    const QRect before = box->picturePlace();

    QTest::mousePress(box, Qt::LeftButton, {}, middle);
    QTest::mouseMove(box, middle + QPoint(30, 0));
    QTest::mouseMove(box, middle + QPoint(50, 20));
    QTest::mouseRelease(box, Qt::LeftButton, {}, middle + QPoint(50, 20));
    QCOMPARE(box->picturePlace(), before.translated(50, 20));
    QVERIFY(!box->isShowingSource());
}

void WindowGuidanceTest::longConversionShowsProgress()
{
    const QString large = files_->filePath(QStringLiteral("large.jpg"));
    QVERIFY(writeJpegFixture(large, QSize(2400, 1800)));
    PictureBox* box = window_->图片框1;

    // A quick job shows no bar: it is over before half a second.
    const QString small = files_->filePath(QStringLiteral("small.jpg"));
    QVERIFY(writeJpegFixture(small, QSize(40, 30)));
    compress(small);
    QCOMPARE(box->progress(), -1);

    // Any job counts as long here, so that the bar shows on a fast machine.
    window_->progressDelayMs = 0;
    QList<int> seen;
    state_->setSourcePath(large);
    window_->startCompressionJob();
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (box->progress() >= 0 && (seen.isEmpty() || seen.back() != box->progress()))
                seen << box->progress();
            return !window_->isCompressing();
        },
        120000));
    QVERIFY2(!seen.isEmpty(), "no progress shown");
    for (int percent : seen)
        QVERIFY(percent >= 0 && percent <= 100);
    // Gone with the result.
    QCOMPARE(box->progress(), -1);
    QVERIFY(box->pictureSize() > 0);
}

void WindowGuidanceTest::missingViewerIsNamed()
{
    const QString picture = files_->filePath(QStringLiteral("picture.jpg"));
    QVERIFY(writeJpegFixture(picture, QSize(40, 30)));
    compress(picture);
    window_->desktop.openViewer = [](const QString&) { return false; };
    showActive();
    QTest::mouseDClick(window_->图片框1, Qt::LeftButton, {}, window_->图片框1->rect().center());
    QCOMPARE(messages_.size(), 1);
    QVERIFY2(messages_.front().startsWith(QStringLiteral("没有找到图片查看器")),
             qPrintable(messages_.front()));

    // The system launch answers false where no xdg-open is on the path.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(files_->path()));
    const bool started = systemDesktop().openViewer(window_->shownOutputPath());
    qputenv("PATH", path);
    QVERIFY(!started);
}

void WindowGuidanceTest::openingSizeFitsTheScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("client");
    const QSize designed(MainWindow::kOpeningWidth, MainWindow::kOpeningHeight);
    QTest::newRow("a large screen") << QRect(0, 0, 1920, 1040) << designed;
    QTest::newRow("1600 x 1000 at scale 2, a panel on top")
        << QRect(0, 16, 800, 484) << QSize(490, 484 - MainWindow::kFrameHeight);
    QTest::newRow("a narrow screen") << QRect(0, 0, 400, 900) << QSize(392, 566);
}

void WindowGuidanceTest::openingSizeFitsTheScreen()
{
    QFETCH(QRect, available);
    QFETCH(QSize, client);
    const QSize designed(MainWindow::kOpeningWidth, MainWindow::kOpeningHeight);
    QCOMPARE(openingClientSize(designed, available), client);

    // The layout rule puts the whole bar inside the client area it gets.
    showActive();
    window_->resize(client);
    QTRY_COMPARE(window_->size(), client);
    QCOMPARE(window_->外形框1->geometry().bottom(), client.height() - 1);
    QVERIFY(window_->按钮1->mapTo(window_.get(), QPoint(0, 0)).y() + window_->按钮1->height()
            <= client.height());
    QVERIFY(window_->图片框1->geometry().bottom() < window_->外形框1->geometry().top());
}

// The label's blanks place its two percent signs: in the bar's font, each
// lands just right of its box and the box's arrows, not under them and not
// far from them.
void WindowGuidanceTest::percentSignsStandBesideTheirBoxes()
{
    QLabel* label = window_->透明标签1;
    QCOMPARE(label->text(), QStringLiteral("压缩率        %   柔化率        %  "));
    QCOMPARE(QFontInfo(label->font()).family(), QStringLiteral("WenQuanYi Zen Hei Mono"));
    const QFontMetrics metrics(label->font());
    const QString text = label->text();
    const qsizetype firstPercent = text.indexOf(QLatin1Char('%'));
    const qsizetype secondPercent = text.indexOf(QLatin1Char('%'), firstPercent + 1);
    for (const auto& [box, percent] :
         {std::pair{window_->编辑框1, firstPercent}, std::pair{window_->编辑框2, secondPercent}}) {
        const int signLeft = label->x() + metrics.horizontalAdvance(text.left(percent));
        const int arrowsRight = box->geometry().right() + 18;
        QVERIFY2(signLeft > arrowsRight && signLeft <= arrowsRight + 8,
                 qPrintable(QStringLiteral("%1 after %2").arg(signLeft).arg(arrowsRight)));
    }
}

// What decodes of a cut-off JPEG is shown, with a word that it is damaged
// over it; a whole picture afterwards shows none.
void WindowGuidanceTest::damagedPictureSaysSoInTheBox()
{
    showActive();
    const QString whole = files_->filePath(QStringLiteral("whole.jpg"));
    QVERIFY(writeJpegFixture(whole, QSize(320, 240)));
    const QByteArray bytes = readFileBytes(whole);
    const QString cut = writeBytes(QStringLiteral("cut.jpg"), bytes.left(bytes.size() / 2));

    PictureBox* box = window_->图片框1;
    compress(cut);
    QVERIFY(box->pictureSize() > 0);
    QCOMPARE(box->notice(), QStringLiteral("图片已损坏，只显示了能读出的部分"));
    // The notice is painted over the picture's top, in white on a dark band.
    const QImage shown = box->grab().toImage();
    bool whiteText = false;
    for (int x = box->contentsRect().left(); x <= box->contentsRect().right() && !whiteText; ++x) {
        for (int y = box->contentsRect().top(); y < box->contentsRect().top() + 30; ++y)
            whiteText = whiteText || shown.pixel(x, y) == qRgb(255, 255, 255);
    }
    QVERIFY(whiteText);

    compress(whole);
    QVERIFY(box->notice().isEmpty());
}

// The source held under the button is decoded again for the box's size
// after a resize: shrunk when the window is small, and pixel for pixel once
// the window is large enough for the picture's own size; the result too.
void WindowGuidanceTest::heldSourceFollowsTheWindowSize()
{
    window_->refitDelayMs = 0;
    // Resized unseen: a shown window would paint the stretched pixels on
    // the way, which Qt's raster engine spreads over a thread pool that
    // ThreadSanitizer cannot see into. The resize events are what matter.
    const auto resizeTo = [this](QSize size) {
        const QSize old = window_->size();
        window_->resize(size);
        QResizeEvent event(size, old);
        QApplication::sendEvent(window_.get(), &event);
    };
    resizeTo(QSize(300, 260));
    const QImage pattern = stripedPattern(QSize(400, 240));
    const QString source = writePicture(QStringLiteral("stripes.png"), pattern);
    QVERIFY(!source.isEmpty());
    window_->编辑框1->setText(QStringLiteral("95"));
    compress(source);
    PictureBox* box = window_->图片框1;
    box->setShowingSource(true);
    QVERIFY(box->shownImage().width() < pattern.width());

    resizeTo(QSize(640, 560));
    QTRY_COMPARE(box->shownImage().size(), pattern.size());
    QVERIFY(waitForCompression(*window_));
    QCOMPARE(box->zoomScale(), 1.0);
    QCOMPARE(pixelsNotOneToOne(box, box->picturePlace(), pattern), 0);
    box->setShowingSource(false);
    QCOMPARE(box->shownImage().size(), pattern.size());

    // Smaller again: the source is decoded for the smaller place, not
    // squeezed from the larger pixels.
    resizeTo(QSize(300, 260));
    box->setShowingSource(true);
    QTRY_COMPARE(box->shownImage().size(), box->picturePlace().size());
    QVERIFY(box->shownImage().width() < pattern.width());
    box->setShowingSource(false);
}

QTEST_MAIN(WindowGuidanceTest)
#include "window_guidance_test.moc"
