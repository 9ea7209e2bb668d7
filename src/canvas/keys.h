// The keys by set-1 scan code: their names, and the one table of them that the key table, the
// prompt's line editor, the headless script and the window system's translation share.
#pragma once

#include <cstdint>

// Set-1 scan codes, without the extended prefix: the separate cursor and editing keys share their
// codes with the keypad, and the right-hand Shift, Ctrl and Alt keys give the left-hand codes.
enum ScanCode : uint8_t {
    KeyNone = 0,
    KeyEscape = 1,
    Key1 = 2, Key2 = 3, Key3 = 4, Key4 = 5, Key5 = 6, Key6 = 7, Key7 = 8, Key8 = 9, Key9 = 10, Key0 = 11,
    KeyMinus = 12, KeyEquals = 13, KeyBackspace = 14, KeyTab = 15,
    KeyQ = 16, KeyW = 17, KeyE = 18, KeyR = 19, KeyT = 20, KeyY = 21, KeyU = 22, KeyI = 23, KeyO = 24,
    KeyP = 25, KeyLeftBracket = 26, KeyRightBracket = 27, KeyEnter = 28, KeyCtrl = 29,
    KeyA = 30, KeyS = 31, KeyD = 32, KeyF = 33, KeyG = 34, KeyH = 35, KeyJ = 36, KeyK = 37, KeyL = 38,
    KeySemicolon = 39, KeyApostrophe = 40, KeyGrave = 41, KeyShift = 42, KeyBackslash = 43,
    KeyZ = 44, KeyX = 45, KeyC = 46, KeyV = 47, KeyB = 48, KeyN = 49, KeyM = 50,
    KeyComma = 51, KeyPeriod = 52, KeySlash = 53, KeyPadMultiply = 55, KeyAlt = 56, KeySpace = 57,
    KeyCapsLock = 58,
    KeyF1 = 59, KeyF2 = 60, KeyF3 = 61, KeyF4 = 62, KeyF5 = 63, KeyF6 = 64, KeyF7 = 65, KeyF8 = 66,
    KeyF9 = 67, KeyF10 = 68, KeyNumLock = 69, KeyScrollLock = 70,
    KeyHome = 71, KeyUp = 72, KeyPageUp = 73, KeyPadMinus = 74, KeyLeft = 75, KeyPad5 = 76,
    KeyRight = 77, KeyPadPlus = 78, KeyEnd = 79, KeyDown = 80, KeyPageDown = 81, KeyInsert = 82,
    KeyDelete = 83, KeyPrintScreen = 84, KeyNonUsBackslash = 86, KeyF11 = 87, KeyF12 = 88,
    KeyLeftWindows = 91, KeyRightWindows = 92, KeyMenu = 93,
};

// One key: its scan code, the name a key script calls it by (nullptr: none), and the characters it
// types on the US layout without and with Shift (0: none; Backspace, Tab, Enter and Delete give
// control codes that a line editor never stores).
struct KeyInfo {
    ScanCode code;
    const char* name;
    char plain;
    char shifted;
};

// The table, in scan-code order; keyInfoCount rows.
extern const KeyInfo keyInfos[];
extern const int32_t keyInfoCount;

// The row of a scan code; nullptr for a code without one.
const KeyInfo* keyInfoOf(int32_t code);

// The character a key types on the US layout, with Shift held or not: the control codes 8, 9, 10
// and 127 for Backspace, Tab, Enter and Delete; 0 for a key without one.
int32_t keyCharacter(int32_t code, int32_t shifted);
