// PNG files of 8-bit RGB pixels for golden-image tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes width × height pixels of 3 bytes (R, G, B), row by row. 0, or -1 on failure.
int writePngRgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
// Reads an 8-bit RGB (or RGBA, alpha dropped) PNG. 0, or -1 when the file is missing or bad.
int readPngRgb(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgb);
