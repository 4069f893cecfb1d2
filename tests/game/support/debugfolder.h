// Test helper: the working folder of a test two levels inside a fresh folder, so that the
// development screens' "../../data" is that folder's "data", which the test fills.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace mvtest {

struct DebugFolder {
    std::filesystem::path root, cwd, data;
    DebugFolder() {
        root = std::filesystem::temp_directory_path() / ("mv_debugview_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        data = root / "data";
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(root / "run" / "here");
        cwd = std::filesystem::current_path();
        std::filesystem::current_path(root / "run" / "here");
    }
    ~DebugFolder() {
        std::filesystem::current_path(cwd);
        std::filesystem::remove_all(root);
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(data / name, std::ios::binary) << bytes;
    }
};

}  // namespace mvtest
