// What the window tests share: a private temporary folder per test program,
// JPEG fixtures written through Qt, and waiting for the compression worker.
#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class AppState;
class MainWindow;

// Points TMPDIR at a folder of this test program's own while it lives, so
// that programs running in parallel never see each other's files, and
// restores it afterwards.
class PrivateTmpdir {
public:
    PrivateTmpdir();
    ~PrivateTmpdir();
    PrivateTmpdir(const PrivateTmpdir&) = delete;
    PrivateTmpdir& operator=(const PrivateTmpdir&) = delete;

    bool isValid() const { return folder_ && folder_->isValid(); }
    // The folder, ending in '/'.
    QString path() const;
    // Engine pixel stores (QUANDREL*.tmp) in the folder.
    QStringList pixelStoreFiles() const;
    // Output files named by a time stamp (13 or more digits and ".jpg").
    QStringList stampJpegs() const;
    // Every entry in the folder.
    QStringList entries() const;

private:
    QByteArray previousTmpdir_;
    bool hadTmpdir_ = false;
    std::unique_ptr<QTemporaryDir> folder_;
};

// A smooth colour picture with a dark disc, saved through Qt's JPEG writer.
bool writeJpegFixture(const QString& path, QSize size);

// The same picture with an Exif orientation (1 to 8) in front of it.
bool writeOrientedJpegFixture(const QString& path, QSize size, int orientation);

// Waits until every compression the window queued has been shown.
bool waitForCompression(const MainWindow& window);

// Lets the window finish its jobs and closes it, then checks that the
// temporary folder holds no pixel store and no output but the last one
// (which the program leaves on purpose) and removes that one.
void closeAndRemoveLastOutput(std::unique_ptr<MainWindow>& window, const AppState& state,
                              const PrivateTmpdir& tmpdir);

QByteArray readFileBytes(const QString& path);
