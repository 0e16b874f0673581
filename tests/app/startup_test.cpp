// What the window does once it exists: the first command-line argument
// becomes the source and is compressed, the size boxes lock, drops are taken.
#include "app_state.h"
#include "app_test_support.h"
#include "compression_job.h"
#include "main_window.h"
#include "picture_box.h"
#include "startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <memory>

// Each test gets a new AppState and MainWindow over a folder of 30×20 JPEG fixtures. While the
// test runs, that folder is the current directory, so relative arguments resolve inside it.
class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstArgumentIsCompressed_data();
    void firstArgumentIsCompressed();
    void withoutArgumentsNothingIsCompressed();
    void windowOpensCentred();

private:
    // Checked at the end of every cleanup, so each test must leave nothing in it.
    PrivateTmpdir tmpdir_;
    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<MainWindow> window_;
    // The working folder before any test ran. Cleanup returns to it, because init moves into the
    // files folder.
    QString startFolder_;
};

void StartupTest::initTestCase()
{
    QVERIFY(tmpdir_.isValid());
    startFolder_ = QDir::currentPath();
}

void StartupTest::init()
{
    files_ = std::make_unique<QTemporaryDir>();
    QVERIFY(files_->isValid());
    // The blank in the folder name gives the case of an absolute path that contains a space.
    QVERIFY(QDir(files_->path()).mkdir(QStringLiteral("with blank")));
    QVERIFY(writeJpegFixture(files_->filePath(QStringLiteral("with blank/a b.jpg")),
                             QSize(30, 20)));
    QVERIFY(writeJpegFixture(files_->filePath(QStringLiteral("plain.jpg")), QSize(30, 20)));
    QVERIFY(writeJpegFixture(files_->filePath(QStringLiteral("my \"best\" photo.jpg")),
                             QSize(30, 20)));
    // A file named like the quoted part of that name, which must not be taken.
    QVERIFY(writeJpegFixture(files_->filePath(QStringLiteral("best")), QSize(30, 20)));
    // Relative arguments are read from the folder the program starts in.
    QVERIFY(QDir::setCurrent(files_->path()));
    // The window is given the state, so the state is created first.
    state_ = std::make_unique<AppState>();
    window_ = std::make_unique<MainWindow>(*state_);
}

void StartupTest::cleanup()
{
    // Moves out of the files folder before files_.reset() deletes it, so the process does not stay
    // in a removed directory.
    QVERIFY(QDir::setCurrent(startFolder_));
    closeAndRemoveLastOutput(window_, *state_, tmpdir_);
    files_.reset();
    state_.reset();
    QCOMPARE(tmpdir_.entries(), QStringList());
}

void StartupTest::firstArgumentIsCompressed_data()
{
    // Paths relative to the files folder; "@" stands for that folder.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("converted");
    // Each row gives the arguments passed, the source path the state must hold, and whether a
    // picture results. For example, the quoted-name row keeps its quotes, so the source is a file
    // whose name includes the quotes. No such file exists, so nothing converts.
    QTest::newRow("absolute path with a blank")
        << QStringList{"@/with blank/a b.jpg"} << "@/with blank/a b.jpg" << true;
    QTest::newRow("quotes are part of the name")
        << QStringList{"my \"best\" photo.jpg"} << "@/my \"best\" photo.jpg" << true;
    QTest::newRow("relative to the start folder") << QStringList{"plain.jpg"} << "@/plain.jpg"
                                                  << true;
    QTest::newRow("a quoted name is a name") << QStringList{"\"with blank/a b.jpg\""}
                                             << "@/\"with blank/a b.jpg\"" << false;
    // Only the first argument is taken, even though the second names an existing file.
    QTest::newRow("only the first of two")
        << QStringList{"plain.jpg", "@/with blank/a b.jpg"} << "@/plain.jpg" << true;
    QTest::newRow("no such file") << QStringList{"@/missing.jpg"} << "@/missing.jpg" << false;
    // A lone trailing quote is neither stripped nor paired; it stays in the name, which names no
    // file.
    QTest::newRow("single quote: the whole argument")
        << QStringList{"@/plain.jpg\""} << "@/plain.jpg\"" << false;
}

void StartupTest::firstArgumentIsCompressed()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, source);
    QFETCH(bool, converted);
    const QString folder = files_->path();
    // "@" is replaced here rather than in the data function, because files_ is created only in
    // init, which runs after the data is built.
    arguments.replaceInStrings(QStringLiteral("@"), folder);
    source.replace(QStringLiteral("@"), folder);

    onWindowCreated(*window_, *state_, arguments);
    QCOMPARE(state_->arguments(), arguments);
    QCOMPARE(state_->sourcePath(), source);
    // The size boxes are locked and drops are accepted whether or not the source could be read.
    QVERIFY(window_->编辑框3->isReadOnly());
    QVERIFY(window_->编辑框4->isReadOnly());
    QVERIFY(window_->acceptDrops());
    QVERIFY(waitForCompression(*window_));

    const qint64 shown = window_->图片框1->pictureSize();
    // A pictureSize of 0 means no output. A converted 30×20 fixture always gives more than 0.
    QCOMPARE(shown > 0, converted);
    QCOMPARE(window_->图片框1->shownImage().size(), converted ? QSize(30, 20) : QSize(0, 0));
    // The caption starts with the job caption for the output size. It then has either the saving
    // text from output size against source file size, or the missing-file words.
    QCOMPARE(window_->windowTitle(),
             jobCaption(shown)
                 + (converted ? savingText(shown, QFileInfo(source).size())
                              : QStringLiteral("（找不到文件）")));
}

void StartupTest::withoutArgumentsNothingIsCompressed()
{
    // An empty list stands for a start with no command-line arguments.
    onWindowCreated(*window_, *state_, {});
    QVERIFY(!window_->isCompressing());
    QCOMPARE(state_->sourcePath(), QString());
    QCOMPARE(state_->arguments(), QStringList());
    QCOMPARE(window_->windowTitle(), QStringLiteral("Velmora"));
    QCOMPARE(window_->图片框1->pictureSize(), 0);
}

void StartupTest::windowOpensCentred()
{
    showCentred(*window_);
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    const QRect screen = window_->screen()->availableGeometry();
    // One pixel of slack allows for an odd leftover when centring, where QRect::center() rounds
    // down.
    QVERIFY(qAbs(window_->geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(window_->geometry().center().y() - screen.center().y()) <= 1);
    QCOMPARE(window_->size(), QSize(490, 566));
}

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
