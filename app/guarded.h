// A value shared between the GUI thread and the compression thread: every
// access takes the lock and hands out a copy, so nobody holds a reference
// into it while another thread replaces it.
#pragma once

#include <mutex>

template <typename T>
class Guarded {
public:
    T load() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void store(const T& value)
    {
        std::lock_guard lock(mutex_);
        value_ = value;
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};
