/*
 * Adds a laser manager to the bullet fixture and builds parameter blocks for two laser kinds. A
 * test fills a block with line or beam, passes it to the matching spawn method, then steps the
 * manager and inspects its linked list.
 */
#include "laserfix.h"

void LaserTest::SetUp() {
    BulletTest::SetUp();
    // A fatal assertion in the base set-up only leaves that function, so it has to be checked here
    // before going on.
    if (HasFatalFailure()) return;
    m_lasers = LaserInf::create();
    ASSERT_NE(m_lasers, nullptr) << log();
}

void LaserTest::TearDown() {
    // Undone in reverse order of SetUp, lasers before the bullet fixture.
    LaserInf::release();
    m_lasers = nullptr;
    BulletTest::TearDown();
}

LaserParamInf LaserTest::line(Vec3 pos, float angle, float startLength, float maxLength, float speed,
                              float width, float travelLimit) {
    LaserParamInf b;
    LaserLineParamInf& p = b.m_line;
    p.m_pos = pos;
    p.m_angle = angle;
    p.m_startLength = startLength;
    p.m_maxLength = maxLength;
    p.m_speed = speed;
    p.m_width = width;
    p.m_travelLimit = travelLimit;
    p.m_startSound = p.m_exSound = -1;
    return b;
}

LaserParamInf LaserTest::beam(Vec3 pos, float angle, float maxLength, float maxWidth, int warn, int widen,
                              int full, int narrow) {
    LaserParamInf b;
    LaserInfiniteParamInf& p = b.m_infinite;
    p.m_pos = pos;
    p.m_angle = angle;
    p.m_maxLength = maxLength;
    p.m_maxWidth = maxWidth;
    p.m_warnFrames = warn;
    p.m_widenFrames = widen;
    p.m_fullFrames = full;
    p.m_narrowFrames = narrow;
    p.m_startSound = -1;
    return b;
}

LaserDataInf* LaserTest::spawnLine(const LaserParamInf& b) {
    // An id of 0 fails the test without ending it; the list's tail is returned either way.
    int32_t id = m_lasers->spawn(&b, kLaserLine);
    EXPECT_NE(id, 0);
    return m_lasers->m_tail;
}

LaserDataInf* LaserTest::spawnBeam(const LaserParamInf& b) {
    int32_t id = m_lasers->spawn(&b, kLaserInfinite);
    EXPECT_NE(id, 0);
    return m_lasers->m_tail;
}

int LaserTest::liveLasers() const {
    int n = 0;
    for (LaserDataInf* l = m_lasers->first(); l; l = l->m_next) n++;
    // Checks the manager's own count against the nodes actually linked.
    EXPECT_EQ(n, m_lasers->m_count);
    return n;
}

std::vector<LaserDataInf*> LaserTest::lasers() const {
    std::vector<LaserDataInf*> v;
    for (LaserDataInf* l = m_lasers->first(); l; l = l->m_next) v.push_back(l);
    return v;
}
