// Minimal counterparts of the shared locks and the log, used by the frame loop and the task
// chains until the core services land; every function here is replaced by theirs then.
#pragma once

namespace interim {

void setLocking(bool on);
bool lockingOn();
void lock(int index);    // re-entrant; nothing while locking is off
void unlock(int index);

void logPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logClear();
const char* logText();
// Appends the separator, shows the box when an error line was logged, writes the file.
void writeLogFile(const char* path);

}  // namespace interim
