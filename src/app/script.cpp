// The headless key script: tokens become the messages a real window gets, and the dialogs' answers.
#include "app/script.h"

#include "content/utf8.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "canvas/keys.h"
#include "display/input.h"
#include "display/platform.h"

// The key, and whether Shift goes with it, that types c on the US layout: the main block's keys, not
// the keypad's. Returns the scan code, or -1 when no key types c.
static int keyOfCharacter(char c, int* shift) {
    for (*shift = 0; *shift < 2; (*shift)++)
        for (int32_t i = 0; i < keyInfoCount; i++) {
            const KeyInfo& key = keyInfos[i];
            const char typed = *shift ? key.shifted : key.plain;
            if (key.code <= KeySpace && key.code != KeyPadMultiply && typed == c) return key.code;
        }
    *shift = 0;
    return -1;
}

// While checking a script nothing is queued.
static int checking = 0;

static void pushMessage(MessageType type, int32_t key, int32_t value) {
    if (!checking) headlessPushMessage(type, key, value, nullptr);
}
static void pushDrop(const char* path) {
    if (!checking) headlessPushMessage(MsgDropFile, 0, 0, path);
}
static void pushYesNo(int yes) {
    if (!checking) headlessPushYesNo(yes);
}
static void pushOpen(const char* path) {
    if (!checking) headlessPushOpen(path);
}
static void pushNoDialog() {
    if (!checking) headlessPushNoDialog();
}
static void pushNoQuestionBox() {
    if (!checking) headlessPushNoQuestionBox();
}
static void pushWait(int32_t ms) {
    if (!checking) headlessPushWait(ms);
}
static void pushWaitInput() {
    if (!checking) headlessPushWaitInput();
}

// Wait:MS (0 to 60000 milliseconds of real time) or Wait:input. Returns 1 when the argument is one.
static int queueWait(const char* argument) {
    if (strcmp(argument, "input") == 0) {
        pushWaitInput();
        return 1;
    }
    if (!argument[0] || strlen(argument) > 5) return 0;
    int32_t ms = 0;
    for (const char* c = argument; *c; c++) {
        if (*c < '0' || *c > '9') return 0;
        ms = ms * 10 + (*c - '0');
    }
    if (ms > 60000) return 0;
    pushWait(ms);
    return 1;
}

// Resize:WIDTHxHEIGHT: the user drags the window's frame to a client area of that many pixels (1 to
// 99999 each way). Returns 1 when the argument is one.
static int queueResize(const char* argument) {
    int32_t extent[2] = {0, 0};
    for (int k = 0; k < 2; k++) {
        int digits = 0;
        for (; *argument >= '0' && *argument <= '9'; argument++, digits++) {
            if (digits == 5) return 0;
            extent[k] = extent[k] * 10 + (*argument - '0');
        }
        if (!digits || extent[k] == 0 || *argument++ != (k == 0 ? 'x' : 0)) return 0;
    }
    pushMessage(MsgSize, extent[0], extent[1]);
    return 1;
}

static int sameName(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return 0;
    return *a == *b;
}

int scanCodeOfKeyName(const char* name) {
    for (int32_t i = 0; i < keyInfoCount; i++)
        if (keyInfos[i].name && sameName(keyInfos[i].name, name)) return keyInfos[i].code;
    return -1;
}

static void pressKey(int scanCode, int shift) {
    if (shift) pushMessage(MsgKeyDown, KeyShift, 0);
    pushMessage(MsgKeyDown, scanCode, 0);
    pushMessage(MsgKeyUp, scanCode, 0);
    if (shift) pushMessage(MsgKeyUp, KeyShift, 0);
}

// With Ctrl held, as the window system sends it; Alt combinations come as system keys, as a
// window system sends those.
static void pressWithCtrl(int scanCode) {
    pushMessage(MsgKeyDown, KeyCtrl, 0);
    pressKey(scanCode, 0);
    pushMessage(MsgKeyUp, KeyCtrl, 0);
}
static void pressWithAlt(int scanCode) {
    pushMessage(MsgSysKeyDown, KeyAlt, 0);
    pushMessage(MsgSysKeyDown, scanCode, 0);
    pushMessage(MsgSysKeyUp, scanCode, 0);
    pushMessage(MsgSysKeyUp, KeyAlt, 0);
}

static void clickButton(int button) {
    pushMessage(MsgButtonDown, 0, button);
    pushMessage(MsgButtonUp, 0, button);
}

// Types each character with the key, and Shift, that the US layout needs; a character of UTF-8
// beyond ASCII arrives as text, as a window system's text input delivers what a layout types.
// Returns 0 for an ASCII character no key types, or a byte of no well-formed sequence.
static int typeText(const char* text) {
    while (*text) {
        const uint8_t b = (uint8_t)*text;
        if (b >= 0x80) {
            uint32_t cp;
            const int32_t n = utf8Whole((const uint8_t*)text, (int64_t)strnlen(text, 4), &cp);
            if (n == 0) return 0;
            char character[8] = {0};
            memcpy(character, text, (size_t)n);
            if (!checking) headlessPushMessage(MsgText, 0, 0, character);
            text += n;
            continue;
        }
        int shift = 0;
        int code = keyOfCharacter(*text, &shift);
        if (code < 0) return 0;
        pressKey(code, shift);
        text++;
    }
    return 1;
}

// One token: queues its messages or answer. Returns 1 when the token is known, 0 when not.
static int queueToken(const char* token) {
    if (strncmp(token, "Type:", 5) == 0) return typeText(token + 5);
    if (strncmp(token, "Wait:", 5) == 0) return queueWait(token + 5);
    if (strncmp(token, "Resize:", 7) == 0) return queueResize(token + 7);
    if (strncmp(token, "Open:", 5) == 0) {
        if (!token[5]) return 0;
        pushOpen(token + 5);
        return 1;
    }
    if (strncmp(token, "Shift+", 6) == 0) {
        int code = scanCodeOfKeyName(token + 6);
        if (code < 0) return 0;
        pressKey(code, 1);
        return 1;
    }
    if (strncmp(token, "Ctrl+", 5) == 0 || strncmp(token, "Alt+", 4) == 0) {
        const int ctrl = token[0] == 'C';
        int code = scanCodeOfKeyName(token + (ctrl ? 5 : 4));
        if (code < 0) return 0;
        if (ctrl) pressWithCtrl(code);
        else pressWithAlt(code);
        return 1;
    }
    if (strncmp(token, "Drop:", 5) == 0) {
        if (!token[5] || strlen(token + 5) >= sizeof inputState.dropPaths[0]) return 0;
        pushDrop(token + 5);
        return 1;
    }
    if (strcmp(token, "Yes") == 0) { pushYesNo(1); return 1; }
    if (strcmp(token, "No") == 0) { pushYesNo(0); return 1; }
    if (strcmp(token, "Cancel") == 0) { pushOpen(nullptr); return 1; }
    if (strcmp(token, "NoDialog") == 0) { pushNoDialog(); return 1; }
    if (strcmp(token, "NoBox") == 0) { pushNoQuestionBox(); return 1; }
    if (strcmp(token, "MouseLeft") == 0) { clickButton(ButtonLeft); return 1; }
    if (strcmp(token, "MouseMiddle") == 0) { clickButton(ButtonMiddle); return 1; }
    if (strcmp(token, "MouseRight") == 0) { clickButton(ButtonRight); return 1; }
    if (strcmp(token, "WheelUp") == 0) { pushMessage(MsgWheel, 0, 120); return 1; }
    if (strcmp(token, "WheelDown") == 0) { pushMessage(MsgWheel, 0, -120); return 1; }
    if (strcmp(token, "Close") == 0) { pushMessage(MsgClose, 0, 0); return 1; }
    int code = scanCodeOfKeyName(token);
    if (code < 0) return 0;
    pressKey(code, 0);
    return 1;
}

int queueScript(const char* script, char* badToken) {
    // The whole script is checked before anything is queued, so a bad token runs nothing.
    for (int pass = 0; pass < 2; pass++) {
        checking = pass == 0;
        const char* p = script;
        int dropping = 0;  // Drop tokens in a row drop their files together
        while (*p) {
            while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') p++;
            if (!*p) break;
            char token[4200];  // Open:PATH and Drop:PATH with a path of up to 4,095 characters
            size_t n = 0;
            while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') {
                if (n + 1 < sizeof token) token[n++] = *p;
                p++;
            }
            token[n] = 0;
            const int drop = strncmp(token, "Drop:", 5) == 0;
            if (drop != dropping) pushMessage(drop ? MsgDropBegin : MsgDropComplete, 0, 0);
            dropping = drop;
            if (!queueToken(token)) {
                snprintf(badToken, 64, "%.63s", token);
                checking = 0;
                return 0;
            }
        }
        if (dropping) pushMessage(MsgDropComplete, 0, 0);
    }
    return 1;
}
