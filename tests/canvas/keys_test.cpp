// Tests of the one key table: its order, its names and the characters the line editor types by it.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "canvas/keys.h"

namespace {

// Checks the key table from three sides: neighbouring rows for order, names for uniqueness and
// lookup by code, and a sample of keys for the character each types plain and shifted.
TEST(Keys, TheTableHoldsEachScanCodeOnceInOrder) {
    // Strictly rising neighbours rule out duplicates as well as disorder; starting at 1 gives each
    // row a predecessor.
    for (int32_t i = 1; i < keyInfoCount; i++)
        EXPECT_LT(keyInfos[i - 1].code, keyInfos[i].code) << "row " << i;
}

TEST(Keys, EveryNameIsUniqueIgnoringCaseAndFindsItsOwnRow) {
    std::set<std::string> names;
    for (int32_t i = 0; i < keyInfoCount; i++) {
        // A row may have a null name, which std::string must not be built from.
        if (!keyInfos[i].name) continue;
        std::string lower = keyInfos[i].name;
        // tolower is undefined for negative values other than EOF, hence the unsigned char.
        for (char& c : lower) c = (char)tolower((unsigned char)c);
        EXPECT_TRUE(names.insert(lower).second) << keyInfos[i].name;
        // Compares addresses, so an equal copy of the row would fail.
        EXPECT_EQ(&keyInfos[i], keyInfoOf(keyInfos[i].code));
    }
}

TEST(Keys, TheUsLayoutTypesLettersDigitsSymbolsAndControlCodes) {
    struct Case {
        ScanCode code;
        int32_t plain, shifted;
    };
    // A 0 means the key types no character, as with KeyShift.
    const Case cases[] = {
        {KeyA, 'a', 'A'},       {KeyZ, 'z', 'Z'},      {Key1, '1', '!'},     {Key0, '0', ')'},
        {KeyMinus, '-', '_'},   {KeyGrave, '`', '~'},  {KeyBackslash, '\\', '|'}, {KeySlash, '/', '?'},
        {KeySpace, ' ', ' '},   {KeyPadMultiply, '*', '*'}, {KeyPadMinus, '-', '-'}, {KeyPadPlus, '+', '+'},
        {KeyBackspace, 8, 8},   {KeyTab, 9, 9},        {KeyEnter, 10, 10},   {KeyDelete, 127, 127},
        {KeyEscape, 0, 0},      {KeyF1, 0, 0},         {KeyShift, 0, 0},     {KeyUp, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.plain, keyCharacter(c.code, 0)) << (int)c.code;
        EXPECT_EQ(c.shifted, keyCharacter(c.code, 1)) << (int)c.code;
    }
    EXPECT_EQ(0, keyCharacter(54, 0));   // no key of the table
    EXPECT_EQ(0, keyCharacter(200, 1));
    EXPECT_EQ(nullptr, keyInfoOf(0));
}

}  // namespace
