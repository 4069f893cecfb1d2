/*
 * Builds the player's sample files in memory. The table file is laid out first, so that its buffer
 * has its final size before fields are written at absolute offsets. The art is painted into one
 * texture of two pose rows, and the animation then adds sprites that cut poses out of it and short
 * scripts that choose among them.
 */
#include "playerdata.h"

#include <cmath>
#include <cstring>

#include "anmbuild.h"
#include "platform/byteorder.h"
#include "sprtscript.h"

namespace {

// These helpers overwrite bytes in place and never grow the buffer, so it must already reach past
// the field.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) { writeLe16(&b[at], v); }
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { writeLe32(&b[at], v); }
void putF(std::vector<uint8_t>& b, size_t at, float f) { writeLeF32(&b[at], f); }

constexpr int kPoseW = 32, kPoseH = 48, kTexW = 256, kTexH = 96;

// Texels of format 1 (bytes B, G, R, A).
void texel(std::vector<uint8_t>& px, int x, int y, uint32_t argb) {
    // Without this check, an x past the right edge would land in the next row.
    if (x < 0 || y < 0 || x >= kTexW || y >= kTexH) return;
    size_t i = (static_cast<size_t>(y) * kTexW + x) * 4;
    px[i + 0] = argb & 0xFF;
    px[i + 1] = (argb >> 8) & 0xFF;
    px[i + 2] = (argb >> 16) & 0xFF;
    px[i + 3] = argb >> 24;
}

// A figure in the cell at (cx0, cy0): a body, a head leaning by `lean` pixels, and a mark at
// `markAngle` (none when negative) for the facing poses.
void figure(std::vector<uint8_t>& px, int cx0, int cy0, int lean, uint32_t body, float markAngle) {
    for (int y = 0; y < kPoseH; y++) {
        for (int x = 0; x < kPoseW; x++) {
            // 15.5 is the middle of the 32 columns. A texel is inside an ellipse when its scaled
            // squares sum to at most 1, so the body covers columns 7 to 24 and rows 15 to 45.
            float bx = (x - 15.5f) / 9.0f, by = (y - 30.0f) / 15.0f;
            float hx = (x - 15.5f - lean) / 6.0f, hy = (y - 12.0f) / 6.0f;
            if (bx * bx + by * by <= 1.0f) texel(px, cx0 + x, cy0 + y, body);
            // Drawn after the body, so the head wins where the two overlap.
            if (hx * hx + hy * hy <= 1.0f) texel(px, cx0 + x, cy0 + y, 0xFFFFE0C0u);
        }
    }
    if (markAngle < 0.0f) return;
    // The mark's centre lies 11 texels from (15.5, 26). As y grows downward, rising angles turn
    // clockwise: angle 0 gives (27, 26), and a quarter turn puts it on row 37.
    int mx = static_cast<int>(std::lround(15.5f + 11.0f * std::cos(markAngle)));
    int my = static_cast<int>(std::lround(26.0f + 11.0f * std::sin(markAngle)));
    for (int y = -2; y <= 2; y++)
        for (int x = -2; x <= 2; x++) texel(px, cx0 + mx + x, cy0 + my + y, 0xFFFFFFFFu);
}

}  // namespace

std::vector<uint8_t> buildPlayerSht(const PlayerShtSpec& spec) {
    const size_t n = spec.tables.size();
    size_t size = 36 + 8 * n;
    std::vector<size_t> offsets;
    for (int records : spec.tables) {
        offsets.push_back(size);
        // The extra record is the terminator, so an empty table still takes 56 bytes. Tables {2,
        // 0} start at 52 and 220, and the file is 276 bytes long.
        size += 56 * static_cast<size_t>(records + 1);
    }
    std::vector<uint8_t> b(size, 0);
    // Changes the stored count only; the directory and tables keep their real layout.
    put16(b, 2,
          spec.countOverride >= 0 ? static_cast<uint32_t>(spec.countOverride) : static_cast<uint32_t>(n));
    putF(b, 4, spec.hitSize);
    putF(b, 8, spec.secondSize);
    putF(b, 12, spec.unread);
    putF(b, 16, spec.collectSize);
    putF(b, 20, spec.speed);
    putF(b, 24, spec.focusSpeed);
    putF(b, 28, spec.diagSpeed);
    putF(b, 32, spec.focusDiagSpeed);
    for (size_t i = 0; i < n; i++) {
        put32(b, 36 + 8 * i, static_cast<uint32_t>(offsets[i]));
        // Records number themselves from 0; the terminator's first s16 is -1.
        for (int r = 0; r < spec.tables[i]; r++) put16(b, offsets[i] + 56 * r, static_cast<uint32_t>(r));
        put16(b, offsets[i] + 56 * spec.tables[i], 0xFFFF);
    }
    // Runs after the real offsets are written, so it replaces them, and the last override of an
    // entry wins. Indexes outside the directory are ignored.
    for (const auto& o : spec.offsetOverrides)
        if (o.first >= 0 && static_cast<size_t>(o.first) < n) put32(b, 36 + 8 * o.first, o.second);
    return b;
}

std::vector<uint8_t> makePlayerAnm(int character) {
    const uint32_t body = character == 1 ? 0xFF40C070u : 0xFFC03048u;
    std::vector<uint8_t> px(static_cast<size_t>(kTexW) * kTexH * 4, 0);
    // Row 0: idle, leaning left, leaning right; row 1: the eight facing poses.
    figure(px, 0, 0, 0, body, -1.0f);
    figure(px, kPoseW, 0, -3, body, -1.0f);
    figure(px, 2 * kPoseW, 0, 3, body, -1.0f);
    for (int k = 0; k < 8; k++) figure(px, k * kPoseW, kPoseH, 0, body, k * 3.14159265f / 4.0f);

    AnmBuilder b;
    AnmEntry& e = b.entry(kTexW, kTexH, 1, character == 1 ? "player2" : "player");
    e.embedded(1, kTexW, kTexH, px);
    for (int i = 0; i < kPlayerAnmImageCount; i++) {
        // Images 3 to 23 repeat the idle pose, which keeps the facing poses at their fixed
        // numbers: image 26 is the cell at x = 64 in the second row.
        int cell = i < 3 ? i : 0;
        if (i >= kPlayerAnmAimImage) e.sprite((i - kPlayerAnmAimImage) * kPoseW, kPoseH, kPoseW, kPoseH);
        else e.sprite(cell * kPoseW, 0, kPoseW, kPoseH);
    }
    // The image for each script but the last; scripts 2 and 4 go back to the idle pose.
    const int imageOf[kPlayerAnmScriptCount - 1] = {0, 1, 0, 2, 0};
    for (int s = 0; s < kPlayerAnmScriptCount - 1; s++)
        e.script(SprtScript().op(0, 3, {sI(imageOf[s])}).build());
    e.script(SprtScript().build());
    return b.build();
}
