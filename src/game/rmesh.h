// A grid mesh of pre-transformed vertices drawn as one textured triangle strip per pair of
// neighbouring columns. Its texture coordinates come from screen positions, so with the rendered
// screen as the strips' texture a region of the frame is shown distorted once the owner moves
// vertices. The stage background, the bosses and the effects share it.
#pragma once
#include <cstdint>

#include "core/kovlib.h"
#include "core/sprtctrl.h"
#include "core/sprtlib.h"

class RMeshInf {
public:
    int32_t m_count = 0;          // columns; 0 while the mesh is empty
    int32_t m_rows = 0;           // vertices per column
    SprtID* m_ids = nullptr;      // m_count - 1 strip sprites
    SprtInf** m_sprts = nullptr;  // the same sprites as last seen; checked against m_ids before use
    // Column-major: vertex (i, j) at i * m_rows + j. Owners may edit them until the strips draw.
    sprtVERTEXC* m_vtx = nullptr;
    Vec3* m_pos = nullptr;           // the laid grid positions, same order
    RMeshInf* m_nextLive = nullptr;  // the list of meshes whose strips may be drawing

    RMeshInf() = default;
    ~RMeshInf();
    RMeshInf(const RMeshInf&) = delete;
    RMeshInf& operator=(const RMeshInf&) = delete;

    // A grid of `columns` x `rows` vertices with its strip sprites (layer 29, normal blending).
    // Stays empty when the application root has no render target, for fewer than 2 columns or
    // rows, or when memory runs out. A mesh made before is released first. Returns the mesh.
    RMeshInf* init(int columns, int rows);
    // Lays the grid over the play-field rectangle whose top-left corner is (x, y): positions,
    // rhw 1, opaque white, UVs from the screen position; then copies into the strips.
    void setGrid(float x, float y, float width, float height);
    // Vertex columns i and i + 1 into strip i, row by row.
    void copyToStrips();
    void clearVmFlag();  // hides the strips
    void setVmFlag();    // shows them
    void setBlend(int mode);
    // Every vertex again from the position array (as setGrid lays it).
    void refreshUv();

    sprtVERTEXC& vertex(int i, int j) { return m_vtx[i * m_rows + j]; }

private:
    void release();
    SprtInf* strip(int i);  // the live strip sprite i, or none
    void copyStrip(int i, SprtInf* s);
    static void drawStrip(SprtInf* s);
};
