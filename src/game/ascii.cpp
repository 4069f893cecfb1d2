/*
 * Queues short texts, each with its own copy of the current style, ages them once per calc run and
 * draws them glyph by glyph through the single sprite m_fontSprt. The queueing calls append to
 * m_texts and give back an id, which findText later turns into the entry. calc packs the surviving
 * entries to the front of the array, and the two draw tasks walk that array, each taking one layer
 * key. Measuring and drawing both ask asciiFont and asciiGlyph, so a change to a glyph table
 * reaches alignment and pen movement alike. The tasks start inactive: the queue is neither aged
 * nor drawn by them until enable has run.
 */
#include "game/ascii.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/kovfile.h"
#include "game/game.h"

AsciiInf* g_ascii = nullptr;

// The sprite environment's entry answers the same question when it is installed.
bool isGamePaused() {
    if (g_sprtEnv.gamePaused) return g_sprtEnv.gamePaused() != 0;
    // Without a g_game the answer is false, so entries with a pause flag keep ageing.
    return g_game && (g_game->m_flags & kGamePaused);
}

// ------------------------------------------------------------------ fonts

AsciiFontInf asciiFont(int font, float sx, int32_t font0Advance) {
    // Fonts 2 to 9 come in pairs with equal metrics, where the odd one asks for point filtering.
    // The advance is already scaled by sx, the line height is not: font 4 at sx 0.5 gives 6 and
    // 16, and renderText applies the y scale itself at a line break.
    switch (font) {
        case 1: return {7.0f * sx, 9.0f, false};
        case 2:
        case 3: return {7.0f * sx, 10.0f, font == 3};
        case 4:
        case 5: return {12.0f * sx, 16.0f, font == 5};
        case 6:
        case 7: return {9.0f * sx, 10.0f, font == 7};
        case 8:
        case 9: return {8.0f * sx, 10.0f, font == 9};
        // Font 0 and numbers without a table land here. The advance comes from the caller, so 9 at
        // sx 2 moves the pen by 18, and a scale other than 1 switches to point filtering.
        default: return {static_cast<float>(font0Advance) * sx, 14.0f, sx != 1.0f};
    }
}

AsciiGlyphInf asciiGlyph(int font, uint8_t c, float sx, int32_t font0Advance) {
    float a = asciiFont(font, sx, font0Advance).m_advance;
    // The font's plain advance stands in for both the pen step and the aligned width until special
    // replaces the two.
    AsciiGlyphInf g{c, a, 0.0f, a};
    auto special = [&](int image, float advance, float alignWidth) {
        g.m_image = image;
        g.m_advance = advance;
        g.m_alignWidth = alignWidth;
    };
    switch (font) {
        // Images start at the space, byte 32, so 'A' (65) is image 33. A lower byte gives a
        // negative index, which renderText has to reject before it reads the sprite table.
        case 0: g.m_image = c - 32; break;
        // The space lands on 32 + 66 = 98, the value of kAsciiSmallFontImage.
        case 1: g.m_image = c + 66; break;
        case 2:
        case 3:
            // The digits form a run from '0' (48) at image 227 to '9' at 236; the signs break the
            // byte order and need cases of their own.
            g.m_image = c + 179;
            switch (c) {
                case '/': g.m_image = 237; break;
                case ':': g.m_image = 238; break;
                case '-': g.m_image = 239; break;
                case '*': g.m_image = 240; break;
                case '%': g.m_image = 241; break;
                case '$': g.m_image = 295; break;
                case '.': special(242, 4.0f * sx, 4.0f * sx); break;
                default: break;
            }
            break;
        case 4:
        case 5:
            // Same scheme as above, with '0' at 243 and '9' at 252.
            g.m_image = c + 195;
            switch (c) {
                case '/': g.m_image = 253; break;
                case '.': g.m_image = 254; break;
                case 's': g.m_image = 255; break;
                case '*': g.m_image = 256; break;
                case ',':
                    special(257, 4.0f * sx, 4.0f * sx);
                    // The comma sits 3 pixels below the digits. Unlike its advance, the drop does
                    // not follow the scale.
                    g.m_drop = 3.0f;
                    break;
                default: break;
            }
            break;
        case 6:
        case 7:
            // '0' is image 258 and '9' is 267, so the signs begin right after at 268.
            g.m_image = c + 210;
            switch (c) {
                case '%': g.m_image = 269; break;
                case '*': g.m_image = 270; break;
                case '+': g.m_image = 271; break;
                case '/': g.m_image = 272; break;
                case '(': g.m_image = 273; break;
                case ')': g.m_image = 274; break;
                case '.': special(268, 4.0f * sx, 4.0f * sx); break;
                default: break;
            }
            break;
        case 8:
        case 9:
            g.m_image = c + 227;
            switch (c) {
                case '-': g.m_image = 288; break;
                // The pen moves 14 but alignment counts 6: at sx 1 this glyph shifts a centred
                // text left by 3 instead of 7.
                case 'E': special(285, 14.0f * sx, 6.0f * sx); break;
                case 'A': special(286, 14.0f * sx, 6.0f * sx); break;
                case '/': special(287, 6.0f * sx, 3.0f * sx); break;
                case ':': special(289, 6.0f * sx, 3.0f * sx); break;
                case '.': special(290, 6.0f * sx, 3.0f * sx); break;
                default: break;
            }
            break;
        default: g.m_image = -1; break;
    }
    return g;
}

// Splits n by division and pads every group after the first to three digits, so 1000005 becomes
// 1,000,005 and not 1,0,5.
void formatAsciiNumber(char* out, size_t size, int32_t n) {
    if (!out || size == 0) return;
    // All negative numbers take this branch, which also keeps a negative remainder out of the
    // groups below: -1234567 prints without commas.
    if (n <= 999) std::snprintf(out, size, "%d", n);
    else if (n <= 999999) std::snprintf(out, size, "%d,%.3d", n / 1000, n % 1000);
    else if (n <= 999999999) std::snprintf(out, size, "%d,%.3d,%.3d", n / 1000000, n / 1000 % 1000, n % 1000);
    else
        std::snprintf(out, size, "%d,%.3d,%.3d,%.3d", n / 1000000000 % 1000, n / 1000000 % 1000,
                      n / 1000 % 1000, n % 1000);
}

// ------------------------------------------------------------------ life

AsciiInf::AsciiInf() {
    // The loop also covers the spare entry behind the queue, since findText may hand that one out
    // at any time.
    for (AsciiTextInf& e : m_texts) {
        std::memset(e.m_text, 0, sizeof(e.m_text));
        e.m_id = 0;
        e.m_pos = {0, 0, 0};
        e.m_color = e.m_colorA = e.m_colorB = 0;
        e.m_scale = {0, 0};
        e.m_playFieldMode = e.m_font = e.m_shadow = e.m_layerKey = e.m_duration = 0;
        e.m_alignH = e.m_alignV = e.m_blinkPeriod = e.m_delay = e.m_pauseFlag = 0;
        e.m_timer = TimerInf();
    }
    // Set before initialize can fail; when createAsciiInf deletes such an instance, the destructor
    // clears the pointer again.
    g_ascii = this;
}

AsciiInf::~AsciiInf() {
    // The tasks go first, because they carry this object as their argument and must not run once
    // its members are being taken down.
    if (g_funcCtrl) {
        g_funcCtrl->cutLocked(m_calcTask);
        g_funcCtrl->cutLocked(m_drawTask0);
        g_funcCtrl->cutLocked(m_drawTask1);
    }
    m_calcTask = m_drawTask0 = m_drawTask1 = nullptr;
    // The font sprites point into the group: let go of it before it is freed.
    m_fontSprt.reset();
    m_fontSprt2.reset();
    if (g_sprtCtrl) {
        g_sprtCtrl->releaseAnim(kAsciiAnmSlot);
        g_sprtCtrl->releaseAnim(kAsciiTextAnmSlot);
    }
    m_anm = nullptr;
    // An instance that is no longer the current one leaves the pointer and the hooks to the one
    // that is.
    if (g_ascii == this) {
        g_ascii = nullptr;
        g_gameManagers.showLoadingIcon = nullptr;
        g_gameManagers.endLoadingIcons = nullptr;
        g_gameManagers.clearTextQueue = nullptr;
    }
}

int AsciiInf::initialize() {
    // A missing sprite controller ends in the same failure as a file that cannot be loaded.
    m_anm = g_sprtCtrl ? g_sprtCtrl->preloadAnim(kAsciiAnmSlot, "ascii.anm") : nullptr;
    if (!m_anm) {
        g_log.print("Data load failed.\r\n");
        return -1;
    }
    // A missing task controller is no failure: the task pointers stay null and enable skips them.
    if (g_funcCtrl) {
        m_calcTask = g_funcCtrl->addCalcInactive(onCalc, this, kAsciiCalcPriority);
        m_drawTask0 = g_funcCtrl->addDrawInactive(onDrawKey0, this, kAsciiDrawKey0Priority);
        m_drawTask1 = g_funcCtrl->addDrawInactive(onDrawKey1, this, kAsciiDrawKey1Priority);
    }
    // The orchestrator reaches the loading icon and the queue through its manager calls.
    g_gameManagers.showLoadingIcon = [](float x, float y) {
        if (g_ascii) g_ascii->showLoadingIcon(x, y);
    };
    g_gameManagers.endLoadingIcons = [] {
        if (g_ascii) g_ascii->endHeldSprites();
    };
    g_gameManagers.clearTextQueue = [] {
        if (g_ascii) g_ascii->clearQueue();
    };
    m_fontSprt.reset();
    m_fontSprt.setImage(m_anm, 0);
    m_fontSprt2.reset();
    m_fontSprt2.setImage(m_anm, kAsciiSmallFontImage);
    return 0;
}

void AsciiInf::enable() {
    for (funcChainInf* t : {m_calcTask, m_drawTask0, m_drawTask1})
        if (t) t->setActive(true);
}

AsciiInf* createAsciiInf() {
    auto* a = new (std::nothrow) AsciiInf();
    if (!a) return nullptr;
    if (a->initialize() != 0) {
        delete a;
        return nullptr;
    }
    return a;
}

// The destructor resets g_ascii, so a second call deletes a null pointer, which has no effect.
void deleteAsciiInf() { delete g_ascii; }

// ------------------------------------------------------------------ style and queue

void AsciiInf::resetState() {
    m_color = m_blinkColor = 0xFFFFFFFFu;
    m_blinkPeriod = 0;
    m_scale = {1.0f, 1.0f};
    m_playFieldMode = m_shadow = m_font = m_layerKey = m_duration = m_delay = 0;
    m_alignH = m_alignV = kAsciiAlignStart;
    m_font0Advance = 9;
}

void AsciiInf::fillFromStyle(AsciiTextInf* e) const {
    // calc rewrites m_color from the two stored colours while the entry blinks; without a blink
    // period it keeps the value set here.
    e->m_color = e->m_colorA = m_color;
    e->m_colorB = m_blinkColor;
    e->m_scale = m_scale;
    e->m_playFieldMode = m_playFieldMode;
    e->m_font = m_font;
    e->m_shadow = m_shadow;
    e->m_layerKey = m_layerKey;
    e->m_duration = m_duration;
    e->m_alignH = m_alignH;
    e->m_alignV = m_alignV;
    e->m_blinkPeriod = m_blinkPeriod;
    e->m_delay = m_delay;
    e->m_pauseFlag = m_pauseFlag;
    e->m_timer.set(0);
}

// dst must have room for kAsciiTextBytes. A null src counts as an empty text, and the length stops
// at 255 so that the terminator fits.
static void copyText(char* dst, const char* src) {
    size_t n = src ? strnlen(src, kAsciiTextBytes - 1) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = 0;
}

int32_t AsciiInf::addText(const char* text, const Vec3& pos) {
    if (m_count >= kAsciiQueueSize) return 0;
    AsciiTextInf* e = &m_texts[m_count++];
    copyText(e->m_text, text);
    e->m_pos = pos;
    fillFromStyle(e);
    // Wraps through the negative ids; from -1 it goes to 1, so no entry ever has id 0.
    m_idCounter = m_idCounter == -1 ? 1 : static_cast<int32_t>(static_cast<uint32_t>(m_idCounter) + 1u);
    e->m_id = m_idCounter;
    return e->m_id;
}

int32_t AsciiInf::print(const Vec3& pos, const char* format, ...) {
    char buf[kAsciiTextBytes];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    return addText(buf, pos);
}

int32_t AsciiInf::printSmall(const Vec3& pos, const char* format, ...) {
    char buf[kAsciiTextBytes];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    int32_t id = addText(buf, pos);
    // addText has copied the shared font, so the entry just appended is patched and m_font stays
    // as the caller set it. With a full queue the last entry is somebody else's text, hence the
    // test of id.
    if (id) m_texts[m_count - 1].m_font = 1;
    return id;
}

int32_t AsciiInf::printNumber(int32_t n, const Vec3& pos) {
    char buf[kAsciiTextBytes];
    formatAsciiNumber(buf, sizeof(buf), n);
    return addText(buf, pos);
}

// The pointer is good until the next calc, which may move entries to lower slots; whoever wants to
// reach a text over several frames should keep the id.
AsciiTextInf* AsciiInf::findText(int32_t id) {
    if (id != 0)
        for (int i = 0; i < m_count; i++)
            if (m_texts[i].m_id == id) return &m_texts[i];
    return &m_texts[kAsciiQueueSize];
}

void AsciiInf::drawTextNow(const Vec3& pos, const char* format, ...) {
    // This entry never joins the queue, so its layer key and play-field mode have no effect and it
    // appears under the camera block current at the call. Its timer stands at 0, so a style with a
    // positive delay draws nothing.
    AsciiTextInf e;
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(e.m_text, sizeof(e.m_text), format, ap);
    va_end(ap);
    e.m_id = 0;
    e.m_pos = pos;
    fillFromStyle(&e);
    renderText(&e);
}

void AsciiInf::drawNumberNow(int32_t n, const Vec3& pos) {
    char buf[kAsciiTextBytes];
    formatAsciiNumber(buf, sizeof(buf), n);
    drawTextNow(pos, "%s", buf);
}

// ------------------------------------------------------------------ held sprites

void AsciiInf::showLoadingIcon(float x, float y) {
    if (!g_sprtCtrl || !m_anm || m_heldSprt[0].getSprt()) return;
    Vec3 p = {x, y, 0.0f};
    g_sprtCtrl->createSprt(&m_heldSprt[0].m_id, &p, m_anm, kAsciiLoadingIconScript, kAsciiLoadingIconLayer,
                           0);
}

void AsciiInf::hideLoadingIcon() {
    m_heldSprt[0].interrupt(1);
    m_heldSprt[0].m_id = 0;
}

void AsciiInf::endHeldSprites() {
    // Unlike hideLoadingIcon this keeps the id of slot 0, so showLoadingIcon goes on refusing a
    // new icon as long as getSprt still finds the old one.
    m_heldSprt[0].interrupt(1);
    m_heldSprt[1].interrupt(1);
    m_heldSprt[1].m_id = 0;
}

// ------------------------------------------------------------------ frame

void AsciiInf::calc() {
    // Read once, so that one run treats all entries by the same pause state.
    const bool paused = isGamePaused();
    int n = 0;
    for (int i = 0; i < m_count; i++) {
        AsciiTextInf* e = &m_texts[i];
        const bool frozen = e->m_pauseFlag && paused;
        // Counted before the test, so duration 2 survives two runs and leaves on the third, while
        // duration 0 leaves on the next run. Values from kAsciiForever up are not counted down.
        if (!frozen && e->m_duration < kAsciiForever) e->m_duration--;
        if (e->m_duration < 0) {
            e->m_id = 0;
            continue;
        }
        // With period 10, timer values 0 to 9 show m_colorA, 10 to 19 m_colorB, and 20 starts
        // over. A frozen entry keeps its colour because its timer stands.
        const int32_t p = e->m_blinkPeriod;
        if (p > 0) {
            // Twice the period, in 64 bits: a huge period must not overflow.
            int64_t phase = static_cast<int64_t>(e->m_timer.m_cur) % (2 * static_cast<int64_t>(p));
            // The remainder takes the sign of the timer: -3 with period 10 becomes 17, which falls
            // in the second colour.
            if (phase < 0) phase += 2 * static_cast<int64_t>(p);
            e->m_color = phase < p ? e->m_colorA : e->m_colorB;
        }
        if (!frozen) e->m_timer.tick();
        // n is the next slot to fill. Survivors slide down over dropped entries in their old
        // order, which is also the order they are drawn in.
        if (n != i) {
            m_texts[n] = *e;
            e->m_id = 0;
        }
        n++;
    }
    m_count = n;
}

void AsciiInf::drawLayer(int32_t key) {
    // Starts as if the play-field block were current: a first entry with mode 1 gets no
    // selectBlock call, one with mode 0 does.
    int32_t mode = 1;
    for (int i = 0; i < m_count; i++) {
        AsciiTextInf* e = &m_texts[i];
        if (e->m_layerKey != key) continue;
        if (e->m_playFieldMode != mode) {
            selectBlock(e->m_playFieldMode != 0 ? kBlockPlayfield : kBlockScreen);
            mode = e->m_playFieldMode;
        }
        renderText(e);
    }
    // mode is still 1 when no entry matched, so the screen block gets selected in that case too.
    if (mode != 0) selectBlock(kBlockScreen);
}

void AsciiInf::drawGlyph(float x, float y, uint32_t color) {
    // renderText must have set the image, size, scale and flags already. The corners have to be
    // worked out after the new position is in, and before the quad is put.
    m_fontSprt.m_entityPos.x = x;
    m_fontSprt.m_entityPos.y = y;
    m_fontSprt.m_color = color;
    g_sprtCtrl->calcCorners(&m_fontSprt);
    g_sprtCtrl->putQuad(&m_fontSprt, 1);
}

void AsciiInf::renderText(AsciiTextInf* e) {
    if (!e || !g_sprtCtrl) return;
    // The duration runs during the delay as well: at one tick per frame, delay 30 with duration 20
    // leaves the queue without ever being drawn.
    if (e->m_delay != 0 && e->m_timer.m_cur < e->m_delay) return;
    const int font = e->m_font;
    const float sx = e->m_scale.x;
    const AsciiFontInf f = asciiFont(font, sx, m_font0Advance);
    SprtInf* s = &m_fontSprt;
    // Each anchor is a two-bit field, so the old value is cleared before 1 goes in; or-ing 1 onto
    // a 2 would give 3.
    const uint32_t anchors = (3u << kSprtAnchorXShift) | (3u << kSprtAnchorYShift);
    s->m_flags =
        (s->m_flags & ~anchors) | kSprtVisible | (1u << kSprtAnchorXShift) | (1u << kSprtAnchorYShift);
    s->m_entityPos = e->m_pos;
    s->setScale(e->m_scale.x, e->m_scale.y);
    s->setExtraScale(1.0f, 1.0f);
    if (f.m_point) s->m_flags2 |= kSprt2Point;
    else s->m_flags2 &= ~kSprt2Point;

    // The text is at most 255 bytes plus its terminator, also when a caller wrote into it.
    const size_t len = strnlen(e->m_text, kAsciiTextBytes - 1);
    float x = e->m_pos.x, y = e->m_pos.y;
    if (e->m_alignH == kAsciiAlignCentre || e->m_alignH == kAsciiAlignEnd) {
        float w = 0.0f;
        // Fonts 2 to 9 have glyphs with widths of their own, so they are summed one by one: "1,2"
        // in font 4 at sx 1 is 12 + 4 + 12 = 28, and centring moves it left by 14.
        if (font >= 2 && font <= 9) {
            for (size_t i = 0; i < len; i++)
                w += asciiGlyph(font, static_cast<uint8_t>(e->m_text[i]), sx, m_font0Advance).m_alignWidth;
        } else {
            w = f.m_advance * static_cast<float>(len);
        }
        x -= e->m_alignH == kAsciiAlignCentre ? w / 2.0f : w;
    }
    if (e->m_alignV == kAsciiAlignCentre) y -= f.m_lineHeight / 2.0f;
    else if (e->m_alignV == kAsciiAlignEnd) y -= f.m_lineHeight;

    // Without a glyph file the count is 0, so no index from the tables passes the range test
    // below.
    const int images = m_anm ? m_anm->m_spriteCount : 0;
    float lastAdvance = f.m_advance;
    for (size_t i = 0; i < len; i++) {
        const uint8_t c = static_cast<uint8_t>(e->m_text[i]);
        if (c == '\n') {
            y += f.m_lineHeight * e->m_scale.y;
            x = e->m_pos.x;
            continue;
        }
        // A space is as wide as the glyph before it, or as the font's own advance at the start of
        // the text.
        if (c == ' ') {
            x += lastAdvance;
            continue;
        }
        // For these fonts y returns to the entry's own value before each glyph, whatever line
        // breaks and vertical alignment made of it.
        if (font >= 4 && font <= 9) y = e->m_pos.y;
        const AsciiGlyphInf g = asciiGlyph(font, c, sx, m_font0Advance);
        lastAdvance = g.m_advance;
        // Bytes outside the file's images (control bytes, letters in a digit font) draw nothing.
        bool draw = true;
        if (font < 0 || font > 9) {
            draw = s->m_image != nullptr;  // no table: the last image again
        } else if (g.m_image >= 0 && g.m_image < images && m_anm->m_sprites) {
            const SprtDataInf* rec = &m_anm->m_sprites[g.m_image];
            s->setSprtData(rec);
            s->setSize(rec->m_width, rec->m_height);
        } else {
            draw = false;
        }
        if (draw) {
            const float gy = y + g.m_drop;
            // The shifts halve the alpha and drop the colour: 0xFFFFFFFF gives 0x7F000000, a
            // half-transparent black. It goes first so that the glyph covers it.
            if (e->m_shadow) drawGlyph(x + 2.0f, gy + 2.0f, (e->m_color >> 25) << 24);
            drawGlyph(x, gy, e->m_color);
        }
        // The pen also moves past a byte that drew nothing, which keeps the following glyphs in
        // their columns.
        x += g.m_advance;
    }
}

// ------------------------------------------------------------------ tasks

int AsciiInf::onCalc(void* self) {
    auto* a = static_cast<AsciiInf*>(self);
    // Queued entries hold copies of the style, so this reset does not reach them.
    a->resetState();
    a->calc();
    return kTaskNext;
}

int AsciiInf::onDrawKey0(void* self) {
    static_cast<AsciiInf*>(self)->drawLayer(0);
    return kTaskNext;
}

int AsciiInf::onDrawKey1(void* self) {
    auto* a = static_cast<AsciiInf*>(self);
    // Sends out quads still batched from earlier drawing, so the texts come after them.
    if (g_sprtCtrl) g_sprtCtrl->flushBatch();
    a->drawLayer(1);
    selectBlock(kBlockScreen);
    return kTaskNext;
}
