/*
 * Gives the window tests a private TMPDIR, JPEG fixtures drawn with Qt, and helpers that wait for
 * and close a window. PrivateTmpdir has to exist before any window runs a job, since jobs write
 * their outputs under TMPDIR. writeOrientedJpegFixture builds on writeJpegFixture and
 * readFileBytes, splicing an Exif segment into the saved file. closeAndRemoveLastOutput waits for
 * the window, destroys it, and only then checks the folder through PrivateTmpdir's listings.
 */
#include "app_test_support.h"

#include "app_state.h"
#include "main_window.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

PrivateTmpdir::PrivateTmpdir()
    : previousTmpdir_(qgetenv("TMPDIR")), hadTmpdir_(qEnvironmentVariableIsSet("TMPDIR")),
      folder_(std::make_unique<QTemporaryDir>(QDir::tempPath()
                                              + QStringLiteral("/velmora-window-test-XXXXXX")))
{
    // TMPDIR is changed only when the folder was created; otherwise it stays as it was and
    // isValid() reports false.
    if (folder_->isValid())
        qputenv("TMPDIR", QFile::encodeName(folder_->path()));
}

PrivateTmpdir::~PrivateTmpdir()
{
    // The folder goes before TMPDIR is restored, so nothing is created in it while it is being
    // removed.
    folder_.reset();
    if (hadTmpdir_)
        qputenv("TMPDIR", previousTmpdir_);
    else
        qunsetenv("TMPDIR");
}

QString PrivateTmpdir::path() const
{
    return folder_->path() + QLatin1Char('/');
}

QStringList PrivateTmpdir::pixelStoreFiles() const
{
    return QDir(folder_->path())
        .entryList({QStringLiteral("QUANDREL*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
}

QStringList PrivateTmpdir::stampJpegs() const
{
    // Static, so the pattern is compiled once and shared by every call.
    static const QRegularExpression stampName(QStringLiteral("^-?[0-9]{12,}\\.jpg$"));
    return entries().filter(stampName);
}

QStringList PrivateTmpdir::entries() const
{
    return QDir(folder_->path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

bool writeJpegFixture(const QString& path, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb(255 * x / size.width(), 255 * y / size.height(), 128));
    }
    QPainter painter(&picture);
    painter.setBrush(QColor(30, 30, 60));
    // The disc fills the middle half in each direction: for 64x48 that is a 32x24 box at (16, 12).
    painter.drawEllipse(QRect(QPoint(0, 0), size / 2).translated(size.width() / 4,
                                                                    size.height() / 4));
    painter.end();
    return picture.save(path, "JPG", 90);
}

bool writeOrientedJpegFixture(const QString& path, QSize size, int orientation)
{
    if (!writeJpegFixture(path, size))
        return false;
    // An APP1 segment right after the start marker: "Exif", a big-endian
    // TIFF header and one IFD holding only the Orientation tag (0x0112, SHORT).
    const QByteArray tiff = QByteArray("MM\0\x2a\0\0\0\x08" "\0\x01" "\x01\x12\0\x03\0\0\0\x01", 18)
                            + QByteArray(1, '\0') + QByteArray(1, char(orientation))
                            + QByteArray(6, '\0');
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // A JPEG segment length counts its own two bytes: a 32-byte payload gives 34.
    const int length = int(payload.size()) + 2;
    const QByteArray segment = QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff)
                               + payload;
    QByteArray jpeg = readFileBytes(path);
    // Offset 2 is just after the two-byte start-of-image marker.
    jpeg.insert(2, segment);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(jpeg) == jpeg.size();
}

bool waitForCompression(const MainWindow& window)
{
    // Long enough for a sanitizer build on a busy machine; a healthy run
    // returns as soon as the last result is shown.
    return QTest::qWaitFor([&window] { return !window.isCompressing(); }, 120000);
}

void closeAndRemoveLastOutput(std::unique_ptr<MainWindow>& window, const AppState& state,
                              const PrivateTmpdir& tmpdir)
{
    QVERIFY(waitForCompression(*window));
    // The window is destroyed first, so its jobs have ended before the folder is inspected.
    window.reset();
    QCOMPARE(tmpdir.pixelStoreFiles(), QStringList());
    const QStringList outputs = tmpdir.stampJpegs();
    QVERIFY2(outputs.size() <= 1, qPrintable(outputs.join(' ')));
    if (!outputs.isEmpty()) {
        QCOMPARE(tmpdir.path() + outputs.front(), state.outputPath());
        QVERIFY(QFile::remove(state.outputPath()));
    }
}

QByteArray readFileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, just like an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
