// Helpers shared by the archive and packer tests: a temporary folder and files of bytes.
// Header-only, so that test folders other than tests/pack can use it too.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed with its files at the end.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "mvpack-XXXXXX").string();
        if (mkdtemp(tmpl.data())) m_path = tmpl;
        EXPECT_FALSE(m_path.empty());
    }
    ~TempDir() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return m_path + "/" + name; }
    std::string m_path;
};

inline void writeBytes(const std::string& path, const Bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!b.empty()) {
        EXPECT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
    }
    std::fclose(f);
}

inline Bytes readBytes(const std::string& path) {
    Bytes b;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return b;
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(uint8_t(c));
    std::fclose(f);
    return b;
}

inline Bytes randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = uint8_t(rng());
    return b;
}

// Script-like text from a few words: compresses well, with matches of every length.
inline Bytes textBytes(size_t n, uint32_t seed) {
    static const char* words[] = {"enemy ", "bullet ", "photo ", "frame ", "wait 30\r\n", "score "};
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n)
        for (const char* w = words[rng() % 6]; *w; ++w) b.push_back(uint8_t(*w));
    b.resize(n);
    return b;
}
