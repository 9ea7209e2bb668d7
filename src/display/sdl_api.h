// SDL's functions as the SDL backend calls them: a table filled when SDL is loaded at run time, and
// macros that send every SDL call of the including file through it. Included by the SDL backend only.
#pragma once
#include <SDL.h>

// SDL is loaded when the window is first wanted, not when the program starts, so that a run without
// a window (the headless one) never pays for loading SDL and the many libraries it stands on. Until
// then, and when it cannot be loaded, every SDL function is a stub that does nothing and returns 0.
#define QUILLARK_SDL_FUNCTIONS(X) \
    X(SDL_CreateRGBSurfaceWithFormatFrom) \
    X(SDL_CreateRenderer) \
    X(SDL_CreateTexture) \
    X(SDL_CreateWindow) \
    X(SDL_DestroyRenderer) \
    X(SDL_DestroyTexture) \
    X(SDL_Delay) \
    X(SDL_DestroyWindow) \
    X(SDL_EventState) \
    X(SDL_FlushEvent) \
    X(SDL_FlushEvents) \
    X(SDL_free) \
    X(SDL_FreeSurface) \
    X(SDL_GetClosestDisplayMode) \
    X(SDL_GetCurrentVideoDriver) \
    X(SDL_GetDesktopDisplayMode) \
    X(SDL_GetError) \
    X(SDL_GetWindowBordersSize) \
    X(SDL_GetWindowDisplayIndex) \
    X(SDL_GetWindowFlags) \
    X(SDL_GetWindowSize) \
    X(SDL_GetWindowID) \
    X(SDL_InitSubSystem) \
    X(SDL_PeepEvents) \
    X(SDL_PollEvent) \
    X(SDL_PumpEvents) \
    X(SDL_PushEvent) \
    X(SDL_QuitSubSystem) \
    X(SDL_RaiseWindow) \
    X(SDL_RenderClear) \
    X(SDL_RenderCopy) \
    X(SDL_RenderPresent) \
    X(SDL_RenderSetIntegerScale) \
    X(SDL_RenderSetLogicalSize) \
    X(SDL_RenderSetVSync) \
    X(SDL_SetClipboardText) \
    X(SDL_SetRenderDrawColor) \
    X(SDL_SetTextureScaleMode) \
    X(SDL_SetWindowBordered) \
    X(SDL_SetWindowDisplayMode) \
    X(SDL_SetWindowFullscreen) \
    X(SDL_SetWindowIcon) \
    X(SDL_SetWindowMinimumSize) \
    X(SDL_SetWindowPosition) \
    X(SDL_SetWindowResizable) \
    X(SDL_SetWindowSize) \
    X(SDL_SetWindowTitle) \
    X(SDL_ShowMessageBox) \
    X(SDL_ShowWindow) \
    X(SDL_StartTextInput) \
    X(SDL_StopTextInput) \
    X(SDL_UpdateTexture) \
    X(SDL_WaitEvent) \
    X(SDL_WaitEventTimeout)

template <typename F>
struct SdlStub;
template <typename R, typename... A>
struct SdlStub<R (*)(A...)> {
    static R call(A...) { return R(); }
};

// Functions of later SDL releases than the oldest one the backend runs on: a stub stays where the
// loaded SDL has none (the primary selection came with SDL 2.26).
#define QUILLARK_SDL_OPTIONAL_FUNCTIONS(X) \
    X(SDL_SetPrimarySelectionText)

struct SdlApi {
#define QUILLARK_DECLARE(name) decltype(&::name) name = &SdlStub<decltype(&::name)>::call;
    QUILLARK_SDL_FUNCTIONS(QUILLARK_DECLARE)
    QUILLARK_SDL_OPTIONAL_FUNCTIONS(QUILLARK_DECLARE)
#undef QUILLARK_DECLARE
};
extern SdlApi sdlApi;

// Loads SDL and every function used by the backend. Returns 1 on success, 0 when SDL cannot be loaded.
int loadSdl();

#ifndef QUILLARK_SDL_API_TABLE
// From here on every SDL call goes through the loaded table.
#define SDL_CreateRGBSurfaceWithFormatFrom sdlApi.SDL_CreateRGBSurfaceWithFormatFrom
#define SDL_CreateRenderer sdlApi.SDL_CreateRenderer
#define SDL_CreateTexture sdlApi.SDL_CreateTexture
#define SDL_CreateWindow sdlApi.SDL_CreateWindow
#define SDL_DestroyRenderer sdlApi.SDL_DestroyRenderer
#define SDL_DestroyTexture sdlApi.SDL_DestroyTexture
#define SDL_Delay sdlApi.SDL_Delay
#define SDL_DestroyWindow sdlApi.SDL_DestroyWindow
#define SDL_EventState sdlApi.SDL_EventState
#define SDL_FlushEvent sdlApi.SDL_FlushEvent
#define SDL_FlushEvents sdlApi.SDL_FlushEvents
#define SDL_free sdlApi.SDL_free
#define SDL_FreeSurface sdlApi.SDL_FreeSurface
#define SDL_GetClosestDisplayMode sdlApi.SDL_GetClosestDisplayMode
#define SDL_GetCurrentVideoDriver sdlApi.SDL_GetCurrentVideoDriver
#define SDL_GetDesktopDisplayMode sdlApi.SDL_GetDesktopDisplayMode
#define SDL_GetError sdlApi.SDL_GetError
#define SDL_GetWindowBordersSize sdlApi.SDL_GetWindowBordersSize
#define SDL_GetWindowDisplayIndex sdlApi.SDL_GetWindowDisplayIndex
#define SDL_GetWindowFlags sdlApi.SDL_GetWindowFlags
#define SDL_GetWindowSize sdlApi.SDL_GetWindowSize
#define SDL_GetWindowID sdlApi.SDL_GetWindowID
#define SDL_InitSubSystem sdlApi.SDL_InitSubSystem
#define SDL_PeepEvents sdlApi.SDL_PeepEvents
#define SDL_PollEvent sdlApi.SDL_PollEvent
#define SDL_PumpEvents sdlApi.SDL_PumpEvents
#define SDL_PushEvent sdlApi.SDL_PushEvent
#define SDL_QuitSubSystem sdlApi.SDL_QuitSubSystem
#define SDL_RaiseWindow sdlApi.SDL_RaiseWindow
#define SDL_RenderClear sdlApi.SDL_RenderClear
#define SDL_RenderCopy sdlApi.SDL_RenderCopy
#define SDL_RenderPresent sdlApi.SDL_RenderPresent
#define SDL_RenderSetIntegerScale sdlApi.SDL_RenderSetIntegerScale
#define SDL_RenderSetLogicalSize sdlApi.SDL_RenderSetLogicalSize
#define SDL_RenderSetVSync sdlApi.SDL_RenderSetVSync
#define SDL_SetClipboardText sdlApi.SDL_SetClipboardText
#define SDL_SetPrimarySelectionText sdlApi.SDL_SetPrimarySelectionText
#define SDL_SetRenderDrawColor sdlApi.SDL_SetRenderDrawColor
#define SDL_SetTextureScaleMode sdlApi.SDL_SetTextureScaleMode
#define SDL_SetWindowBordered sdlApi.SDL_SetWindowBordered
#define SDL_SetWindowDisplayMode sdlApi.SDL_SetWindowDisplayMode
#define SDL_SetWindowFullscreen sdlApi.SDL_SetWindowFullscreen
#define SDL_SetWindowIcon sdlApi.SDL_SetWindowIcon
#define SDL_SetWindowMinimumSize sdlApi.SDL_SetWindowMinimumSize
#define SDL_SetWindowPosition sdlApi.SDL_SetWindowPosition
#define SDL_SetWindowResizable sdlApi.SDL_SetWindowResizable
#define SDL_SetWindowSize sdlApi.SDL_SetWindowSize
#define SDL_SetWindowTitle sdlApi.SDL_SetWindowTitle
#define SDL_ShowMessageBox sdlApi.SDL_ShowMessageBox
#define SDL_ShowWindow sdlApi.SDL_ShowWindow
#define SDL_StartTextInput sdlApi.SDL_StartTextInput
#define SDL_StopTextInput sdlApi.SDL_StopTextInput
#define SDL_UpdateTexture sdlApi.SDL_UpdateTexture
#define SDL_WaitEvent sdlApi.SDL_WaitEvent
#define SDL_WaitEventTimeout sdlApi.SDL_WaitEventTimeout
#endif
