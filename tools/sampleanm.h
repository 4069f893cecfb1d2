// The animation files of the sample data that the application root and its minimal scenes use:
// "text.anm" (render targets and shared text images, animation slot 0) and "testscene.anm" (a few
// moving sprites for the title and game scenes).
#pragma once
#include <cstdint>
#include <vector>

// Images and scripts the code addresses in "text.anm".
enum : int {
    kTextAnmTargetAImage = 9,   // the whole of render target A (texture 2)
    kTextAnmTargetBImage = 10,  // the whole of render target B (texture 3)
    kTextAnmScriptA = 82,       // screen sprites 0 and 2, strip sprites of layer 29
    kTextAnmScriptB = 85,       // screen sprite 1, strip sprites of layer 30
    // The spell card's name text: script 74 shows comment line 7's image (the music room's lines
    // are not in use during a game), its text starting 8 pixels inside the play field's left edge,
    // on the card's name plate.
    kTextAnmCardName = 74,
    kTextAnmCardNameImage = 7,
    kTextAnmCardNameX = 376,
    kTextAnmCardNameY = 28,
    // The pause screen's capture of the play field: script 75 shows image 11 (texture entry 4,
    // which the capture fills) over the play field, and its child script 80 carries the tint the
    // pause screen gives the play field behind it.
    kTextAnmCapture = 75,
    kTextAnmCaptureTint = 80,
    kTextAnmCaptureImage = 11,
    kTextAnmCaptureEntry = 4,
    // The music room's eight comment lines: script 41 + k shows image k.
    kTextAnmCommentScript = 41,
    kTextAnmCommentLines = 8,
};

// Scripts of "testscene.anm".
enum : int {
    kSceneAnmSpinner = 0,  // turns on the spot
    kSceneAnmSwinger = 1,  // swings 96 pixels left and right of where it was made
    kSceneAnmScriptCount = 2,
};

std::vector<uint8_t> makeTextAnm();
std::vector<uint8_t> makeSceneAnm();
