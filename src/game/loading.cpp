#include "game/loading.h"

#include <new>

#include "game/mother.h"

LoadingInf* g_loading = nullptr;

LoadingInf::LoadingInf() { g_loading = this; }

LoadingInf::~LoadingInf() {
    if (m_calcTask && g_funcCtrl) g_funcCtrl->cut(m_calcTask);
    if (g_loading == this) g_loading = nullptr;
}

LoadingInf* LoadingInf::create() {
    if (!g_funcCtrl) return nullptr;
    auto* l = new (std::nothrow) LoadingInf();
    if (!l) return nullptr;
    l->m_calcTask = g_funcCtrl->addCalcActive(calc, l, 3);
    if (!l->m_calcTask) {
        delete l;
        return nullptr;
    }
    return l;
}

int LoadingInf::calc(void* self) {
    auto* l = static_cast<LoadingInf*>(self);
    if (l->m_frames++ == 0) {
        g_mother.setupRenderTargets();
        g_mother.setNextScene(kSceneTitle);
    }
    return kTaskNext;
}
