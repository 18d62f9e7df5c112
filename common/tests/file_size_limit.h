#pragma once
// Makes writes fail part of the way, as on a full disk, for the tests that check that a
// failed save keeps the old file: while an object lives, no file of the process may grow
// past the given size (a write beyond it fails instead of ending the process).

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved_;
        small.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldSignal_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // False when the limit could not be set (the test cannot run then).
    bool ok() const { return ok_; }

private:
    struct rlimit saved_ {};
    void (*oldSignal_)(int) = SIG_DFL;
    bool ok_ = false;
};
