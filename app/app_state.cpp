/*
 * Getters and setters for the source path, the output path and the argument list. Each one locks
 * mutex_ for the whole read or assignment, so a getter returns a copy taken under the lock.
 */
#include "app_state.h"

QString AppState::sourcePath() const
{
    std::lock_guard lock(mutex_);
    return sourcePath_;
}

void AppState::setSourcePath(const QString& path)
{
    std::lock_guard lock(mutex_);
    sourcePath_ = path;
}

QString AppState::outputPath() const
{
    std::lock_guard lock(mutex_);
    return outputPath_;
}

void AppState::setOutputPath(const QString& path)
{
    std::lock_guard lock(mutex_);
    outputPath_ = path;
}

QStringList AppState::arguments() const
{
    std::lock_guard lock(mutex_);
    return arguments_;
}

void AppState::setArguments(const QStringList& arguments)
{
    std::lock_guard lock(mutex_);
    arguments_ = arguments;
}
