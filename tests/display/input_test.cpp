// Tests of the message pump and the input state over the headless backend: keys, buttons and the
// wheel, system keys, closing, activation loss and return with full-screen and windowed devices,
// device resets and dropped files.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "canvas/clock.h"
#include "display_headless.h"

namespace {

using Pump = HeadlessDisplay;
using KeyState = HeadlessDisplay;
using Activation = HeadlessDisplay;

const uint32_t Windowed = DisplayWindowed | DisplayFramed;
const uint32_t FullScreen = DisplayFramed;

// 1 when no keyDown entry is set.
bool noKeyDown() {
    for (uint8_t entry : inputState.keyDown)
        if (entry) return false;
    return true;
}

struct Message {
    MessageType type;
    int32_t key, value;
};

struct WheelCase {
    const char* name;
    std::vector<Message> messages;
    int32_t wheel;  // wheelDelta after the last of them
};

TEST_F(Pump, TheWheelLastsOneMessage) {
    const WheelCase cases[] = {
        {"a notch away", {{MsgWheel, 0, 120}}, 120},
        {"a notch toward", {{MsgWheel, 0, -120}}, -120},
        {"two notches", {{MsgWheel, 0, 240}}, 240},
        {"then a mouse move", {{MsgWheel, 0, 120}, {MsgMouseMove, 0, 0}}, 0},
        {"then a key-up", {{MsgWheel, 0, -120}, {MsgKeyUp, 30, 0}}, 0},
        {"then an expose", {{MsgWheel, 0, 120}, {MsgExpose, 0, 0}}, 0},
        {"then a system key", {{MsgWheel, 0, 120}, {MsgSysKeyDown, 56, 0}}, 0},
        {"then another wheel", {{MsgWheel, 0, 120}, {MsgWheel, 0, -240}}, -240},
    };
    ASSERT_EQ(displaySetMode(640, 400, 32, Windowed), 1);
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Message& m : c.messages) push(m.type, m.key, m.value);
        for (size_t i = 0; i < c.messages.size(); i++) ASSERT_EQ(pumpMessage(), 1);
        EXPECT_EQ(inputState.wheelDelta, c.wheel);
    }
    inputState.wheelDelta = 120;
    EXPECT_EQ(takeWheel(), 120);
    EXPECT_EQ(inputState.wheelDelta, 0);
}

TEST_F(KeyState, EveryKeyDownSetsTheEntryUntilKeyUpOrTakeKey) {
    ASSERT_EQ(displaySetMode(640, 400, 32, Windowed), 1);
    push(MsgKeyDown, 72);
    ASSERT_EQ(pumpMessage(), 1);
    EXPECT_EQ(isKeyDown(72), 1);
    EXPECT_EQ(takeKey(72), 1);
    EXPECT_EQ(isKeyDown(72), 0);
    EXPECT_EQ(takeKey(72), 0);
    push(MsgKeyDown, 72);  // the auto-repeat
    ASSERT_EQ(pumpMessage(), 1);
    EXPECT_EQ(isKeyDown(72), 1);
    push(MsgKeyUp, 72);
    ASSERT_EQ(pumpMessage(), 1);
    EXPECT_EQ(isKeyDown(72), 0);
    push(MsgKeyDown, 300);  // a key without a scan code
    ASSERT_EQ(pumpMessage(), 1);
    EXPECT_EQ(inputState.keyDown[0], 1);
    push(MsgKeyUp, 300);
    ASSERT_EQ(pumpMessage(), 1);
    EXPECT_EQ(inputState.keyDown[0], 0);
}

enum Query { TakeKey, IsKeyDown, IsButtonDown };
struct QueryCase {
    const char* name;
    Query query;
    int64_t argument;
    int result;
};

// With keyDown 0, 42 and 255 set and buttonDown ButtonRight set.
TEST_F(KeyState, QueriesOutsideTheirArraysAnswerZeroAndChangeNothing) {
    const QueryCase cases[] = {
        {"takeKey 256", TakeKey, 256, 0},
        {"takeKey -1", TakeKey, -1, 0},
        {"isKeyDown 298 reads 42", IsKeyDown, 298, 1},
        {"isKeyDown 0xFFFFFF2A reads 42", IsKeyDown, 0xFFFFFF2Au, 1},
        {"isKeyDown 256 reads 0", IsKeyDown, 256, 1},
        {"isKeyDown 43", IsKeyDown, 43, 0},
        {"isButtonDown 3", IsButtonDown, 3, 0},
        {"isButtonDown -1", IsButtonDown, -1, 0},
        {"isButtonDown ButtonRight", IsButtonDown, ButtonRight, 1},
        {"isButtonDown ButtonLeft", IsButtonDown, ButtonLeft, 0},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        memset(&inputState, 0, sizeof inputState);
        inputState.keyDown[0] = inputState.keyDown[42] = inputState.keyDown[255] = 1;
        inputState.buttonDown[ButtonRight] = 1;
        InputState before = inputState;
        int result = c.query == TakeKey     ? takeKey((int32_t)c.argument)
                     : c.query == IsKeyDown ? isKeyDown((uint32_t)c.argument)
                                            : isButtonDown((int32_t)c.argument);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(memcmp(&before, &inputState, sizeof inputState), 0);
    }
    inputState.keyDown[255] = 1;
    EXPECT_EQ(takeKey(255), 1);
    EXPECT_EQ(inputState.keyDown[255], 0);
}

TEST_F(KeyState, ButtonsAreDownFromButtonDownToButtonUp) {
    ASSERT_EQ(displaySetMode(640, 400, 32, Windowed), 1);
    const Message messages[] = {{MsgButtonDown, 0, ButtonLeft},  {MsgButtonDown, 0, ButtonRight},
                                {MsgButtonDown, 0, 7},           {MsgButtonUp, 0, ButtonLeft},
                                {MsgButtonDown, 0, ButtonMiddle}};
    const uint8_t after[][3] = {{1, 0, 0}, {1, 0, 1}, {1, 0, 1}, {0, 0, 1}, {0, 1, 1}};
    for (size_t i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        push(messages[i].type, 0, messages[i].value);
        ASSERT_EQ(pumpMessage(), 1);
        EXPECT_EQ(std::vector<uint8_t>(inputState.buttonDown, inputState.buttonDown + 3),
                  std::vector<uint8_t>(after[i], after[i] + 3));
    }
}

TEST_F(KeyState, SystemKeysNeverReachKeyDown) {
    ASSERT_EQ(displaySetMode(640, 400, 32, Windowed), 1);
    const Message messages[] = {{MsgSysKeyDown, 68, 0}, {MsgSysKeyUp, 68, 0},  // F10
                                {MsgSysKeyDown, 56, 0}, {MsgSysKeyDown, 30, 0},  // Alt, Alt+A
                                {MsgSysKeyUp, 30, 0},   {MsgSysKeyUp, 56, 0}};
    for (const Message& m : messages) {
        push(m.type, m.key, m.value);
        ASSERT_EQ(pumpMessage(), 1);
        EXPECT_TRUE(noKeyDown());
    }
    EXPECT_EQ(displayState.status, Active);
}

struct CloseCase {
    const char* name;
    std::vector<Message> messages;
    int frames;  // pumps that return 1 before the end
};

// The close box, Alt+F4 and a script that is used up all shut the display down at once, without
// the exit question, and the pump returns 0 from then on.
TEST_F(Pump, ClosingShutsDownAtOnceAndThePumpReturnsZero) {
    const CloseCase cases[] = {
        {"the close box", {{MsgClose, 0, 0}, {MsgKeyDown, 30, 0}}, 0},
        {"Alt+F4", {{MsgSysKeyDown, 56, 0}, {MsgSysKeyDown, 62, 0}, {MsgKeyDown, 30, 0}}, 1},
        {"the script used up (the shown window is drawn first)", {}, 1},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        headlessReset();
        memset(&displayState, 0, sizeof displayState);
        memset(&inputState, 0, sizeof inputState);
        displayUsePlatform(&platformHeadless);
        ASSERT_EQ(displayInit(), 1);
        ASSERT_EQ(displaySetMode(640, 400, 32, Windowed), 1);
        for (const Message& m : c.messages) push(m.type, m.key, m.value);
        int frames = 0;
        while (pumpMessage()) frames++;
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(displayState.status, Closed);
        EXPECT_EQ(headlessControl.windowDestroyed, 1);
        EXPECT_EQ(headlessControl.deviceReleases, 1);
        EXPECT_EQ(headlessControl.questions, 0);
        EXPECT_EQ(inputState.keyDown[30], 0);  // nothing after the close was handled
        EXPECT_EQ(pumpMessage(), 0);
    }
}

// The window shown by a set mode is drawn once when nothing else is queued, as a paint would be; so
// is a window that a set mode resized. The same size again asks for nothing.
TEST_F(Pump, AShownOrResizedWindowIsExposedWhenNothingElseIsQueued) {
    ASSERT_EQ(displaySetMode(640, 400, 32, Windowed), 1);
    push(MsgKeyDown, 30);
    PlatformMessage message;
    ASSERT_EQ(platformHeadless.waitMessage(&message), 1);
    EXPECT_EQ(message.type, MsgKeyDown);
    ASSERT_EQ(platformHeadless.waitMessage(&message), 1);
    EXPECT_EQ(message.type, MsgExpose);
    ASSERT_EQ(displaySetMode(640, 400, 32, Windowed), 1);
    push(MsgKeyUp, 30);
    ASSERT_EQ(platformHeadless.waitMessage(&message), 1);
    EXPECT_EQ(message.type, MsgKeyUp);
    ASSERT_EQ(displaySetMode(640, 480, 32, Windowed), 1);
    ASSERT_EQ(platformHeadless.waitMessage(&message), 1);
    EXPECT_EQ(message.type, MsgExpose);
    ASSERT_EQ(platformHeadless.waitMessage(&message), 1);
    EXPECT_EQ(message.type, MsgClose);
    ASSERT_EQ(platformHeadless.waitMessage(&message), 1);
    EXPECT_EQ(message.type, MsgQuit);
    EXPECT_EQ(platformHeadless.waitMessage(&message), 0);
}

// A wait in the script holds the later messages back for its time, in real time: timed waits end
// meanwhile without a message, polls find nothing, and a pump without a limit gets the message after.
TEST_F(Pump, AQueuedWaitHoldsLaterMessagesBackForItsRealTime) {
    ASSERT_EQ(displaySetMode(640, 400, 32, Windowed), 1);
    PlatformMessage message;
    ASSERT_EQ(platformHeadless.waitMessage(&message), 1);  // the expose of the shown window
    const int64_t start = monotonicMs();
    headlessPushWait(150);
    push(MsgKeyDown, 30);
    EXPECT_EQ(platformHeadless.waitMessageFor(&message, 20), WaitTimedOut);
    EXPECT_EQ(platformHeadless.pollMessage(&message), 0);
    EXPECT_EQ(pumpMessage(10), PumpTimedOut);
    EXPECT_EQ(inputState.keyDown[30], 0);
    EXPECT_EQ(pumpMessage(), 1);
    EXPECT_GE(monotonicMs() - start, 150);
    EXPECT_EQ(inputState.keyDown[30], 1);
    // Nothing queued: a timed wait still gets the close box at once, as a used-up script closes.
    EXPECT_EQ(platformHeadless.waitMessageFor(&message, 1000), 1);
    EXPECT_EQ(message.type, MsgClose);
}

int pendingAnswers = 0;
int inputStillPending() { return pendingAnswers-- > 0; }

TEST_F(Pump, AWaitForInputEndsWhenTheInputIsReadAndAtOnceWithoutAnyInput) {
    ASSERT_EQ(displaySetMode(640, 400, 32, Windowed), 1);
    PlatformMessage message;
    ASSERT_EQ(platformHeadless.waitMessage(&message), 1);  // the expose
    headlessPushWaitInput();
    push(MsgKeyDown, 31);
    ASSERT_EQ(platformHeadless.waitMessage(&message), 1);  // no one reads input: no wait
    EXPECT_EQ(message.type, MsgKeyDown);
    headlessControl.inputPending = inputStillPending;
    pendingAnswers = 3;
    headlessPushWaitInput();
    push(MsgKeyDown, 32);
    EXPECT_EQ(platformHeadless.waitMessageFor(&message, 0), WaitTimedOut);
    ASSERT_EQ(platformHeadless.waitMessage(&message), 1);
    EXPECT_EQ(message.key, 32);
    EXPECT_LT(pendingAnswers, 0);  // asked until it said 0
}

TEST_F(Pump, TheQuitMessageEndsThePump) {
    ASSERT_EQ(displaySetMode(640, 400, 32, Windowed), 1);
    push(MsgQuit);
    push(MsgKeyDown, 30);
    EXPECT_EQ(pumpMessage(), 0);
    EXPECT_EQ(displayState.status, Active);
    // A destroyed window posts the quit: the next wait ends with it.
    PlatformMessage destroy = {};
    destroy.type = MsgDestroy;
    windowProc(&destroy);
    EXPECT_EQ(pumpMessage(), 0);
    EXPECT_EQ(inputState.keyDown[30], 0);
    EXPECT_EQ(pumpMessage(), 1);
    EXPECT_EQ(inputState.keyDown[30], 1);
}

TEST_F(Pump, WithoutADeviceEveryMessageIsAFrame) {
    push(MsgKeyDown, 30);
    push(MsgMouseMove);
    EXPECT_EQ(pumpMessage(), 1);
    EXPECT_EQ(pumpMessage(), 1);
    EXPECT_EQ(headlessControl.levelQuestions, 0);
    EXPECT_EQ(isKeyDown(30), 1);
}

TEST_F(Pump, ADroppedFileIsRecordedForTheMainLoop) {
    ASSERT_EQ(displaySetMode(640, 400, 32, Windowed), 1);
    push(MsgDropFile, 0, 0, "dir/dropped file.bin");
    ASSERT_EQ(pumpMessage(), 1);
    EXPECT_EQ(inputState.dropPending, 1);
    EXPECT_STREQ(inputState.dropPaths[0], "dir/dropped file.bin");
}

TEST_F(Pump, ADeviceResetBySystemReacquiresTheBackBuffer) {
    ASSERT_EQ(displaySetMode(640, 400, 32, Windowed), 1);
    uint32_t* before = displayState.framePixels;
    push(MsgDeviceReset);
    ASSERT_EQ(pumpMessage(), 1);
    EXPECT_EQ(headlessControl.resets, 1);
    EXPECT_EQ(displayState.backBuffer, 1);
    EXPECT_NE(displayState.framePixels, before);
    EXPECT_EQ(displayState.framePixels, headlessControl.lastLockPixels);
    EXPECT_EQ(displayState.status, Active);
    displayPresent();
    EXPECT_EQ(displayState.framePixels, headlessControl.lastLockPixels);
}

// Activation lost and regained around a key, with a full-screen device: the device is lost while the
// program is inactive, so the pump hands out no frame until activation returns, then the device is
// reset, the back buffer locked again at its new address, the keys cleared and the window focused.
TEST_F(Activation, AFullScreenDeviceCostsNoFramesWhileLostAndComesBackReset) {
    ASSERT_EQ(displaySetMode(640, 480, 32, FullScreen), 1);
    push(MsgKeyDown, 72);
    ASSERT_EQ(pumpMessage(), 1);
    displayPresent();
    uint32_t* before = displayState.framePixels;
    int32_t presents = headlessControl.presents;
    int32_t focus = headlessControl.focusCalls;

    push(MsgActivate, 0, 0);
    push(MsgMouseMove);
    push(MsgKeyDown, 30);
    push(MsgActivate, 0, 1);
    push(MsgKeyDown, 31);
    ASSERT_EQ(pumpMessage(), 1);  // returns only once activation is back
    EXPECT_EQ(displayState.status, Active);
    EXPECT_EQ(headlessControl.resets, 1);
    EXPECT_EQ(displayState.backBuffer, 1);
    EXPECT_NE(displayState.framePixels, before);
    EXPECT_EQ(displayState.framePixels, headlessControl.lastLockPixels);
    EXPECT_TRUE(noKeyDown());
    EXPECT_EQ(headlessControl.focusCalls, focus + 1);
    EXPECT_EQ(headlessControl.presents, presents);

    ASSERT_EQ(pumpMessage(), 1);
    EXPECT_EQ(isKeyDown(31), 1);
}

TEST_F(Activation, LosingItWithAFullScreenDeviceGivesUpTheBackBuffer) {
    ASSERT_EQ(displaySetMode(640, 480, 32, FullScreen), 1);
    inputState.keyDown[72] = 1;
    uint32_t* before = displayState.framePixels;
    PlatformMessage message = {};
    message.type = MsgActivate;
    message.value = 0;
    windowProc(&message);
    EXPECT_EQ(displayState.status, Inactive);
    EXPECT_EQ(displayState.backBuffer, 0);
    EXPECT_EQ(headlessControl.unlocks, 1);
    EXPECT_EQ(headlessControl.backBufferReleases, 1);
    EXPECT_EQ(displayState.framePixels, before);
    EXPECT_EQ(headlessControl.focusCalls, 0);
    EXPECT_EQ(inputState.keyDown[72], 1);

    // Back again while the device answers "lost" three times and then wants its reset.
    headlessControl.lostLevels = 3;
    headlessControl.notResetAfterLost = 1;
    int32_t questions = headlessControl.levelQuestions;
    message.value = 1;
    windowProc(&message);
    EXPECT_EQ(headlessControl.levelQuestions, questions + 4);
    EXPECT_EQ(headlessControl.resets, 1);
    EXPECT_EQ(displayState.status, Active);
    EXPECT_EQ(displayState.backBuffer, 1);
    EXPECT_NE(displayState.framePixels, before);
    EXPECT_EQ(displayState.framePixels, headlessControl.lastLockPixels);
    EXPECT_EQ(inputState.keyDown[72], 0);
    EXPECT_EQ(headlessControl.focusCalls, 1);
}

TEST_F(Activation, AWindowedDeviceKeepsRunningAndComesBackWithoutAReset) {
    ASSERT_EQ(displaySetMode(640, 400, 32, Windowed), 1);
    uint32_t* before = displayState.framePixels;
    push(MsgActivate, 0, 0);
    push(MsgKeyDown, 72);
    push(MsgActivate, 0, 1);
    ASSERT_EQ(pumpMessage(), 1);
    EXPECT_EQ(displayState.status, Inactive);
    EXPECT_EQ(displayState.backBuffer, 0);
    EXPECT_EQ(headlessControl.focusCalls, 0);
    displayPresent();  // frames go on while inactive
    EXPECT_EQ(headlessControl.presents, 1);
    EXPECT_EQ(displayState.backBuffer, 1);
    EXPECT_EQ(displayState.framePixels, before);

    ASSERT_EQ(pumpMessage(), 1);
    EXPECT_EQ(isKeyDown(72), 1);
    EXPECT_EQ(displayState.status, Inactive);
    ASSERT_EQ(pumpMessage(), 1);
    EXPECT_EQ(displayState.status, Active);
    EXPECT_EQ(headlessControl.resets, 0);
    EXPECT_TRUE(noKeyDown());
    EXPECT_EQ(headlessControl.focusCalls, 1);
    EXPECT_EQ(displayState.framePixels, before);
}

TEST_F(Activation, AScriptUsedUpWhileTheDeviceIsLostStillCloses) {
    ASSERT_EQ(displaySetMode(640, 480, 32, FullScreen), 1);
    push(MsgActivate, 0, 0);
    EXPECT_EQ(pumpMessage(), 0);
    EXPECT_EQ(displayState.status, Closed);
}

TEST_F(Activation, ResetsThatFailAreRepeatedAndAResetNeverGivenIsTriedAgainLater) {
    ASSERT_EQ(displaySetMode(640, 480, 32, FullScreen), 1);
    PlatformMessage message = {};
    message.type = MsgActivate;

    // Two failed resets, then one that works.
    message.value = 0;
    windowProc(&message);
    headlessControl.lostLevels = 1;
    headlessControl.notResetAfterLost = 1;
    headlessControl.failResetCount = 2;
    message.value = 1;
    windowProc(&message);
    EXPECT_EQ(headlessControl.resets, 3);
    EXPECT_EQ(displayState.backBuffer, 1);
    EXPECT_EQ(displayState.framePixels, headlessControl.lastLockPixels);

    // Resets that keep failing: the layer gives up for now, active, without a back buffer ...
    message.value = 0;
    windowProc(&message);
    uint32_t* before = displayState.framePixels;
    headlessControl.lostLevels = 1;
    headlessControl.failResetCount = 1 << 30;
    message.value = 1;
    windowProc(&message);
    EXPECT_EQ(displayState.status, Active);
    EXPECT_EQ(displayState.backBuffer, 0);
    EXPECT_EQ(displayState.framePixels, before);
    EXPECT_GT(headlessControl.resets, 4);
    displayPresent();
    EXPECT_EQ(displayState.framePixels, before);

    // ... and the next message, once the device can be reset, brings the back buffer back.
    headlessControl.failResetCount = 0;
    int32_t resets = headlessControl.resets;
    push(MsgMouseMove);
    ASSERT_EQ(pumpMessage(), 1);
    EXPECT_EQ(headlessControl.resets, resets + 1);
    EXPECT_EQ(displayState.backBuffer, 1);
    EXPECT_NE(displayState.framePixels, before);
    EXPECT_EQ(displayState.framePixels, headlessControl.lastLockPixels);
}

}  // namespace
