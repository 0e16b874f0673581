// The front end's one process-wide record: the image being compressed, the
// file the last compression job wrote and the command-line arguments.
//
// The GUI thread and the compression thread both use it, so every access
// goes through one mutex and hands out a copy: nobody holds a reference into
// the record while another thread may replace a path.
#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

class AppState {
public:
    // The image to compress; empty until the command line or a drop names one.
    QString sourcePath() const;
    void setSourcePath(const QString& path);

    // The JPEG file the most recent job created and still owns; empty until
    // then, and again when a job created nothing the next one must remove.
    QString outputPath() const;
    void setOutputPath(const QString& path);

    // The command-line arguments after the program's own path.
    QStringList arguments() const;
    void setArguments(const QStringList& arguments);

private:
    mutable std::mutex mutex_;
    QString sourcePath_;
    QString outputPath_;
    QStringList arguments_;
};
