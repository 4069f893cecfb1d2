// The photo manager: turns a shutter of the camera into a photograph. The game stands still while
// a photo is made over a few calc passes: the frame is clipped to the play field, the screen is
// captured into one of eleven textures when the frame is presented, the ordinary enemies inside
// the frame are defeated, the image is post-processed (outside transparent, a light band around
// it, faded edges where the play field cut it), its record filled and the scene's best photo
// chosen for the score file. It also shows the markers of the required photos with their scores in
// the side columns, the notices of the photos still to take, and darkens the screen outside the
// camera frame while the player aims.
#pragma once
#include <cstdint>

#include "core/kovmath.h"
#include "core/kovtask.h"
#include "core/sprtctrl.h"
#include "game/camera.h"
#include "game/photocolumn.h"
#include "game/score.h"

constexpr int kPhotoRecords = 11;
static_assert(sizeof(BestShotHeaderInf::m_breakdown) == kPhotoBreakdownBytes);
constexpr int kPhotoBossRecords = 10;
constexpr int kPhotoOtherIndex = 10;  // every photo without a boss
constexpr int kPhotoTextureSize = 512;
constexpr int kPhotoCardNameSize = 80;
constexpr int kPhotoStepCapture = 1, kPhotoStepImage = 2, kPhotoStepMarkers = 10, kPhotoStepEnd = 35;
constexpr int kPhotoFrameSprts = 2;

// PhotoInf flags.
enum : uint32_t {
    kPhotoBusy = 0x1,
    kPhotoNoCapture = 0x2,
    kPhotoCapturing = 0x4,  // from the capture request until the pass that makes the image
};                          // the breakdown's faded flag is the column's own (kPhotoColumnFaded)

struct PhotoDataInf {
    BestShotHeaderInf m_header;
    uint32_t m_softened;  // the result screen ran the edge filter over the texture
    int32_t m_score;
    char m_cardName[kPhotoCardNameSize];
};

// The frame of one photo in image coordinates: the box around it, the frame's corners and those
// of the frame grown by 3 px, each in cyclic order from the left-most corner.
struct PhotoShapeInf {
    int32_t m_width, m_height;
    Vec3 m_inner[4], m_outer[4];
};

// Where a photo's image comes from on the screen, and which box edges the play field cut
// (left, top, right, bottom).
struct PhotoClipInf {
    int32_t m_x, m_y, m_width, m_height;
    int32_t m_clipped[4];
};

// The box and corners of a frame of w x h turned by angle (before clipping).
void photoShape(float w, float h, float angle, PhotoShapeInf* out);
// Clips the box around the frame centred at the play-field point `centre` to the play field;
// shrinks the shape to the part inside and fills the screen rectangle to capture.
void clipPhotoShape(const Vec3& centre, PhotoShapeInf* shape, PhotoClipInf* out);
// The border, the fades at clipped edges and, for a turned frame, the transparent outside, on an
// image of w x h pixels of bpp bytes (4: B G R A, 2: A4R4G4B4) with rows `pitch` bytes apart.
void postProcessPhoto(uint8_t* px, int pitch, int w, int h, int bpp, const PhotoShapeInf& shape,
                      const int32_t clipped[4]);

class PhotoInf {
public:
    funcChainInf* m_calcTask = nullptr;       // priority 18
    funcChainInf* m_scoreDrawTask = nullptr;  // priority 56
    funcChainInf* m_frameDrawTask = nullptr;  // priority 32
    SprtID m_markers[kPhotoBossRecords];
    SprtID m_pins[kPhotoBossRecords];
    SprtID m_notices[2];  // the last notice of the photos still to take (words, number)
    // The darkening outside the camera frame; it shows while the first one's alpha is not 0.
    SprtInf m_frameSprts[kPhotoFrameSprts];
    Vec3 m_centre{};
    PhotoShapeInf m_shape{};
    PhotoClipInf m_clip{};
    int32_t m_frameW = 0, m_frameH = 0;
    int32_t m_visible[4] = {};
    float m_angle = 0.0f;
    int32_t m_index = 0;
    SprtID m_photoSprts[kPhotoRecords];
    // The image part of each photo's texture its sprite shows.
    SprtDataInf m_photoImages[kPhotoRecords] = {};
    PhotoDataInf m_records[kPhotoRecords] = {};
    // The breakdown of the last photo beside the play field, or on the result screens.
    PhotoColumnInf m_column;
    float m_scoreMultiplier = 1.0f;
    int32_t m_real = 0;
    uint32_t m_flags = 0;
    int32_t m_step = 0;
    int32_t m_mode = 0;  // the game's: 0 play, 1 replay
    // Seconds since 1970; tests put a fixed clock here.
    int64_t (*m_clock)() = nullptr;

    // Loads "photo.anm" and registers the tasks, disabled; null when the file is missing.
    static PhotoInf* create(int mode);
    ~PhotoInf();
    PhotoInf(const PhotoInf&) = delete;
    PhotoInf& operator=(const PhotoInf&) = delete;

    void setupSceneHud();
    void releaseEffects();
    // 0, or -1 while a photo is still being made.
    int takePhoto(const Vec3& centre, int index, int width, int height, float angle, int score,
                  const PhotoScoreInf& breakdown, int real);
    void interruptFrameSprts();
    // The breakdown column (inGame 1: the owned labels, texts that expire; 0: the result screens'
    // managed labels); the scene clear's reset; the result screens' hiding; the head-up display's
    // drawing of the in-game labels.
    void showScoreBreakdown(const Vec3& pos, const PhotoScoreInf& b, int inGame);
    void resetScoreTexts();
    void hideScoreBreakdown();
    void drawScoreLabels();
    // The boss photo with the highest score (the first on a tie), or -1.
    int bestPhotoIndex() const;
    // Copies photo `index`'s image rows into a new image buffer of the current best-shot record.
    int storeBestShotImage(int index);
    // Runs the best-shot edge filter over photo `index`'s texture once (its softened flag) and
    // sets the header's half sizes. 0 when filtered now or before, -1 when the texture cannot be.
    int softenPhoto(int index);
    int calc();
    // The side columns: each boss photo's score under its marker, the best one highlighted.
    void drawScores();
    void drawScoresOf(int bossPhotos);
    // The darkening, kept off the camera frame by a depth mask.
    void drawDarkening();
    void drawDarkeningAt(const Vec3& frameCentre, float w, float h, float angle);

private:
    PhotoInf() = default;
    static int onCalc(void* self);
    static int onDrawScores(void* self);
    static int onDrawDarkening(void* self);
    void markPhoto();
    void pinPhoto();
    void requestCapture();
    void makeImage();
    void fillRecord();
    void chooseBestShot();
    void postProcessTexture();
    SprtGroupTexInf* photoTexture(int index) const;
};

extern PhotoInf* g_photo;

// Plugs the photo manager into the orchestrator's table and the score file's calls.
void installPhotoManager();
