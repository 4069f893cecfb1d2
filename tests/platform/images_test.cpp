/*
 * Exercises the image codecs with round trips and with damaged input. An Image holds 0xAARRGGBB
 * words, top row first; encodePng takes an Image, encodeBmp24 takes raw screen rows, and
 * decodeImage reads both kinds of file back into an Image. BMP rows are stored bottom-up and
 * padded to 4 bytes, so writing and reading each have to flip them and allow for the padding. The
 * refusals checked here return -1.
 */
#include "platform/images.h"

#include <gtest/gtest.h>

namespace {

// Alpha ranges from 0 to 0xFF, and the fully clear pixel 0x000000FF still has colour, so an
// encoder that dropped hidden colour would fail the round trip.
mvp::Image sample() {
    mvp::Image img;
    img.m_width = 3;
    img.m_height = 2;
    img.m_argb = {0xFFFF0000u, 0x8000FF00u, 0x000000FFu, 0xFF123456u, 0xFFFF00FFu, 0x01020304u};
    return img;
}

TEST(Images, PngRoundTripKeepsEveryPixelAndItsAlpha) {
    std::vector<uint8_t> png;
    ASSERT_EQ(mvp::encodePng(sample(), &png), 0);
    mvp::Image got;
    ASSERT_EQ(mvp::decodeImage(png.data(), png.size(), &got), 0);
    EXPECT_EQ(got.m_width, 3);
    EXPECT_EQ(got.m_height, 2);
    EXPECT_EQ(got.m_argb, sample().m_argb);
}

TEST(Images, DamagedOrForeignBytesGiveNoImage) {
    std::vector<uint8_t> png;
    ASSERT_EQ(mvp::encodePng(sample(), &png), 0);
    std::vector<uint8_t> cut(png.begin(), png.begin() + png.size() / 2);
    std::vector<uint8_t> flipped = png;
    flipped[png.size() / 2] ^= 0xFF;  // inside the compressed data: the checksum fails
    std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    for (const auto& bytes : {cut, flipped, text, std::vector<uint8_t>{0x89, 'P'}}) {
        mvp::Image got;
        // Set beforehand, to show that a failed decode resets the image and does not just leave it
        // alone.
        got.m_width = 7;
        EXPECT_EQ(mvp::decodeImage(bytes.data(), bytes.size(), &got), -1);
        EXPECT_EQ(got.m_width, 0);
        EXPECT_TRUE(got.m_argb.empty());
    }
}

// A 2 x 2 bottom-up 24-bit BMP: bottom row blue, white; top row red, green.
std::vector<uint8_t> bmp24() {
    std::vector<uint8_t> b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    // The pixels start after 14 bytes of file header and 40 of info header. The header fields are
    // little-endian, and the zero fill supplies their upper bytes.
    b[10] = 54;
    b[14] = 40;
    b[18] = 2;
    b[22] = 2;
    b[26] = 1;
    b[28] = 24;
    const uint8_t rows[] = {0xFF, 0, 0,    0xFF, 0xFF, 0xFF, 0, 0,   // bottom row + padding
                            0,    0, 0xFF, 0,    0xFF, 0,    0, 0};  // top row + padding
    for (uint8_t r : rows) b.push_back(r);
    return b;
}

TEST(Images, BmpRowsComeTopFirstAndOpaque) {
    auto b = bmp24();
    mvp::Image got;
    ASSERT_EQ(mvp::decodeImage(b.data(), b.size(), &got), 0);
    EXPECT_EQ(got.m_argb, (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}));
    // The byte cut off is padding of the top row, which is stored last: 69 bytes are refused where
    // 70 are needed, though no colour is lost.
    b.resize(b.size() - 1);  // one pixel byte short
    EXPECT_EQ(mvp::decodeImage(b.data(), b.size(), &got), -1);
    auto big = bmp24();
    big[19] = 0x7F;  // width 32514: far more pixels than bytes
    EXPECT_EQ(mvp::decodeImage(big.data(), big.size(), &got), -1);
}

// Pixels of blue, green, red and a spare byte, as a frame read back from the screen holds them.
std::vector<uint8_t> bgrxOf(const std::vector<uint32_t>& argb, int w, int h, int pitch) {
    // The gaps between rows hold 0xEE, so an encoder that ignored the pitch would put wrong
    // colours in the file.
    std::vector<uint8_t> px(static_cast<size_t>(pitch) * h, 0xEE);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint32_t c = argb[static_cast<size_t>(y) * w + x];
            uint8_t* p = &px[static_cast<size_t>(y) * pitch + 4 * x];
            p[0] = c & 0xFF;
            p[1] = c >> 8 & 0xFF;
            p[2] = c >> 16 & 0xFF;
            p[3] = 0x5A;  // not alpha: the file has none
        }
    return px;
}

TEST(Images, Bmp24WritesOpaqueRowsBottomUpThatReadBackTheSame) {
    // Widths whose rows need 0 to 3 bytes of padding; a pitch wider than the row.
    for (int w : {1, 2, 3, 4, 5}) {
        const int h = 3, pitch = 4 * w + 8;
        std::vector<uint32_t> argb;
        // With at most 15 pixels the product stays below 1 << 20, so i << 20 alone sets the top
        // four bits of red and each pixel differs. For i = 14 the result is 0xFFEF1E2D.
        for (int i = 0; i < w * h; i++) argb.push_back(0xFF000000u | (0x10203u * (i + 1)) | (i << 20));
        std::vector<uint8_t> file;
        ASSERT_EQ(mvp::encodeBmp24(bgrxOf(argb, w, h, pitch).data(), w, h, pitch, &file), 0) << w;
        // Rounds the row up to a multiple of 4: width 3 has 9 bytes and takes 12, width 4 has
        // exactly 12.
        const size_t row = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
        ASSERT_EQ(file.size(), 54 + row * h) << w;
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(file[2] | file[3] << 8 | file[4] << 16, static_cast<int>(file.size()));
        EXPECT_EQ(file[28], 24);
        // The first stored row is the bottom one.
        const uint32_t bottomLeft = argb[static_cast<size_t>(h - 1) * w];
        EXPECT_EQ(file[54], bottomLeft & 0xFF) << w;
        EXPECT_EQ(file[56], bottomLeft >> 16 & 0xFF) << w;
        mvp::Image got;
        ASSERT_EQ(mvp::decodeImage(file.data(), file.size(), &got), 0) << w;
        EXPECT_EQ(got.m_width, w);
        EXPECT_EQ(got.m_height, h);
        EXPECT_EQ(got.m_argb, argb) << w;
    }
}

TEST(Images, Bmp24RefusesSizesItCannotWrite) {
    const std::vector<uint8_t> px(64, 0);
    // A pitch of 4 is too short for two 4-byte pixels. The side over the limit has to be refused
    // before its pixels are read, since px holds only 64 bytes.
    const struct {
        int w, h, pitch;
    } cases[] = {{0, 1, 4}, {1, 0, 4}, {-1, 1, 4}, {2, 1, 4}, {mvp::kMaxImageSide + 1, 1, 1 << 16}};
    for (const auto& c : cases) {
        // Old contents, to show that a refusal empties the output.
        std::vector<uint8_t> file = {1, 2, 3};
        EXPECT_EQ(mvp::encodeBmp24(px.data(), c.w, c.h, c.pitch, &file), -1) << c.w << " x " << c.h;
        EXPECT_TRUE(file.empty());
    }
    std::vector<uint8_t> file;
    EXPECT_EQ(mvp::encodeBmp24(nullptr, 1, 1, 4, &file), -1);
}

TEST(Images, ColourKeyAndFormatConversion) {
    mvp::Image img = sample();
    mvp::applyColorKey(&img, 0xFFFF00FFu);
    EXPECT_EQ(img.m_argb[4], 0u);
    EXPECT_EQ(img.m_argb[0], 0xFFFF0000u);
    uint8_t out[2 * 4] = {};
    // The right 2 x 2 block into A4R4G4B4 texels with a 4-byte pitch.
    mvp::convertPixels(img.m_argb.data() + 1, 3, 2, 2, mvp::TexFormat::A4R4G4B4, out, 4);
    // Each channel keeps its top four bits, so 0x8000FF00 becomes 0x80F0. The source stride is 3
    // pixels, so the second row starts at pixel 4, which the colour key cleared, and 0x01020304
    // narrows to 0.
    EXPECT_EQ(out[0] | (out[1] << 8), 0x80F0);
    EXPECT_EQ(out[2] | (out[3] << 8), 0x000F);
    EXPECT_EQ(out[4] | (out[5] << 8), 0x0000);
    EXPECT_EQ(out[6] | (out[7] << 8), 0x0000);
}

}  // namespace
