// The front end's one process-wide record: the image being compressed, the
// file the last compression job wrote and the command-line arguments. The GUI
// thread and the compression thread both use it; each field is guarded.
#pragma once

#include "guarded.h"

#include <QString>
#include <QStringList>

class AppState {
public:
    // The image to compress; empty until the command line or a drop names one.
    QString sourcePath() const { return sourcePath_.load(); }
    void setSourcePath(const QString& path) { sourcePath_.store(path); }

    // The JPEG file the most recent job created and still owns; empty until
    // then, and again when a job created nothing the next one must remove.
    QString outputPath() const { return outputPath_.load(); }
    void setOutputPath(const QString& path) { outputPath_.store(path); }

    // The command-line arguments after the program's own path.
    QStringList arguments() const { return arguments_.load(); }
    void setArguments(const QStringList& arguments) { arguments_.store(arguments); }

private:
    Guarded<QString> sourcePath_;
    Guarded<QString> outputPath_;
    Guarded<QStringList> arguments_;
};
