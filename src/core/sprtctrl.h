// The sprite manager: a pool of 4096 sprite records with a heap fall-back, the world and UI lists,
// ids, the two calc passes and the 33 draw layers, the 32 animation-file slots, the screen
// captures, and the drawing state of the sprite batch (sprtdraw.cpp).
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/sprtanim.h"
#include "core/sprtlayer.h"
#include "core/sprtlib.h"
#include "platform/gfx.h"

class SprtCtrlInf;
extern SprtCtrlInf* g_sprtCtrl;

constexpr int kSprtPoolSize = 4096;
// Slots of the id table: a linked sprite sits at its id modulo this, unless a later id took the slot.
constexpr int kSprtIdSlots = 4 * kSprtPoolSize;
constexpr int kSprtLayerCount = 33;
constexpr int kAnmSlotCount = 32;
constexpr int kCaptureCount = 4;
constexpr int kBatchVertices = 131072;
constexpr int kShapeVertices = 16384;
// 3D quads waiting to be drawn as one batch.
constexpr int kWorldQuadBatch = 1024;

// Creation flags.
enum : int { kCreateGamePos = 1, kCreateHead = 2, kCreateUi = 4, kCreateAtPos = 8 };

// One capture request: a rectangle of the finished frame copied into an animation texture.
struct SprtCaptureInf {
    int32_t m_slot;  // anm slot, -1 free
    int32_t m_texture;
    int32_t m_dstX, m_dstY, m_dstW, m_dstH;
    int32_t m_srcX, m_srcY, m_srcW, m_srcH;
};

// What drawing reads of a view block of the application root.
struct SprtCameraInf {
    mvp::Viewport m_viewport;
    mvp::Mat4 m_view, m_proj;
    Vec3 m_pos;
    Vec3 m_side;  // the block's stored unit side vector
    float m_fogStart, m_fogEnd;
    uint32_t m_fogColor;
};

// What the manager needs from the application root and the orchestrator. Empty entries mean
// "none": no camera (the whole screen, identity matrices), not paused, no quit request.
struct SprtCtrlHooksInf {
    const SprtCameraInf* (*camera)(int block) = nullptr;
    // Makes a view block current, applied with the 2D projection, and sets the device viewport.
    void (*selectCamera)(int block) = nullptr;
    // Layer 4: when the root's fog flag is set, switch fog off and clear the flag (after a flush).
    void (*fogOffIfSet)() = nullptr;
    // The root's fog switches (they keep its fog-state byte), used around render type 17.
    void (*disableFog)() = nullptr;
    void (*enableFog)() = nullptr;
    // Layer 20: clear block 2's sprite offset.
    void (*clearShake)() = nullptr;
    // The orchestrator's capture freeze (flag 0x2 with 0x1 or 0x4): the world pass stands still.
    int (*worldFrozen)() = nullptr;
    // The root's quit request (main flags 0x80 or 0x100).
    int (*quitRequested)() = nullptr;
};
extern SprtCtrlHooksInf g_sprtCtrlHooks;

// Flushes the batch and makes view block `block` current for the sprite drawing and the device.
void selectBlock(int block);
// The animation file in slot n of the sprite manager; null without a manager, file or slot.
SprtGroupInf* animInSlot(int n);

// An owner's handle of a managed sprite; 0 is none.
struct SprtID {
    int32_t m_id = 0;
    SprtInf* getSprt();
    void show();
    void hide();
    void hideAndFreeze();
    void showAndResume();
    void deleteSprt();
    void interrupt(int n);
    void interruptRun(int n);
    void setPos(const Vec3& p);
    void setGamePos(const Vec3& p);
    void setRotation(float a);
    void setImage(int n);
    void setImageOf(SprtGroupInf* group, int n);
    void restartScript(int n);
    int32_t findChild(int n);
    SprtInf* findChildSprt(int n);
    bool equals(const SprtID& o) const { return m_id == o.m_id; }
};

class SprtCtrlInf {
public:
    SprtCaptureInf m_captures[kCaptureCount];
    // Per-frame counts (scripts started, ...): a game's set-up thread starts scripts while the main
    // thread does.
    std::atomic<int32_t> m_frameCounters[4];
    float m_drawOffsetX, m_drawOffsetY;
    int32_t m_sprtRun;
    SprtInf* m_pool;  // kSprtPoolSize records
    uint8_t m_inUse[kSprtPoolSize];
    int32_t m_poolCursor;
    std::atomic<SprtGroupInf*> m_slots[kAnmSlotCount];  // written by loading threads
    // Held by a loading thread while it looks at a slot and parses into it, so two loaders of
    // one slot never parse it twice (the second then waits for the first one's group).
    std::mutex m_loadLock;
    // Held by the main thread while it makes a pending group's textures and by whoever releases a
    // slot, so a loader that gives up (quit request) cannot free a group under the main thread.
    std::mutex m_groupLock;
    SprtNodeInf* m_worldHead;
    SprtNodeInf* m_worldTail;
    SprtNodeInf* m_uiHead;
    SprtNodeInf* m_uiTail;
    SprtInf* m_layers;  // kSprtLayerCount chain heads
    int32_t m_idCounter;
    // Linked sprites by id, for lookups in constant time. A sprite whose slot a later id took is
    // displaced; lookups walk the lists only while some are.
    SprtInf** m_byId;  // kSprtIdSlots
    int32_t m_idDisplaced;
    mvp::GfxDevice* m_device;

    // Drawing state (sprtdraw.cpp).
    sprtVERTEXC m_quad[4];  // top-left, top-right, bottom-left, bottom-right
    // Screen quads, strips and fans as triangles, pending from the batch start to the cursor;
    // m_batchQuads counts the pending quads, strips and fans.
    sprtVERTEXC* m_batch;  // kBatchVertices
    int32_t m_batchCursor, m_batchStart, m_batchQuads;
    mvp::WorldQuad* m_worldQuads;  // kWorldQuadBatch pending 3D quads
    int32_t m_worldQuadCount;
    uint8_t* m_shapes;  // kShapeVertices vertices of 20 bytes
    int32_t m_shapeCursor;
    mvp::TextureId m_cacheTexture;
    int32_t m_cacheBlend;    // 0-7; 7 also "unknown"
    int32_t m_cacheFilter;   // 0 linear, 1 point, -1 unknown
    int32_t m_cacheSource;   // 1 screen vertices (quads, strips, fans), 2 3D quad, 0 unknown
    int32_t m_cacheStageOp;  // 1 modulate, 0 select the vertex colour, -1 unknown
    const SprtDataInf* m_cacheTexRecord;
    Vec2 m_cacheTexScroll, m_cacheTexScale;
    Mat4 m_cacheTexMatrix;  // the texture transform made for the cached record
    Mat4 m_worldMatrix;
    bool m_colorMul;
    uint8_t m_colorMulBytes[4];  // blue, green, red, alpha; 0x80 is unity
    float m_unitQuad[4][5];      // x, y, z, u, v
    int32_t m_currentBlock;

    // A manager drawing with `device` (the program's device when null).
    explicit SprtCtrlInf(mvp::GfxDevice* device = nullptr);
    ~SprtCtrlInf();
    SprtCtrlInf(const SprtCtrlInf&) = delete;
    SprtCtrlInf& operator=(const SprtCtrlInf&) = delete;

    // Registers the two calc tasks and the 29 layer draw tasks.
    int registerTasks();

    // Creation and lookup.
    int32_t* createSprt(int32_t* outId, const Vec3* pos, SprtGroupInf* group, int script, int layer,
                        int flags);
    int32_t* createChildSprt(int32_t* outId, SprtGroupInf* group, int script, SprtInf* parent, int flags);
    int32_t* createSprtFrom(int32_t* outId, SprtGroupInf* group, int script, SprtInf* source);
    // A UI-list sprite (tail) drawing its random numbers from the auxiliary generator and running
    // while the game is paused. The record starts clean: nothing of its previous sprite remains.
    int32_t* createSprtUi(int32_t* outId, SprtGroupInf* group, int script);
    SprtInf* getSprt(int32_t id);
    SprtInf* allocSprt();
    void addSprt(SprtInf* s, int32_t* outId);
    void addSprtFront(SprtInf* s, int32_t* outId);
    void addSprtUi(SprtInf* s, int32_t* outId);
    void addSprtUiFront(SprtInf* s, int32_t* outId);
    int freeSprt(SprtInf* s);
    bool isPoolSprt(const SprtInf* s) const;
    static int idSlot(int32_t id);

    void setInterrupt(int32_t id, int n);
    void setInterruptRun(int32_t id, int n);
    void deleteSprt(int32_t id);
    void setSprtPos(int32_t id, const Vec3& p);
    void setSprtGamePos(int32_t id, const Vec3& p);
    void setSprtRotation(int32_t id, float a);
    Vec3* getSprtPos(int32_t id);
    void deleteSprtOfAnim(const SprtGroupInf* group);
    void drawSprtNow(SprtInf* s);

    // Passes.
    int calcWorldList();
    int calcUiList();
    int drawLayer(int layer);
    // What a layer's draw task does before and after drawing it; 1.
    int onDrawLayer(int layer);

    // Animation slots (sprtanim.cpp).
    SprtGroupInf* preloadAnim(int slot, const char* name);
    SprtGroupInf* loadAnim(const char* name);
    SprtGroupInf* preloadAnimFile(const char* name, int slot);
    SprtGroupInf* postloadAnim(SprtGroupInf* group);
    int postloadAnimStep();
    int isAnimLoadIdle() const;
    void releaseAnim(int slot);
    int createEntryTexture(SprtGroupInf* group, int entry, int spriteBase, int scriptBase);
    // Render-target textures around a device reset.
    void releaseRenderTargets();
    void remakeRenderTargets();
    int captureScreen(SprtCaptureInf* req);
    void runPendingCaptures();
    // A free capture record, or none (the request is then dropped).
    SprtCaptureInf* freeCapture();

    // Drawing (sprtdraw.cpp).
    int drawSprt(SprtInf* s);
    void setRenderState(SprtInf* s);
    void putQuad(SprtInf* s, int options);
    void resetBatch();
    void flushBatch();
    void appendQuad(const sprtVERTEXC* q);
    void invalidateStates();
    void calcCorners(SprtInf* s);
    void calcCornersUnfloored(SprtInf* s);
    void calcCornersRotated(SprtInf* s);
    int calcBillboard(SprtInf* s, float* outZ);
    int calcCornersByType(SprtInf* s, Vec3 out[4]);
    int drawStrip(SprtInf* s, const sprtVERTEXC* v, int count);
    int drawFan(SprtInf* s, const sprtVERTEXC* v, int count);
    void drawRect(uint32_t c, float x, float y, float w, float h, float angle);
    void drawGradientRect(uint32_t c1, uint32_t c2, float x, float y, float w, float h, float angle);
    void drawSoftRect(uint32_t c, float x, float y, float w, float h, float angle);
    void drawSoftGradientRect(uint32_t c1, uint32_t c2, float x, float y, float w, float h, float angle);
    void drawCircle(uint32_t centre, uint32_t rim, int segments, float x, float y, float r, float angle);
    void drawCircleOutline(float x, float y, float r, float angle, int segments, uint32_t c);
    // An all but invisible rectangle drawn with the depth state of the moment (a depth mask).
    void drawMaskRect(float x, float y, float w, float h, float angle);
    void drawLineStrip(const float* points, const uint32_t* colours, int count);
    void initQuadBuffer();
    // Stage 0 takes the vertex colour alone (untextured shapes).
    void selectVertexColour();

private:
    void link(SprtInf* s, int32_t* outId, bool ui, bool head);
    void drawQuad3D(SprtInf* s);
    int drawTextured(SprtInf* s, const sprtVERTEXC* v, int count, bool fan);
    void reserveBatch(int count);
    void appendTriangles(const sprtVERTEXC* v, int count, bool fan);
    void drawWorldQuad(SprtInf* s, bool fog);
    void rectShape(uint32_t c1, uint32_t c2, float x, float y, float w, float h, float angle, bool keepDepth);
    void setStageOp(int op);
    void setTexture(mvp::TextureId t);
    void applyBlend(int mode);
    const SprtCameraInf& camera() const;
};

// The text surface's upload into a texture (installed by the constructor): `texture` is the
// SprtGroupTexInf of the sprite image; texels outside the texture are left out.
struct TextRectInf;
void uploadTextPixels(void* texture, const TextRectInf& rect, const uint32_t* argb);

// Installs (or, off, removes) the manager's entries of the sprite code's environment; the
// constructor and the destructor do so. The game's own entries are left alone.
void installSprtEnv(bool on);
