// The curved laser (laser kind 2): a snake whose head travels along a path of time segments and
// whose body, one node per frame of delay, follows the same path. Bend entries of its effect list
// append segments; photo cuts split it into curved lasers that keep following the path.
#pragma once
#include <cstdint>

#include "core/sprtlib.h"
#include "game/curvepath.h"
#include "game/laser.h"

// Node counts outside this range are refused: fewer than two nodes make no body, and a count from
// script data must not exhaust memory.
constexpr int kCurveMinNodes = 2;
constexpr int kCurveMaxNodes = 4096;

class LaserCurveInf : public LaserDataInf {
public:
    SprtInf m_body;    // texture, blend and texture rectangle of the strip
    SprtInf m_origin;  // the glow at the start point
    LaserCurveVtxInf* m_nodes = nullptr;
    sprtVERTEXC* m_strip = nullptr;  // two vertices per node
    uint8_t* m_cut = nullptr;        // one flag per node, for the cuts
    int32_t m_capacity = 0;          // nodes allocated; cuts only lower the count
    CurveEquationInf m_path;         // the first segment; its next link heads the rest

    LaserCurveInf() { m_bodySprt = &m_body; }
    ~LaserCurveInf() override;
    void stepEx() override;
    // -1 and a laser in state 1 for a refused node count.
    int init(const LaserParamInf* block) override;
    int update() override;
    int draw() override;
    // Frees the heap segments and the node arrays.
    int cleanup() override;
    int cancel(int itemFlag, int respectProtect) override;
    int cancelInRect(const Vec3& centre, const float size[3], float angle, int itemFlag,
                     int respectProtect) override;
    int cancelInCircle(const Vec3& centre, float radius, int itemFlags, int respectProtect) override;
    int countInRect(const Vec3& centre, const float size[3], float angle, int ignored, int respectProtect,
                    int* bossFlag) override;
    int proximityScore(const Vec3& point, float radius) override;
    int exStepRelative() override;
    int exKeepAlive() override;

    // A new last segment starting at path time t; the old last one now ends there.
    CurveEquationInf* appendSegment(float t);
    int nodeCount() const { return m_param.m_curve.m_nodeCount; }
    // The head's path time.
    float pathTime() const { return m_age.m_frac; }

private:
    void placeNodes();
    void bend(const BulletExInf& e, int kind);
    void freePath();
    // Drops the first n nodes: the head moves back n frames along the path, the tail stays.
    void dropHead(int n);
    void runExLoop();
    void hitTest();
    void shoot(const BulletExInf& e, const BulletExInf& next);
};

// The body sprite's image callback: image 496 + the laser's colour, whatever the script asks.
int curveLaserImageResolver(SprtInf* s, int n);
