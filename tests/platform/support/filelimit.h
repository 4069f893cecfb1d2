// Makes writes beyond a size fail (EFBIG) for a scope, to provoke short writes.
#pragma once
#include <sys/resource.h>

#include <csignal>

namespace mvtest {

struct FileSizeLimit {
    rlimit m_old;
    void (*m_oldHandler)(int);
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = m_old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
};

}  // namespace mvtest
