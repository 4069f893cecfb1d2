/*
 * Runs a probe program as a child process in a throwaway home folder and hands back the text it
 * wrote. The parent makes the folder and its saved settings, then forks, and only the child
 * changes its environment before it becomes the probe. The parent polls for the end, kills a child
 * that overstays and reads the report after a clean exit. An empty string stands for failure, and
 * the folder stays until the caller removes it.
 */
#include "e2e/support/proberun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "game/config.h"

std::string readWholeFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

int valueAfter(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    // A key that is present but has no number after it gives 0, not -1.
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

bool makeProbeHome(std::string* home, int musicVolume, int effectVolume) {
    char tmpl[] = "/tmp/mvplayXXXXXX";
    if (!mkdtemp(tmpl)) return false;
    *home = tmpl;
    ConfigInf cfg;
    cfg.setDefaults();
    cfg.m_windowMode = 1;
    cfg.m_options &= ~ConfigInf::kOptAlwaysAsk;
    cfg.m_musicVolume = static_cast<uint8_t>(musicVolume);
    cfg.m_soundVolume = static_cast<uint8_t>(effectVolume);
    // The settings are saved into this folder, so it has to exist first.
    if (std::system(("mkdir -p '" + *home + "/Ravenmoor/mv580'").c_str()) != 0) return false;
    return cfg.save((*home + "/Ravenmoor/mv580/").c_str()) == 0;
}

void setProbeEnvironment(const std::string& home) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("APPDATA", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
}

std::string runProbe(const char* program, const std::vector<std::string>& args, std::string* home,
                     int musicVolume, int effectVolume, int seconds) {
    if (!makeProbeHome(home, musicVolume, effectVolume)) return "";
    const std::string report = *home + "/report.txt";
    std::vector<std::string> argv = {program, report};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        setProbeEnvironment(*home);
        std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        // The caller's own options are kept, and a colon goes in only when there are some.
        setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
        std::vector<char*> raw;
        for (std::string& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        execv(program, raw.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    if (pid < 0) return "";
    int status = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            // Collects the killed child, which would otherwise stay a zombie.
            waitpid(pid, &status, 0);
            return "";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    return readWholeFile(report);
}

void removeProbeHome(const std::string& home) {
    if (home.empty()) return;
    const int r = std::system(("rm -rf '" + home + "'").c_str());
    (void)r;
}
