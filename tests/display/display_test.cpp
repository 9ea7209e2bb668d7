// Tests of the window and display device over the headless backend: mode setting and its fall-back
// and failures, the present cycle, shutdown, the title and icon, the dialogs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/icon.h"
#include "display_headless.h"

namespace {

using DisplaySetMode = HeadlessDisplay;
using DisplayPresent = HeadlessDisplay;
using DisplayShutdown = HeadlessDisplay;
using DisplayTitle = HeadlessDisplay;
using DisplayDialogs = HeadlessDisplay;

// One displaySetMode call and the state it must leave behind. width and height are the frame's own
// size; outerWidth and outerHeight are the whole window's, so a framed row adds the headless
// border sizes to them and an unframed row does not.
struct ModeCase {
    const char* name;
    int32_t width, height;
    uint32_t flags;
    int32_t windowed;
    int32_t interval;
    int32_t style;
    int32_t outerWidth, outerHeight;
};

TEST_F(DisplaySetMode, DescribesTheNewModeAndItsPresentParameters) {
    // The unframed mode comes first: it leaves the style alone, and the window starts as a popup.
    const ModeCase cases[] = {
        {"unframed window", 320, 200, DisplayWindowed, 1, IntervalDefault, StylePopup, 320, 200},
        {"framed window", 640, 400, DisplayWindowed | DisplayFramed, 1, IntervalDefault,
         StyleOverlapped, 640 + HeadlessFrameWidth, 400 + HeadlessFrameHeight},
        {"framed full screen", 640, 480, DisplayFramed, 0, IntervalImmediate, StyleOverlapped,
         640 + HeadlessFrameWidth, 480 + HeadlessFrameHeight},
        {"full screen with vsync", 640, 480, DisplayFramed | DisplayVsync, 0, IntervalDefault,
         StyleOverlapped, 640 + HeadlessFrameWidth, 480 + HeadlessFrameHeight},
    };
    // The rows share one display that is not reset between them. From the second row on, the call
    // therefore also replaces a live device, and the style a row starts with is the one the row
    // before it left.
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(displaySetMode(c.width, c.height, 32, c.flags), 1);
        const PresentParameters& pp = displayState.presentParameters;
        EXPECT_EQ(pp.backBufferWidth, c.width);
        EXPECT_EQ(pp.backBufferHeight, c.height);
        EXPECT_EQ(pp.backBufferFormat, FormatX8R8G8B8);
        EXPECT_EQ(pp.backBufferCount, 0);
        EXPECT_EQ(pp.multiSampleType, 0);
        EXPECT_EQ(pp.swapEffect, SwapCopy);
        EXPECT_EQ(pp.deviceWindow, 0);
        EXPECT_EQ(pp.windowed, c.windowed);
        EXPECT_EQ(pp.enableAutoDepthStencil, 0);
        EXPECT_EQ(pp.autoDepthStencilFormat, 0);
        EXPECT_EQ(pp.flags, PresentLockable);
        EXPECT_EQ(pp.refreshRate, 0);
        EXPECT_EQ(pp.presentationInterval, c.interval);
        // The whole structure is compared, so the parameters the backend received are byte for
        // byte those kept in displayState, including any field the checks above do not name.
        EXPECT_EQ(memcmp(&headlessControl.lastParameters, &pp, sizeof pp), 0);

        EXPECT_EQ(displayState.windowed, c.windowed);
        // With 32 bits the program draws straight into the locked back buffer: framePixels is the
        // very pointer the lock returned. The pitch is in bytes, so a frame 640 wide has 640 * 4 =
        // 2560 per row.
        EXPECT_EQ(displayState.framePixels, headlessControl.lastLockPixels);
        EXPECT_NE(displayState.framePixels, nullptr);
        EXPECT_EQ(displayState.framePitch, c.width * 4);
        EXPECT_EQ(displayState.frameWidth, c.width);
        EXPECT_EQ(displayState.frameHeight, c.height);
        EXPECT_EQ(displayState.frameBits, 32);
        EXPECT_EQ(displayState.deviceCreated, 1);
        EXPECT_EQ(displayState.device, 1);
        EXPECT_EQ(displayState.backBuffer, 1);
        EXPECT_EQ(displayState.status, Active);

        EXPECT_EQ(headlessControl.windowStyle, c.style);
        EXPECT_EQ(headlessControl.windowWidth, c.outerWidth);
        EXPECT_EQ(headlessControl.windowHeight, c.outerHeight);
        EXPECT_EQ(headlessControl.windowShown, 1);
        EXPECT_EQ(headlessControl.windowOnTop, 0);
    }
}

// A screen size and a requested scale, with the whole number of times the 640 x 400 frame must be
// enlarged for them.
struct ScaleCase {
    const char* name;
    int32_t screenWidth, screenHeight;
    // 1 to 4 are taken as they are, even when the window then exceeds 60 % of the screen; 0 and
    // the out-of-range 5 choose the scale from the screen size.
    int32_t asked;         // displaySetWindowScale's argument
    int32_t scale;         // the window's size in frames
};

// The windowed mode's window is the frame enlarged by whole pixels: by the scale asked for, or the
// largest at which it fits within 60 % of the screen each way. The frame stays 640 x 400.
TEST_F(DisplaySetMode, TheWindowedModeEnlargesItsWindowByTheWindowScale) {
    // The limit is compared with the frame alone, without the window's border. For scale 2 the
    // frame is 1280 x 800: 60 % of 2134 is 1280.4 and of 1334 is 800.4, which fits, while 2133
    // gives 1279.8 and 1333 gives 799.8, which drops to 1. On 5120 x 1440 the width would allow 4
    // (3072 / 640 = 4.8), but the height allows only 2 (864 / 400 = 2.16). The automatic scale
    // stays within 1 and 4, so 800 x 600 still gets 1.
    const ScaleCase cases[] = {
        {"1920 x 1080 screen", 1920, 1080, 0, 1},
        {"2560 x 1440 screen", 2560, 1440, 0, 2},
        {"3840 x 2160 screen", 3840, 2160, 0, 3},
        {"7680 x 4320 screen: at most 4", 7680, 4320, 0, 4},
        {"a screen smaller than the frame", 800, 600, 0, 1},
        {"exactly 60 % wide and high", 2134, 1334, 0, 2},
        {"one pixel narrower", 2133, 1334, 0, 1},
        {"one pixel lower", 2134, 1333, 0, 1},
        {"a wide screen limited by its height", 5120, 1440, 0, 2},
        {"asked 2 on a small screen", 1024, 768, 2, 2},
        {"asked 1 on a large screen", 3840, 2160, 1, 1},
        {"asked 4", 1920, 1080, 4, 4},
        {"asked 5: automatic", 2560, 1440, 5, 2},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        headlessControl.screenWidth = c.screenWidth;
        headlessControl.screenHeight = c.screenHeight;
        displaySetWindowScale(c.asked);
        // The screen size and the scale are set before this call, so that the window size checked
        // after it is the one chosen from them.
        ASSERT_EQ(displaySetMode(640, 400, 32, DisplayWindowed | DisplayFramed), 1);
        EXPECT_EQ(headlessControl.windowWidth, 640 * c.scale + HeadlessFrameWidth);
        EXPECT_EQ(headlessControl.windowHeight, 400 * c.scale + HeadlessFrameHeight);
        // Only the window grows. The back buffer, the frame fields and the pitch keep the unscaled
        // size, so drawing code needs no knowledge of the scale.
        EXPECT_EQ(headlessControl.lastParameters.backBufferWidth, 640);
        EXPECT_EQ(headlessControl.lastParameters.backBufferHeight, 400);
        EXPECT_EQ(displayState.frameWidth, 640);
        EXPECT_EQ(displayState.frameHeight, 400);
        EXPECT_EQ(displayState.framePitch, 640 * 4);
    }
}

// The screen is large enough that a windowed 640 x 480 frame would be enlarged: automatically by 2
// (60 % of 2160 is 1296, and 1296 / 480 = 2.7), or by the 3 asked for. Without DisplayWindowed
// neither applies.
TEST_F(DisplaySetMode, FullScreenIsNotScaled) {
    headlessControl.screenWidth = 3840;
    headlessControl.screenHeight = 2160;
    for (int32_t asked : {0, 3}) {
        SCOPED_TRACE(asked);
        displaySetWindowScale(asked);
        ASSERT_EQ(displaySetMode(640, 480, 32, DisplayFramed), 1);
        EXPECT_EQ(headlessControl.windowWidth, 640 + HeadlessFrameWidth);
        EXPECT_EQ(headlessControl.windowHeight, 480 + HeadlessFrameHeight);
        EXPECT_EQ(headlessControl.lastParameters.backBufferWidth, 640);
        EXPECT_EQ(headlessControl.lastParameters.backBufferHeight, 480);
    }
}

// The flags of a full screen request whose device cannot be created. The expected style is a popup
// in every row, whether or not a frame was asked for, because the fall-back window has to cover
// the screen without a border.
struct FallBackCase {
    const char* name;
    uint32_t flags;
    int32_t style;         // the window's style afterwards
};

TEST_F(DisplaySetMode, FullScreenFailingFallsBackToAWindowedDeviceCoveringTheScreen) {
    const FallBackCase cases[] = {
        {"framed", DisplayFramed, StylePopup},
        {"unframed", 0, StylePopup},
        {"framed with vsync", DisplayFramed | DisplayVsync, StylePopup},
    };
    for (const FallBackCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The backend's counters start again for each row, which is why the attempts and creations
        // below are absolute numbers. The screen size and the failure switch are set after the
        // reset so that it cannot undo them.
        headlessReset();
        headlessControl.screenWidth = 1280;
        headlessControl.screenHeight = 1024;
        headlessControl.failFullScreenDevice = 1;
        ASSERT_EQ(displaySetMode(640, 480, 32, c.flags), 1);
        // One failed full screen attempt and one windowed attempt that succeeds; displaySetMode
        // reports 1 because the caller still gets a frame of the size it asked for.
        EXPECT_EQ(headlessControl.deviceAttempts, 2);
        EXPECT_EQ(headlessControl.deviceCreations, 1);
        EXPECT_EQ(displayState.windowed, 1);
        EXPECT_EQ(displayState.presentParameters.windowed, 1);
        // The fall-back takes the interval of a windowed mode, whatever the vsync flag says. A
        // framed full screen mode without vsync would have had IntervalImmediate.
        EXPECT_EQ(displayState.presentParameters.presentationInterval, IntervalDefault);
        EXPECT_EQ(headlessControl.lastParameters.windowed, 1);
        EXPECT_EQ(headlessControl.lastParameters.backBufferWidth, 640);
        EXPECT_EQ(headlessControl.lastParameters.backBufferHeight, 480);
        EXPECT_EQ(headlessControl.windowStyle, c.style);
        EXPECT_EQ(headlessControl.windowWidth, 1280);
        EXPECT_EQ(headlessControl.windowHeight, 1024);
        // The covering window is kept above the others, unlike the windows of modes that succeed
        // at the first attempt, where this is 0.
        EXPECT_EQ(headlessControl.windowOnTop, 1);
        // The frame keeps the size asked for although the window is 1280 x 1024, so callers draw
        // with the same coordinates as in real full screen.
        EXPECT_EQ(displayState.frameWidth, 640);
        EXPECT_EQ(displayState.frameHeight, 480);
        EXPECT_EQ(displayState.framePitch, 640 * 4);
        EXPECT_EQ(displayState.framePixels, headlessControl.lastLockPixels);
    }
}

// One way for displaySetMode to fail, set up through the backend's switches, and what must be left
// of the device and the window.
struct FailureCase {
    const char* name;
    int32_t bits;
    uint32_t flags;
    // failWindowed and failFullScreen make creations of that one kind fail. failCount makes that
    // many of the next creations fail whatever their kind, so 2 uses up both the full screen
    // attempt and its fall-back. failLock does the same for locks.
    int32_t failWindowed, failFullScreen, failCount, failLock;
    int32_t attempts;      // device creations asked for
    int32_t deviceLeft;    // a device exists afterwards
    int32_t style;         // the window's style afterwards
};

// Each failure after a good 320 x 200 mode: result 0, the old device released first, the window
// restyled and shown, and the frame fields still those of the old mode.
TEST_F(DisplaySetMode, FailuresReturnZeroAndKeepTheFrameFields) {
    // An unsupported depth is refused before any creation, hence 0 attempts, but only after the
    // old device is released and the window restyled. That is also why "bits 0" ends as
    // StyleOverlapped although it asks for full screen: the popup style comes with the fall-back,
    // which is not reached.
    const FailureCase cases[] = {
        {"windowed creation fails", 32, DisplayWindowed | DisplayFramed, 1, 0, 0, 0, 1, 0,
         StyleOverlapped},
        {"full screen and fall-back both fail", 32, DisplayFramed, 0, 0, 2, 0, 2, 0, StylePopup},
        {"full screen fails, then the windowed fall-back", 32, DisplayFramed, 1, 1, 0, 0, 2, 0,
         StylePopup},
        {"bits 24", 24, DisplayWindowed | DisplayFramed, 0, 0, 0, 0, 0, 0, StyleOverlapped},
        {"bits 0", 0, DisplayFramed, 0, 0, 0, 0, 0, 0, StyleOverlapped},
        {"the lock fails", 32, DisplayWindowed | DisplayFramed, 0, 0, 0, 1, 1, 1, StyleOverlapped},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts the layer anew, in the same order as the fixture's SetUp: backend,
        // state, platform, then displayInit. What an earlier row left behind, such as the device
        // that outlives a failed lock, cannot reach the next one.
        headlessReset();
        memset(&displayState, 0, sizeof displayState);
        displayUsePlatform(&platformHeadless);
        ASSERT_EQ(displayInit(), 1);
        // The good mode is unframed and so leaves a popup. A row that expects StyleOverlapped
        // therefore proves that the failing call changed the style.
        ASSERT_EQ(displaySetMode(320, 200, 32, DisplayWindowed), 1);
        // Kept for comparison only and not read through: by the time it is compared, the device it
        // came from has been released.
        uint32_t* pixels = displayState.framePixels;
        headlessControl.failWindowedDevice = c.failWindowed;
        headlessControl.failFullScreenDevice = c.failFullScreen;
        headlessControl.failDeviceCount = c.failCount;
        headlessControl.failLockCount = c.failLock;
        // Cleared after the good mode has shown the window, so that the 1 expected below can come
        // only from the failing call.
        headlessControl.windowShown = 0;

        EXPECT_EQ(displaySetMode(640, 480, c.bits, c.flags), 0);
        // The 1 is the creation made by the good 320 x 200 mode.
        EXPECT_EQ(headlessControl.deviceAttempts, 1 + c.attempts);
        EXPECT_EQ(headlessControl.deviceReleases, 1);
        EXPECT_EQ(headlessControl.createWhileDeviceExists, 0);
        EXPECT_EQ(headlessControl.windowShown, 1);
        EXPECT_EQ(headlessControl.windowStyle, c.style);
        // device and deviceCreated tell different things. After a failed lock the device exists
        // (1) but deviceCreated is 0, since it is set only when the mode is complete, with a frame
        // that can be drawn into.
        EXPECT_EQ(displayState.device, c.deviceLeft);
        EXPECT_EQ(headlessControl.deviceExists, c.deviceLeft);
        EXPECT_EQ(displayState.deviceCreated, 0);
        EXPECT_EQ(displayState.framePixels, pixels);
        EXPECT_EQ(displayState.framePitch, 320 * 4);
        EXPECT_EQ(displayState.frameWidth, 320);
        EXPECT_EQ(displayState.frameHeight, 200);
        EXPECT_EQ(displayState.frameBits, 32);
        // A failed mode does not close the layer; another displaySetMode may follow. Compare the
        // failed start, which leaves Closed.
        EXPECT_EQ(displayState.status, Active);
    }
}

// After a failed mode a present must neither show anything nor ask for a back buffer, so a main
// loop may go on calling it while there is no device.
TEST_F(DisplaySetMode, WithoutADevicePresentDoesNothing) {
    headlessControl.failWindowedDevice = 1;
    ASSERT_EQ(displaySetMode(640, 400, 32, DisplayWindowed | DisplayFramed), 0);
    displayPresent();
    EXPECT_EQ(headlessControl.presents, 0);
    EXPECT_EQ(headlessControl.backBufferGets, 0);
}

TEST_F(DisplaySetMode, TwoSetModesReleaseTheFirstBeforeCreatingTheSecond) {
    ASSERT_EQ(displaySetMode(640, 400, 32, DisplayWindowed | DisplayFramed), 1);
    ASSERT_EQ(displaySetMode(640, 480, 32, DisplayFramed), 1);
    EXPECT_EQ(headlessControl.deviceCreations, 2);
    EXPECT_EQ(headlessControl.deviceReleases, 1);
    EXPECT_EQ(headlessControl.backBufferReleases, 1);
    EXPECT_EQ(headlessControl.unlocks, 0);  // released without unlocking
    // The counts above would be the same if the new device were created before the old one was
    // released; this flag is what proves the order.
    EXPECT_EQ(headlessControl.createWhileDeviceExists, 0);
    EXPECT_EQ(displayState.frameHeight, 480);
    EXPECT_EQ(displayState.windowed, 0);
}

// The left-over device has deviceCreated 0, so the release at the start of a mode change has to go
// by device itself. Going by deviceCreated would create the second device while the first still
// exists.
TEST_F(DisplaySetMode, AfterAFailedLockTheNextSetModeReleasesTheLeftOverDevice) {
    headlessControl.failLockCount = 1;
    ASSERT_EQ(displaySetMode(640, 400, 32, DisplayWindowed | DisplayFramed), 0);
    EXPECT_EQ(displayState.device, 1);
    EXPECT_EQ(displayState.deviceCreated, 0);
    ASSERT_EQ(displaySetMode(640, 400, 32, DisplayWindowed | DisplayFramed), 1);
    EXPECT_EQ(headlessControl.createWhileDeviceExists, 0);
    EXPECT_EQ(headlessControl.deviceReleases, 1);
    EXPECT_EQ(displayState.deviceCreated, 1);
}

// How many times in a row the backend answers that the device is lost, and how many questions
// displaySetMode must then have asked.
struct LevelCase {
    int32_t lostAnswers;
    int32_t questions;
};

// Asking stops at the first good answer: 2 lost answers take 3 questions. With 10 lost answers it
// gives up after the fourth, and the mode still succeeds, so a device that stays lost is not a
// failure of displaySetMode.
TEST_F(DisplaySetMode, AsksTheCooperativeLevelUpToFourTimesWhileTheDeviceIsLost) {
    const LevelCase cases[] = {{0, 1}, {2, 3}, {3, 4}, {10, 4}};
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.lostAnswers);
        headlessReset();
        headlessControl.lostLevels = c.lostAnswers;
        EXPECT_EQ(displaySetMode(640, 400, 32, DisplayWindowed | DisplayFramed), 1);
        EXPECT_EQ(headlessControl.levelQuestions, c.questions);
    }
}

// The pitch is 8 pixels * 2 bytes = 16, and the frame has 8 * 4 = 32 pixels. framePixels is
// declared for 32-bit pixels, so 16-bit drawing has to cast it, or each index would step over two
// pixels.
TEST_F(DisplaySetMode, SixteenBitsUseR5G6B5WithATwoBytePitch) {
    ASSERT_EQ(displaySetMode(8, 4, 16, DisplayWindowed), 1);
    EXPECT_EQ(displayState.presentParameters.backBufferFormat, FormatR5G6B5);
    EXPECT_EQ(displayState.framePitch, 16);
    uint16_t* pixels = (uint16_t*)displayState.framePixels;
    for (int i = 0; i < 32; i++) pixels[i] = 0xF800;
    displayPresent();
    int32_t width = 0, height = 0;
    const uint32_t* frame = headlessFrame(&width, &height);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(width, 8);
    // 0xF800 has all five red bits set, which widen to a full 0xFF in the 32-bit picture. Index 31
    // is the last pixel, so the whole frame was converted.
    EXPECT_EQ(frame[31], 0xFF0000u);
}

// The device has no 8-bit format here: the back buffer is R5G6B5, and displayPresent translates
// frame8 into it through palette8. The pitch is that of the program's own bytes, 4 for a width of
// 4, not the back buffer's.
TEST_F(DisplaySetMode, EightBitsDrawIntoOwnMemoryShownThroughThePalette) {
    ASSERT_EQ(displaySetMode(4, 2, 8, DisplayWindowed), 1);
    EXPECT_EQ(displayState.presentParameters.backBufferFormat, FormatR5G6B5);
    EXPECT_EQ(displayState.framePitch, 4);
    EXPECT_EQ(displayState.backBuffer, 0);  // held only during a present
    EXPECT_EQ((void*)displayState.framePixels, (void*)displayState.frame8);
    uint8_t* bytes = (uint8_t*)displayState.framePixels;
    for (int i = 0; i < 8; i++) EXPECT_EQ(bytes[i], 0);
    // Palette entries are already in the back buffer's R5G6B5 form: full red, full green and full
    // blue. Entry 0 stays zero and shows as black.
    displayState.palette8[1] = 0xF800;
    displayState.palette8[2] = 0x07E0;
    displayState.palette8[3] = 0x001F;
    // The second row is the first one reversed, so a wrong row offset or pitch in the translation
    // would show.
    const uint8_t picture[8] = {0, 1, 2, 3, 3, 2, 1, 0};
    memcpy(bytes, picture, 8);
    displayPresent();
    int32_t width = 0, height = 0;
    const uint32_t* frame = headlessFrame(&width, &height);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(width, 4);
    ASSERT_EQ(height, 2);
    const uint32_t expected[8] = {0, 0xFF0000, 0x00FF00, 0x0000FF, 0x0000FF, 0x00FF00, 0xFF0000, 0};
    EXPECT_EQ(std::vector<uint32_t>(frame, frame + 8), std::vector<uint32_t>(expected, expected + 8));
    EXPECT_EQ(displayState.backBuffer, 0);
    // The present itself takes the back buffer, fills it, unlocks it and releases it, so after one
    // present nothing is left locked or held.
    EXPECT_EQ(headlessControl.unlocks, 1);
    EXPECT_EQ(headlessControl.backBufferReleases, 1);
}

TEST_F(DisplayPresent, UnlocksPresentsAndLocksAgainKeepingTheFrame) {
    ASSERT_EQ(displaySetMode(640, 400, 32, DisplayWindowed | DisplayFramed), 1);
    // The multiplier is odd, so no two pixels get the same value modulo 2 to the 32nd, and a
    // shifted or swapped pixel cannot go unnoticed.
    for (int32_t i = 0; i < 640 * 400; i++) displayState.framePixels[i] = (uint32_t)i * 2654435761u;
    displayPresent();
    EXPECT_EQ(headlessControl.unlocks, 1);
    EXPECT_EQ(headlessControl.presents, 1);
    EXPECT_EQ(headlessControl.backBufferReleases, 1);
    // One back buffer and one lock come from displaySetMode, the second of each from the end of
    // displayPresent, which gets the frame ready for drawing again. Callers must therefore read
    // framePixels anew after each present.
    EXPECT_EQ(headlessControl.backBufferGets, 2);
    EXPECT_EQ(headlessControl.locks, 2);
    EXPECT_EQ(displayState.backBuffer, 1);
    EXPECT_EQ(displayState.framePixels, headlessControl.lastLockPixels);
    int32_t width = 0, height = 0;
    const uint32_t* frame = headlessFrame(&width, &height);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 400);
    // Mismatches are counted and checked once; a check for each pixel could print up to 256,000
    // failures.
    int32_t wrong = 0;
    for (int32_t i = 0; i < 640 * 400; i++) wrong += frame[i] != (uint32_t)i * 2654435761u;
    EXPECT_EQ(wrong, 0);
}

// Callers may redraw only what has changed, because the back buffer keeps its contents across a
// present. The second picture rewrites the first 16 pixels, the top row, and the other 48 must
// still be those of the first.
TEST_F(DisplayPresent, APartialRedrawShowsThePreviousFrameElsewhere) {
    ASSERT_EQ(displaySetMode(16, 4, 32, DisplayWindowed), 1);
    for (int32_t i = 0; i < 64; i++) displayState.framePixels[i] = 0x111111;
    displayPresent();
    for (int32_t i = 0; i < 16; i++) displayState.framePixels[i] = 0x222222;
    displayPresent();
    const uint32_t* frame = headlessFrame(nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    for (int32_t i = 0; i < 64; i++) EXPECT_EQ(frame[i], i < 16 ? 0x222222u : 0x111111u) << i;
}

TEST_F(DisplayPresent, AFailedLockKeepsFramePixelsAndPitch) {
    ASSERT_EQ(displaySetMode(640, 400, 32, DisplayWindowed | DisplayFramed), 1);
    uint32_t marker[4];
    struct Case {
        int32_t failLock;
        bool keeps;
    } cases[] = {{1, true}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failLock);
        // Values no lock would return, so that fields left alone can be told from fields set
        // again, even if the backend hands out the same address each time.
        displayState.framePixels = marker;
        displayState.framePitch = 12345;
        headlessControl.failLockCount = c.failLock;
        int32_t presents = headlessControl.presents;
        displayPresent();
        // The present is counted in both rows: the lock that fails is the one after it, so the
        // picture has already been shown.
        EXPECT_EQ(headlessControl.presents, presents + 1);
        if (c.keeps) {
            EXPECT_EQ(displayState.framePixels, marker);
            EXPECT_EQ(displayState.framePitch, 12345);
        } else {
            EXPECT_EQ(displayState.framePixels, headlessControl.lastLockPixels);
            EXPECT_EQ(displayState.framePitch, 640 * 4);
        }
    }
    // The present after a failed lock carries on: unlock skipped for nothing locked is harmless.
    displayPresent();
    EXPECT_EQ(displayState.framePixels, headlessControl.lastLockPixels);
}

TEST_F(DisplayShutdown, ReleasesEverythingOnceAndASecondCallNothing) {
    ASSERT_EQ(displaySetMode(640, 400, 32, DisplayWindowed | DisplayFramed), 1);
    displayShutdown();
    EXPECT_EQ(displayState.status, Closed);
    EXPECT_EQ(headlessControl.backBufferReleases, 1);
    EXPECT_EQ(headlessControl.unlocks, 0);  // not unlocked first
    EXPECT_EQ(headlessControl.deviceReleases, 1);
    EXPECT_EQ(headlessControl.windowDestroyed, 1);
    EXPECT_EQ(inputState.quitPosted, 1);  // the destroyed window posted the quit
    EXPECT_EQ(displayState.device, 0);
    EXPECT_EQ(displayState.backBuffer, 0);

    // A second shutdown must release nothing again. The fixture depends on this too, as its
    // TearDown calls displayShutdown after tests that have already done so.
    displayShutdown();
    EXPECT_EQ(displayState.status, Closed);
    EXPECT_EQ(headlessControl.backBufferReleases, 1);
    EXPECT_EQ(headlessControl.deviceReleases, 1);
    EXPECT_EQ(headlessControl.windowDestroyed, 1);
    EXPECT_EQ(pumpMessage(), 0);
    displayPresent();
    // No mode was presented before the shutdown, so 0 shows that a present on a closed layer does
    // not reach the backend.
    EXPECT_EQ(headlessControl.presents, 0);
}

TEST_F(DisplayShutdown, AFailedStartLeavesTheLayerClosed) {
    // The fixture has already started the layer. It is shut down and cleared first, so that the
    // second displayInit is a real start and the counters checked below belong to it.
    displayShutdown();
    headlessReset();
    memset(&displayState, 0, sizeof displayState);
    displayUsePlatform(&platformHeadless);
    headlessControl.failCreateWindow = 1;
    EXPECT_EQ(displayInit(), 0);
    EXPECT_EQ(displayState.status, Closed);
    // A closed layer refuses a mode before it asks for any device, hence the 0 attempts.
    EXPECT_EQ(displaySetMode(640, 400, 32, DisplayWindowed | DisplayFramed), 0);
    EXPECT_EQ(headlessControl.deviceAttempts, 0);
    EXPECT_EQ(pumpMessage(), 0);
}

// A text for setWindowTitle and the full title it must produce.
struct TitleCase {
    const char* name;
    std::string text;
    std::string title;
};

TEST_F(DisplayTitle, FormatsQuillarkAndThePathAndCutsALongPathAtItsStart) {
    // A title holds at most 259 bytes. "Quillark [" and "]" take 11, which leaves 248 for the
    // path. A longer path gives up 3 more to "..." and keeps its last 245 bytes: of 249, substr(4)
    // drops the first 4. In the UTF-8 text of 54 + 2 + 244 = 300 bytes, the last 245 would begin
    // at the second byte of the two-byte character, so that byte is dropped as well and 244
    // remain.
    const std::string a248(248, 'a');
    const std::string long300 = std::string(55, 'x') + std::string(245, 'y');
    const std::string utf8 = std::string(54, 'a') + "\xC3\xA9" + std::string(244, 'z');
    const TitleCase cases[] = {
        {"a path", "dir/file.bin", "Quillark [dir/file.bin]"},
        {"empty", "", "Quillark []"},
        {"no formatting of the text", "100%s%n", "Quillark [100%s%n]"},
        {"the longest that fits", a248, "Quillark [" + a248 + "]"},
        {"one more keeps the end", a248 + "b", "Quillark [..." + (a248 + "b").substr(4) + "]"},
        {"a long path keeps its last 245", long300, "Quillark [..." + std::string(245, 'y') + "]"},
        {"never starts inside a character", utf8, "Quillark [..." + std::string(244, 'z') + "]"},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        setWindowTitle(c.text.c_str());
        EXPECT_EQ(std::string(displayTitle()), c.title);
        EXPECT_LE(strlen(displayTitle()), 259u);
        // The title the layer remembers and the one handed to the window must agree.
        EXPECT_EQ(std::string(headlessControl.title), c.title);
    }
}

TEST_F(DisplayTitle, SetsTheProgramsIconWithTheTitle) {
    setWindowTitle("No file");
    // The pointers are compared, not the pixels: the backend must receive the array that
    // iconPixels returns, which is the same one on each call.
    EXPECT_EQ(headlessControl.iconPixels, iconPixels());
    EXPECT_EQ(headlessControl.iconWidth, 64);
    EXPECT_EQ(headlessControl.iconHeight, 40);
}

TEST_F(DisplayTitle, TheTitleAndIconAreSetWhenTheyChangeNotOnEveryFrame) {
    // The counts are taken first, so the checks measure only what the calls below add and do not
    // depend on what the start has set.
    const int32_t titles = headlessControl.titleSets, icons = headlessControl.iconSets;
    for (int i = 0; i < 5; i++) setWindowTitle("a.bin");
    EXPECT_EQ(titles + 1, headlessControl.titleSets);
    EXPECT_EQ(icons + 1, headlessControl.iconSets);
    setWindowTitle("b.bin");
    setWindowTitle("b.bin");
    EXPECT_EQ(titles + 2, headlessControl.titleSets);
    EXPECT_EQ(icons + 1, headlessControl.iconSets) << "the icon stays with the window";
    EXPECT_EQ(std::string("Quillark [b.bin]"), headlessControl.title);
}

// The icon is a miniature screen: a grey bar with dark text over the top rows, below it the dark blue
// page with rows of light text and dark blue between them.
TEST(WindowIcon, IsAGreyBarOverADarkBluePageWithRowsOfLightText) {
    const uint32_t* icon = iconPixels();
    ASSERT_EQ(icon, iconPixels());
    const uint32_t grey = 0xC0C0C0, blue = 0x000080;
    int barGrey = 0, barText = 0;
    for (int32_t y = 0; y < 7; y++)
        for (int32_t x = 0; x < 64; x++) {
            barGrey += icon[y * 64 + x] == grey;
            barText += icon[y * 64 + x] == blue;
        }
    // Grey and blue together account for all 448 pixels of the bar, so no third colour occurs in
    // it.
    EXPECT_EQ(barGrey + barText, 7 * 64);
    EXPECT_GT(barText, 10);
    EXPECT_GT(barGrey, barText);
    int rowsWithText = 0;
    for (int32_t y = 7; y < 40; y++) {
        int light = 0;
        for (int32_t x = 0; x < 64; x++) {
            uint32_t p = icon[y * 64 + x];
            if (p == blue) continue;
            int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
            // Text pixels need not share one colour. Each must only be brighter than 110 per
            // channel on average, a sum above 330, which keeps them readable on the blue with its
            // sum of 128.
            EXPECT_GT(r + g + b, 3 * 110) << "a dark pixel at " << x << "," << y;
            light++;
        }
        // A row counts once, however many text pixels it has. Of the 33 rows from 7 to 39, 25 hold
        // text and the other 8 are plain blue.
        rowsWithText += light > 0;
        EXPECT_LT(light, 64) << "row " << y << " is all text";
    }
    EXPECT_EQ(rowsWithText, 25);  // five text rows of five pixel rows
}

// The backend hands out queued answers in order, here yes then no. The third question finds the
// queue empty and counts as no, so an unanswered exit question does not end the program.
TEST_F(DisplayDialogs, TheExitQuestionTakesTheQueuedAnswersThenNo) {
    headlessPushYesNo(1);
    headlessPushYesNo(0);
    EXPECT_EQ(displayAskYesNo("Quillark", "Do you want to exit?"), 1);
    EXPECT_EQ(std::string(headlessControl.lastCaption), "Quillark");
    EXPECT_EQ(std::string(headlessControl.lastText), "Do you want to exit?");
    EXPECT_EQ(displayAskYesNo("Quillark", "Do you want to exit?"), 0);
    EXPECT_EQ(displayAskYesNo("Quillark", "Do you want to exit?"), 0);
    EXPECT_EQ(headlessControl.questions, 3);
    // Each question drops the queued input, including the one without a queued answer.
    EXPECT_EQ(headlessControl.inputDrops, 3);
}

TEST_F(DisplayDialogs, TheOpenDialogTakesTheQueuedPathsSaysAPathIsTooLongThenCancels) {
    // The queue holds a path, a cancel (null) and a path longer than the buffer; the fourth call
    // finds it empty, which also counts as a cancel.
    headlessPushOpen("dir/first.bin");
    headlessPushOpen(nullptr);
    headlessPushOpen("dir/a-path-too-long-for-the-buffer.bin");
    // Room for 15 characters and the terminator: "dir/first.bin" has 13 and fits.
    char path[16];
    EXPECT_EQ(displayChooseFile(path, sizeof path), 1);
    EXPECT_STREQ(path, "dir/first.bin");
    EXPECT_EQ(displayChooseFile(path, sizeof path), 0);
    // The buffer still held the first path before this call, so a cancel clears it and a caller
    // cannot open the previous file by mistake.
    EXPECT_STREQ(path, "");
    EXPECT_EQ(displayChooseFile(path, sizeof path), FileNameTooLong);  // said so, not taken for a cancel
    EXPECT_STREQ(path, "");
    EXPECT_EQ(displayChooseFile(path, sizeof path), 0);
    EXPECT_EQ(headlessControl.fileDialogs, 4);
}

// As with the exit question, no queued input is dropped and no held key let go when no dialog shows.
TEST_F(DisplayDialogs, WithoutADialogProgramNoInputIsDroppedAndHeldKeysStay) {
    headlessPushNoDialog();
    inputState.keyDown[42] = 1;
    // Filled beforehand to show that the path is cleared even when no dialog could be shown.
    char path[16] = "old";
    EXPECT_EQ(displayChooseFile(path, sizeof path), NoFileDialog);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(headlessControl.inputDrops, 0);
    EXPECT_EQ(inputState.keyDown[42], 1);
    // The same call with a dialog that does show and is cancelled: now the input is dropped and
    // the held key let go, so the result 0 and NoFileDialog differ in their side effects too.
    headlessPushOpen(nullptr);
    EXPECT_EQ(displayChooseFile(path, sizeof path), 0);
    EXPECT_EQ(headlessControl.inputDrops, 1);
    EXPECT_EQ(inputState.keyDown[42], 0);
}

}  // namespace
