// The text renderer: short texts and numbers that other parts queue each frame with a position and
// a drawing style, aged once per frame and drawn glyph by glyph as screen quads through one font
// sprite of "ascii.anm" (a full character font, a small one and eight digit fonts). The style is
// a set of shared fields that a caller sets right before it queues; the calc task puts them back
// to their defaults every frame. Texts drawn into textures with the system font are elsewhere.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/kovlib.h"
#include "core/kovtask.h"
#include "core/kovtimer.h"
#include "core/sprtctrl.h"
#include "core/sprtlib.h"

constexpr int kAsciiQueueSize = 320;        // queue slots; one spare entry follows them
constexpr int kAsciiTextBytes = 256;        // a text and its terminator
constexpr int kAsciiAnmSlot = 2;            // "ascii.anm"
constexpr int kAsciiTextAnmSlot = 0;        // "text.anm", released together with the glyph file
constexpr int32_t kAsciiForever = 1000000;  // a duration from here on never runs out
constexpr int kAsciiCalcPriority = 4;
constexpr int kAsciiDrawKey0Priority = 72;  // after every sprite layer
constexpr int kAsciiDrawKey1Priority = 46;  // between sprite layers 20 and 21
constexpr int kAsciiLoadingIconScript = 18;
constexpr int kAsciiLoadingIconLayer = kLayerScreen;
constexpr int kAsciiSmallFontImage = 98;  // the small font's space, shown by the second sprite

// Horizontal alignment: 0 centre, 1 left, 2 right; vertical: 0 centre, 1 top, 2 bottom.
enum : int32_t { kAsciiAlignCentre = 0, kAsciiAlignStart = 1, kAsciiAlignEnd = 2 };

// One queued text with the style it was queued with.
struct AsciiTextInf {
    char m_text[kAsciiTextBytes];  // zero-terminated
    int32_t m_id;                  // unique while queued, never 0; 0 marks a free slot
    Vec3 m_pos;                    // screen pixels
    uint32_t m_color;              // drawn this frame
    uint32_t m_colorA;             // the style colour when queued
    uint32_t m_colorB;             // the blink colour when queued
    Vec2 m_scale;
    int32_t m_playFieldMode;
    int32_t m_font;
    int32_t m_shadow;
    int32_t m_layerKey;
    int32_t m_duration;
    int32_t m_alignH;
    int32_t m_alignV;
    int32_t m_blinkPeriod;
    int32_t m_delay;
    int32_t m_pauseFlag;
    TimerInf m_timer;  // frames since queueing, following the game speed
};

// Glyph of one byte in one font: its image in "ascii.anm" (-1 for a font outside 0-9, where the
// font sprite keeps its last image; may lie outside the file for odd bytes), its pen advance, the extra drop
// below the pen, and the width it counts for when a text is centred or right-aligned.
struct AsciiGlyphInf {
    int32_t m_image;
    float m_advance;
    float m_drop;
    float m_alignWidth;
};

// A font's advance (scaled by sx), line height (unscaled) and filtering.
struct AsciiFontInf {
    float m_advance;
    float m_lineHeight;
    bool m_point;  // point filtering, else linear
};

AsciiFontInf asciiFont(int font, float sx, int32_t font0Advance);
AsciiGlyphInf asciiGlyph(int font, uint8_t c, float sx, int32_t font0Advance);

// n with thousands groups ("%d" up to 999, negative numbers plain), into out (always terminated).
void formatAsciiNumber(char* out, size_t size, int32_t n);

class AsciiInf {
public:
    funcChainInf* m_calcTask = nullptr;         // priority 4
    funcChainInf* m_drawTask0 = nullptr;        // priority 72, layer key 0
    SprtInf m_fontSprt;                         // draws every glyph
    SprtInf m_fontSprt2;                        // shows the small font's space; never drawn
    AsciiTextInf m_texts[kAsciiQueueSize + 1];  // the queue, then the spare entry
    int32_t m_count = 0;
    // The style.
    uint32_t m_color = 0xFFFFFFFFu;
    uint32_t m_blinkColor = 0xFFFFFFFFu;
    int32_t m_blinkPeriod = 0;  // frames per blink phase; 0 no blink
    Vec2 m_scale = {1.0f, 1.0f};
    int32_t m_playFieldMode = 0;  // 0 the screen camera, other the play-field camera
    int32_t m_shadow = 0;
    int32_t m_font = 0;
    int32_t m_layerKey = 0;  // which draw task draws the text
    int32_t m_duration = 0;  // frames the entry lives after the frame it is queued in
    int32_t m_alignH = kAsciiAlignStart;
    int32_t m_alignV = kAsciiAlignStart;
    int32_t m_delay = 0;      // frames after queueing before the entry is first drawn
    int32_t m_pauseFlag = 0;  // entries stand still while the game is paused; kept across frames
    int32_t m_idCounter = 0;
    int32_t m_font0Advance = 9;
    SprtGroupInf* m_anm = nullptr;        // "ascii.anm" in slot 2
    SprtID m_heldSprt[2];                 // [0] the loading icon; both ended when a game starts
    funcChainInf* m_drawTask1 = nullptr;  // priority 46, layer key 1

    // Zeroes the queue, sets the style defaults and the global pointer.
    AsciiInf();
    // Takes its tasks away, releases slots 2 and 0, clears the global pointer.
    ~AsciiInf();
    AsciiInf(const AsciiInf&) = delete;
    AsciiInf& operator=(const AsciiInf&) = delete;

    // Loads "ascii.anm" into slot 2 (logs "Data load failed." and returns -1 when it cannot) and
    // registers the three tasks inactive; the font sprites show images 0 and 98.
    int initialize();
    // Makes the three tasks run (once loading has finished).
    void enable();
    size_t getSize() const { return sizeof(*this); }

    // Style setters.
    void setColor(uint32_t c) { m_color = c; }
    void setScale(float x, float y) { m_scale = {x, y}; }
    void setShadow(int32_t on) { m_shadow = on; }
    void setPlayFieldMode(int32_t mode) { m_playFieldMode = mode; }
    void setFont(int32_t font) { m_font = font; }
    void setLayerKey(int32_t key) { m_layerKey = key; }
    void setTiming(int32_t delay, int32_t duration) {
        m_delay = delay;
        m_duration = duration;
    }
    void setBlink(int32_t period, uint32_t second) {
        m_blinkPeriod = period;
        m_blinkColor = second;
        m_color = 0xFFFFFFFFu;
    }
    void setAlign(int32_t horizontal) {
        m_alignH = horizontal;
        m_alignV = kAsciiAlignStart;
    }
    void resetAdvance() { m_font0Advance = 9; }
    // Every style field back to its default except the pause flag.
    void resetState();

    // Queueing: the new entry's id, 0 when the queue is full (nothing changes then). Texts longer
    // than 255 bytes are cut there.
    int32_t addText(const char* text, const Vec3& pos);
    int32_t print(const Vec3& pos, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int32_t printSmall(const Vec3& pos, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int32_t printNumber(int32_t n, const Vec3& pos);
    // The queued entry with that id, else the spare entry (never drawn), so the result is always
    // writable.
    AsciiTextInf* findText(int32_t id);
    AsciiTextInf* findTextById(const int32_t* id) { return findText(id ? *id : 0); }
    // Empties the queue.
    void clearQueue() { m_count = 0; }
    // Draws a text or number with the current style at once, without queueing.
    void drawTextNow(const Vec3& pos, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void drawNumberNow(int32_t n, const Vec3& pos);

    // The loading icon (script 18 on layer 23) at (x, y) unless one is shown; hiding sends it
    // interrupt 1 and forgets it. At a game's first frame both held sprites get interrupt 1 and
    // the second is forgotten.
    void showLoadingIcon(float x, float y);
    void hideLoadingIcon();
    void endHeldSprites();

    // One frame: the entries age, blink, and those past their duration leave the queue.
    void calc();
    // Draws the entries of one layer key in queue order, switching camera when the play-field
    // mode changes; ends with the screen camera current.
    void drawLayer(int32_t key);
    void renderText(AsciiTextInf* e);

    static int onCalc(void* self);
    static int onDrawKey0(void* self);
    static int onDrawKey1(void* self);

private:
    void fillFromStyle(AsciiTextInf* e) const;
    void drawGlyph(float x, float y, uint32_t color);
};

extern AsciiInf* g_ascii;

// Construct and initialize (deleted again on failure); delete the instance when there is one.
AsciiInf* createAsciiInf();
void deleteAsciiInf();

// The orchestrator exists and is paused.
bool isGamePaused();
