// A render suite whose tests draw sprites on the offscreen device: the task lists, a sprite manager
// on the suite's device, and archive members served from MemFiles, all put back after the test.
#pragma once
#include "core/kovtask.h"
#include "core/sprtctrl.h"
#include "core/support/anmfiles.h"
#include "platform/support/gldevice.h"
#include "platform/system.h"

namespace mvtest {

class SprtRenderSuite : public GlSuite {
protected:
    SprtCtrlInf* ctrl = nullptr;

    // Call after startFrame() succeeded.
    void startSprites() {
        oldSize = g_arcMemberSize;
        oldRead = g_arcReadMember;
        g_arcMemberSize = MemFiles::size;
        g_arcReadMember = MemFiles::read;
        g_funcCtrl = new FuncCtrlInf();
        ctrl = new SprtCtrlInf(dev);
        ctrl->initQuadBuffer();
    }
    // Deletes the sprite manager and the task lists and puts the archive's readers back.
    void endSprites() {
        delete ctrl;
        ctrl = nullptr;
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
        g_arcMemberSize = oldSize;
        g_arcReadMember = oldRead;
    }
    // The private font the build copies beside the tests.
    static std::string privateFont() { return mvp::programFolder() + "/../../MVSpatial.ttf"; }

private:
    int (*oldSize)(const char*) = nullptr;
    int (*oldRead)(const char*, uint8_t*, int) = nullptr;
};

}  // namespace mvtest
