// Fuzz target of the message file reader: the input is taken as a whole "sp1.msg"; a file that
// passes the check has every script played for a while, with the shot pressed now and then.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kovfile.h"
#include "core/kovinput.h"
#include "game/message.h"

namespace {
constexpr int kScriptsPlayed = 8, kFramesEach = 600, kPressEvery = 37;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of its own size, so any read past the file is caught.
    std::vector<uint8_t> file(data, data + size);
    if (checkMessageFile(file.data(), file.size()) == 0) {
        for (int n = 0; n < kScriptsPlayed; n++) {
            const uint8_t* s = messageScript(file.data(), file.size(), n);
            if (!s) break;
            MsgInf msg(n, s, file.size() - static_cast<size_t>(s - file.data()));
            for (int f = 0; f < kFramesEach; f++) {
                g_input[0].m_gamePressed = f % kPressEvery == 0 ? static_cast<uint32_t>(kBtnShot) : 0u;
                if (msg.run() != 0) break;
            }
        }
        g_input[0] = InputInf();
    }
    g_log.clear();
    return 0;
}
