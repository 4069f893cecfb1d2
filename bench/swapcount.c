/* Preloaded into the program by present_rate.sh: counts the buffer swaps and keeps the count, as a
   fixed-width decimal line, in the file $MV_SWAP_COUNT_FILE, so the script can read it mid-run. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static unsigned long g_swaps;
static int g_fd = -2;

void SDL_GL_SwapWindow(void* window) {
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (real) real(window);
    g_swaps++;
    if (g_fd == -2) {
        const char* path = getenv("MV_SWAP_COUNT_FILE");
        g_fd = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    }
    if (g_fd < 0) return;
    char line[24];
    int n = snprintf(line, sizeof line, "%20lu\n", g_swaps);
    if (n > 0 && pwrite(g_fd, line, (size_t)n, 0) < 0) g_fd = -1;
}
