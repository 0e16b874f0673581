// The real program, started as a child: SIGTERM, SIGINT and SIGHUP close
// the window as Esc does, so the program exits normally with status 0, after
// the conversion it was running, and leaves no working file behind; a second
// signal, or SIGKILL, ends it at once, and still nothing unfinished is left.
#include "app_test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>

namespace {

// A signal mask of the process's status file ("SigCgt", "SigPnd", ...).
qulonglong signalMask(qint64 pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArrayList lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

qulonglong bitOf(int signalNumber)
{
    return 1ull << (signalNumber - 1);
}

// Whether the process has handlers for the three signals: from then on they
// no longer kill it.
bool catchesTerminationSignals(qint64 pid)
{
    const qulonglong wanted = bitOf(SIGTERM) | bitOf(SIGINT) | bitOf(SIGHUP);
    return (signalMask(pid, "SigCgt") & wanted) == wanted;
}

// Whether `signalNumber` has been sent but not yet handled: two sent while
// the first still waits count as one.
bool pending(qint64 pid, int signalNumber)
{
    return ((signalMask(pid, "SigPnd") | signalMask(pid, "ShdPnd")) & bitOf(signalNumber)) != 0;
}

// The names in `folder`, hidden ones included.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Whether the process holds a file in `folder` open: the output it is
// converting into, which has no name there until it is complete.
bool convertsInto(qint64 pid, const QString& folder)
{
    const QString descriptors = QStringLiteral("/proc/%1/fd").arg(pid);
    const QByteArray prefix = QFile::encodeName(folder + QLatin1Char('/'));
    for (const QString& descriptor : entriesOf(descriptors)) {
        // Qt resolves links to files that no longer have a name to nothing.
        char target[4096];
        const ssize_t length = readlink(QFile::encodeName(descriptors + QLatin1Char('/') + descriptor).constData(),
                                        target, sizeof target);
        if (length > 0 && QByteArray(target, static_cast<int>(length)).startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

class TerminationSignalTest : public QObject {
    Q_OBJECT

private slots:
    void signalClosesTheWindow_data();
    void signalClosesTheWindow();
    void secondSignalOrKillEndsAtOnceLeavingNothingUnfinished_data();
    void secondSignalOrKillEndsAtOnceLeavingNothingUnfinished();
};

void TerminationSignalTest::signalClosesTheWindow_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QSize>("pictureSize"); // empty: started without a picture
    QTest::newRow("SIGTERM, idle") << int(SIGTERM) << QSize();
    QTest::newRow("SIGINT, idle") << int(SIGINT) << QSize();
    QTest::newRow("SIGTERM while converting") << int(SIGTERM) << QSize(4000, 3000);
    QTest::newRow("SIGINT while converting") << int(SIGINT) << QSize(4000, 3000);
    QTest::newRow("SIGHUP while converting") << int(SIGHUP) << QSize(4000, 3000);
}

void TerminationSignalTest::signalClosesTheWindow()
{
    QFETCH(int, signalNumber);
    QFETCH(QSize, pictureSize);
    QTemporaryDir files;
    QTemporaryDir tmpdir;
    QTemporaryDir runtime; // else Qt makes one in TMPDIR
    QVERIFY(files.isValid() && tmpdir.isValid() && runtime.isValid());
    QStringList arguments;
    if (!pictureSize.isEmpty()) {
        arguments << files.filePath(QStringLiteral("picture.jpg"));
        QVERIFY(writeJpegFixture(arguments.first(), pictureSize));
    }

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TMPDIR"), tmpdir.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VELMORA_PATH), arguments);
    QVERIFY(program.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return catchesTerminationSignals(program.processId()); }, 60000));
    // With a picture, the signal comes while it converts (or, on a fast
    // machine, once it has).
    if (!pictureSize.isEmpty())
        QVERIFY(QTest::qWaitFor([&] { return convertsInto(program.processId(), tmpdir.path())
                                             || !entriesOf(tmpdir.path()).isEmpty(); }, 60000));
    QCOMPARE(kill(static_cast<pid_t>(program.processId()), signalNumber), 0);

    QVERIFY(program.waitForFinished(120000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The conversion that was running is finished, not cut off, and its
    // output stays, as it does after Esc; nothing else does.
    const QStringList left = entriesOf(tmpdir.path());
    if (pictureSize.isEmpty()) {
        QCOMPARE(left, QStringList());
        return;
    }
    static const QRegularExpression stampName(QStringLiteral("^[0-9]{13}\\.jpg$"));
    QVERIFY2(left.size() == 1 && left.filter(stampName) == left, qPrintable(left.join(QLatin1Char(' '))));
    QCOMPARE(QImage(tmpdir.filePath(left.first())).size(), pictureSize);
}

void TerminationSignalTest::secondSignalOrKillEndsAtOnceLeavingNothingUnfinished_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("twice");
    QTest::newRow("SIGTERM twice") << int(SIGTERM) << true;
    QTest::newRow("SIGINT twice") << int(SIGINT) << true;
    QTest::newRow("SIGKILL") << int(SIGKILL) << false;
}

void TerminationSignalTest::secondSignalOrKillEndsAtOnceLeavingNothingUnfinished()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, twice);
    QTemporaryDir files;
    QTemporaryDir tmpdir;
    QTemporaryDir runtime;
    QVERIFY(files.isValid() && tmpdir.isValid() && runtime.isValid());
    // Large enough that the conversion still runs when the second signal comes.
    const QString picture = files.filePath(QStringLiteral("picture.jpg"));
    QVERIFY(writeJpegFixture(picture, QSize(6000, 4000)));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TMPDIR"), tmpdir.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // Ending at once abandons the worker thread on purpose; under
    // ThreadSanitizer that would count as a leak and change the exit status.
    environment.insert(QStringLiteral("TSAN_OPTIONS"),
                       environment.value(QStringLiteral("TSAN_OPTIONS")) +
                           QStringLiteral(" report_thread_leaks=0"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VELMORA_PATH), {picture});
    QVERIFY(program.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return catchesTerminationSignals(program.processId()); }, 60000));
    const auto pid = static_cast<pid_t>(program.processId());
    QVERIFY(QTest::qWaitFor([&] { return convertsInto(pid, tmpdir.path()); }, 60000));
    QCOMPARE(kill(pid, signalNumber), 0);
    if (twice) {
        QVERIFY(QTest::qWaitFor([&] { return !pending(pid, signalNumber); }, 60000));
        // Taken off the kernel's list is not yet handled: ThreadSanitizer
        // holds a signal until a safe point and merges a second one of the
        // same kind into it. Asking again until the program ends makes sure
        // one request arrives after the first was handled, while the large
        // conversion is still running.
        QVERIFY(QTest::qWaitFor([&] {
            kill(pid, signalNumber);
            return program.waitForFinished(100);
        }, 120000));
    } else {
        QVERIFY(program.waitForFinished(120000));
    }
    if (signalNumber == SIGKILL) {
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    } else {
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 128 + signalNumber,
                 qPrintable(QStringLiteral("exit status %1: %2")
                                .arg(program.exitCode())
                                .arg(QString::fromLocal8Bit(program.readAllStandardError()))));
    }
    // No working file and no empty or partial output: whatever is left is a
    // whole picture.
    for (const QString& name : entriesOf(tmpdir.path())) {
        QVERIFY2(name.endsWith(QLatin1String(".jpg")), qPrintable(name));
        QCOMPARE(QImage(tmpdir.filePath(name)).size(), QSize(6000, 4000));
    }
}

QTEST_GUILESS_MAIN(TerminationSignalTest)
#include "termination_signal_test.moc"
