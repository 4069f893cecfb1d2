// The sprite layers that have a part of their own in the frame, and the application root's three
// view blocks. Layers are drawn in the order of their draw priorities; the layers not named here
// are plain bands between these.
#pragma once

enum : int {
    kLayerFieldFirst = 4,    // the first layer drawn through the render targets' block (fog off)
    kLayerShakeEnd = 20,     // layers below it move with the screen shake; it clears the offset
    kLayerScreenFirst = 21,  // from here on through the full-screen block, depth writes off
    kLayerScreen = 23,       // the full-screen layer over the composed frame
    kLayerFieldClip = 24,    // drawn through the play-field block: clipped to the play field
    kLayerStageUpper = 27,   // the stage background's upper layers, drawn by it: depth test off,
    kLayerStageUpperZ = 28,  // then depth-tested
    kLayerOverCopyB = 29,    // drawn by the root over the copy of render target A into B
    kLayerOverCopyA = 30,    // drawn by the root over the copy of B back into A
    kLayerWorldEnd = 31,     // world-list sprites carry the layers below it
    kLayerUi = 31,           // user-interface sprites, through the full-screen block
    kLayerUiField = 32,      // user-interface sprites through the play-field block
};

// The view blocks of the application root.
enum : int {
    kBlockPlayfield = 0,  // the play field's 3D camera, its viewport the play field
    kBlockScreen = 1,     // the full screen, for 2D drawing
    kBlockTargets = 2,    // the region of the render targets that frames clear and compose
    kBlockCount = 3,
};
