// Compression jobs end to end through the real engine: what the preview and
// caption show, which settings reach the engine, what is left in the
// temporary folder, and bursts of triggers.
#include "app_state.h"
#include "app_test_support.h"
#include "compression_job.h"
#include "velmora/convert.h"
#include "main_window.h"
#include "picture_box.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

class CompressionJobTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void conversionShowsTheResult();
    void failedJobsShowNothingAndKeepNothing_data();
    void failedJobsShowNothingAndKeepNothing();
    void settingsReachTheEngine_data();
    void settingsReachTheEngine();
    void eachJobReplacesThePreviousOutput();
    void burstOfTriggersEndsOnTheLastOne();
    void takenOutputNameIsNeitherFollowedNorDeleted();
    void closingWaitsForTheRunningConversion();

private:
    void compress(const QString& source);
    // The caption for a result of these bytes from the fixture.
    QString captionFor(const QByteArray& result) const;
    // What the engine's default encoder writes of `source` with these
    // settings, asked for directly, for comparison. The optimise switch
    // makes no difference to that encoder.
    QByteArray referenceJpeg(const QString& source, int grayscale, int quality, int optimise,
                             int smoothing);

    PrivateTmpdir tmpdir_;
    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<MainWindow> window_;
    QString fixture_;
};

void CompressionJobTest::initTestCase()
{
    QVERIFY(tmpdir_.isValid());
}

void CompressionJobTest::init()
{
    files_ = std::make_unique<QTemporaryDir>();
    QVERIFY(files_->isValid());
    fixture_ = files_->filePath(QStringLiteral("源图.jpg"));
    QVERIFY(writeJpegFixture(fixture_, QSize(64, 48)));
    state_ = std::make_unique<AppState>();
    window_ = std::make_unique<MainWindow>(*state_);
}

void CompressionJobTest::cleanup()
{
    closeAndRemoveLastOutput(window_, *state_, tmpdir_);
    files_.reset();
    state_.reset();
    QCOMPARE(tmpdir_.entries(), QStringList());
}

void CompressionJobTest::compress(const QString& source)
{
    state_->setSourcePath(source);
    window_->startCompressionJob();
    QVERIFY(waitForCompression(*window_));
}

QString CompressionJobTest::captionFor(const QByteArray& result) const
{
    return jobCaption(result.size()) + savingText(result.size(), QFileInfo(fixture_).size());
}

QByteArray CompressionJobTest::referenceJpeg(const QString& source, int grayscale, int quality,
                                             int optimise, int smoothing)
{
    const QString path = files_->filePath(QStringLiteral("reference.jpg"));
    QFile::remove(path);
    ConversionRequest request;
    request.sourcePath = QFile::encodeName(source).toStdString();
    request.destinationPath = QFile::encodeName(path).toStdString();
    request.grayscale = grayscale == 1;
    request.quality = quality;
    request.optimise = optimise != 0;
    request.smoothing = smoothing;
    if (convertImage(request).result != kConverted)
        return {};
    return readFileBytes(path);
}

void CompressionJobTest::conversionShowsTheResult()
{
    compress(fixture_);

    const QString output = state_->outputPath();
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{13}\\.jpg$"))
                .match(output.mid(tmpdir_.path().size()))
                .hasMatch());
    QVERIFY(output.startsWith(tmpdir_.path()));
    QCOMPARE(window_->shownOutputPath(), output);

    const QByteArray shown = window_->图片框1->picture();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown, readFileBytes(output));
    // The window's opening settings: quality 70, smoothing 10, colour, optimised.
    QCOMPARE(shown, referenceJpeg(fixture_, 0, 70, 1, 10));
    // That is the default encoder's, not the plain one ConvertToJpeg keeps.
    const QString plain = files_->filePath(QStringLiteral("plain.jpg"));
    QCOMPARE(ConvertToJpeg(QFile::encodeName(fixture_).constData(), QFile::encodeName(plain).constData(),
                           0, 70, 1, 10),
             int(kConverted));
    QVERIFY(shown != readFileBytes(plain));
    QCOMPARE(window_->图片框1->shownImage().size(), QSize(64, 48));
    QVERIFY(!window_->图片框1->shownImage().isGrayscale());
    QCOMPARE(window_->windowTitle(), captionFor(shown));
    // Only the owner may read what lands in a shared folder.
    QCOMPARE(QFile::permissions(output) & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
}

void CompressionJobTest::failedJobsShowNothingAndKeepNothing_data()
{
    QTest::addColumn<QString>("source"); // "fixture" stands for the JPEG fixture
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("smoothing");
    QTest::addColumn<QString>("cause"); // after the designed "0KB"
    const QString quality = QStringLiteral("（压缩率须为 1 到 100）");
    const QString smoothing = QStringLiteral("（柔化率须为 0 到 100）");
    QTest::newRow("no source yet") << "" << "70" << "10" << "（还没有图片）";
    QTest::newRow("missing file") << "/no/such/file.jpg" << "70" << "10" << "（找不到文件）";
    QTest::newRow("not a picture") << "text" << "70" << "10"
                                   << "（无法读取：不是支持的图片格式）";
    QTest::newRow("quality letters") << "fixture" << "abc" << "10" << quality;
    QTest::newRow("quality 0") << "fixture" << "0" << "10" << quality;
    QTest::newRow("quality 150") << "fixture" << "150" << "10" << quality;
    QTest::newRow("quality empty") << "fixture" << "" << "10" << quality;
    QTest::newRow("smoothing 101") << "fixture" << "70" << "101" << smoothing;
    QTest::newRow("smoothing negative") << "fixture" << "70" << "-1" << smoothing;
}

void CompressionJobTest::failedJobsShowNothingAndKeepNothing()
{
    QFETCH(QString, source);
    QFETCH(QString, quality);
    QFETCH(QString, smoothing);
    QFETCH(QString, cause);
    if (source == QLatin1String("fixture")) {
        source = fixture_;
    } else if (source == QLatin1String("text")) {
        source = files_->filePath(QStringLiteral("notes.jpg"));
        QFile notes(source);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("just some words, no picture\n");
    }
    // A good result first, so that the failure has something to replace.
    compress(fixture_);
    const QString previousOutput = state_->outputPath();
    QVERIFY(QFile::exists(previousOutput));

    window_->编辑框1->setText(quality);
    window_->编辑框2->setText(smoothing);
    compress(source);

    QCOMPARE(window_->图片框1->pictureSize(), 0);
    QVERIFY(window_->图片框1->shownImage().isNull());
    QCOMPARE(window_->windowTitle(), QStringLiteral("Velmora  -  文件大小：0KB") + cause);
    QCOMPARE(window_->shownOutputPath(), QString());
    QCOMPARE(state_->outputPath(), QString());
    QVERIFY(!QFile::exists(previousOutput));
    QCOMPARE(tmpdir_.stampJpegs(), QStringList());
}

void CompressionJobTest::settingsReachTheEngine_data()
{
    QTest::addColumn<QString>("qualityText");
    QTest::addColumn<QString>("smoothingText");
    QTest::addColumn<bool>("grayscale");
    QTest::addColumn<bool>("optimise");
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("smoothing");
    QTest::newRow("full-width quality") << "７０" << "10" << false << true << 70 << 10;
    QTest::newRow("low quality") << "30" << "10" << false << true << 30 << 10;
    QTest::newRow("no smoothing") << "70" << "0" << false << true << 70 << 0;
    QTest::newRow("grayscale") << "70" << "5" << true << true << 70 << 5;
    QTest::newRow("optimise off, read by the next trigger")
        << "70" << "11" << false << false << 70 << 11;
    QTest::newRow("both at the top") << "100" << "100" << true << false << 100 << 100;
    QTest::newRow("quality at the bottom") << " 1" << "10" << false << true << 1 << 10;
}

void CompressionJobTest::settingsReachTheEngine()
{
    QFETCH(QString, qualityText);
    QFETCH(QString, smoothingText);
    QFETCH(bool, grayscale);
    QFETCH(bool, optimise);
    QFETCH(int, quality);
    QFETCH(int, smoothing);
    compress(fixture_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));

    if (window_->选择框2->isChecked() != optimise)
        QTest::mouseClick(window_->选择框2, Qt::LeftButton);
    if (window_->选择框1->isChecked() != grayscale)
        QTest::mouseClick(window_->选择框1, Qt::LeftButton);
    window_->编辑框1->setText(qualityText);
    window_->编辑框2->setText(smoothingText);
    QVERIFY(waitForCompression(*window_));

    const QByteArray expected =
        referenceJpeg(fixture_, grayscale ? 1 : 0, quality, optimise ? 1 : 0, smoothing);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(window_->图片框1->picture(), expected);
    QCOMPARE(window_->图片框1->shownImage().isGrayscale(), grayscale);
    QCOMPARE(window_->windowTitle(), captionFor(expected));
}

void CompressionJobTest::eachJobReplacesThePreviousOutput()
{
    compress(fixture_);
    const QString first = state_->outputPath();
    window_->编辑框1->setText(QStringLiteral("40"));
    QVERIFY(waitForCompression(*window_));
    const QString second = state_->outputPath();

    QVERIFY(!second.isEmpty());
    QVERIFY(!QFile::exists(first) || first == second);
    QVERIFY(QFile::exists(second));
    QCOMPARE(tmpdir_.stampJpegs().size(), 1);
    QCOMPARE(window_->图片框1->picture(), readFileBytes(second));
}

void CompressionJobTest::burstOfTriggersEndsOnTheLastOne()
{
    compress(fixture_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // Many triggers while jobs run, some changing the picture's kind too;
    // no waiting in between.
    for (int quality = 5; quality <= 59; ++quality) {
        window_->编辑框1->setText(QString::number(quality));
        if (quality % 10 == 0)
            QTest::mouseClick(window_->选择框1, Qt::LeftButton);
        if (quality % 7 == 0)
            window_->编辑框2->setText(QString::number(quality / 7));
    }
    QVERIFY(waitForCompression(*window_));

    // 选择框1 was clicked five times, so it ends checked.
    QVERIFY(window_->选择框1->isChecked());
    const QByteArray expected = referenceJpeg(fixture_, 1, 59, 1, 8);
    QCOMPARE(window_->图片框1->picture(), expected);
    QCOMPARE(window_->windowTitle(), captionFor(expected));
    // The preview shows a file that still exists, and it is the only output.
    QCOMPARE(window_->shownOutputPath(), state_->outputPath());
    QCOMPARE(readFileBytes(window_->shownOutputPath()), expected);
    QCOMPARE(tmpdir_.stampJpegs().size(), 1);
}

void CompressionJobTest::takenOutputNameIsNeitherFollowedNorDeleted()
{
    // Someone else holds every name the next seconds can give, as links to
    // a file of theirs.
    const QString victim = files_->filePath(QStringLiteral("victim.txt"));
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    // A 13-digit stamp counts milliseconds, so the coming names are
    // consecutive numbers. Planting runs ahead of the clock until it is ten
    // seconds in front, time enough for a job to start on a busy machine or
    // under a sanitizer; it starts a second back to cover two clock
    // readings that straddle a second.
    const QByteArray target = QFile::encodeName(victim);
    QStringList planted;
    qint64 stamp = makeTimeStampName().toLongLong() - 1000;
    while (planted.size() % 256 != 0 || stamp < makeTimeStampName().toLongLong() + 10000) {
        QVERIFY2(planted.size() < 200000, "planting cannot keep ahead of the clock");
        const QString name = tmpdir_.path() + QString::number(stamp++) + ".jpg";
        QCOMPARE(::symlink(target.constData(), QFile::encodeName(name).constData()), 0);
        planted << name;
    }

    compress(fixture_);
    // The job took its name before now, so from a planted one.
    QVERIFY2(makeTimeStampName().toLongLong() < stamp, "the job started after the planted names");
    QCOMPARE(window_->图片框1->pictureSize(), 0);
    QCOMPARE(window_->windowTitle(), QStringLiteral("Velmora  -  文件大小：0KB（无法写入压缩结果）"));
    // Nothing remembered, so the next job will not delete the taken name.
    QCOMPARE(state_->outputPath(), QString());
    QCOMPARE(readFileBytes(victim), QByteArray("precious"));
    // Every planted link is still there, and goes now.
    qsizetype linksRemoved = 0;
    for (const QString& name : planted) {
        const QByteArray path = QFile::encodeName(name);
        struct stat entry;
        if (::lstat(path.constData(), &entry) == 0 && S_ISLNK(entry.st_mode)
            && ::unlink(path.constData()) == 0)
            ++linksRemoved;
    }
    QCOMPARE(linksRemoved, planted.size());
}

void CompressionJobTest::closingWaitsForTheRunningConversion()
{
    const QString large = files_->filePath(QStringLiteral("large.jpg"));
    QVERIFY(writeJpegFixture(large, QSize(1200, 900)));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    state_->setSourcePath(large);
    window_->startCompressionJob();
    // The job names its output as it starts: from then on it is running.
    QVERIFY(QTest::qWaitFor([this] { return !tmpdir_.stampJpegs().isEmpty(); }, 120000));
    window_->编辑框1->setText(QStringLiteral("50"));
    window_->close();
    QVERIFY(!window_->isVisible());

    window_.reset();
    // The conversion that ran was finished, not cut off, and its file is the
    // one the state names; the one waiting behind it may have been dropped.
    // cleanup() checks that nothing else is left.
    const QString output = state_->outputPath();
    QCOMPARE(tmpdir_.stampJpegs(), QStringList{output.mid(tmpdir_.path().size())});
    QCOMPARE(QImage(output).size(), QSize(1200, 900));
    QCOMPARE(tmpdir_.pixelStoreFiles(), QStringList());
    window_ = std::make_unique<MainWindow>(*state_);
}

QTEST_MAIN(CompressionJobTest)
#include "compression_job_test.moc"
