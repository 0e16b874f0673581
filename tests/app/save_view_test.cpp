// Saving a copy and opening the viewer, with the dialog, the message boxes
// and the viewer launch replaced by recorders; the conversion and the file
// writing underneath are real.
#include "app_state.h"
#include "app_test_support.h"
#include "main_window.h"
#include "picture_box.h"
#include "save_view.h"
#include "startup.h"
#include "user_language.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

namespace {

// One recorded call of the message seam: the icon and text it was given.
struct Message {
    QMessageBox::Icon icon;
    QString text;
};

// Stands in for the user and the desktop.
struct DesktopRecorder {
    // Settings for each call of the save-dialog seam, in order. Its size shows whether the dialog
    // opened at all.
    QList<SaveDialogSettings> dialogs;
    // What the dialog seam returns. It defaults to an empty path, which the tests use as a cancel.
    std::function<QString()> answer = [] { return QString(); };
    QList<Message> messages;
    QStringList questions;
    // The answer returned to every question asked.
    bool yes = false;
    // Each path given to the viewer seam, which always reports success.
    QStringList viewed;

    // Four lambdas go in seam order: save dialog, message, yes/no question, viewer. The last two
    // members are left default. The lambdas capture `this`, the fixture's desktop_ member, so init
    // must reset the recorder before handing out new seams.
    DesktopSeams seams()
    {
        return {[this](const SaveDialogSettings& settings) {
                    dialogs << settings;
                    return answer();
                },
                [this](QMessageBox::Icon icon, const QString& text) {
                    messages << Message{icon, text};
                },
                [this](const QString& text) {
                    questions << text;
                    return yes;
                },
                [this](const QString& path) {
                    viewed << path;
                    return true;
                },
                {},
                {}};
    }
};

// Runs `act` on the modal dialog of kind T as soon as it is up: the dialog
// may open some event-loop ticks after the call that runs it. One that is
// shown but never becomes the active modal widget within the deadline is
// rejected, so that its exec() returns and the test fails on what it read,
// instead of waiting for CTest's time-out.
template <typename T>
void whenModalOpens(QObject* context, std::function<void(T*)> act)
{
    // The timer has `context` as its parent. The clock is on the heap so the copied lambda shares
    // one start time. Polling runs every 10 ms.
    auto* timer = new QTimer(context);
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, context, [timer, clock, act] {
        // Only an active modal widget of type T counts; one that is shown but not active is not
        // acted on.
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        // After 30 s with no active dialog, every visible top-level T is rejected so that its
        // exec() returns.
        if (dialog == nullptr && clock->elapsed() > 30000) {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* shown = qobject_cast<T*>(widget); shown != nullptr && shown->isVisible())
                    shown->reject();
        }
        // Once a dialog is found or time runs out, the timer stops. deleteLater is needed because
        // this runs inside the timer's own timeout, and `act` runs at most once.
        if (dialog != nullptr || clock->elapsed() > 30000) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            if (dialog != nullptr)
                act(dialog);
        }
    });
    // Started before the caller opens the dialog; the modal exec's event loop delivers the ticks.
    timer->start(10);
}

} // namespace

class SaveViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void saveCopy_data();
    void saveCopy();
    void saveDialogStartsFromTheSource_data();
    void saveDialogStartsFromTheSource();
    void saveTakesAResultThatArrivedWhileTheDialogWasOpen();
    void doubleClickOpensTheShownOutput();
    void emptyPreviewDoesNothing_data();
    void emptyPreviewDoesNothing();
    void systemSaveDialogIsPrefilled();
    void systemMessageBox_data();
    void systemMessageBox();
    void systemQuestionDefaultsToNo();
    void qtSpeaksChinese();

private:
    void compressSource();

    PrivateTmpdir tmpdir_;
    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<MainWindow> window_;
    // The seams handed to window_ come from here. Tests set `answer` and `yes` before clicking and
    // read the lists afterwards.
    DesktopRecorder desktop_;
    // A 40 × 30 JPEG with a non-ASCII name inside the 照片 subfolder of files_.
    QString source_;
};

void SaveViewTest::initTestCase()
{
    QVERIFY(tmpdir_.isValid());
}

void SaveViewTest::init()
{
    files_ = std::make_unique<QTemporaryDir>();
    QVERIFY(files_->isValid());
    // The subfolder lets the "over the original" rows name the source as 照片/旅行.jpg relative to
    // files_.
    QVERIFY(QDir(files_->path()).mkdir(QStringLiteral("照片")));
    source_ = files_->filePath(QStringLiteral("照片/旅行.jpg"));
    QVERIFY(writeJpegFixture(source_, QSize(40, 30)));
    desktop_ = DesktopRecorder();
    state_ = std::make_unique<AppState>();
    window_ = std::make_unique<MainWindow>(*state_);
    // The recorder replaces the desktop before any click, so no real dialog, box or viewer opens.
    window_->desktop = desktop_.seams();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void SaveViewTest::cleanup()
{
    closeAndRemoveLastOutput(window_, *state_, tmpdir_);
    files_.reset();
    state_.reset();
    QCOMPARE(tmpdir_.entries(), QStringList());
}

void SaveViewTest::compressSource()
{
    state_->setSourcePath(source_);
    window_->startCompressionJob();
    QVERIFY(waitForCompression(*window_));
    // Saving and viewing need a non-empty preview; emptyPreviewDoesNothing covers the 0-byte case.
    QVERIFY(window_->图片框1->pictureSize() > 0);
}

void SaveViewTest::saveCopy_data()
{
    QTest::addColumn<QString>("typed"); // relative to the files folder; empty cancels
    QTest::addColumn<QString>("written"); // where the copy lands; empty: nowhere
    QTest::addColumn<QByteArray>("before"); // what `written` held, if anything
    QTest::addColumn<bool>("yes");          // the answer to a question, if one is asked
    QTest::addColumn<QString>("question");  // the start of the question asked, if any
    QTest::addColumn<QString>("message");   // empty: none
    QTest::newRow("new name") << "copy.jpg" << "copy.jpg" << QByteArray() << false << ""
                              << "保存成功";
    QTest::newRow("replaces an existing file")
        << "old.jpeg" << "old.jpeg" << QByteArray("old bytes") << false << "" << "保存成功";
    QTest::newRow("typed without an extension")
        << "copy" << "copy.jpg" << QByteArray() << false << "" << "保存成功";
    // ".jpg" is appended rather than replacing ".png", so scan.png becomes scan.png.jpg.
    QTest::newRow("typed as a PNG gets .jpg")
        << "scan.png" << "scan.png.jpg" << QByteArray() << false << "" << "保存成功";
    // Here scan.png.jpg already exists: a question is asked, and answering no keeps its bytes.
    QTest::newRow("the .jpg name exists: asked, kept")
        << "scan.png" << "" << QByteArray("kept") << false << "“scan.png.jpg”已存在" << "";
    // Choosing the source's own path asks first. Declining writes nothing, while confirming
    // overwrites the source with the preview.
    QTest::newRow("over the original: asked, declined")
        << "照片/旅行.jpg" << "" << QByteArray() << false << "“旅行.jpg”是原图" << "";
    QTest::newRow("over the original: asked, confirmed")
        << "照片/旅行.jpg" << "照片/旅行.jpg" << QByteArray() << true << "“旅行.jpg”是原图"
        << "保存成功";
    // A missing folder gives the failure message with no question asked.
    QTest::newRow("folder does not exist")
        << "missing/copy.jpg" << "" << QByteArray() << false << "" << "保存失败（文件夹不存在）";
    QTest::newRow("cancelled") << "" << "" << QByteArray() << false << "" << "";
}

void SaveViewTest::saveCopy()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QByteArray, before);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QString, message);
    compressSource();
    const QByteArray original = readFileBytes(source_);
    const QString chosen = typed.isEmpty() ? QString() : files_->filePath(typed);
    // A file the question is about holds `before` when the copy is not written.
    const QString existing = written.isEmpty() && !before.isEmpty()
                                 ? files_->filePath(typed + QStringLiteral(".jpg"))
                                 : files_->filePath(written);
    if (!before.isEmpty()) {
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    // The lambda captures `chosen` by value and runs during the click.
    desktop_.answer = [chosen] { return chosen; };
    desktop_.yes = yes;

    // Every check below follows straight after the click, so the whole save must finish inside it.
    QTest::mouseClick(window_->按钮1, Qt::LeftButton);

    // The dialog opens exactly once per click, even when cancelled.
    QCOMPARE(desktop_.dialogs.size(), 1);
    QCOMPARE(desktop_.questions.size(), question.isEmpty() ? 0 : 1);
    if (!question.isEmpty())
        QVERIFY2(desktop_.questions[0].startsWith(question), qPrintable(desktop_.questions[0]));
    // The written file must equal the preview's bytes exactly.
    const QByteArray preview = window_->图片框1->picture();
    if (!written.isEmpty())
        QCOMPARE(readFileBytes(files_->filePath(written)), preview);
    else if (!before.isEmpty())
        QCOMPARE(readFileBytes(existing), before);
    // Outside the confirmed-overwrite row, the source must be left byte for byte as it was.
    if (written != QStringLiteral("照片/旅行.jpg"))
        QCOMPARE(readFileBytes(source_), original);
    if (message.isEmpty()) {
        QCOMPARE(desktop_.messages.size(), 0);
    } else {
        QCOMPARE(desktop_.messages.size(), 1);
        QCOMPARE(desktop_.messages[0].text, message);
        // Only the text 保存成功 takes the Information icon; every other message takes Critical.
        QCOMPARE(desktop_.messages[0].icon, message == QStringLiteral("保存成功")
                                                ? QMessageBox::Information
                                                : QMessageBox::Critical);
    }
    // Saving neither compresses nor changes what is shown.
    QVERIFY(!window_->isCompressing());
    QCOMPARE(QFile::exists(window_->shownOutputPath()), true);
}

void SaveViewTest::saveDialogStartsFromTheSource_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");
    // The folder is the text up to and including the last '/'. The name swaps its extension for
    // .jpg, or gains .jpg if it has none.
    QTest::newRow("Chinese names") << "/home/u/照片/旅行.png" << "/home/u/照片/" << "旅行.jpg";
    QTest::newRow("a JPEG source") << "/home/u/scan.jpeg" << "/home/u/" << "scan.jpg";
    QTest::newRow("bare file name") << "旅行.png" << "" << "旅行.jpg";
    // The dot in "a.b" belongs to the folder, so it is not read as an extension.
    QTest::newRow("no extension") << "/d/a.b/photo" << "/d/a.b/" << "photo.jpg";
    // Only the last '/' splits the text, so the folder keeps the first path. The trailing CR LF is
    // gone from "b.jpg".
    QTest::newRow("two files dropped")
        << "/d/a.jpg\r\n/d/b.jpg\r\n" << "/d/a.jpg\r\n/d/" << "b.jpg";
    QTest::newRow("empty") << "" << "" << "";
}

void SaveViewTest::saveDialogStartsFromTheSource()
{
    QFETCH(QString, source);
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    compressSource();
    // The source changes without a new job; the dialog reads it when opened.
    state_->setSourcePath(source);
    QTest::mouseClick(window_->按钮1, Qt::LeftButton);
    QCOMPARE(desktop_.dialogs.size(), 1);
    QCOMPARE(desktop_.dialogs[0].folder, folder);
    QCOMPARE(desktop_.dialogs[0].fileName, fileName);
    // The default answer is empty, so the save is cancelled and no message appears.
    QCOMPARE(desktop_.messages.size(), 0);
}

void SaveViewTest::saveTakesAResultThatArrivedWhileTheDialogWasOpen()
{
    compressSource();
    const QByteArray first = window_->图片框1->picture();
    const QString chosen = files_->filePath(QStringLiteral("copy.jpg"));
    // This runs inside the save, where the dialog would be. It changes the quality and waits for
    // the resulting job, so a newer result exists before the path is returned.
    desktop_.answer = [this, chosen] {
        window_->编辑框1->setText(QStringLiteral("20"));
        waitForCompression(*window_);
        return chosen;
    };
    QTest::mouseClick(window_->按钮1, Qt::LeftButton);

    const QByteArray newer = window_->图片框1->picture();
    // The copy must hold the newer preview, not the one shown when the button was clicked.
    QVERIFY(newer != first);
    QCOMPARE(readFileBytes(chosen), newer);
    QCOMPARE(desktop_.messages.size(), 1);
    QCOMPARE(desktop_.messages[0].text, QStringLiteral("保存成功"));
}

void SaveViewTest::doubleClickOpensTheShownOutput()
{
    compressSource();
    QTest::mouseDClick(window_->图片框1, Qt::LeftButton);
    // Exactly one viewer call, with the state's output path.
    QCOMPARE(desktop_.viewed, QStringList{state_->outputPath()});
    QVERIFY(QFile::exists(desktop_.viewed.front()));
    // Opening the viewer starts no job.
    QVERIFY(!window_->isCompressing());
    // The presses of the double-click showed the source only while held.
    QVERIFY(!window_->图片框1->isShowingSource());
}

void SaveViewTest::emptyPreviewDoesNothing_data()
{
    QTest::addColumn<bool>("failedJobFirst");
    QTest::newRow("no job yet") << false;
    QTest::newRow("after a failed job") << true;
}

void SaveViewTest::emptyPreviewDoesNothing()
{
    QFETCH(bool, failedJobFirst);
    if (failedJobFirst) {
        compressSource();
        // With the non-numeric quality "abc", the job must end with a 0-byte preview, as the check
        // below requires.
        window_->编辑框1->setText(QStringLiteral("abc"));
        QVERIFY(waitForCompression(*window_));
    }
    QCOMPARE(window_->图片框1->pictureSize(), 0);
    // A real path is given, so an opened dialog would leave copy.jpg behind.
    desktop_.answer = [this] { return files_->filePath(QStringLiteral("copy.jpg")); };

    QTest::mouseClick(window_->按钮1, Qt::LeftButton);
    QTest::mouseDClick(window_->图片框1, Qt::LeftButton);

    QCOMPARE(desktop_.dialogs.size(), 0);
    QCOMPARE(desktop_.messages.size(), 0);
    QCOMPARE(desktop_.viewed, QStringList());
    QVERIFY(!QFile::exists(files_->filePath(QStringLiteral("copy.jpg"))));
}

void SaveViewTest::systemSaveDialogIsPrefilled()
{
    // systemDesktop() is used here instead of the recorder, so a real QFileDialog opens.
    // whenModalOpens reads it and rejects it.
    const QString folder = files_->filePath(QStringLiteral("照片"));
    // Read while the dialog runs: it is gone once chooseSavePath returns.
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QStringList filters;
    QString suffix;
    bool confirmsOverwrite = false;
    QString shownFolder;
    QStringList shownFiles;
    // The locals are captured by reference. The lambda runs inside chooseSavePath's modal loop, so
    // they are filled before the compares.
    whenModalOpens<QFileDialog>(this, [&](QFileDialog* dialog) {
        mode = dialog->acceptMode();
        filters = dialog->nameFilters();
        suffix = dialog->defaultSuffix();
        confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        shownFolder = dialog->directory().absolutePath();
        shownFiles = dialog->selectedFiles();
        // The reject is the cancel that makes `chosen` empty.
        dialog->reject();
    });
    // The folder keeps its trailing '/', and the name is passed separately, as in the
    // saveDialogStartsFromTheSource rows.
    const QString chosen = systemDesktop().chooseSavePath(
        {folder + QLatin1Char('/'), QStringLiteral("旅行.jpg")});

    QCOMPARE(chosen, QString()); // cancelled
    QCOMPARE(mode, QFileDialog::AcceptSave);
    QCOMPARE(filters, QStringList{QStringLiteral("图片文件(*.jpg *.jpeg)")});
    QCOMPARE(suffix, QStringLiteral("jpg"));
    QVERIFY(confirmsOverwrite);
    QCOMPARE(shownFolder, folder);
    QCOMPARE(shownFiles, QStringList{folder + QStringLiteral("/旅行.jpg")});
}

void SaveViewTest::systemMessageBox_data()
{
    // The icon is stored as an int in the data column and cast back in the test function.
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("text");
    QTest::newRow("saved") << int(QMessageBox::Information) << "保存成功";
    QTest::newRow("not saved") << int(QMessageBox::Critical) << "保存失败（磁盘已满）";
}

void SaveViewTest::systemMessageBox()
{
    QFETCH(int, icon);
    QFETCH(QString, text);
    QString title;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    QString shownText;
    qsizetype buttons = 0;
    bool onTop = false;
    whenModalOpens<QMessageBox>(this, [&](QMessageBox* box) {
        title = box->windowTitle();
        shownIcon = box->icon();
        shownText = box->text();
        buttons = box->buttons().size();
        onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        // Clicking Ok returns from showMessage. The button count must be exactly one.
        box->button(QMessageBox::Ok)->click();
    });
    systemDesktop().showMessage(QMessageBox::Icon(icon), text);

    QCOMPARE(title, QStringLiteral("信息："));
    QCOMPARE(int(shownIcon), icon);
    QCOMPARE(shownText, text);
    QCOMPARE(buttons, 1);
    QVERIFY(onTop);
}

void SaveViewTest::systemQuestionDefaultsToNo()
{
    QList<QMessageBox::StandardButton> shown;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    whenModalOpens<QMessageBox>(this, [&](QMessageBox* box) {
        for (QAbstractButton* button : box->buttons())
            shown << box->standardButton(button);
        // Return is pressed after reading, so the default button decides the answer.
        defaultButton = box->standardButton(box->defaultButton());
        // Enter takes the default.
        QTest::keyClick(box, Qt::Key_Return);
    });
    const bool yes = systemDesktop().askYesNo(QStringLiteral("“旅行.jpg”是原图。"));

    // Return must pick No, so askYesNo gives false.
    QVERIFY(!yes);
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown.contains(QMessageBox::Yes) && shown.contains(QMessageBox::No));
    QCOMPARE(defaultButton, QMessageBox::No);
}

void SaveViewTest::qtSpeaksChinese()
{
    // An empty language string is passed. The box built after this must already show Qt's own
    // button texts translated.
    speakLanguage(*QCoreApplication::instance(), QString());
    QMessageBox box(QMessageBox::Question, QString(), QString(),
                    QMessageBox::Yes | QMessageBox::No);
    // The No button must carry the translated text with the &N shortcut.
    QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));
}

QTEST_MAIN(SaveViewTest)
#include "save_view_test.moc"
