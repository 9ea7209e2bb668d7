// The one table of the keys by set-1 scan code: names and US-layout characters.
#include "canvas/keys.h"

// Holds one row per known key and answers look-ups by scan code. keyInfoOf walks the rows and
// hands back a pointer into this constant table, so nothing is allocated or freed; keyCharacter
// goes through it and picks the plain or shifted column. A row may type a character and still have
// a nullptr name, as KeyComma does, so a search by name must test for that first.
const KeyInfo keyInfos[] = {
    {KeyEscape, "Esc", 0, 0},
    {Key1, "1", '1', '!'},   {Key2, "2", '2', '@'},   {Key3, "3", '3', '#'},   {Key4, "4", '4', '$'},
    {Key5, "5", '5', '%'},   {Key6, "6", '6', '^'},   {Key7, "7", '7', '&'},   {Key8, "8", '8', '*'},
    {Key9, "9", '9', '('},   {Key0, "0", '0', ')'},
    {KeyMinus, "Minus", '-', '_'},   {KeyEquals, "Equals", '=', '+'},
    {KeyBackspace, "Backspace", 8, 8},   {KeyTab, "Tab", 9, 9},
    {KeyQ, "Q", 'q', 'Q'},   {KeyW, "W", 'w', 'W'},   {KeyE, "E", 'e', 'E'},   {KeyR, "R", 'r', 'R'},
    {KeyT, "T", 't', 'T'},   {KeyY, "Y", 'y', 'Y'},   {KeyU, "U", 'u', 'U'},   {KeyI, "I", 'i', 'I'},
    {KeyO, "O", 'o', 'O'},   {KeyP, "P", 'p', 'P'},
    {KeyLeftBracket, nullptr, '[', '{'},   {KeyRightBracket, nullptr, ']', '}'},
    {KeyEnter, "Enter", 10, 10},   {KeyCtrl, nullptr, 0, 0},
    {KeyA, "A", 'a', 'A'},   {KeyS, "S", 's', 'S'},   {KeyD, "D", 'd', 'D'},   {KeyF, "F", 'f', 'F'},
    {KeyG, "G", 'g', 'G'},   {KeyH, "H", 'h', 'H'},   {KeyJ, "J", 'j', 'J'},   {KeyK, "K", 'k', 'K'},
    {KeyL, "L", 'l', 'L'},
    {KeySemicolon, nullptr, ';', ':'},   {KeyApostrophe, nullptr, '\'', '"'},   {KeyGrave, nullptr, '`', '~'},
    {KeyShift, nullptr, 0, 0},   {KeyBackslash, nullptr, '\\', '|'},
    {KeyZ, "Z", 'z', 'Z'},   {KeyX, "X", 'x', 'X'},   {KeyC, "C", 'c', 'C'},   {KeyV, "V", 'v', 'V'},
    {KeyB, "B", 'b', 'B'},   {KeyN, "N", 'n', 'N'},   {KeyM, "M", 'm', 'M'},
    {KeyComma, nullptr, ',', '<'},   {KeyPeriod, nullptr, '.', '>'},   {KeySlash, nullptr, '/', '?'},
    {KeyPadMultiply, nullptr, '*', '*'},   {KeyAlt, nullptr, 0, 0},   {KeySpace, "Space", ' ', ' '},
    {KeyCapsLock, nullptr, 0, 0},
    {KeyF1, "F1", 0, 0},   {KeyF2, "F2", 0, 0},   {KeyF3, "F3", 0, 0},   {KeyF4, "F4", 0, 0},
    {KeyF5, "F5", 0, 0},   {KeyF6, "F6", 0, 0},   {KeyF7, "F7", 0, 0},   {KeyF8, "F8", 0, 0},
    {KeyF9, "F9", 0, 0},   {KeyF10, "F10", 0, 0},
    {KeyNumLock, nullptr, 0, 0},   {KeyScrollLock, nullptr, 0, 0},
    {KeyHome, "Home", 0, 0},   {KeyUp, "Up", 0, 0},   {KeyPageUp, "PgUp", 0, 0},
    {KeyPadMinus, nullptr, '-', '-'},   {KeyLeft, "Left", 0, 0},   {KeyPad5, nullptr, 0, 0},
    {KeyRight, "Right", 0, 0},   {KeyPadPlus, nullptr, '+', '+'},   {KeyEnd, "End", 0, 0},
    {KeyDown, "Down", 0, 0},   {KeyPageDown, "PgDn", 0, 0},   {KeyInsert, "Insert", 0, 0},
    {KeyDelete, "Delete", 127, 127},
    {KeyPrintScreen, nullptr, 0, 0},   {KeyNonUsBackslash, nullptr, 0, 0},
    {KeyF11, "F11", 0, 0},   {KeyF12, "F12", 0, 0},
    {KeyLeftWindows, nullptr, 0, 0},   {KeyRightWindows, nullptr, 0, 0},   {KeyMenu, nullptr, 0, 0},
};
// Counted here because the header declares the array without a size, so sizeof works only where
// the rows are visible. A row added or removed changes the count by itself.
const int32_t keyInfoCount = (int32_t)(sizeof keyInfos / sizeof keyInfos[0]);

// Compares codes instead of indexing, because the codes have gaps: 54 has no row, so
// KeyPadMultiply, code 55, sits at index 53.
const KeyInfo* keyInfoOf(int32_t code) {
    for (int32_t i = 0; i < keyInfoCount; i++)
        if (keyInfos[i].code == code) return &keyInfos[i];
    return nullptr;
}

// Gives 0 both for a code without a row and for a row that types nothing, such as KeyF1.
int32_t keyCharacter(int32_t code, int32_t shifted) {
    const KeyInfo* key = keyInfoOf(code);
    // The cast to uint8_t keeps a char above 127 from turning negative where char is signed.
    return key ? (uint8_t)(shifted ? key->shifted : key->plain) : 0;
}
