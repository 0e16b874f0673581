// What the window shows of a result beyond the picture: the size boxes that
// fit it, the source's own size in the empty boxes, the source while the
// picture is held, and the caption with the saving.
#include "app_state.h"
#include "app_test_support.h"
#include "compression_job.h"
#include "main_window.h"
#include "picture_box.h"
#include "velmora/convert.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

// Mean difference per channel of two pictures of one size, 0 to 255.
double meanDifference(const QImage& a, const QImage& b)
{
    // Both pictures are turned into RGB32 so that pixel() gives comparable QRgb values whatever
    // format each reader produced. The loops take their size from `a`, so `b` must be at least
    // that large.
    const QImage first = a.convertToFormat(QImage::Format_RGB32);
    const QImage second = b.convertToFormat(QImage::Format_RGB32);
    double total = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QRgb p = first.pixel(x, y);
            const QRgb q = second.pixel(x, y);
            // Adds the absolute differences of red, green and blue. Alpha is not counted.
            total += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q))
                     + qAbs(qBlue(p) - qBlue(q));
        }
    }
    // Divides by three channels times the pixel count, so identical pictures give 0. For example,
    // a 120 × 80 pair that differs by 6 in red everywhere gives 6·9600 / (3·9600) = 2.
    return total / (3.0 * first.width() * first.height());
}

} // namespace

// init gives each test function a fresh fixture folder, AppState and active MainWindow. cleanup
// then demands that the shared private tmpdir is empty again.
class ResultViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sizeBoxesFitTheResult_data();
    void sizeBoxesFitTheResult();
    void emptySizeBoxesShowTheOwnSize_data();
    void emptySizeBoxesShowTheOwnSize();
    void holdingThePictureShowsTheSource_data();
    void holdingThePictureShowsTheSource();
    void captionShowsTheSaving_data();
    void captionShowsTheSaving();

private:
    void showActive();
    void compress(const QString& source);
    // Unlocks `box`, types `text` into it and moves the focus away.
    void typeIntoSizeBox(QLineEdit* box, const QString& text);
    // The fixture a data row names: "plain" (120 × 80), "turned" (64 × 48
    // stored, Exif orientation 6), "rough" (120 × 80 at JPEG quality 5),
    // "not a picture".
    QString fixture(const QString& kind);

    // Lives for the whole test case. Every cleanup compares its entries with an empty list, so any
    // output a test function leaves there fails it.
    PrivateTmpdir tmpdir_;
    // Holds the fixtures written by fixture(). It is recreated in init and dropped in cleanup, so
    // each data row starts from an empty folder.
    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<AppState> state_;
    // Built from *state_ in init. cleanup passes it to closeAndRemoveLastOutput before state_ is
    // reset.
    std::unique_ptr<MainWindow> window_;
};

void ResultViewTest::initTestCase()
{
    // Every cleanup relies on this folder, so the whole test case stops if it cannot be made.
    QVERIFY(tmpdir_.isValid());
}

void ResultViewTest::init()
{
    files_ = std::make_unique<QTemporaryDir>();
    QVERIFY(files_->isValid());
    state_ = std::make_unique<AppState>();
    window_ = std::make_unique<MainWindow>(*state_);
    // The window must be active before any row runs, because typeIntoSizeBox sends mouse and key
    // events and moves the focus.
    showActive();
}

void ResultViewTest::cleanup()
{
    // The window and the last output go first. The files and the state go after, and the
    // empty-tmpdir check comes last.
    closeAndRemoveLastOutput(window_, *state_, tmpdir_);
    files_.reset();
    state_.reset();
    QCOMPARE(tmpdir_.entries(), QStringList());
}

void ResultViewTest::showActive()
{
    window_->show();
    window_->activateWindow();
    // activateWindow only asks for activation; this waits until the window really is active and
    // fails otherwise. A failed QVERIFY here returns from this helper only, after QTest has
    // recorded the failure.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void ResultViewTest::compress(const QString& source)
{
    // The source is set in the state and a job is started by hand. The caller may read the preview
    // or caption only after waitForCompression reports the job done.
    state_->setSourcePath(source);
    window_->startCompressionJob();
    QVERIFY(waitForCompression(*window_));
}

void ResultViewTest::typeIntoSizeBox(QLineEdit* box, const QString& text)
{
    // The double-click is what unlocks the box; the check below fails if it stays read-only.
    QTest::mouseDClick(box, Qt::LeftButton);
    QVERIFY(!box->isReadOnly());
    box->setFocus();
    // Selecting everything makes the typed keys replace earlier text, so the compare sees exactly
    // `text`.
    box->selectAll();
    QTest::keyClicks(box, text);
    QCOMPARE(box->text(), text);
    // Moving the focus to 编辑框1 ends the edit. QTRY_VERIFY then polls until the box is read-only
    // again.
    window_->编辑框1->setFocus();
    QTRY_VERIFY(box->isReadOnly());
}

QString ResultViewTest::fixture(const QString& kind)
{
    // Every kind, including the text file, is named .jpg, so only the content can make the
    // conversion fail.
    const QString path = files_->filePath(kind + QStringLiteral(".jpg"));
    if (kind == QLatin1String("plain")) {
        writeJpegFixture(path, QSize(120, 80));
    } else if (kind == QLatin1String("turned")) {
        // Stored 64 × 48 with orientation 6, so upright it is 48 × 64. The "turned" rows depend on
        // this swap.
        writeOrientedJpegFixture(path, QSize(64, 48), 6);
    } else if (kind == QLatin1String("rough")) {
        writeJpegFixture(path, QSize(120, 80));
        // Re-saves the plain fixture over itself at quality 5. The small, coarse file grows when
        // converted at quality 100.
        QImage(path).save(path, "JPG", 5);
    } else {
        // Any other kind becomes a text file. If it cannot be opened, the path is returned with
        // nothing written.
        QFile notes(path);
        if (notes.open(QIODevice::WriteOnly))
            notes.write("just some words, no picture\n");
    }
    return path;
}

void ResultViewTest::sizeBoxesFitTheResult_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("widthText");
    QTest::addColumn<QString>("heightText");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("result"); // empty: the conversion fails
    // Rows keep the 3:2 ratio inside the boxes. Width 60 gives 60 × 40 (80·60/120), and height 20
    // gives 30 × 20.
    QTest::newRow("empty boxes") << "plain" << "" << "" << QSize(0, 0) << QSize(120, 80);
    QTest::newRow("width only") << "plain" << "60" << "" << QSize(60, 0) << QSize(60, 40);
    QTest::newRow("height only") << "plain" << "" << "20" << QSize(0, 20) << QSize(30, 20);
    // With both boxes set, the smaller scale wins. For 60 and 20, 20/80 = 0.25 beats 60/120 = 0.5,
    // giving 30 × 20. For 90 and 90, 90/120 = 0.75 beats 90/80, giving 90 × 60.
    QTest::newRow("both, height limits") << "plain" << "60" << "20" << QSize(60, 20)
                                         << QSize(30, 20);
    QTest::newRow("both, width limits") << "plain" << "90" << "90" << QSize(90, 90)
                                        << QSize(90, 60);
    // Limits above the picture's own size leave it at 120 × 80, and zeros count as no limit.
    QTest::newRow("larger than the picture") << "plain" << "300" << "" << QSize(300, 0)
                                             << QSize(120, 80);
    QTest::newRow("zeros are free") << "plain" << "0" << "0" << QSize(0, 0) << QSize(120, 80);
    // The width applies to the upright 48 × 64 picture: 24/48 = 0.5 gives 24 × 32.
    QTest::newRow("upright width of a turned picture") << "turned" << "24" << "" << QSize(24, 0)
                                                       << QSize(24, 32);
    // QSize() is invalid and so isEmpty. That sends this row to the failure branch below; no valid
    // row has a zero side.
    QTest::newRow("negative width fails") << "plain" << "-5" << "" << QSize(-5, 0) << QSize();
}

void ResultViewTest::sizeBoxesFitTheResult()
{
    QFETCH(QString, source);
    QFETCH(QString, widthText);
    QFETCH(QString, heightText);
    QFETCH(QSize, requested);
    QFETCH(QSize, result);
    const QString path = fixture(source);
    // The first job runs with empty boxes. Typing then has to start another job, which the wait
    // after the typing covers.
    compress(path);
    if (!widthText.isEmpty())
        typeIntoSizeBox(window_->编辑框3, widthText);
    if (!heightText.isEmpty())
        typeIntoSizeBox(window_->编辑框4, heightText);
    QVERIFY(waitForCompression(*window_));

    // The requested box holds what was typed, with 0 for an empty box, even when the conversion
    // fails.
    QCOMPARE(window_->requestedBox(), requested);
    if (result.isEmpty()) {
        // A failed conversion leaves a 0-byte preview. The caption shows 0KB followed by the
        // reason.
        QCOMPARE(window_->图片框1->pictureSize(), 0);
        QCOMPARE(window_->windowTitle(),
                 QStringLiteral("Velmora  -  文件大小：0KB（宽度和高度不能为负数）"));
        return;
    }
    // The preview stands for the file as it is, whatever size that has.
    const QSize written = QImageReader(window_->shownOutputPath()).size();
    QCOMPARE(window_->图片框1->shownPictureSize(), written);
    QCOMPARE(written, result);
}

void ResultViewTest::emptySizeBoxesShowTheOwnSize_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("widthText");
    QTest::addColumn<QString>("widthPlaceholder");
    QTest::addColumn<QString>("heightPlaceholder");
    QTest::newRow("plain") << "plain" << "" << "120" << "80";
    QTest::newRow("turned: the upright size") << "turned" << "" << "48" << "64";
    QTest::newRow("a width typed: still the source's own") << "plain" << "60" << "120" << "80";
    QTest::newRow("not a picture") << "not a picture" << "" << "" << "";
}

void ResultViewTest::emptySizeBoxesShowTheOwnSize()
{
    QFETCH(QString, source);
    QFETCH(QString, widthText);
    QFETCH(QString, widthPlaceholder);
    QFETCH(QString, heightPlaceholder);
    // The plain job runs first, so the "not a picture" row checks that the earlier placeholders
    // are cleared, not kept.
    compress(fixture(QStringLiteral("plain")));
    compress(fixture(source));
    if (!widthText.isEmpty())
        typeIntoSizeBox(window_->编辑框3, widthText);
    QVERIFY(waitForCompression(*window_));

    // For "turned" the placeholders are 48 and 64, the upright size. A typed width of 60 still
    // leaves 120 and 80, the source's size rather than the result's.
    QCOMPARE(window_->编辑框3->placeholderText(), widthPlaceholder);
    QCOMPARE(window_->编辑框4->placeholderText(), heightPlaceholder);
    QCOMPARE(window_->编辑框3->text(), widthText);
    QCOMPARE(window_->编辑框4->text(), QString());
    // Shown in grey: the box's darkest pixel is neither black nor its silver.
    if (!heightPlaceholder.isEmpty()) {
        const QImage shown = window_->编辑框4->grab().toImage();
        int darkest = 255;
        // A two-pixel margin keeps the frame out of the scan. The darkest qGray value inside the
        // box is taken as the placeholder's ink.
        for (int y = 2; y < shown.height() - 2; ++y) {
            for (int x = 2; x < shown.width() - 2; ++x)
                darkest = qMin(darkest, qGray(shown.pixel(x, y)));
        }
        // The 40–150 band rejects black text and the light background. On failure the message
        // prints the measured value.
        QVERIFY2(darkest > 40 && darkest < 150, qPrintable(QString::number(darkest)));
    }
}

void ResultViewTest::holdingThePictureShowsTheSource_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QSize>("ownSize");
    QTest::addColumn<bool>("drag"); // move past the drag distance before releasing
    QTest::newRow("plain, hold and release") << "plain" << QSize(120, 80) << false;
    QTest::newRow("turned, hold and release") << "turned" << QSize(48, 64) << false;
    QTest::newRow("plain, hold and drag") << "plain" << QSize(120, 80) << true;
}

void ResultViewTest::holdingThePictureShowsTheSource()
{
    QFETCH(QString, source);
    QFETCH(QSize, ownSize);
    QFETCH(bool, drag);
    const QString path = fixture(source);
    // A gray result, so that the colour source cannot pass for it.
    QTest::mouseClick(window_->选择框1, Qt::LeftButton);
    // The click comes before the job, so the job produces the gray result.
    compress(path);
    PictureBox* box = window_->图片框1;
    // The source fixtures are in colour, so the non-gray check after the press tells source from
    // result.
    QVERIFY(box->shownImage().isGrayscale());
    const QPoint middle = box->rect().center();

    // The press alone, without a release, must switch the box to the source.
    QTest::mousePress(box, Qt::LeftButton, {}, middle);
    QVERIFY(box->isShowingSource());
    QVERIFY(!box->shownImage().isGrayscale());
    QCOMPARE(box->shownPictureSize(), ownSize);
    // Upright and faithful: Qt's own reader turned by the Exif tag.
    QImageReader reference(path);
    reference.setAutoTransform(true);
    // Qt's reader applies the Exif turn, so the size compare catches a missing turn on 48 × 64. A
    // mean below 3 of 255 asks for nearly the same pixels, not just the same size.
    const QImage expected = reference.read();
    QCOMPARE(box->shownImage().size(), expected.size());
    QVERIFY(meanDifference(box->shownImage(), expected) < 3.0);

    if (drag) {
        // Moving 40 pixels, past the usual start-drag distance, must end the source view before
        // any release.
        QTest::mouseMove(box, middle + QPoint(40, 0));
        QVERIFY(!box->isShowingSource());
    }
    QTest::mouseRelease(box, Qt::LeftButton, {}, drag ? middle + QPoint(40, 0) : middle);
    QVERIFY(!box->isShowingSource());
    QVERIFY(box->shownImage().isGrayscale());
    // Back on the result, the shown size equals that of the written file.
    QCOMPARE(box->shownPictureSize(), QImageReader(window_->shownOutputPath()).size());
}

void ResultViewTest::captionShowsTheSaving_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("sign"); // empty: no saving shown, but the cause
    // Quality 70 on the plain fixture writes fewer bytes, giving "-". Quality 100 on the quality-5
    // "rough" fixture writes more, giving "+".
    QTest::newRow("smaller") << "plain" << "70" << "-";
    QTest::newRow("larger") << "rough" << "100" << "+";
    QTest::newRow("nothing written") << "not a picture" << "70" << "";
}

void ResultViewTest::captionShowsTheSaving()
{
    QFETCH(QString, source);
    QFETCH(QString, quality);
    QFETCH(QString, sign);
    const QString path = fixture(source);
    // The quality goes into 编辑框1 before the job, so the job uses it.
    window_->编辑框1->setText(quality);
    compress(path);

    const qint64 written = window_->图片框1->pictureSize();
    // The caption must begin with jobCaption for the written size. Whatever follows is the part
    // checked below.
    const QString designed = jobCaption(written);
    const QString caption = window_->windowTitle();
    QVERIFY2(caption.startsWith(designed), qPrintable(caption));
    const QString saving = caption.mid(designed.size());
    if (sign.isEmpty()) {
        QCOMPARE(saving, QStringLiteral("（无法读取：不是支持的图片格式）"));
        return;
    }
    // The expected text is derived from the source's size on disk.
    const qint64 sourceBytes = QFileInfo(path).size();
    QCOMPARE(saving, savingText(written, sourceBytes));
    // The caption holds the source size in KB with one decimal, then a signed percentage with one
    // decimal, inside full-width brackets. Group 1 captures the sign.
    const QRegularExpression shape(QStringLiteral("^（原 [0-9]+\\.[0-9]KB，([-+])[0-9]+\\.[0-9]%）$"));
    const QRegularExpressionMatch match = shape.match(saving);
    QVERIFY2(match.hasMatch(), qPrintable(saving));
    QCOMPARE(match.captured(1), sign);
}

QTEST_MAIN(ResultViewTest)
#include "result_view_test.moc"
