// The real program, started as a child: SIGTERM and SIGINT close the window
// as Esc does, so the program exits normally with status 0, after the
// conversion it was running, and leaves no working file behind.
#include "app_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

namespace {

// Whether the process has handlers for both signals: from then on they no
// longer kill it.
bool catchesTerminationSignals(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QByteArrayList lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("SigCgt:"))
            continue;
        bool read = false;
        const qulonglong caught = line.mid(7).trimmed().toULongLong(&read, 16);
        const qulonglong wanted = (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1));
        return read && (caught & wanted) == wanted;
    }
    return false;
}

} // namespace

class TerminationSignalTest : public QObject {
    Q_OBJECT

private slots:
    void signalClosesTheWindow_data();
    void signalClosesTheWindow();
};

void TerminationSignalTest::signalClosesTheWindow_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QSize>("pictureSize"); // empty: started without a picture
    QTest::newRow("SIGTERM, idle") << int(SIGTERM) << QSize();
    QTest::newRow("SIGINT, idle") << int(SIGINT) << QSize();
    QTest::newRow("SIGTERM while converting") << int(SIGTERM) << QSize(4000, 3000);
    QTest::newRow("SIGINT while converting") << int(SIGINT) << QSize(4000, 3000);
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
    QCOMPARE(kill(static_cast<pid_t>(program.processId()), signalNumber), 0);

    QVERIFY(program.waitForFinished(120000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The last output stays, as it does after Esc; nothing else does.
    const QStringList left = QDir(tmpdir.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    static const QRegularExpression stampName(QStringLiteral("^-?[0-9]{12,}\\.jpg$"));
    QVERIFY2(left.size() <= 1 && left.filter(stampName) == left,
             qPrintable(left.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(TerminationSignalTest)
#include "termination_signal_test.moc"
