// Several pictures in one window: named together on the command line or a
// folder open the batch list, one row a picture, measured with the bar's
// settings on worker threads; "Save all" writes every result into a folder
// or beside the sources, keeping their dates and never replacing a source.
#include "app_state.h"
#include "app_test_support.h"
#include "batch/batch_list.h"
#include "format_fixtures.h"
#include "image_fixtures.h"
#include "main_window.h"
#include "picture_box.h"
#include "startup.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kStatus = 4;
// 2020-01-02 03:04:05 UTC, the sources' modification time.
constexpr time_t kSourceTime = 1577934245;

} // namespace

class BatchListTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void severalArgumentsOpenOneListAndSaveAllIntoAFolder();
    void savingBesideTheSourcesNeverReplacesThem();
    void aFolderListsItsPictures();
    void otherSettingsMeasureAgain();
    void oneArgumentKeepsTheDesignedView();

private:
    // a.png, b.jpg and c.tif of different sizes, dated kSourceTime.
    QStringList writeThreePictures();
    void waitForBatch();
    void setSourceTime(const QString& path);

    PrivateTmpdir tmpdir_;
    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<MainWindow> window_;
    QStringList messages_;
};

void BatchListTest::initTestCase()
{
    QVERIFY(tmpdir_.isValid());
}

void BatchListTest::init()
{
    files_ = std::make_unique<QTemporaryDir>();
    QVERIFY(files_->isValid());
    state_ = std::make_unique<AppState>();
    window_ = std::make_unique<MainWindow>(*state_);
    messages_.clear();
    window_->desktop.showMessage = [this](QMessageBox::Icon, const QString& text) {
        messages_ << text;
    };
    // Not shown: painting the list's header makes Qt's raster engine use a
    // thread pool that ThreadSanitizer cannot see into; the list and the
    // view are laid out all the same.
}

void BatchListTest::cleanup()
{
    waitForBatch();
    closeAndRemoveLastOutput(window_, *state_, tmpdir_);
    files_.reset();
    state_.reset();
    QCOMPARE(tmpdir_.entries(), QStringList());
}

void BatchListTest::setSourceTime(const QString& path)
{
    const struct utimbuf times{kSourceTime, kSourceTime};
    QCOMPARE(::utime(QFile::encodeName(path).constData(), &times), 0);
}

QStringList BatchListTest::writeThreePictures()
{
    const QString a = files_->filePath(QStringLiteral("a.png"));
    const QString b = files_->filePath(QStringLiteral("b.jpg"));
    const QString c = files_->filePath(QStringLiteral("c.tif"));
    writeFileBytes(a.toStdString(), makePng(makeGrainyPicture(160, 120)));
    // With an author in its XMP, which "keep the photo details" carries.
    const std::string xmp =
        std::string("http://ns.adobe.com/xap/1.0/") + '\0' +
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator><rdf:Seq><rdf:li>Ann</rdf:li>"
        "</rdf:Seq></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta>";
    writeJpegFixture(b.toStdString(), makeGrainyPicture(120, 90),
                     {.quality = 98, .markers = {{0xE1, std::vector<uint8_t>(xmp.begin(), xmp.end())}}});
    writeTiff(c.toStdString(), {makeGradientPicture(96, 64)});
    for (const QString& path : {a, b, c})
        setSourceTime(path);
    return {a, b, c};
}

void BatchListTest::waitForBatch()
{
    QVERIFY(QTest::qWaitFor([this] { return !window_->isBatchRunning(); }, 120000));
}

void BatchListTest::severalArgumentsOpenOneListAndSaveAllIntoAFolder()
{
    const QStringList sources = writeThreePictures();
    onWindowCreated(*window_, *state_, sources);
    BatchList* list = window_->batchList;
    QVERIFY(!list->isHidden());
    QCOMPARE(list->rowCount(), 3);
    waitForBatch();
    QVERIFY(waitForCompression(*window_));
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(list->cell(row, 0), QFileInfo(sources[row]).fileName());
        QCOMPARE(list->cell(row, kStatus), QStringLiteral("完成"));
        QVERIFY(!list->cell(row, 2).isEmpty());
        QVERIFY(list->cell(row, 3).startsWith(QLatin1Char('-')));
    }
    QVERIFY2(list->totalText().startsWith(QStringLiteral("3 / 3 张，")),
             qPrintable(list->totalText()));
    // The first row is in the live view, below the list.
    QCOMPARE(state_->sourcePath(), sources[0]);
    QVERIFY(window_->图片框1->pictureSize() > 0);
    QVERIFY(window_->图片框1->geometry().top() >= list->geometry().bottom());

    // Picking another row shows that picture.
    list->selectRow(2);
    QVERIFY(waitForCompression(*window_));
    QCOMPARE(state_->sourcePath(), sources[2]);

    const QString folder = files_->filePath(QStringLiteral("out"));
    window_->desktop.chooseBatchDestination = [folder] { return BatchDestination{true, folder, true}; };
    window_->saveAllBatch();
    waitForBatch();
    QCOMPARE(messages_, QStringList());
    for (int row = 0; row < 3; ++row) {
        const QString saved =
            QDir(folder).filePath(QFileInfo(sources[row]).completeBaseName() + QStringLiteral(".jpg"));
        QVERIFY2(list->cell(row, kStatus).contains(saved), qPrintable(list->cell(row, kStatus)));
        QImage written;
        QVERIFY(written.load(saved, "JPEG"));
        QCOMPARE(written.size(), (QList<QSize>{{160, 120}, {120, 90}, {96, 64}}[row]));
        QCOMPARE(QFileInfo(saved).lastModified().toSecsSinceEpoch(), qint64(kSourceTime));
    }
    const auto hasXmp = [](const QString& path) {
        const std::vector<std::string> markers = jpegMarkers(path.toStdString());
        return std::find(markers.begin(), markers.end(), "APP1 http://ns.adobe.com/xap/1.0/") != markers.end();
    };
    QVERIFY(hasXmp(QDir(folder).filePath(QStringLiteral("b.jpg"))));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);
}

void BatchListTest::savingBesideTheSourcesNeverReplacesThem()
{
    const QStringList sources = writeThreePictures();
    QList<QByteArray> original;
    for (const QString& source : sources)
        original << readFileBytes(source);
    // b.jpg's own name beside it would be the source itself; a suffix keeps
    // them apart.
    window_->openBatch(sources);
    waitForBatch();
    window_->desktop.chooseBatchDestination = [] { return BatchDestination{true, QString()}; };
    window_->saveAllBatch();
    waitForBatch();
    for (int row = 0; row < 3; ++row) {
        const QString saved = files_->filePath(QFileInfo(sources[row]).completeBaseName()
                                               + QLatin1String(kBatchSuffix) + QStringLiteral(".jpg"));
        QVERIFY2(QFileInfo::exists(saved), qPrintable(saved));
        QCOMPARE(readFileBytes(sources[row]), original[row]);
        // Metadata only when asked for.
        for (const std::string& marker : jpegMarkers(saved.toStdString()))
            QVERIFY2(marker.rfind("APP1", 0) != 0, marker.c_str());
    }

    // Again: the results of the first save exist, and are not replaced.
    const QString firstSaved = files_->filePath(QStringLiteral("a") + QLatin1String(kBatchSuffix)
                                                + QStringLiteral(".jpg"));
    const QByteArray firstBytes = readFileBytes(firstSaved);
    window_->编辑框1->setText(QStringLiteral("20"));
    waitForBatch();
    window_->saveAllBatch();
    waitForBatch();
    QCOMPARE(readFileBytes(firstSaved), firstBytes);
    for (int row = 0; row < 3; ++row) {
        QVERIFY(!window_->batchList->cell(row, kStatus).startsWith(QStringLiteral("已保存")));
        QCOMPARE(readFileBytes(sources[row]), original[row]);
    }
    // A cancelled choice writes nothing.
    window_->desktop.chooseBatchDestination = [] { return BatchDestination{}; };
    window_->saveAllBatch();
    QVERIFY(!window_->isBatchRunning());
}

void BatchListTest::aFolderListsItsPictures()
{
    writeThreePictures();
    writeFileBytes(files_->filePath(QStringLiteral("notes.txt")).toStdString(), {'h', 'i'});
    QVERIFY(QDir(files_->path()).mkdir(QStringLiteral("inner")));
    onWindowCreated(*window_, *state_, {files_->path()});
    BatchList* list = window_->batchList;
    QVERIFY(!list->isHidden());
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(list->cell(0, 0), QStringLiteral("a.png"));
    QCOMPARE(list->cell(2, 0), QStringLiteral("c.tif"));
    waitForBatch();
}

// The rows follow the bar: a lower quality measures every picture again,
// smaller.
void BatchListTest::otherSettingsMeasureAgain()
{
    window_->openBatch(writeThreePictures());
    waitForBatch();
    BatchList* list = window_->batchList;
    const QString before = list->cell(0, 2);
    window_->编辑框1->setText(QStringLiteral("10"));
    waitForBatch();
    QVERIFY(waitForCompression(*window_));
    QCOMPARE(list->doneCount(), 3);
    QVERIFY(list->cell(0, 2).section(QLatin1Char(' '), 0, 0).toDouble()
            < before.section(QLatin1Char(' '), 0, 0).toDouble());
}

void BatchListTest::oneArgumentKeepsTheDesignedView()
{
    const QStringList sources = writeThreePictures();
    onWindowCreated(*window_, *state_, {sources[0]});
    QVERIFY(window_->batchList->isHidden());
    QVERIFY(waitForCompression(*window_));
    QCOMPARE(window_->图片框1->geometry(),
             QRect(-1, -1, window_->width() + MainWindow::kFrameWidth - 4,
                   window_->height() + MainWindow::kFrameHeight - 70));
}

QTEST_MAIN(BatchListTest)
#include "batch_list_test.moc"
