// The front end's one process-wide record: the image being compressed, the
// file the last compression job wrote and the command-line arguments. Only
// the GUI thread uses it: the compression thread is handed what it needs in
// each request and gives the file it wrote back in the job's result.
#pragma once

#include <QString>
#include <QStringList>

class AppState {
public:
    // The image to compress; empty until the command line or a drop names one.
    QString sourcePath() const { return sourcePath_; }
    void setSourcePath(const QString& path) { sourcePath_ = path; }

    // The JPEG file the most recent job wrote and kept; empty until then, and
    // again after a job that kept nothing.
    QString outputPath() const { return outputPath_; }
    void setOutputPath(const QString& path) { outputPath_ = path; }

    // The command-line arguments after the program's own path.
    QStringList arguments() const { return arguments_; }
    void setArguments(const QStringList& arguments) { arguments_ = arguments; }

private:
    QString sourcePath_;
    QString outputPath_;
    QStringList arguments_;
};
