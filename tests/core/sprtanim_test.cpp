/*
 * Builds animation files in memory, loads them into the sprite manager's numbered slots on the
 * null device, and checks the groups, textures and log lines that come out. A load has two halves:
 * preloadAnim reads and parses on the calling thread and then waits, while postloadAnimStep,
 * called by the main thread, makes one texture per call until the group is ready. The fixture's
 * load() and loadAnim do both halves in one call and use slot 23. Later tests work on a finished
 * group: captures, image reloads, text uploads, render targets around a reset, and release. The
 * log, the file table's read count and the read hook are global, so tests clear, compare or
 * restore them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/kovthread.h"
#include "core/main.h"
#include "core/sprtfunc.h"
#include "core/sprttext.h"
#include "support/anmfiles.h"

namespace {

using Anm = SprtManagerTest;

// Numbers run on through the whole file: entries with 2, 0 and 3 sprites give 5 sprites, so sprite
// 2 is the first of entry 2. Scripts count the same way, 1 + 0 + 2 = 3.
TEST_F(Anm, ImagesAndScriptsAreNumberedAcrossEntries) {
    AnmBuilder b;
    b.entry(64, 32, 1, "@").sprite(0, 0, 16, 16).sprite(16, 8, 32, 24).script(idleScript());
    b.entry(16, 16, 1, "@");
    b.entry(128, 64, 1, "@")
        .sprite(0, 0, 1, 1)
        .sprite(0, 0, 2, 2)
        .sprite(64, 32, 64, 32)
        .script(idleScript())
        .script(idleScript());
    SprtGroupInf* g = load(b);
    ASSERT_NE(g, nullptr) << log();
    EXPECT_TRUE(g->ready());
    EXPECT_EQ(g->m_entryCount, 3);
    ASSERT_EQ(g->m_spriteCount, 5);
    ASSERT_EQ(g->m_scriptCount, 3);
    EXPECT_EQ(g->m_sprites[1].m_entry, 0);
    EXPECT_EQ(g->m_sprites[2].m_entry, 2);
    EXPECT_EQ(g->m_sprites[4].m_entry, 2);
    EXPECT_EQ(g->m_sprites[4].m_slot, 23);
    EXPECT_EQ(g->m_sprites[4].m_tex, &g->m_textures[2]);
    // Texture coordinates are the sprite's rectangle divided by its own entry's size: x runs from
    // 16 to 16 + 32 = 48 of 64, y from 8 to 8 + 24 = 32 of 32.
    const SprtDataInf& d = g->m_sprites[1];
    EXPECT_FLOAT_EQ(d.m_uvLeft, 16.0f / 64);
    EXPECT_FLOAT_EQ(d.m_uvTop, 8.0f / 32);
    EXPECT_FLOAT_EQ(d.m_uvRight, 48.0f / 64);
    EXPECT_FLOAT_EQ(d.m_uvBottom, 1.0f);
    EXPECT_FLOAT_EQ(d.m_width, 32);
    EXPECT_FLOAT_EQ(d.m_height, 24);
    EXPECT_FLOAT_EQ(d.m_scaleX, 1);
    const std::vector<uint8_t> file = b.build();
    // Scripts are not copied out: each pointer leads into the group's file buffer, so a script of
    // entry 2 must lie beyond that entry's offset.
    EXPECT_EQ(g->m_scripts[2] - g->m_file > static_cast<ptrdiff_t>(b.entryOffset(2)), true);
    // Four bytes per texel over 2048 + 256 + 8192 texels, 41984 in all; an entry without sprites
    // counts too.
    EXPECT_EQ(g->m_textureBytes, 4 * (64 * 32 + 16 * 16 + 128 * 64));
}

// The wrong version sits on the second entry, so a valid first entry must not carry the file, and
// nothing of it may stay in the slot.
TEST_F(Anm, WrongVersionFailsTheLoadAndLeavesTheSlotEmpty) {
    for (uint32_t v : {6u, 8u}) {
        // The log is compared as a whole below, so a line left from the previous round would fail
        // the test.
        g_log.clear();
        AnmBuilder b;
        b.entry(16, 16, 1, "@").sprite(0, 0, 1, 1);
        b.entry(16, 16, 1, "@").version(v);
        EXPECT_EQ(load(b), nullptr);
        EXPECT_EQ(log(), "Animation version is incorrect.\r\n");
        EXPECT_EQ(m_ctrl->m_slots[23].load(), nullptr);
    }
}

// The slot number is checked before anything else happens, on both sides of the table, and the
// refusal must not leave a load counted as pending.
TEST_F(Anm, SlotsOutsideTheTableAreRefusedWithTheirLine) {
    AnmBuilder b;
    b.entry(8, 8, 1, "@");
    put("a.anm", b.build());
    for (int slot : {32, 33, -1}) {
        g_log.clear();
        EXPECT_EQ(m_ctrl->preloadAnim(slot, "a.anm"), nullptr) << slot;
        EXPECT_EQ(log(), "Texture storage is insufficient") << slot;
        m_ctrl->releaseAnim(slot);  // nothing to release
    }
    // No read at all, although the file exists and is valid: the refusal comes before the file is
    // opened.
    EXPECT_EQ(MemFiles::reads(), 0);
    EXPECT_EQ(m_ctrl->isAnimLoadIdle(), 1);
}

TEST_F(Anm, DamagedFilesAreRefusedWithALogLine) {
    struct Case {
        const char* what;
        void (*spoil)(AnmBuilder&);
    } cases[] = {
        {"next entry past the end", [](AnmBuilder& b) { b.entry(8, 8, 1, "@").next(100000); }},
        {"sprite record past the end",
         [](AnmBuilder& b) { b.entry(8, 8, 1, "@").sprite(0, 0, 1, 1).spriteOffset(0, 99999); }},
        {"name offset past the end", [](AnmBuilder& b) { b.entry(8, 8, 1, "@").nameOffset(99999); }},
        {"name without terminator", [](AnmBuilder& b) { b.entry(8, 8, 1, "@abc").unterminatedName(); }},
        {"format index 9", [](AnmBuilder& b) { b.entry(8, 8, 9, "@"); }},
        {"embedded image wider than declared",
         [](AnmBuilder& b) { b.entry(4, 4, 1, "x").embedded(1, 8, 4, std::vector<uint8_t>(128)); }},
        {"embedded image of negative height",
         [](AnmBuilder& b) {
             // The 16 bytes fit a 2 x 2 image of four bytes per texel; only the header is then
             // changed to a height of -2, so the sign alone is at fault.
             b.entry(4, 4, 1, "x").embedded(1, 2, 2, std::vector<uint8_t>(16)).embeddedHeader(1, 2, -2);
         }},
        {"embedded pixels past the end",
         [](AnmBuilder& b) {
             // The header now claims 64 x 64 texels, 16384 bytes, over 16 real ones. The size
             // equals the entry's own, so the check for images wider than declared cannot be what
             // refuses it.
             b.entry(64, 64, 1, "x").embedded(1, 2, 2, std::vector<uint8_t>(16)).embeddedHeader(1, 64, 64);
         }},
        {"script offset past the end",
         [](AnmBuilder& b) { b.entry(8, 8, 1, "@").script(idleScript()).scriptOffset(0, 99999); }},
        {"script without its end",
         [](AnmBuilder& b) { b.entry(8, 8, 1, "@").script(SprtScript().op(0, 3, {sI(0)}).noEnd().build()); }},
        {"zero-size instruction",
         [](AnmBuilder& b) { b.entry(8, 8, 1, "@").script(SprtScript().sizeOverride(0).op(0, 0).build()); }},
    };
    // Each case damages one thing behind a sound first entry, so the refusal has to come from the
    // entry the case adds.
    for (const Case& c : cases) {
        g_log.clear();
        AnmBuilder b;
        b.entry(8, 8, 1, "@").sprite(0, 0, 8, 8);
        c.spoil(b);
        EXPECT_EQ(load(b), nullptr) << c.what;
        // Only the common part of the message is compared, since the wording before it may differ
        // from case to case.
        EXPECT_NE(log().find("lost or corrupted"), std::string::npos) << c.what << ": " << log();
        EXPECT_EQ(g_log.m_errorFlag, 1) << c.what;
        EXPECT_EQ(m_ctrl->m_slots[23].load(), nullptr) << c.what;
    }
    // A cut file: every prefix is refused or loads, and nothing reads outside it (ASan watches).
    AnmBuilder b;
    b.entry(8, 8, 1, "@").sprite(0, 0, 8, 8).script(idleScript());
    // Format 5 takes two bytes per texel, so 4 x 4 texels fill the 32 bytes exactly.
    b.entry(4, 4, 5, "x").embedded(5, 4, 4, std::vector<uint8_t>(32, 0xFF));
    std::vector<uint8_t> whole = b.build();
    // Runs from the empty file to the one lacking only its last byte; the loop stops short of the
    // whole file, so every load here must give nullptr.
    for (size_t n = 0; n < whole.size(); n++) {
        put("cut.anm", std::vector<uint8_t>(whole.begin(), whole.begin() + n));
        EXPECT_EQ(m_ctrl->loadAnim("cut.anm"), nullptr) << n;
    }
}

// A masked parameter whose id names no variable is a number, not damage: the file loads and the
// sprite reads the number itself.
TEST_F(Anm, UnknownVariableIdsDoNotRefuseTheFile) {
    // Ids of the variables the script writes to; the second parameter of each instruction carries
    // the id that names nothing.
    const int32_t kI0 = 10000, kI1 = 10001, kI2 = 10002, kF0 = 10004;
    std::vector<uint8_t> script = SprtScript()
                                      .op(0, 6, {sI(kI0), sVar(10026)})  // just past the table
                                      .op(0, 6, {sI(kI1), sVar(-7)})
                                      .op(0, 6, {sI(kI2), sVar(9999)})
                                      .op(0, 7, {sVarF(kF0), sVarF(12345)})
                                      .build();
    uint32_t len = 0;
    // The checker must accept the script and walk it to its last byte; a length short of the full
    // size would mean it stopped at one of the odd ids.
    EXPECT_EQ(sprtCheckScript(script.data(), static_cast<uint32_t>(script.size()), &len, nullptr), 0);
    EXPECT_EQ(len, script.size());
    AnmBuilder b;
    b.entry(8, 8, 1, "@").sprite(0, 0, 8, 8).script(script);
    g_log.clear();
    SprtGroupInf* g = load(b);
    ASSERT_NE(g, nullptr) << log();
    EXPECT_EQ(log(), "");
    int32_t id = 0;
    m_ctrl->createSprt(&id, nullptr, g, 0, 3, 0);
    m_ctrl->calcWorldList();
    SprtInf* s = m_ctrl->getSprt(id);
    ASSERT_NE(s, nullptr);
    // The variables hold the unknown ids themselves, which shows they were read as plain numbers,
    // not as zero and not from some other variable.
    EXPECT_EQ(s->m_i[0], 10026);
    EXPECT_EQ(s->m_i[1], -7);
    EXPECT_EQ(s->m_i[2], 9999);
    EXPECT_FLOAT_EQ(s->m_f[0], 12345.0f);
}

// The two failures are told apart by their text: a file that is not there gives "Can't read", one
// that is there but does not decode gives "Can't draw".
TEST_F(Anm, MissingAndUndecodableImagesFailWithTheirLines) {
    AnmBuilder b;
    b.entry(8, 8, 1, "pic.png");
    EXPECT_EQ(load(b), nullptr);
    EXPECT_EQ(log(), "Can't read texture pic.png. Data is either lost or corrupted.\r\n");
    g_log.clear();
    // The eight signature bytes of a PNG followed by rubbish: it looks like an image at first and
    // fails only in decoding.
    put("pic.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3});
    EXPECT_EQ(load(b), nullptr);
    EXPECT_EQ(log(), "Can't draw texture pic.png. Data is either lost or corrupted.\r\n");
}

TEST_F(Anm, ImagesAreCroppedAtTheirOffsetOrCopiedUpToTheirEdge) {
    // A 4 x 4 image whose texel (x, y) has red x and green y.
    std::vector<uint32_t> px;
    // Each texel spells its own coordinates, so a checked colour names its source: 0xFF010200 is
    // texel (1, 2).
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) px.push_back(0xFF000000u | (x << 16) | (y << 8));
    put("img.png", anmPng(4, 4, px));
    AnmBuilder b;
    b.entry(2, 2, 1, "img.png").crop(1, 2);   // larger than declared: cut at (1, 2)
    b.entry(4, 4, 1, "img.png").crop(3, 3);   // same size: taken whole, the crop unused
    b.entry(3, 3, 1, "img.png").crop(2, -1);  // only two columns left, the origin clipped
    SprtGroupInf* g = load(b);
    ASSERT_NE(g, nullptr) << log();
    EXPECT_EQ(texel(g->m_textures[0].m_texture, 0, 0), 0xFF010200u);
    EXPECT_EQ(texel(g->m_textures[0].m_texture, 1, 1), 0xFF020300u);
    EXPECT_EQ(texel(g->m_textures[1].m_texture, 0, 0), 0xFF000000u);
    EXPECT_EQ(texel(g->m_textures[1].m_texture, 3, 3), 0xFF030300u);
    // With crop (2, -1) the target texel (x, y) takes source (x + 2, y - 1): (0, 1) gets (2, 0)
    // and (1, 2) gets (3, 1). Row 0 and column 2 have no source.
    EXPECT_EQ(texel(g->m_textures[2].m_texture, 0, 1), 0xFF020000u);
    EXPECT_EQ(texel(g->m_textures[2].m_texture, 1, 2), 0xFF030100u);
    EXPECT_EQ(texel(g->m_textures[2].m_texture, 2, 0) >> 24, 0u);  // beyond the image: transparent
}

TEST_F(Anm, RenderTargetsTakeTheBackBufferSizeAndEmptyTexturesKeepTheirFormat) {
    // Must be set before the load, because the formats are chosen while the textures are made.
    m_config.m_options |= ConfigInf::kOpt16BitTextures;
    AnmBuilder b;
    b.entry(320, 240, 1, "@R0").sprite(0, 0, 320, 240);
    b.entry(8, 8, 0, "@");
    b.entry(4, 4, 1, "x").embedded(1, 4, 4, std::vector<uint8_t>(64, 0xFF));
    SprtGroupInf* g = load(b);
    ASSERT_NE(g, nullptr) << log();
    mvp::TextureDesc d;
    ASSERT_TRUE(m_dev.textureDesc(g->m_textures[0].m_texture, &d));
    EXPECT_TRUE(d.m_renderTarget);
    EXPECT_EQ(d.m_width, 640);
    EXPECT_EQ(g->m_textures[0].m_flags & kTexRenderTarget, kTexRenderTarget);
    // The target is 640 wide for a declared 320, so the scale is 2 and the right edge 320 * 2 =
    // 640, while the sprite's own width stays 320 as in the file.
    EXPECT_FLOAT_EQ(g->m_sprites[0].m_scaleX, 2.0f);
    EXPECT_FLOAT_EQ(g->m_sprites[0].m_right, 640.0f);
    EXPECT_FLOAT_EQ(g->m_sprites[0].m_width, 320.0f);
    ASSERT_TRUE(m_dev.textureDesc(g->m_textures[1].m_texture, &d));
    EXPECT_EQ(d.m_format, mvp::TexFormat::A8R8G8B8);  // empty textures are not reduced
    ASSERT_TRUE(m_dev.textureDesc(g->m_textures[2].m_texture, &d));
    EXPECT_EQ(d.m_format, mvp::TexFormat::A4R4G4B4);
    EXPECT_EQ(g->m_textures[2].m_bytesPerPixel, 2);
    // The render target adds nothing to the total: 256 bytes for the empty texture and 32 for the
    // reduced one.
    EXPECT_EQ(g->m_textureBytes, 4 * 8 * 8 + 2 * 4 * 4);
    EXPECT_EQ(texel(g->m_textures[2].m_texture, 3, 3), 0xFFFFFFFFu);
}

// With the option on, formats 0 and 1 become 5 and format 4 becomes 3, the others stay; with it
// off every index maps to itself.
TEST(AnmFormats, ReducedColourRemapTable) {
    ConfigInf cfg;
    // This test runs without the fixture, so it supplies the settings itself.
    g_gameHooks.m_settings = &cfg;
    cfg.m_options |= ConfigInf::kOpt16BitTextures;
    const int want[9] = {5, 5, 2, 3, 3, 5, 6, 7, 8};
    for (int i = 0; i < 9; i++) EXPECT_EQ(remapTextureFormat(i), want[i]) << i;
    cfg.m_options &= ~ConfigInf::kOpt16BitTextures;
    for (int i = 0; i < 9; i++) EXPECT_EQ(remapTextureFormat(i), i);
    // cfg dies with this function; the global pointer must not outlive it.
    g_gameHooks.m_settings = nullptr;
}

TEST_F(Anm, TransparentTexelsTakeTheMeanOfTheirOpaqueNeighbours) {
    // Row 0: red, clear, blue, clear(isolated below nothing)... as 4 x 2 A8R8G8B8 pixels.
    std::vector<uint8_t> px(4 * 2 * 4, 0);
    // Writes one colour at column x of row y: rows are 4 texels wide and a texel takes 4 bytes.
    auto set = [&](int x, int y, uint32_t c) {
        mvp::writeTexel(mvp::TexFormat::A8R8G8B8, c, &px[(y * 4 + x) * 4]);
    };
    set(0, 0, 0xFFFF0000u);
    set(2, 0, 0xFF0000FFu);
    set(0, 1, 0xFF00FF00u);
    AnmBuilder b;
    b.entry(4, 2, 1, "x").embedded(1, 4, 2, px);
    SprtGroupInf* g = load(b);
    ASSERT_NE(g, nullptr);
    fillTransparentEdges(&g->m_textures[0]);
    mvp::TextureId t = g->m_textures[0].m_texture;
    // The mean is taken per channel and rounded down, 255 / 2 = 127 = 0x7F. Green at (0, 1)
    // touches this texel only diagonally and does not count.
    EXPECT_EQ(texel(t, 1, 0), 0x007F007Fu);  // red and blue, alpha kept 0
    EXPECT_EQ(texel(t, 3, 0), 0x000000FFu);  // one neighbour: its colour
    EXPECT_EQ(texel(t, 1, 1), 0x0000FF00u);  // green only (the texel above is clear)
    // The texel above has just been given blue but still has alpha 0, so it does not count as
    // opaque and colour does not spread from texel to texel.
    EXPECT_EQ(texel(t, 3, 1), 0x00000000u);  // no opaque neighbour: black
    EXPECT_EQ(texel(t, 0, 0), 0xFFFF0000u);
}

TEST_F(Anm, PreloadOnAnOccupiedSlotReadsNothing) {
    AnmBuilder b;
    b.entry(8, 8, 1, "@");
    put("a.anm", b.build());
    std::atomic<SprtGroupInf*> got{nullptr};
    // preloadAnim does not return until the textures exist, so it needs a thread of its own while
    // this one makes them.
    std::thread loader([&] { got = m_ctrl->preloadAnim(5, "a.anm"); });
    while (!got.load()) {
        m_ctrl->postloadAnimStep();
        std::this_thread::yield();
    }
    loader.join();
    int reads = MemFiles::reads();
    // An occupied slot wins over the name: other.anm was never stored, yet the group already in
    // slot 5 comes back at once.
    EXPECT_EQ(m_ctrl->preloadAnim(5, "other.anm"), got.load());
    EXPECT_EQ(MemFiles::reads(), reads);
}

TEST_F(Anm, ASecondLoaderOfAPendingSlotWaitsAndAFailedSlotGivesNone) {
    AnmBuilder two;
    two.entry(8, 8, 1, "@");
    two.entry(8, 8, 1, "@");
    put("two.anm", two.build());
    std::atomic<SprtGroupInf*> first{nullptr}, second{nullptr};
    std::atomic<int> secondDone{0};
    std::thread a([&] { first = m_ctrl->preloadAnim(6, "two.anm"); });
    // A positive cursor means the file is parsed and textures are still to be made. The slot is
    // tested for null first, as the loader fills it at its own pace.
    while (!m_ctrl->m_slots[6].load() || m_ctrl->m_slots[6].load()->m_cursor.load() <= 0)
        std::this_thread::yield();
    std::thread b([&] {
        second = m_ctrl->preloadAnim(6, "two.anm");
        secondDone = 1;
    });
    EXPECT_EQ(m_ctrl->postloadAnimStep(), 0);  // one of two textures made
    // Gives the second loader time to return too early. A slow machine can hide such an error here
    // but cannot cause a false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(secondDone.load(), 0);  // not handed a group whose textures are still pending
    EXPECT_EQ(m_ctrl->postloadAnimStep(), 0);
    a.join();
    b.join();
    ASSERT_NE(first.load(), nullptr);
    EXPECT_EQ(second.load(), first.load());
    EXPECT_TRUE(second.load()->ready());
    // The second loader waited for the first one's group and did not read the file again.
    EXPECT_EQ(MemFiles::reads(), 1);

    // Two loaders starting on one empty slot together: one parses, both get its group. The file
    // reads slowly, so both would be parsing at once if nothing kept them apart.
    g_arcReadMember = [](const char* n, uint8_t* buf, int size) {
        // The delay holds the first loader inside its read long enough for the other to arrive at
        // the same slot.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return MemFiles::read(n, buf, size);
    };
    std::atomic<int> go{0};
    std::atomic<SprtGroupInf*> got[2] = {nullptr, nullptr};
    std::thread l0([&] {
        while (!go.load()) {}
        got[0] = m_ctrl->preloadAnim(7, "two.anm");
    });
    std::thread l1([&] {
        while (!go.load()) {}
        got[1] = m_ctrl->preloadAnim(7, "two.anm");
    });
    go = 1;
    // Both loaders block until the textures are made, so this thread has to keep stepping until
    // each has its result.
    while (!got[0].load() || !got[1].load()) {
        m_ctrl->postloadAnimStep();
        std::this_thread::yield();
    }
    l0.join();
    l1.join();
    EXPECT_EQ(got[0].load(), got[1].load());
    EXPECT_EQ(got[0].load(), m_ctrl->m_slots[7].load());
    // One read from the first half of the test and one from the two racing loaders together.
    EXPECT_EQ(MemFiles::reads(), 2);
    // The hook is global; later tests expect the plain reader.
    g_arcReadMember = MemFiles::read;

    // A group whose texture failed stays in its slot until released, but is never handed out.
    AnmBuilder bad;
    bad.entry(8, 8, 1, "missing.png");
    put("bad.anm", bad.build());
    // The file does exist despite its name, but its three bytes are no image, so parsing succeeds
    // and the failure comes when the texture is made.
    put("missing.png", {1, 2, 3});
    EXPECT_EQ(m_ctrl->loadAnim("bad.anm"), nullptr);
    ASSERT_NE(m_ctrl->m_slots[23].load(), nullptr);
    EXPECT_FALSE(m_ctrl->m_slots[23].load()->ready());
    // Asking again for a slot with a failed group must return nullptr at once; waiting for it
    // would never end, as nobody is stepping here.
    EXPECT_EQ(m_ctrl->preloadAnim(23, "bad.anm"), nullptr);
}

// Two loads wait side by side, one of which fails halfway. The steps must serve them one texture
// at a time, and the failure must wake its own loader without disturbing the other.
TEST_F(Anm, LoadersWaitForTheMainThreadOneEntryPerFrameAndNeverHangOnFailure) {
    AnmBuilder good;
    good.entry(8, 8, 1, "@");
    good.entry(8, 8, 1, "@");
    good.entry(8, 8, 1, "@");
    put("good.anm", good.build());
    AnmBuilder bad;
    bad.entry(8, 8, 1, "@");
    bad.entry(8, 8, 1, "broken.png");
    put("bad.anm", bad.build());
    put("broken.png", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0});
    initSharedLocks();  // as in the program: loaders and the main thread meet under the locks
    std::atomic<int> done{0};
    SprtGroupInf* g6 = nullptr;
    // Starts as a non-null dummy that is never dereferenced, so that the nullptr found after the
    // join can only have been stored by the loader.
    SprtGroupInf* g4 = reinterpret_cast<SprtGroupInf*>(1);
    std::thread a([&] {
        g6 = m_ctrl->preloadAnim(6, "good.anm");
        done++;
    });
    std::thread b([&] {
        g4 = m_ctrl->preloadAnim(4, "bad.anm");
        done++;
    });
    // Wait until both files are parsed and waiting.
    for (;;) {
        SprtGroupInf* x = m_ctrl->m_slots[6].load();
        SprtGroupInf* y = m_ctrl->m_slots[4].load();
        if (x && y && x->m_cursor.load() > 0 && y->m_cursor.load() > 0) break;
        std::this_thread::yield();
    }
    EXPECT_EQ(m_ctrl->isAnimLoadIdle(), 0);
    // Both files are parsed, yet no texture exists: loader threads leave the device to the main
    // thread.
    EXPECT_EQ(m_dev.textureCount(), 0);
    // Slot 4 comes first: its first entry, then its failing second.
    EXPECT_EQ(m_ctrl->postloadAnimStep(), 0);
    EXPECT_EQ(m_dev.textureCount(), 1);
    EXPECT_EQ(m_ctrl->postloadAnimStep(), -1);
    EXPECT_FALSE(m_ctrl->m_slots[4].load()->ready());
    // Returns only if the failed step released the waiting loader.
    b.join();
    EXPECT_EQ(g4, nullptr);
    for (int frame = 0; frame < 3; frame++) {
        // The count starts at 1 because the failed group in slot 4 still holds its first texture;
        // each step then adds one of slot 6's three.
        EXPECT_EQ(m_dev.textureCount(), 1 + frame);
        EXPECT_EQ(m_ctrl->postloadAnimStep(), 0);
    }
    a.join();
    ASSERT_NE(g6, nullptr);
    EXPECT_TRUE(g6->ready());
    EXPECT_EQ(done.load(), 2);
    EXPECT_EQ(m_ctrl->isAnimLoadIdle(), 1);
    // Only after both threads are joined, since they may use the locks until then.
    deleteSharedLocks();
}

TEST_F(Anm, ReleasingAGroupFreesItsTexturesAndMarksItsSprites) {
    AnmBuilder b;
    b.entry(8, 8, 1, "@").sprite(0, 0, 8, 8).script(idleScript());
    SprtGroupInf* g = load(b);
    ASSERT_NE(g, nullptr);
    int32_t id = 0;
    m_ctrl->createSprt(&id, nullptr, g, 0, 3, 0);
    SprtInf* s = m_ctrl->getSprt(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(g->m_sprtCount, 1);
    // Textures go at once, but the sprite is only marked: its record stays valid until the next
    // pass over its list frees it.
    m_ctrl->releaseAnim(23);
    EXPECT_EQ(m_dev.textureCount(), 0);
    EXPECT_NE(s->m_flags & kSprtDelete, 0u);
    m_ctrl->calcWorldList();
    EXPECT_EQ(m_ctrl->getSprt(id), nullptr);
}

TEST_F(Anm, CapturesCopyTheFrameRectangleOpaque) {
    AnmBuilder b;
    b.entry(8, 8, 1, "@");
    b.entry(4, 4, 5, "@");
    put("p.anm", b.build());
    ASSERT_NE(m_ctrl->loadAnim("p.anm"), nullptr);
    SprtGroupInf* g = m_ctrl->m_slots[23].load();
    // Moves the group by hand from slot 23 to slot 30. The exchange empties the old slot, so the
    // group has one owner, and m_slot has to follow.
    m_ctrl->m_slots[30].store(m_ctrl->m_slots[23].exchange(nullptr));
    g->m_slot = 30;
    std::vector<uint32_t>& px = m_dev.pixels();
    // Each pixel carries its x and y with alpha 0. The coordinates checked below are under 256, so
    // each fits its own byte.
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) px[y * 640 + x] = (static_cast<uint32_t>(x) << 16) | (y << 8) | 0x12;
    // The values set next are slot, texture index, target x, y, width and height, then the same
    // four for the source. Target (2, 1) takes (100, 200), and the last texel, (5, 3), takes (103,
    // 202).
    SprtCaptureInf* c = m_ctrl->freeCapture();
    ASSERT_NE(c, nullptr);
    *c = {30, 0, 2, 1, 4, 3, 100, 200, 4, 3};
    // Called only after the first request is filled in: a record counts as free while its slot is
    // -1, so asking earlier would give the same record twice.
    SprtCaptureInf* c2 = m_ctrl->freeCapture();
    *c2 = {30, 1, 0, 0, 4, 4, 630, 470, 4, 4};
    m_ctrl->runPendingCaptures();
    EXPECT_EQ(m_dev.count(mvp::NullGfxDevice::kReadBackBuffer), 1);  // one read-back serves both
    mvp::TextureId t = g->m_textures[0].m_texture;
    EXPECT_EQ(texel(t, 2, 1), 0xFF64C812u);  // (100, 200)
    EXPECT_EQ(texel(t, 5, 3), 0xFF67CA12u);  // (103, 202)
    // Columns 1 and 6 lie just outside the target's columns 2 to 5 and must stay untouched.
    EXPECT_EQ(texel(t, 1, 1), 0u);
    EXPECT_EQ(texel(t, 6, 1), 0u);
    // A4R4G4B4 texels are opaque too.
    EXPECT_EQ(texel(g->m_textures[1].m_texture, 0, 0) >> 24, 0xFFu);
    EXPECT_EQ(m_ctrl->m_captures[0].m_slot, -1);
    EXPECT_EQ(m_ctrl->m_captures[1].m_slot, -1);
    // Storing a slot number is what claims a record, so this loop uses up the whole table.
    for (int i = 0; i < kCaptureCount; i++) m_ctrl->freeCapture()->m_slot = 30;
    EXPECT_EQ(m_ctrl->freeCapture(), nullptr);  // a fifth request is dropped
}

TEST_F(Anm, ImagesReloadIntoExistingTexturesAndClearsFollowTheFormat) {
    AnmBuilder b;
    b.entry(4, 4, 1, "@");
    b.entry(4, 40, 5, "@");
    b.entry(2, 2, 4, "@");
    SprtGroupInf* g = load(b);
    ASSERT_NE(g, nullptr);
    // The colours repeat each hex digit (0x11, 0x22, ...), so they also come back unchanged from a
    // format with four bits per channel.
    std::vector<uint8_t> png = anmPng(2, 2, {0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFFAABBCCu});
    SprtGroupTexInf* t0 = &g->m_textures[0];
    clearTextureOpaque(t0);
    EXPECT_EQ(texel(t0->m_texture, 3, 3), 0xFF000000u);
    ASSERT_EQ(loadTextureImage(t0, 1, png.data(), static_cast<int>(png.size())), 0);
    EXPECT_EQ(texel(t0->m_texture, 1, 1), 0xFFAABBCCu);
    EXPECT_EQ(texel(t0->m_texture, 3, 3) >> 24, 0u);  // beyond the image: transparent again
    EXPECT_EQ(t0->m_bytesPerPixel, 4);
    SprtGroupTexInf* t1 = &g->m_textures[1];
    clearTextureOpaque(t1);
    // The image starts at row 32, which is why this texture is 40 rows tall: a 2 x 2 picture lands
    // in rows 32 and 33.
    ASSERT_EQ(loadTextureImageOffset(t1, png.data(), static_cast<int>(png.size())), 0);
    EXPECT_EQ(texel(t1->m_texture, 0, 31), 0xFF000000u);  // the top band is kept
    EXPECT_EQ(texel(t1->m_texture, 0, 32), 0xFF112233u);
    EXPECT_EQ(texel(t1->m_texture, 1, 33), 0xFFAABBCCu);
    EXPECT_EQ(t1->m_bytesPerPixel, 2);
    // Only the first 10 bytes are offered, so decoding must fail by the given length and not read
    // on.
    EXPECT_EQ(loadTextureImage(t0, 1, png.data(), 10), -1);  // cut short
    clearTexture(t1);
    EXPECT_EQ(texel(t1->m_texture, 0, 32), 0u);
    SprtGroupTexInf* t2 = &g->m_textures[2];
    clearTextureOpaque(t2);  // R8G8B8: zero bytes, read as opaque black
    EXPECT_EQ(texel(t2->m_texture, 1, 1), 0xFF000000u);
}

TEST_F(Anm, RenderTargetsAreReleasedAndMadeAgainAroundAReset) {
    AnmBuilder b;
    b.entry(640, 480, 1, "@");
    b.entry(640, 480, 1, "@R");
    b.entry(640, 480, 1, "@R2");
    SprtGroupInf* g = load(b);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(m_dev.textureCount(), 3);
    // The plain texture must keep this same id throughout; only the two render targets are
    // released and made again.
    mvp::TextureId kept = g->m_textures[0].m_texture;
    m_ctrl->releaseRenderTargets();
    EXPECT_EQ(m_dev.textureCount(), 1);
    // An id of 0 marks a texture that is not there, which is how a released target waits to be
    // remade.
    EXPECT_EQ(g->m_textures[1].m_texture, 0u);
    m_ctrl->remakeRenderTargets();
    EXPECT_EQ(m_dev.textureCount(), 3);
    EXPECT_TRUE(m_dev.textureExists(g->m_textures[2].m_texture));
    EXPECT_EQ(g->m_textures[0].m_texture, kept);
}

TEST_F(Anm, TextPicturesLandInTheImageTextureInItsFormat) {
    AnmBuilder b;
    b.entry(4, 4, 5, "@");
    SprtGroupInf* g = load(b);
    ASSERT_NE(g, nullptr);
    const uint32_t px[6] = {0xFFFF0000u, 0x8000FF00u, 0x000000FFu, 0xFF112233u, 0xFFFFFFFFu, 0xFF000000u};
    // The edges are left, top, right and bottom. Of the six pixels only the first two fall inside
    // the 4 x 4 texture, at (2, 3) and (3, 3); the rest must be cut off.
    TextRectInf r{2, 3, 5, 5};  // 3 x 2, its right column and bottom row outside the texture
    uploadTextPixels(&g->m_textures[0], r, px);
    mvp::TextureId t = g->m_textures[0].m_texture;
    EXPECT_EQ(texel(t, 2, 3), 0xFFFF0000u);
    // Alpha 0x80 is kept as the four-bit value 8 and read back as 0x88.
    EXPECT_EQ(texel(t, 3, 3), 0x8800FF00u);  // A4R4G4B4
    EXPECT_EQ(texel(t, 1, 3), 0u);
    EXPECT_EQ(texel(t, 2, 2), 0u);
    EXPECT_GT(m_dev.m_uploads, 0u);
    uploadTextPixels(nullptr, r, px);  // no texture: nothing
}

TEST_F(Anm, ThePresentStepServesPendingCaptures) {
    AnmBuilder b;
    b.entry(4, 4, 1, "@");
    SprtGroupInf* g = load(b);
    ASSERT_NE(g, nullptr);
    m_dev.pixels()[0] = 0x00123456u;
    SprtCaptureInf* c = m_ctrl->freeCapture();
    *c = {23, 0, 0, 0, 1, 1, 0, 0, 1, 1};
    g_main.takeSnapshots();
    // c points at the manager's own record, so the -1 shows that the request was served and the
    // record is free again.
    EXPECT_EQ(c->m_slot, -1);
    EXPECT_EQ(texel(g->m_textures[0].m_texture, 0, 0), 0xFF123456u);
}

}  // namespace
