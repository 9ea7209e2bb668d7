// Loading SDL at run time: the table of its functions, each a stub until the library is loaded.
#define QUILLARK_SDL_API_TABLE  // the table's own names, not the calls through it
#include "display/sdl_api.h"

#include <dlfcn.h>

SdlApi sdlApi;
static int sdlLoadState = 0;  // 1 loaded, -1 cannot be loaded, 0 not tried yet

int loadSdl() {
    if (sdlLoadState) return sdlLoadState > 0;
    sdlLoadState = -1;
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return 0;
    SdlApi loaded;
#define QUILLARK_RESOLVE(name)                                                  \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(dlsym(library, #name)); \
    if (!loaded.name) return 0;
    QUILLARK_SDL_FUNCTIONS(QUILLARK_RESOLVE)
#undef QUILLARK_RESOLVE
#define QUILLARK_RESOLVE_OPTIONAL(name)                                       \
    if (void* found = dlsym(library, #name)) loaded.name = reinterpret_cast<decltype(loaded.name)>(found);
    QUILLARK_SDL_OPTIONAL_FUNCTIONS(QUILLARK_RESOLVE_OPTIONAL)
#undef QUILLARK_RESOLVE_OPTIONAL
    sdlApi = loaded;
    sdlLoadState = 1;
    return 1;
}

