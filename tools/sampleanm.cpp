#include "sampleanm.h"

#include "anmbuild.h"
#include "sprtscript.h"

namespace {

// A script that shows `image` centred on the screen and then only waits: the screen sprites are
// started once and drawn by the root, never run again.
std::vector<uint8_t> fullScreenScript(int image) {
    return SprtScript().op(0, 3, {sI(image)}).op(0, 48, {sF(320.0f), sF(240.0f), sF(0.0f)}).op(0, 63).build();
}

// Texels of format 1 (bytes B, G, R, A).
void put(std::vector<uint8_t>& px, int w, int x, int y, uint32_t argb) {
    size_t i = (static_cast<size_t>(y) * w + x) * 4;
    px[i + 0] = argb & 0xFF;
    px[i + 1] = (argb >> 8) & 0xFF;
    px[i + 2] = (argb >> 16) & 0xFF;
    px[i + 3] = argb >> 24;
}

// The pause screen's capture: drawn on layer 32 under the menus, covering the play field, fading
// in once the capture has been made (its first frame still shows the texture's old image) and
// dimming; on 1 it fades out and ends.
std::vector<uint8_t> captureScript() {
    SprtScript s;
    s.op(0, 111, {sI(0)}).op(0, 3, {sI(kTextAnmCaptureImage)}).op(0, 68, {sI(32)});
    s.op(0, 48, {sF(320.0f), sF(240.0f), sF(0.0f)}).op(0, 51, {sI(0)}).op(0, 90, {sI(kTextAnmCaptureTint)});
    s.op(1, 58, {sI(4), sI(0), sI(255)}).op(1, 57, {sI(12), sI(0), sI(150), sI(150), sI(176)}).op(1, 63);
    s.op(0, 64, {sI(1)}).op(0, 58, {sI(10), sI(0), sI(0)}).op(10, 1);
    return s.build();
}

// The tint the pause screen copies onto the play field: dims with the capture, and on 1 goes back
// to white at once, so that the play field never keeps it after the pause.
std::vector<uint8_t> captureTintScript() {
    SprtScript s;
    s.op(0, 111, {sI(0)}).op(0, 72, {sI(0)}).op(0, 52, {sI(255), sI(255), sI(255)});
    s.op(1, 57, {sI(12), sI(0), sI(150), sI(150), sI(176)}).op(1, 63);
    s.op(0, 64, {sI(1)}).op(0, 57, {sI(1), sI(0), sI(255), sI(255), sI(255)});
    s.op(0, 52, {sI(255), sI(255), sI(255)}).op(0, 63);
    return s.build();
}

// Music-room comment line k: its own text image, left and top anchored under the song rows; 3
// fades it in anew (its text is rewritten), 1 fades it out and ends it.
std::vector<uint8_t> commentLineScript(int k) {
    constexpr float kX = 64.0f, kTop = 304.0f, kStep = 18.0f;
    constexpr int kFadeIn = 12, kFadeOut = 8;
    return SprtScript()
        .op(0, 3, {sI(k)})
        .op(0, 65, {sPair(1, 1)})
        .op(0, 48, {sF(kX), sF(kTop + kStep * static_cast<float>(k)), sF(0.0f)})
        .op(0, 51, {sI(0)})
        .op(0, 58, {sI(kFadeIn), sI(0), sI(255)})
        .label("wait")
        .op(0, 63)
        .op(0, 64, {sI(3)})
        .op(0, 51, {sI(0)})
        .op(0, 58, {sI(kFadeIn), sI(0), sI(255)})
        .op(0, 4, {sAt("wait"), sI(0)})
        .op(0, 64, {sI(1)})
        .op(0, 58, {sI(kFadeOut), sI(0), sI(0)})
        .op(kFadeOut, 1)
        .build();
}

}  // namespace

std::vector<uint8_t> makeTextAnm() {
    AnmBuilder b;
    // Texture 0: text images written by the code (eight comment lines); no art.
    AnmEntry& text = b.entry(512, 256, 5, "@");
    for (int k = 0; k < 8; k++) text.sprite(0, 20.0f * k, 480, 18);
    for (int s = 0; s < kTextAnmScriptA; s++) {
        if (s == kTextAnmCardName)
            text.script(cardNameScript(kTextAnmCardNameImage, kTextAnmCardNameX, kTextAnmCardNameY));
        else if (s == kTextAnmCapture) text.script(captureScript());
        else if (s == kTextAnmCaptureTint) text.script(captureTintScript());
        else if (s >= kTextAnmCommentScript && s < kTextAnmCommentScript + kTextAnmCommentLines)
            text.script(commentLineScript(s - kTextAnmCommentScript));
        else text.script(SprtScript().build());
    }
    // Texture 1: not used by the code.
    b.entry(16, 16, 5, "@").sprite(0, 0, 16, 16);
    // Textures 2 and 3: render targets A and B at the back buffer's size.
    AnmEntry& a = b.entry(640, 480, 1, "@R_targetA");
    a.sprite(0, 0, 640, 480);
    a.script(fullScreenScript(kTextAnmTargetAImage));
    a.script(SprtScript().build());
    a.script(SprtScript().build());
    b.entry(640, 480, 1, "@R_targetB").sprite(0, 0, 640, 480).script(fullScreenScript(kTextAnmTargetBImage));
    // Texture 4: the play field as the pause screen captured it.
    b.entry(512, 512, 1, "@").sprite(0, 0, 384, 448);
    return b.build();
}

std::vector<uint8_t> makeSceneAnm() {
    // Two 32 x 32 images side by side: a ring and a diamond, both opaque where drawn.
    const int w = 64, h = 32;
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < 32; x++) {
            int dx = x - 16, dy = y - 16, r2 = dx * dx + dy * dy;
            if (r2 <= 15 * 15 && r2 >= 8 * 8) put(px, w, x, y, 0xFFFF9020u);
            if ((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) <= 14) put(px, w, 32 + x, y, 0xFF30A0FFu);
        }
    }
    AnmBuilder b;
    AnmEntry& e = b.entry(w, h, 1, "scene");
    e.embedded(1, w, h, px);
    e.sprite(0, 0, 32, 32).sprite(32, 0, 32, 32);
    e.script(SprtScript().op(0, 3, {sI(0)}).op(0, 53, {sF(0.0f), sF(0.0f), sF(0.05f)}).op(0, 63).build());
    e.script(SprtScript()
                 .op(0, 3, {sI(1)})
                 .label("swing")
                 .op(0, 56, {sI(60), sI(4), sF(96.0f), sF(0.0f), sF(0.0f)})
                 .op(60, 56, {sI(60), sI(4), sF(-96.0f), sF(0.0f), sF(0.0f)})
                 .op(120, 4, {sAt("swing"), sI(0)})
                 .build());
    return b.build();
}
