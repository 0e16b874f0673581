// The window itself: its controls in place, the layout rule, the size
// boxes, the percent arrows, Esc and dropped files.
#include "app_state.h"
#include "app_test_support.h"
#include "batch/batch_list.h"
#include "compression_job.h"
#include "main_window.h"
#include "picture_box.h"
#include "picture_preview.h"
#include "startup.h"
#include "up_down_arrows.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <memory>

namespace {

// The colours shownBackground is compared with: silver for locked size boxes and the button, white
// for editable boxes.
const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kWhite(0xFF, 0xFF, 0xFF);

// The colour a control shows just inside its frame.
QColor shownBackground(QWidget* widget)
{
    // grab() paints a widget that has not been shown, so colours can be checked before show(); the
    // sample sits two pixels in from the left edge at half height.
    return widget->grab().toImage().pixelColor(2, widget->height() / 2);
}

} // namespace

// Each test gets a fresh AppState and MainWindow from init, and cleanup checks that every job has
// ended and left nothing in tmpdir_.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlsInPlace_data();
    void controlsInPlace();
    void openingState();
    void layoutFollowsTheSize_data();
    void layoutFollowsTheSize();
    void startUpLocksTheSizeBoxes();
    void sizeBoxUnlocksOnDoubleClickAndLocksOnFocusLoss();
    void percentArrows_data();
    void percentArrows();
    void typingInPercentBoxesStartsJobs();
    void optimiseSwitchAloneStartsNoJob();
    void escapeClosesTheWindow();
    void droppedFiles_data();
    void droppedFiles();
    void dropsOtherThanLocalFilesAreRefused_data();
    void dropsOtherThanLocalFilesAreRefused();
    void previewPaintsCentred();

private:
    // Needed wherever focus changes or key clicks must reach the window's controls.
    void showActive();

    PrivateTmpdir tmpdir_;
    std::unique_ptr<AppState> state_;
    // Built from *state_ in init and reset before it in cleanup.
    std::unique_ptr<MainWindow> window_;
};

void MainWindowTest::initTestCase()
{
    QVERIFY(tmpdir_.isValid());
}

void MainWindowTest::init()
{
    // A fresh state each test keeps one test's source path, switches or size boxes out of the
    // next.
    state_ = std::make_unique<AppState>();
    window_ = std::make_unique<MainWindow>(*state_);
}

void MainWindowTest::cleanup()
{
    // Any job a test started must end before the window is destroyed; a false result fails the
    // test.
    QVERIFY(waitForCompression(*window_));
    // The window goes first, since it was built from *state_.
    window_.reset();
    // No test here gives the window a readable source, so no job may keep a
    // file: neither a pixel store nor an empty output.
    QCOMPARE(tmpdir_.entries(), QStringList());
    state_.reset();
}

void MainWindowTest::showActive()
{
    window_->show();
    // Showing alone does not give the window keyboard focus; the wait makes sure later focus and
    // key events arrive.
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void MainWindowTest::controlsInPlace_data()
{
    // Places are geometry within the parent; the text is compared only for labels, line edits and
    // buttons.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    // The label's text includes a CR LF pair, compared exactly.
    QTest::newRow("透明标签2") << "透明标签2" << "外形框1" << QRect(89, 3, 32, 13) << "宽度\r\n";
    QTest::newRow("透明标签3") << "透明标签3" << "外形框1" << QRect(89, 17, 32, 13) << "高度";
    QTest::newRow("编辑框3") << "编辑框3" << "外形框1" << QRect(121, 1, 49, 16) << "";
    QTest::newRow("编辑框4") << "编辑框4" << "外形框1" << QRect(121, 16, 49, 16) << "";
    // 编辑框1 and 编辑框2 lie within this label's rectangle, which runs from x 181 to 477.
    QTest::newRow("透明标签1") << "透明标签1" << "外形框1" << QRect(181, 6, 296, 18)
                               << "压缩率        %   柔化率        %  ";
    QTest::newRow("编辑框1") << "编辑框1" << "外形框1" << QRect(217, 5, 26, 20) << "70";
    QTest::newRow("编辑框2") << "编辑框2" << "外形框1" << QRect(326, 5, 26, 20) << "10";
    // Each arrow pair sits right beside its box: 217 + 26 = 243 and 326 + 26 = 352.
    QTest::newRow("quality arrows") << "qualityArrows" << "外形框1" << QRect(243, 5, 18, 20) << "";
    QTest::newRow("smoothing arrows") << "smoothingArrows" << "外形框1" << QRect(352, 5, 18, 20)
                                      << "";
    QTest::newRow("选择框2") << "选择框2" << "外形框1" << QRect(394, 3, 75, 13) << "压缩优化";
    QTest::newRow("选择框1") << "选择框1" << "外形框1" << QRect(394, 18, 75, 13) << "灰度图片";
    QTest::newRow("按钮1") << "按钮1" << "外形框1" << QRect(470, 1, 111, 31) << "保存图片";
}

void MainWindowTest::controlsInPlace()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    // Controls are found by object name, so renaming one breaks these rows.
    auto* control = window_->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->geometry(), place);
    // Controls of none of these types are checked only for parent and place; the arrow rows expect
    // empty text either way.
    if (auto* label = qobject_cast<QLabel*>(control))
        QCOMPARE(label->text(), text);
    else if (auto* box = qobject_cast<QLineEdit*>(control))
        QCOMPARE(box->text(), text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        QCOMPARE(button->text(), text);
}

void MainWindowTest::openingState()
{
    QCOMPARE(window_->objectName(), QStringLiteral("窗口"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("Velmora"));
    // The window is not shown here; this is the size the constructor sets.
    QCOMPARE(window_->size(), QSize(490, 566));
    QCOMPARE(window_->图片框1->objectName(), QStringLiteral("图片框1"));
    QCOMPARE(window_->图片框1->pictureSize(), 0);
    QCOMPARE(window_->外形框1->objectName(), QStringLiteral("外形框1"));
    QVERIFY(window_->选择框2->isChecked());
    QVERIFY(!window_->选择框1->isChecked());
    // 编辑框1 is editable and white from the start, while the button is silver.
    QCOMPARE(shownBackground(window_->编辑框1), kWhite);
    QCOMPARE(shownBackground(window_->按钮1), kSilver);
    QVERIFY(!window_->isCompressing());
    // Drops are taken only once start-up has registered the window.
    QVERIFY(!window_->acceptDrops());
}

void MainWindowTest::layoutFollowsTheSize_data()
{
    // The preview is (-1, -1, width + 4, height - 32) and the bar stays 581x33 at (width - 577,
    // height - 33): for 490x566 that is -87 and 533, right where the preview's bottom edge ends; a
    // narrow window pushes the bar to negative x.
    QTest::addColumn<QSize>("clientSize");
    QTest::addColumn<QRect>("picture");
    QTest::addColumn<QRect>("panel");
    QTest::newRow("opening size") << QSize(490, 566) << QRect(-1, -1, 494, 534)
                                  << QRect(-87, 533, 581, 33);
    QTest::newRow("wider and taller") << QSize(800, 600) << QRect(-1, -1, 804, 568)
                                      << QRect(223, 567, 581, 33);
    QTest::newRow("narrower than the bar") << QSize(300, 200) << QRect(-1, -1, 304, 168)
                                           << QRect(-277, 167, 581, 33);
}

void MainWindowTest::layoutFollowsTheSize()
{
    QFETCH(QSize, clientSize);
    QFETCH(QRect, picture);
    QFETCH(QRect, panel);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // QTRY_COMPARE waits for the resize to take effect before the geometry is read.
    window_->resize(clientSize);
    QTRY_COMPARE(window_->图片框1->geometry(), picture);
    QCOMPARE(window_->外形框1->geometry(), panel);
}

void MainWindowTest::startUpLocksTheSizeBoxes()
{
    // Start-up with no arguments; without it drops stay off, as openingState shows.
    onWindowCreated(*window_, *state_, {});
    for (QLineEdit* box : {window_->编辑框3, window_->编辑框4}) {
        QVERIFY(box->isReadOnly());
        // Locked boxes turn silver, the same colour as the button.
        QCOMPARE(shownBackground(box), kSilver);
    }
    QVERIFY(window_->acceptDrops());
    // Without an argument nothing is compressed.
    QVERIFY(!window_->isCompressing());
    QCOMPARE(window_->windowTitle(), QStringLiteral("Velmora"));
}

void MainWindowTest::sizeBoxUnlocksOnDoubleClickAndLocksOnFocusLoss()
{
    onWindowCreated(*window_, *state_, {});
    showActive();
    QLineEdit* box = window_->编辑框3;
    // The box is still read-only, so the key press leaves it empty.
    QTest::keyClicks(box, QStringLiteral("9"));
    QCOMPARE(box->text(), QString());

    QTest::mouseDClick(box, Qt::LeftButton);
    QVERIFY(!box->isReadOnly());
    QCOMPARE(shownBackground(box), kWhite);
    box->setFocus();
    // Only digits and minus signs are kept: "12ab-3 x" becomes "12-3".
    QTest::keyClicks(box, QStringLiteral("12ab-3 x"));
    QCOMPARE(box->text(), QStringLiteral("12-3"));
    // Unlocking is per box; 编辑框4 stays read-only.
    QVERIFY(window_->编辑框4->isReadOnly());

    window_->编辑框1->setFocus();
    // Focus leaving the box locks it; QTRY_VERIFY waits for the focus change to be handled.
    QTRY_VERIFY(box->isReadOnly());
    QCOMPARE(shownBackground(box), kSilver);
    QCOMPARE(box->text(), QStringLiteral("12-3"));
    // Locked with a new value: a job fits the (empty) source into it.
    QCOMPARE(window_->requestedBox(), QSize(12, 0));
    QVERIFY(window_->isCompressing());
    QVERIFY(waitForCompression(*window_));
    // With no source loaded, the job ends with a size of 0 and the caption adds that cause.
    QCOMPARE(window_->windowTitle(), QStringLiteral("Velmora  -  文件大小：0KB（还没有图片）"));

    // Unlocked and locked again with the value the last job used: no job.
    QTest::mouseDClick(box, Qt::LeftButton);
    box->setFocus();
    // End, "4" and Backspace cancel out, so the box was edited yet its value stays "12-3".
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, QStringLiteral("4"));
    QTest::keyClick(box, Qt::Key_Backspace);
    window_->编辑框1->setFocus();
    QTRY_VERIFY(box->isReadOnly());
    // No job starts, so isCompressing is false at once, with no wait.
    QVERIFY(!window_->isCompressing());
}

void MainWindowTest::percentArrows_data()
{
    // Each pair steps its own box by one with the same wrap as steppedPercentText: 100 up gives 0,
    // 0 down gives 100, letters down give 100.
    QTest::addColumn<QString>("arrows");
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("after");
    QTest::newRow("quality up") << "qualityArrows" << "编辑框1" << "70" << true << "71";
    QTest::newRow("quality up from 100") << "qualityArrows" << "编辑框1" << "100" << true << "0";
    QTest::newRow("quality down from 0") << "qualityArrows" << "编辑框1" << "0" << false
                                         << "100";
    QTest::newRow("smoothing down") << "smoothingArrows" << "编辑框2" << "10" << false << "9";
    QTest::newRow("smoothing down on letters") << "smoothingArrows" << "编辑框2" << "abc"
                                               << false << "100";
}

void MainWindowTest::percentArrows()
{
    QFETCH(QString, arrows);
    QFETCH(QString, boxName);
    QFETCH(QString, before);
    QFETCH(bool, up);
    QFETCH(QString, after);
    showActive();
    auto* box = window_->findChild<QLineEdit*>(boxName);
    auto* pair = window_->findChild<UpDownArrows*>(arrows);
    QVERIFY(box && pair);
    // setText is a change like typing and starts a job, which must end first so the job checked
    // below belongs to the arrows.
    box->setText(before);
    QVERIFY(waitForCompression(*window_));
    // Focus is moved off the box so that the arrows handing it back can be seen.
    window_->按钮1->setFocus();

    QTest::mouseClick(up ? pair->upButton() : pair->downButton(), Qt::LeftButton);
    QCOMPARE(box->text(), after);
    // The new text is left all selected, so typing replaces it.
    QCOMPARE(box->selectedText(), after);
    // Focus arrives through an event, so QTRY waits for it.
    QTRY_VERIFY(box->hasFocus());
    // The written text is a change like typing: it compresses the (empty)
    // source with the new value.
    QVERIFY(window_->isCompressing());
    QVERIFY(waitForCompression(*window_));
    QCOMPARE(window_->windowTitle(), QStringLiteral("Velmora  -  文件大小：0KB（还没有图片）"));
}

void MainWindowTest::typingInPercentBoxesStartsJobs()
{
    showActive();
    for (QLineEdit* box : {window_->编辑框1, window_->编辑框2}) {
        // The title is reset before each step so the caption below proves a new job ran rather
        // than an earlier one.
        window_->setWindowTitle(QStringLiteral("Velmora"));
        box->setFocus();
        // Backspace turns "70" into "7" and "10" into "1", a text change that starts a job at
        // once.
        QTest::keyClick(box, Qt::Key_Backspace);
        QVERIFY(window_->isCompressing());
        QVERIFY(waitForCompression(*window_));
        QCOMPARE(window_->windowTitle(), QStringLiteral("Velmora  -  文件大小：0KB（还没有图片）"));
    }
    window_->setWindowTitle(QStringLiteral("Velmora"));
    // Checking 选择框1 also starts a job, unlike 选择框2 in the next test.
    QTest::mouseClick(window_->选择框1, Qt::LeftButton);
    QVERIFY(window_->选择框1->isChecked());
    QVERIFY(waitForCompression(*window_));
    QCOMPARE(window_->windowTitle(), QStringLiteral("Velmora  -  文件大小：0KB（还没有图片）"));
}

void MainWindowTest::optimiseSwitchAloneStartsNoJob()
{
    showActive();
    QTest::mouseClick(window_->选择框2, Qt::LeftButton);
    // 选择框2 starts checked, so the click unchecks it; the unchanged title shows no job ran.
    QVERIFY(!window_->选择框2->isChecked());
    QVERIFY(!window_->isCompressing());
    QCOMPARE(window_->windowTitle(), QStringLiteral("Velmora"));
}

void MainWindowTest::escapeClosesTheWindow()
{
    showActive();
    // Esc pressed inside a box hides the whole window, not just the box.
    QTest::keyClick(window_->编辑框1, Qt::Key_Escape);
    QVERIFY(!window_->isVisible());
}

void MainWindowTest::droppedFiles_data()
{
    // Every path names a missing file, so each drop runs a job that ends with the not-found cause;
    // target is the child the drop is sent to, so any of these controls must accept it.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("source");
    QTest::newRow("one file on the preview")
        << "图片框1" << QStringList{"/no/such/照片.png"} << "/no/such/照片.png";
    QTest::newRow("one file on the bar")
        << "外形框1" << QStringList{"/no/such/a.jpg"} << "/no/such/a.jpg";
    QTest::newRow("one file on a percent box")
        << "编辑框1" << QStringList{"/no/such/a.jpg"} << "/no/such/a.jpg";
    // Several open the batch list, whose first row is shown.
    QTest::newRow("two files at once")
        << "图片框1" << QStringList{"/no/such/a.jpg", "/no/such/b c.bmp"} << "/no/such/a.jpg";
}

void MainWindowTest::droppedFiles()
{
    QFETCH(QString, target);
    QFETCH(QStringList, paths);
    QFETCH(QString, source);
    // Turns drops on, as openingState shows they start off.
    onWindowCreated(*window_, *state_, {});
    // Several open the list unseen: painting its header makes Qt's raster
    // engine use a thread pool that ThreadSanitizer cannot see into.
    if (paths.size() == 1) {
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    auto* widget = window_->findChild<QWidget*>(target);
    QVERIFY(widget);

    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPointF inside(widget->width() / 2.0, widget->height() / 2.0);
    // A drop counts only after its enter event was accepted, so both are sent and checked.
    QDragEnterEvent enter(inside.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    QVERIFY(drop.isAccepted());

    // With several paths the first becomes the source shown in the window.
    QCOMPARE(state_->sourcePath(), source);
    QVERIFY(window_->isCompressing());
    QVERIFY(waitForCompression(*window_));
    // No file has that name: an empty preview, a size of 0 and the cause.
    QCOMPARE(window_->图片框1->pictureSize(), 0);
    QCOMPARE(window_->windowTitle(), QStringLiteral("Velmora  -  文件大小：0KB（找不到文件）"));
    // The batch list opens only for more than one path.
    QCOMPARE(window_->batchList->isHidden(), paths.size() == 1);
    if (paths.size() > 1) {
        // Waits up to 120 seconds for the batch to finish before reading its rows.
        QVERIFY(QTest::qWaitFor([this] { return !window_->isBatchRunning(); }, 120000));
        QCOMPARE(window_->batchList->rowCount(), paths.size());
        // Column 4 holds each row's cause, the same text the caption ends with.
        for (int row = 0; row < paths.size(); ++row)
            QCOMPARE(window_->batchList->cell(row, 4), QStringLiteral("（找不到文件）"));
    }
}

void MainWindowTest::dropsOtherThanLocalFilesAreRefused_data()
{
    // One web link among local files refuses the whole drop, and plain text that looks like a path
    // is not taken as one.
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::newRow("web link") << QList<QUrl>{QUrl("https://example.org/a.jpg")} << "";
    QTest::newRow("file and web link")
        << QList<QUrl>{QUrl::fromLocalFile("/no/a.jpg"), QUrl("https://example.org/b.jpg")}
        << "";
    QTest::newRow("plain text") << QList<QUrl>{} << "/no/such/a.jpg";
}

void MainWindowTest::dropsOtherThanLocalFilesAreRefused()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    onWindowCreated(*window_, *state_, {});
    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isEmpty())
        data.setText(text);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    // Sent to the window itself at (10, 10).
    QApplication::sendEvent(window_.get(), &enter);
    QVERIFY(!enter.isAccepted());
    // The drop is sent even though enter was refused, to show it changes nothing by itself.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &drop);
    QCOMPARE(state_->sourcePath(), QString());
    QVERIFY(!window_->isCompressing());
}

void MainWindowTest::previewPaintsCentred()
{
    PictureBox* box = window_->图片框1;
    QImage small(20, 10, QImage::Format_RGB32);
    small.fill(Qt::red);
    // The PNG is encoded into memory; the inner scope closes the buffer before bytes is used.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(small.save(&buffer, "PNG"));
    }
    // The preview is decoded for the box's contents size and handed over together with the raw
    // bytes.
    box->setPicture(bytes, decodePreview(bytes, box->contentsRect().size()));
    // The box keeps the bytes as given, apart from the decoded image, which stays at its natural
    // 20x10.
    QCOMPARE(box->picture(), bytes);
    QCOMPARE(box->shownImage().size(), QSize(20, 10));

    const QImage shown = box->grab().toImage();
    const QRect area = box->contentsRect();
    // Smaller than the box: natural size, in its middle.
    const QRect expected(area.x() + (area.width() - 20) / 2, area.y() + (area.height() - 10) / 2, 20, 10);
    QCOMPARE(shown.pixelColor(expected.center()), QColor(Qt::red));
    // Points two pixels outside the expected rectangle are not red, so the picture was neither
    // enlarged nor moved.
    QVERIFY(shown.pixelColor(expected.topLeft() - QPoint(2, 2)) != QColor(Qt::red));
    QVERIFY(shown.pixelColor(expected.bottomRight() + QPoint(2, 2)) != QColor(Qt::red));

    // Bytes that are no picture are kept and measured, but show nothing.
    box->setPicture("not a picture", decodePreview("not a picture", box->contentsRect().size()));
    // "not a picture" is 13 bytes; pictureSize counts the bytes held, not the decoded image.
    QCOMPARE(box->pictureSize(), 13);
    QVERIFY(box->shownImage().isNull());
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
