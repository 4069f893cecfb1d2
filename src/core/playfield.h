// The play field: game coordinates run from x -192 to 192 (0 is its centre line) and from y 0 at
// the top to 448; on the screen its origin lies at (320, 16), so it covers x 128-512, y 16-464.
#pragma once
#include "core/kovmath.h"

constexpr float kPlayfieldWidth = 384.0f;
constexpr float kPlayfieldHeight = 448.0f;
constexpr float kPlayfieldLeft = -kPlayfieldWidth / 2.0f;
constexpr float kPlayfieldRight = kPlayfieldWidth / 2.0f;
constexpr float kPlayfieldTop = 0.0f;
constexpr float kPlayfieldBottom = kPlayfieldHeight;

// The screen position of the play field's origin.
constexpr float kPlayfieldScreenX = 320.0f;
constexpr float kPlayfieldScreenY = 16.0f;

// The play field's rectangle on the screen in whole pixels, right and bottom exclusive.
constexpr int kPlayfieldScreenLeft = static_cast<int>(kPlayfieldScreenX + kPlayfieldLeft);
constexpr int kPlayfieldScreenTop = static_cast<int>(kPlayfieldScreenY + kPlayfieldTop);
constexpr int kPlayfieldScreenRight = static_cast<int>(kPlayfieldScreenX + kPlayfieldRight);
constexpr int kPlayfieldScreenBottom = static_cast<int>(kPlayfieldScreenY + kPlayfieldBottom);
constexpr int kPlayfieldScreenWidth = static_cast<int>(kPlayfieldWidth);
constexpr int kPlayfieldScreenHeight = static_cast<int>(kPlayfieldHeight);

// A play-field point on the screen; z is kept.
inline Vec3 playfieldToScreen(const Vec3& p) {
    return {p.x + kPlayfieldScreenX, p.y + kPlayfieldScreenY, p.z};
}
// The same at depth 0, for what is drawn flat on the screen.
inline Vec3 playfieldToScreenFlat(const Vec3& p) {
    return {p.x + kPlayfieldScreenX, p.y + kPlayfieldScreenY, 0.0f};
}
