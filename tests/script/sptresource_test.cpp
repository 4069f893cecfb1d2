/*
 * Builds script containers in memory and checks how a resource registers and searches them. A load
 * returns the file's index or -1, merges the file's subs into one sorted table, and hands a
 * non-empty include area to a virtual callback, which may load further files. Lookups and
 * callbacks yield pointers into the caller's image, so each image has to outlive the resource's
 * use of it. Damaged input must be refused without leaving a file or sub registered.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kovlib.h"
#include "script/sptlib.h"
#include "sptasm.h"

namespace {

using Image = std::vector<uint8_t>;

// A container whose subs each hold one "end" instruction; the include area is optional.
Image makeFile(const std::vector<std::string>& names, const Image& include = {}) {
    std::vector<SptAsmSubInf> subs;
    for (const std::string& n : names) {
        SptAsmInf as;
        std::vector<SptAsmSubInf> one;
        std::vector<std::string> a, e;
        // Each sub is assembled alone and then collected, so the container gets the subs in the
        // order of names. Callers pass names in ascending byte order, because a load refuses a
        // file whose names are out of order.
        EXPECT_EQ(as.assembleSubs("sub " + n + "\n end\n", &one, &a, &e), 0) << as.m_error;
        subs.push_back(one[0]);
    }
    return sptWriteContainer(subs, include);
}

uint32_t rd32(const Image& f, size_t at) {
    uint32_t v;
    // The copy works at any alignment. There is no bounds check: at + 4 must not exceed the image
    // size.
    std::memcpy(&v, f.data() + at, 4);
    return v;
}

class SpyResource : public SptResourceInf {
public:
    int m_calls = 0;
    // Points into the loaded image rather than at a copy, which lets a test compare addresses.
    const uint8_t* m_area = nullptr;
    uint32_t m_len = 0;
    int readIncludes(const uint8_t* area, uint32_t length) override {
        ++m_calls;
        m_area = area;
        m_len = length;
        return 0;
    }
};

TEST(SptResource, FindsEverySubOfOneSortedFile) {
    // Byte order puts capitals before small letters, so "a" follows "Zed"; "Boss" is also a prefix
    // of "BossDead".
    Image f = makeFile({"Appear", "Boss", "BossDead", "Zed", "a"});
    SptResourceInf res;
    ASSERT_EQ(res.load(f.data(), uint32_t(f.size())), 0);
    EXPECT_EQ(res.m_subCount, 5);
    for (const char* n : {"Appear", "Boss", "BossDead", "Zed", "a"}) {
        int file = -1;
        const uint8_t* p = res.findSub(n, &file);
        ASSERT_NE(p, nullptr) << n;
        EXPECT_EQ(file, 0);
        // The address handed out is 16 bytes past the sub's stored offset.
        bool matched = false;
        // Without an include area the offsets table starts right behind the 36-byte header, 4
        // bytes per sub: the five entries lie at 36 to 52.
        for (int i = 0; i < 5; ++i) matched |= p == f.data() + rd32(f, 36 + 4 * i) + 16;
        EXPECT_TRUE(matched) << n;
    }
    // Near misses: a name between two entries, prefixes of entries, one that extends an entry, the
    // empty name, a different case, and one past the last entry.
    for (const char* n : {"Apple", "B", "BossD", "BossDeadX", "", "appear", "z"})
        EXPECT_EQ(res.findSub(n), nullptr) << n;
}

TEST(SptResource, MergesLaterFilesInOrderAndPutsRepeatedNamesFirst) {
    Image a = makeFile({"B", "D", "F"});
    Image b = makeFile({"A", "D", "E", "G"});
    SptResourceInf res;
    ASSERT_EQ(res.load(a.data(), uint32_t(a.size())), 0);
    ASSERT_EQ(res.load(b.data(), uint32_t(b.size())), 1);
    ASSERT_EQ(res.m_subCount, 7);
    std::vector<std::string> order;
    for (int i = 0; i < res.m_subCount; ++i) order.push_back(res.m_subTable[i].m_name);
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "D", "D", "E", "F", "G"}));
    EXPECT_EQ(res.m_subTable[2].m_file, 1);  // the later "D" stands in front
    EXPECT_EQ(res.m_subTable[3].m_file, 0);
    for (const char* n : {"A", "B", "D", "E", "F", "G"}) EXPECT_NE(res.findSub(n), nullptr) << n;
    // The start value -1 is no valid index, so the check below also shows that the lookup wrote
    // the file number.
    int file = -1;
    res.findSub("G", &file);
    EXPECT_EQ(file, 1);
}

TEST(SptResource, CallsReadIncludesOnlyForANonEmptyArea) {
    Image plain = makeFile({"A"});
    Image inc = makeFile({"B"}, {'A', 'B', 'C', 'D', 1, 2, 3, 4});
    SpyResource res;
    res.load(plain.data(), uint32_t(plain.size()));
    EXPECT_EQ(res.m_calls, 0);
    ASSERT_EQ(res.load(inc.data(), uint32_t(inc.size())), 1);
    EXPECT_EQ(res.m_calls, 1);
    // The include area directly follows the header, and the callback gets its address inside the
    // image.
    EXPECT_EQ(res.m_area, inc.data() + 36);
    EXPECT_EQ(res.m_len, 8u);
    EXPECT_NE(res.findSub("B"), nullptr);
}

TEST(SptResource, RefusesWrongMagicOrVersionAndReusesTheSlot) {
    Image good = makeFile({"A", "B"});
    Image badMagic = good;
    badMagic[0] = 'X';
    Image v2 = good;
    // Byte 4 belongs to the version; any other content of the image stays as in the good file.
    v2[4] = 2;
    Image other = makeFile({"C"});
    SptResourceInf res;
    ASSERT_EQ(res.load(good.data(), uint32_t(good.size())), 0);
    for (Image* bad : {&badMagic, &v2}) {
        EXPECT_EQ(res.load(bad->data(), uint32_t(bad->size())), -1);
        EXPECT_EQ(res.m_fileCount, 1);
        EXPECT_EQ(res.m_subCount, 2);
        // The refused file leaves its slot empty, so the next good load gets index 1 again.
        EXPECT_EQ(res.m_files[1], nullptr);
    }
    EXPECT_EQ(res.load(other.data(), uint32_t(other.size())), 1);
    EXPECT_NE(res.findSub("C"), nullptr);
}

TEST(SptResource, EmptyResourceFindsNothing) {
    SptResourceInf res;
    EXPECT_EQ(res.findSub("Appear"), nullptr);
    EXPECT_EQ(res.findSub(""), nullptr);
}

TEST(SptResource, RefusesAThirtyThirdFile) {
    Image f = makeFile({"A"});
    SptResourceInf res;
    // The same image may be registered repeatedly: each load takes a new index and adds its one
    // sub, even though the name repeats.
    for (int i = 0; i < kSptMaxFiles; ++i) ASSERT_EQ(res.load(f.data(), uint32_t(f.size())), i);
    EXPECT_EQ(res.load(f.data(), uint32_t(f.size())), -1);
    EXPECT_EQ(res.m_fileCount, kSptMaxFiles);
    EXPECT_EQ(res.m_subCount, kSptMaxFiles);
}

TEST(SptResource, RefusesDamagedTables) {
    // With two subs and no include area, the offsets lie at 36 and 40 and the names start at 44.
    // Writing 'C' there puts the first name behind "B", and cutting to 46 bytes leaves two bytes
    // of name data.
    Image good = makeFile({"A", "B"});
    struct Case {
        const char* what;
        void (*damage)(Image&);
    } cases[] = {
        {"sub count beyond the file",
         [](Image& f) {
             // Low byte first this reads 0x7fff, a count of 32767 in a file that holds two subs.
             f[16] = 0xff;
             f[17] = 0x7f;
         }},
        {"include area beyond the file",
         [](Image& f) {
             f[6] = 0xff;
             f[7] = 0xff;
         }},
        {"sub offset beyond the file", [](Image& f) { std::memset(f.data() + 36, 0xee, 4); }},
        {"sub header cut off",
         [](Image& f) {
             // The second offset now points 8 bytes before the end, where only half of the 16-byte
             // sub header fits.
             uint32_t o = uint32_t(f.size()) - 8;
             std::memcpy(f.data() + 40, &o, 4);
         }},
        {"names out of order", [](Image& f) { f[44] = 'C'; }},
        {"file ends inside the names", [](Image& f) { f.resize(46); }},
    };
    for (const Case& c : cases) {
        Image f = good;
        c.damage(f);
        SptResourceInf res;
        // The log is global; without clearing it, a message from an earlier case could satisfy the
        // search below.
        g_log.clear();
        EXPECT_EQ(res.load(f.data(), uint32_t(f.size())), -1) << c.what;
        EXPECT_NE(std::strstr(g_log.m_text, "Script file"), nullptr) << c.what;
        EXPECT_EQ(res.m_fileCount, 0) << c.what;
        EXPECT_EQ(res.m_subCount, 0) << c.what;
    }
}

TEST(SptResource, EveryTruncationIsRefusedOrStaysInside) {
    Image f = makeFile({"Alpha", "Beta", "Gamma"}, sptEclIncludes({"e.anm"}, {"x.ecl"}));
    for (size_t len = 0; len <= f.size(); ++len) {
        // The copy has exactly len bytes, so a read past the cut leaves the buffer instead of
        // landing in the rest of the full image.
        Image cut(f.begin(), f.begin() + long(len));
        SptResourceInf res;
        int r = res.load(cut.data(), uint32_t(cut.size()));
        // Refusal is a valid outcome for a cut file; only an accepted one has subs to check.
        if (r < 0) continue;
        for (int i = 0; i < res.m_subCount; ++i) {
            const uint8_t* p = res.findSub(res.m_subTable[i].m_name);
            ASSERT_NE(p, nullptr);
            // Equality is allowed: a sub whose header just fits has its code address one past the
            // last byte.
            EXPECT_LE(p, cut.data() + cut.size()) << len;
        }
    }
}

// A resource whose include area names further files by their index in a list: each is
// registered from inside the load of the file that includes it (the enemy resource does this).
class IncludingResource : public SptResourceInf {
public:
    // Not owned. It must be set before the first load, and the images must stay in place, since
    // the resource keeps pointers into them.
    std::vector<Image>* m_images = nullptr;
    std::vector<int> m_loaded;  // indices returned by the nested loads
    int readIncludes(const uint8_t* area, uint32_t length) override {
        for (uint32_t i = 0; i < length; ++i) {
            Image& f = (*m_images)[area[i]];
            // The nested load finishes before its result is appended, so inner files report before
            // the file that includes them.
            m_loaded.push_back(load(f.data(), uint32_t(f.size())));
        }
        return 0;
    }
};

// Files registered by the include callback take the next indices, depth first; the offsets table
// behind an include area of odd length is read unaligned; a file that includes itself stops at
// the 32-file limit.
TEST(SptResource, IncludedFilesTakeTheNextIndices) {
    std::vector<Image> images = {
        makeFile({"Main"}, {1, 3, 2}),  // 3 bytes: the offsets table starts unaligned
        makeFile({"B"}, {3}),
        makeFile({"C"}),
        makeFile({"D", "E"}),
    };
    IncludingResource res;
    res.m_images = &images;
    ASSERT_EQ(res.load(images[0].data(), uint32_t(images[0].size())), 0);
    // 0 includes 1 (which includes 3 at once), then 3 again, then 2.
    EXPECT_EQ(res.m_loaded, (std::vector<int>{2, 1, 3, 4}));
    // Four images make five files, because the last image is registered twice, as indices 2 and 3.
    EXPECT_EQ(res.m_fileCount, 5);
    for (const char* n : {"Main", "B", "C", "D", "E"}) EXPECT_NE(res.findSub(n), nullptr) << n;
    int file = -1;
    res.findSub("C", &file);
    EXPECT_EQ(file, 4);

    std::vector<Image> self = {makeFile({"Loop"}, {0})};
    IncludingResource cyc;
    cyc.m_images = &self;
    g_log.clear();
    // The outer load still succeeds: the callback records the refused load's -1 but returns 0
    // itself.
    EXPECT_EQ(cyc.load(self[0].data(), uint32_t(self[0].size())), 0);
    EXPECT_EQ(cyc.m_fileCount, kSptMaxFiles);
    ASSERT_EQ(cyc.m_loaded.size(), size_t(kSptMaxFiles));  // 31 nested loads and the refused one
    EXPECT_EQ(cyc.m_loaded.front(), -1);                   // the deepest reports first
    EXPECT_NE(std::strstr(g_log.m_text, "Too many script files"), nullptr);
}

}  // namespace
