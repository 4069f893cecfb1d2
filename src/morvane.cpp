// Program entry: everything the start-up does lives in core's main.
#include "core/main.h"
#include "game/mother.h"

int main(int argc, char** argv) {
    installGameHooks();
    return mainEntry(argc, argv);
}
