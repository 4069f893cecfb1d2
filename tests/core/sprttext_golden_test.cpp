// A few texts in each font type, outlined and plain, laid over grey and compared with a picture
// checked by eye. MV_UPDATE_GOLDEN=1 rewrites the golden file; the actual picture is always
// written into the working folder for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/sprttext.h"
#include "core/support/png_io.h"

namespace {

constexpr int kW = 256, kRowH = 20, kRows = 8;

struct Canvas {
    std::vector<uint32_t> px = std::vector<uint32_t>((size_t)kW * kRowH * kRows, 0);
};

void uploadInto(void* texture, const TextRectInf& r, const uint32_t* argb) {
    Canvas* c = (Canvas*)texture;
    for (int y = r.top; y < r.bottom && y < kRowH * kRows; ++y)
        for (int x = r.left; x < r.right && x < kW; ++x)
            c->px[(size_t)y * kW + x] = argb[(size_t)(y - r.top) * (r.right - r.left) + (x - r.left)];
}

// The golden picture lies beside this file.
std::string dataDir() {
    std::string f = __FILE__;
    size_t slash = f.rfind('/');
    return (slash == std::string::npos ? std::string(".") : f.substr(0, slash)) + "/data";
}

TEST(TextGolden, FontTypesOutlinedAndPlainMatchThePictureCheckedByEye) {
    initFonts();
    ASSERT_TRUE(g_textSurface.hasTextSurface());
    setTextUpload(uploadInto);
    Canvas canvas;
    struct {
        int type;
        bool plain;
        const char* text;
    } lines[kRows] = {
        {0, false, "Type 0: Spell card 'Photo'"},   {0, true, "Type 0 plain: 0123456789"},
        {1, false, "Type 1: message line"},         {1, true, "Type 1 plain: Hello!"},
        {2, false, "Type 2: Mission 4-2"},          {2, true, "Type 2 plain: Qgjy|"},
        {3, false, "Type 3: small hint text here"}, {3, true, "Type 3 plain: 99,999 pts"},
    };
    for (int i = 0; i < kRows; ++i) {
        const float rect[4] = {0, (float)(i * kRowH), (float)kW, (float)((i + 1) * kRowH)};
        drawTextIntoImage(17, lines[i].type, &canvas, rect, 2, 0x00F0F8FF, 0x00602010, lines[i].text,
                          lines[i].plain, 0);
    }
    setTextUpload(nullptr);
    releaseFonts();
    mvp::removePrivateFonts();

    // Over mid grey, so that both the text and its shadow show.
    std::vector<uint8_t> rgb((size_t)kW * kRowH * kRows * 3);
    for (size_t i = 0; i < canvas.px.size(); ++i) {
        uint32_t v = canvas.px[i], a = v >> 24;
        for (int c = 0; c < 3; ++c) {
            uint32_t ch = (v >> (16 - 8 * c)) & 0xFF;
            rgb[i * 3 + c] = (uint8_t)((ch * a + 0x80 * (255 - a) + 127) / 255);
        }
    }
    writePngRgb("text_golden_actual.png", kW, kRowH * kRows, rgb);  // in the test's working folder
    const std::string golden = dataDir() + "/text_golden.png";
    if (getenv("MV_UPDATE_GOLDEN")) {
        ASSERT_EQ(writePngRgb(golden, kW, kRowH * kRows, rgb), 0);
        return;
    }
    int w = 0, h = 0;
    std::vector<uint8_t> want;
    ASSERT_EQ(readPngRgb(golden, &w, &h, &want), 0) << golden;
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kRowH * kRows);
    // Tolerance: rasteriser versions differ in hinting and anti-aliasing by a little.
    int64_t sum = 0;
    int far = 0;
    for (size_t i = 0; i < rgb.size(); ++i) {
        int d = std::abs((int)rgb[i] - (int)want[i]);
        sum += d;
        far += d > 48;
    }
    EXPECT_LT((double)sum / rgb.size(), 3.0) << "mean channel difference";
    EXPECT_LT(far, (int)(rgb.size() / 50)) << "channels more than 48 apart";
    // Every line shows something: a picture of grey alone would match nothing above.
    for (int i = 0; i < kRows; ++i) {
        int marked = 0;
        for (int y = i * kRowH; y < (i + 1) * kRowH; ++y)
            for (int x = 0; x < kW; ++x) marked += (canvas.px[(size_t)y * kW + x] >> 24) > 0x80;
        EXPECT_GT(marked, 40) << "line " << i;
    }
}

}  // namespace
