#pragma once
// What a piece of code writes to the error stream (file descriptor 2, so
// also what libraries write there on their own), for tests of quiet failure.
#include <unistd.h>

#include <cstdio>
#include <string>

// Everything written to the error stream while it lives.
class CapturedStderr {
  public:
    CapturedStderr()
    {
        std::fflush(stderr);
        saved_ = dup(2);
        if (pipe(fds_) == 0)
            dup2(fds_[1], 2);
    }
    std::string finish()
    {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        close(fds_[1]);
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = read(fds_[0], buf, sizeof buf)) > 0)
            out.append(buf, static_cast<size_t>(n));
        close(fds_[0]);
        return out;
    }

  private:
    int saved_ = -1;
    int fds_[2] = {-1, -1};
};
