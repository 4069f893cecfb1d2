/*
 * Provides twelve switchable re-entrant locks and a bounded text log. Lock and unlock both test
 * the switch, so change it only while no lock is held, or a hold taken earlier is not released.
 * Both print functions append under the log's own mutex, and writeLogFile finally shows and saves
 * the text. The error flag outlives logClear.
 */
#include "core/interim.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/system.h"
#include "platform/window.h"

namespace interim {

namespace {
std::atomic<bool> g_locking{false};
std::recursive_mutex g_locks[12];
std::recursive_mutex g_logMutex;
std::string g_log;
bool g_logError = false;

void append(const char* fmt, va_list ap) {
    char buf[8192];
    vsnprintf(buf, sizeof buf, fmt, ap);
    std::lock_guard<std::recursive_mutex> g(g_logMutex);
    // A line that would bring the text to 8191 characters is dropped whole: at 8000, 190 more fit
    // and 191 do not.
    if (g_log.size() + std::char_traits<char>::length(buf) < 8191) g_log += buf;
}
}  // namespace

void setLocking(bool on) { g_locking = on; }
bool lockingOn() { return g_locking; }
void lock(int i) { if (g_locking && i >= 0 && i < 12) g_locks[i].lock(); }
void unlock(int i) { if (g_locking && i >= 0 && i < 12) g_locks[i].unlock(); }

void logPrint(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    append(fmt, ap);
    va_end(ap);
}

void logError(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    append(fmt, ap);
    va_end(ap);
    g_logError = true;
}

void logClear() {
    std::lock_guard<std::recursive_mutex> g(g_logMutex);
    g_log.clear();
}

const char* logText() { return g_log.c_str(); }

void writeLogFile(const char* path) {
    if (g_log.empty()) return;
    logPrint("---------------------------------------------- \r\n");
    if (g_logError) mvp::messageBox("log", g_log.c_str());
    FILE* f = fopen(mvp::diskPath(path).c_str(), "wb");
    if (!f) return;
    fwrite(g_log.data(), 1, g_log.size(), f);
    fclose(f);
}

}  // namespace interim
