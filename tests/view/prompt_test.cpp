// Tests of the input prompt: line editing by scan codes, go to and find commits, titles, number
// reading, byte lists and the occurrences of a pattern.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "view/prompt.h"

#include "support/pattern.h"
#include "support/temp_dir.h"

namespace {


// A single 640 x 400 screen is shared by the views of this file. It is never resized, so the
// pointer handed to a view stays good for the whole run, and no test here looks at its contents.
std::vector<uint32_t> pixels(640 * 400);

// The keys the editor knows by name.
const int32_t Esc = KeyEscape, Backspace = KeyBackspace, Enter = KeyEnter, Left = KeyLeft, Right = KeyRight,
              Space = KeySpace;

// A key press: the scan code, typed with a Shift key held or not.
struct Key {
    // Scan codes of a PC keyboard, as promptKey takes them: 15 is Tab, 29 is Ctrl.
    int32_t scanCode;
    int32_t shift;
};

// Feeds the keys to promptKey one at a time. The editor reads the Shift state from view->fast and
// not from an argument, so it has to be set before the key it belongs to.
void press(FileView* view, const std::vector<Key>& keys) {
    for (const Key& key : keys) {
        view->fast = key.shift;
        promptKey(view, key.scanCode);
    }
    // Without this a test that ends on a shifted key would leave Shift held for its next direct
    // call of promptKey.
    view->fast = 0;
}


}  // namespace

// ---------------------------------------------------------------------------------------------
// Line editing

TEST(Prompt, EditingKeysChangeTheTextAndCursorAsEachCaseSays) {
    // The cursor is a byte index into the text, and both are checked after the last key.
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::string text;
        int32_t cursor;
    };
    // The cursor stops at 62, the last place that leaves room for the closing zero. After 62 keys
    // it stands at 62; the 63rd character is written there and the cursor stays, so a 64th
    // overwrites the 63rd.
    std::vector<Key> sixtyThree(63, Key{KeyA, 0});
    std::vector<Key> sixtyFour = sixtyThree;
    sixtyFour.push_back({KeyB, 0});
    // Right must not step to 63 even though a character stands under the cursor at 62.
    std::vector<Key> sixtyFourRight = sixtyFour;
    sixtyFourRight.push_back({Right, 0});
    // Typing replaces the character under the cursor and does not insert. "abd" with two Lefts
    // puts the cursor at 1, Shift+X turns the b into X and moves to 2, and Backspace then removes
    // the X and closes the gap: "ad", cursor 1.
    const Case cases[] = {
        {"typing", {{KeyA, 0}, {KeyB, 0}, {KeyD, 0}}, "abd", 3},
        {"typing overwrites", {{KeyA, 0}, {KeyB, 0}, {KeyD, 0}, {Left, 0}, {Left, 0}, {KeyX, 1}}, "aXd", 2},
        {"backspace after it",
         {{KeyA, 0}, {KeyB, 0}, {KeyD, 0}, {Left, 0}, {Left, 0}, {KeyX, 1}, {Backspace, 0}},
         "ad",
         1},
        {"shift types the shifted column", {{Key1, 1}, {Key1, 0}, {KeyA, 1}}, "!1A", 3},
        {"right inside the text", {{KeyA, 0}, {KeyB, 0}, {Left, 0}, {Left, 0}, {Right, 0}}, "ab", 1},
        {"right at the end does nothing", {{KeyA, 0}, {Right, 0}}, "a", 1},
        {"left at 0 does nothing", {{Left, 0}, {KeyA, 0}}, "a", 1},
        {"backspace at 0 does nothing", {{KeyA, 0}, {Left, 0}, {Backspace, 0}}, "a", 0},
        {"backspace in the middle closes the gap", {{KeyA, 0}, {KeyB, 0}, {KeyD, 0}, {Left, 0}, {Backspace, 0}}, "ad", 1},
        {"63 characters", sixtyThree, std::string(63, 'a'), 62},
        {"the 64th replaces the 63rd", sixtyFour, std::string(62, 'a') + "b", 62},
        {"right at cursor 62 does nothing", sixtyFourRight, std::string(62, 'a') + "b", 62},
        {"keypad keys and space", {{55, 0}, {74, 0}, {78, 0}, {Space, 0}, {Space, 1}}, "*-+  ", 5},
        {"keys without a character", {{15, 0}, {83, 0}, {42, 0}, {29, 0}, {59, 0}, {71, 0}, {0, 0}, {255, 0}}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileView view(640, 400, pixels.data());
        openPrompt(&view, PromptFind);
        press(&view, c.keys);
        EXPECT_EQ(std::string(view.promptText), c.text);
        EXPECT_EQ(view.promptCursor, c.cursor);
        // The rest of the buffer has to be zero, not just the byte after the text. A Backspace
        // that moved the tail down without clearing the freed place would pass the string check
        // above and fail here.
        EXPECT_EQ(std::string(view.promptText + c.text.size(), PromptSize - c.text.size()),
                  std::string(PromptSize - c.text.size(), '\0'));
        // None of these keys may close the prompt, those without a character included.
        EXPECT_EQ(view.promptOpen, 1);
    }
}

TEST(Prompt, EveryCharacterKeyTypesItsUsLayoutCharacter) {
    // The ranges leave out the codes that type nothing: 14 and 15 (Backspace, Tab), 28 and 29
    // (Enter, Ctrl) and 42 (left Shift). What remains is 12 + 12 + 12 + 11 = 47 characters, which
    // fit the line, so none is overwritten at its end.
    std::vector<int32_t> codes;
    for (int32_t code = 2; code <= 13; code++) codes.push_back(code);
    for (int32_t code = 16; code <= 27; code++) codes.push_back(code);
    for (int32_t code = 30; code <= 41; code++) codes.push_back(code);
    for (int32_t code = 43; code <= 53; code++) codes.push_back(code);
    for (int32_t shift : {0, 1}) {
        FileView view(640, 400, pixels.data());
        openPrompt(&view, PromptFind);
        for (int32_t code : codes) press(&view, {{code, shift}});
        EXPECT_EQ(std::string(view.promptText), shift ? "!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"~|ZXCVBNM<>?"
                                                      : "1234567890-=qwertyuiop[]asdfghjkl;'`\\zxcvbnm,./");
    }
}

// The three prompts run one after the other on the same view, so each step also proves what the
// former one left alone: Esc keeps position 7 and "old", the go to moves to 12 and keeps "old",
// the find sets "aB" and stays at 12.
TEST(Prompt, EnterCommitsAndEscClosesWithoutActing) {
    FileView view(640, 400, pixels.data());
    std::string text(1000, 'x');
    ASSERT_EQ(loadText(&view, "t", text.c_str()), 1);
    setPattern(&view, "old", 3);
    view.position = 7;

    openPrompt(&view, PromptGoTo);
    // The digit keys have consecutive scan codes, so Key1 + 1 types 2.
    press(&view, {{Key1, 0}, {Key1 + 1, 0}, {Esc, 0}});
    EXPECT_EQ(view.promptOpen, 0);
    EXPECT_EQ(view.promptCursor, 0);
    // Closing wipes the whole buffer, so the next prompt cannot show remains of this text.
    EXPECT_EQ(std::string(view.promptText, PromptSize), std::string(PromptSize, '\0'));
    EXPECT_EQ(view.position, 7);
    EXPECT_EQ(patternOf(&view), "old");

    openPrompt(&view, PromptGoTo);
    press(&view, {{Key1, 0}, {Key1 + 1, 0}, {Enter, 0}});  // "12"
    EXPECT_EQ(view.promptOpen, 0);
    EXPECT_EQ(view.position, 12);
    EXPECT_EQ(patternOf(&view), "old");

    openPrompt(&view, PromptFind);
    press(&view, {{KeyA, 0}, {KeyB, 1}, {Enter, 0}});
    EXPECT_EQ(view.promptOpen, 0);
    EXPECT_EQ(patternOf(&view), "aB");
    EXPECT_EQ(view.position, 12);
}

// ---------------------------------------------------------------------------------------------
// Commit

TEST(Prompt, CommitSetsThePositionOrThePatternAsEachCaseSays) {
    // A commit changes the position or the pattern, never both. The cases therefore name both
    // values, and the one that is not concerned keeps its value from before.
    struct Case {
        const char* name;
        ViewMode mode;
        int64_t length;
        int32_t kind;
        std::string text;
        int64_t position;     // 7 before
        std::string pattern;  // "old" before
    };
    const std::string longText(63, 'q');
    // 16 numbers of 4 bytes each: "!" counts -15, which is 0xFFFFFFF1.
    std::string longList, longBytes;
    // "!" has the code 33 and counts 33 - 48 = -15. With spaces between them the 16 numbers take
    // just 31 characters, so the text fits the prompt while its 64 bytes do not fit the pattern.
    for (int k = 0; k < 16; k++) longList += k ? " !" : "!";
    for (int k = 0; k < 16; k++) longBytes += "\xf1\xff\xff\xff";
    // The pattern holds 63 bytes, so the last byte of the 16th number is dropped.
    longBytes.pop_back();
    // Positions are held between 0 and length - 1, and 0 in an empty view: "1000" gives 999. "-5"
    // reads as -3 x 10 + 5 = -25 and so gives 0. "0x" with no digit after it is read by the digit
    // rule, where x is 120 - 87 = 33. In a byte list 4142 is one number with its low byte first,
    // hence "BA", while "41 42" is two numbers and gives "AB".
    const Case cases[] = {
        {"go to in TEXT reads decimal", TEXT, 1000, PromptGoTo, "100", 100, "old"},
        {"go to in HEX reads hexadecimal", HEX, 1000, PromptGoTo, "100", 256, "old"},
        {"go to ff", DEC, 1000, PromptGoTo, "ff", 255, "old"},
        {"go to FF", OCT, 1000, PromptGoTo, "FF", 255, "old"},
        {"go to in BIN reads hexadecimal", BIN, 1000, PromptGoTo, "10", 16, "old"},
        {"go to the middle of a line", TEXT, 1000, PromptGoTo, "4", 4, "old"},
        {"go to empty", TEXT, 1000, PromptGoTo, "", 0, "old"},
        {"go to the length", TEXT, 1000, PromptGoTo, "1000", 999, "old"},
        {"go to beyond", HEX, 1000, PromptGoTo, "ffffffffff", 999, "old"},
        {"go to minus five", TEXT, 1000, PromptGoTo, "-5", 0, "old"},
        {"go to in an empty view", TEXT, 0, PromptGoTo, "5", 0, "old"},
        // 0x is hexadecimal in every mode; N% is that share of the length; past 64 bits is the end.
        {"go to 0x100 in TEXT", TEXT, 1000, PromptGoTo, "0x100", 256, "old"},
        {"go to 0X1F in DEC", DEC, 1000, PromptGoTo, "0X1F", 31, "old"},
        {"go to 0x100 in HEX", HEX, 1000, PromptGoTo, "0x100", 256, "old"},
        {"go to 0x of nothing reads as before", HEX, 1000, PromptGoTo, "0x", 33, "old"},
        {"go to 50% in TEXT", TEXT, 1000, PromptGoTo, "50%", 500, "old"},
        {"go to 50% in HEX is still decimal", HEX, 1000, PromptGoTo, "50%", 500, "old"},
        {"go to 0%", TEXT, 1000, PromptGoTo, "0%", 0, "old"},
        {"go to 33% rounds down", TEXT, 1000, PromptGoTo, "33%", 330, "old"},
        {"go to 100%", TEXT, 1000, PromptGoTo, "100%", 999, "old"},
        {"go to 250%", TEXT, 1000, PromptGoTo, "250%", 999, "old"},
        {"go to 50% of nothing", TEXT, 0, PromptGoTo, "50%", 0, "old"},
        {"go to 2 to the 64 in TEXT", TEXT, 1000, PromptGoTo, "18446744073709551616", 999, "old"},
        {"go to 2 to the 63 in TEXT", TEXT, 1000, PromptGoTo, "9223372036854775808", 999, "old"},
        {"go to 17 hex digits", HEX, 1000, PromptGoTo, "10000000000000000", 999, "old"},
        {"go to 0x and 17 digits", TEXT, 1000, PromptGoTo, "0x10000000000000000", 999, "old"},
        {"find in TEXT copies the text", TEXT, 1000, PromptFind, "Ab", 7, "Ab"},
        {"find 41 42 in HEX", HEX, 1000, PromptFind, "41 42", 7, "AB"},
        {"find 4142 in HEX", HEX, 1000, PromptFind, "4142", 7, "BA"},
        {"find 65 66 in DEC", DEC, 1000, PromptFind, "65 66", 7, "AB"},
        {"find 1000001 in BIN", BIN, 1000, PromptFind, "1000001", 7, "A"},
        {"find 101 in OCT", OCT, 1000, PromptFind, "101", 7, "A"},
        {"find 256 in DEC holds a zero byte", DEC, 1000, PromptFind, "256", 7, std::string("\x00\x01", 2)},
        {"find a leading space in HEX starts with 0", HEX, 1000, PromptFind, " 41", 7, std::string("\x00\x41", 2)},
        {"find with many spaces", HEX, 1000, PromptFind, "41   42 ", 7, "AB"},
        {"find goes on past a zero byte", HEX, 1000, PromptFind, "11 00 41", 7, std::string("\x11\x00\x41", 3)},
        {"find 00 alone is the byte 0", HEX, 1000, PromptFind, "00", 7, std::string(1, '\0')},
        {"find 0 in BIN", BIN, 1000, PromptFind, "0 1", 7, std::string("\x00\x01", 2)},
        {"find of 64 bytes is cut to 63", HEX, 1000, PromptFind, longList, 7, longBytes},
        {"find an empty text clears", TEXT, 1000, PromptFind, "", 7, ""},
        {"find an empty list clears", HEX, 1000, PromptFind, "", 7, ""},
        {"find 63 characters", TEXT, 1000, PromptFind, longText, 7, longText},
        {"kind 0 does nothing", HEX, 1000, PromptNone, "41", 7, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileView view(640, 400, pixels.data());
        std::string content((size_t)c.length, 'x');
        ASSERT_EQ(loadText(&view, "t", content.c_str()), 1);
        view.mode = c.mode;
        // Set after loading, and also in the views of length 0, so that a commit that should not
        // move the position can be told from one that sets it to 0.
        view.position = 7;
        setPattern(&view, "old", 3);
        openPrompt(&view, (PromptKind)c.kind);
        // The text is put in directly instead of by keys, so that a case does not depend on line
        // editing. The longest is 63 characters, which with the closing zero is as much as the
        // buffer takes.
        strcpy(view.promptText, c.text.c_str());
        // Keeps the cursor where typing the same text would have left it, at most 62.
        view.promptCursor = (int32_t)c.text.size() < 62 ? (int32_t)c.text.size() : 62;
        promptCommit(&view, c.kind);
        EXPECT_EQ(view.position, c.position);
        EXPECT_EQ(patternOf(&view), c.pattern);
        // A shorter pattern must leave no byte of "old" behind it: after a find of "A" the places
        // of the l and the d have to be zero.
        EXPECT_EQ(std::string((const char*)view.pattern + c.pattern.size(), PromptSize - c.pattern.size()),
                  std::string(PromptSize - c.pattern.size(), '\0'));
        // The prompt closes whatever the kind, so these checks hold for PromptNone too, where
        // nothing else happens.
        EXPECT_EQ(view.promptOpen, 0);
        EXPECT_EQ(view.promptCursor, 0);
        EXPECT_EQ(std::string(view.promptText, PromptSize), std::string(PromptSize, '\0'));
    }
}

TEST(Prompt, AFindNumberOfQuestionMarksAloneIsOneWildcardByteInEveryDumpMode) {
    struct Case {
        ViewMode mode;
        const char* text;
        std::string bytes;  // a wildcard stands as 0
        std::string any;    // '?' where a byte is a wildcard
    };
    const Case cases[] = {
        {HEX, "41 ?? 42", std::string("A\0B", 3), ".?."},
        {HEX, "?? 46", std::string("\0F", 2), "?."},
        {HEX, "46 ??", std::string("F\0", 2), ".?"},
        {HEX, "??", std::string(1, '\0'), "?"},  // not 0xFF by the digit rule
        {HEX, "?? ??", std::string(2, '\0'), "??"},
        {HEX, "4142 ???", std::string("BA\0", 3), "..?"},
        {HEX, "?a", "\xfa", "."},  // not question marks alone: the digit rule, 15 x 16 + 10
        {BIN, "? 1000001", std::string("\0A", 2), "?."},
        {DEC, "65 ???", std::string("A\0", 2), ".?"},
        {OCT, "101 ???? 102", std::string("A\0B", 3), ".?."},
        {TEXT, "a?b", "a?b", "..."},  // text is taken as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in mode " + std::to_string(c.mode));
        FileView view(640, 400, pixels.data());
        view.mode = c.mode;
        openPrompt(&view, PromptFind);
        strcpy(view.promptText, c.text);
        // Enter goes through promptKey, so the base that belongs to the view's mode is chosen on
        // the same path as for a user. A find needs no loaded text.
        promptKey(&view, Enter);
        // A wildcard's byte is stored as 0, which is also a real byte value. Only patternAny tells
        // the two apart, so both are compared.
        EXPECT_EQ(patternOf(&view), c.bytes);
        std::string any;
        for (int32_t j = 0; j < view.patternLength; j++) any += view.patternAny[j] ? '?' : '.';
        EXPECT_EQ(any, c.any);
        // The flag just past the pattern has to be clear, so that a wildcard cannot reach beyond
        // the length.
        EXPECT_EQ(view.patternAny[view.patternLength], 0);
    }
}

TEST(Prompt, TabSwitchesTheTextFindToAnyCaseAndThePatternKeepsTheChoice) {
    // The scan code of the Tab key, for which there is no name among the constants above.
    const int32_t Tab = 15;
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(loadText(&view, "t", "text"), 1);
    openPrompt(&view, PromptFind);
    EXPECT_STREQ(promptTitle(&view), "Find (TEXT)");
    press(&view, {{Tab, 0}});
    EXPECT_STREQ(promptTitle(&view), "Find (TEXT, any case)");
    // Round the four ways (regex, regex in any case, exact) back to any case.
    press(&view, {{Tab, 0}, {Tab, 1}, {Tab, 0}, {Tab, 0}, {KeyA, 0}, {KeyB, 1}});
    // One of the four Tabs was pressed with Shift. It steps forward like the others, for had it
    // stepped back the round would not have ended at any case again.
    EXPECT_STREQ(view.promptText, "aB");  // Tab types nothing
    EXPECT_STREQ(promptTitle(&view), "Find (TEXT, any case)");
    press(&view, {{Enter, 0}});
    EXPECT_EQ(patternOf(&view), "aB");
    EXPECT_EQ(view.patternAnyCase, 1);

    // The prompt opens again with the pattern's choice; Esc leaves pattern and choice alone.
    openPrompt(&view, PromptFind);
    EXPECT_STREQ(promptTitle(&view), "Find (TEXT, any case)");
    // Tab changes the choice of the open prompt only. It reaches the pattern at Enter, so Esc
    // drops it together with the typed d.
    press(&view, {{Tab, 0}, {KeyD, 0}, {Esc, 0}});
    EXPECT_EQ(patternOf(&view), "aB");
    EXPECT_EQ(view.patternAnyCase, 1);
    openPrompt(&view, PromptFind);
    // The prompt starts at any case, the pattern's choice, and one Tab leads on to the regex that
    // keeps the case. The pattern's any-case flag therefore ends as 0.
    press(&view, {{Tab, 0}, {KeyD, 0}, {Enter, 0}});
    EXPECT_EQ(patternOf(&view), "d");
    EXPECT_EQ(view.patternAnyCase, 0);

    // Byte lists and go to have no case: Tab does nothing there.
    view.mode = HEX;
    openPrompt(&view, PromptFind);
    // Key1 + 3 types 4, so the list is "41", the byte of "A". A Tab that typed a character or
    // changed the choice would show in the pattern or its flag below.
    press(&view, {{Tab, 0}, {Key1 + 3, 0}, {Key1, 0}});
    EXPECT_STREQ(promptTitle(&view), "Find (HEX)");
    press(&view, {{Enter, 0}});
    EXPECT_EQ(patternOf(&view), "A");
    EXPECT_EQ(view.patternAnyCase, 0);
    openPrompt(&view, PromptGoTo);
    press(&view, {{Tab, 0}});
    EXPECT_STREQ(promptTitle(&view), "Enter position(HEX)");
    EXPECT_STREQ(view.promptText, "");
}

TEST(Prompt, AFoundTextOfAUtf8ViewIsHeldAsUtf8AndMatchedAsThoseBytes) {
    // "café" typed by the window system's text input: e with acute is held as its UTF-8.
    FileView view(640, 400, pixels.data());
    ASSERT_EQ(loadText(&view, "t", "caf\xC3\xA9"), 1);
    // A precondition for the rest: the find prompt holds UTF-8 because the text loaded was
    // recognised as UTF-8.
    ASSERT_EQ(view.utf8, 1);
    openPrompt(&view, PromptFind);
    // These are code points, not bytes. 0xE9 becomes the two bytes C3 A9, so four typed characters
    // give the pattern's length of 5.
    for (uint32_t c : {0x63, 0x61, 0x66, 0xE9}) typeUtf8IntoLine(view.promptText, PromptSize, &view.promptCursor, c);
    press(&view, {{Enter, 0}});
    EXPECT_EQ(patternOf(&view), "caf\xC3\xA9");
    SearchPattern p;
    viewPattern(&p, &view);
    EXPECT_EQ(p.length, 5);
    EXPECT_EQ(0, memcmp(p.want, "caf\xC3\xA9", 5));
    // The same bytes as a byte list (HEX 63 61 66 82) stay bytes.
    view.mode = HEX;
    openPrompt(&view, PromptFind);
    // The view is still UTF-8 here. 0x82 is e with acute in code page 437, but a number in a byte
    // list names a byte and is not turned into C3 A9, so the length is 4.
    for (const char* text = "63 61 66 82"; *text; text++)
        typeIntoLine(view.promptText, PromptSize, &view.promptCursor, *text);
    press(&view, {{Enter, 0}});
    EXPECT_EQ(patternOf(&view), "caf\x82");
    viewPattern(&p, &view);
    EXPECT_EQ(p.length, 4);
}

// A go to names the base it reads, decimal in TEXT and hexadecimal in the four dump modes; a find
// names the mode itself.
TEST(Prompt, TitlesFollowTheKindAndMode) {
    struct Case {
        PromptKind kind;
        ViewMode mode;
        const char* title;
    };
    const Case cases[] = {
        {PromptGoTo, TEXT, "Enter position(DEC)"}, {PromptGoTo, BIN, "Enter position(HEX)"},
        {PromptGoTo, HEX, "Enter position(HEX)"},  {PromptGoTo, DEC, "Enter position(HEX)"},
        {PromptGoTo, OCT, "Enter position(HEX)"},  {PromptFind, TEXT, "Find (TEXT)"},
        {PromptFind, BIN, "Find (BIN)"},           {PromptFind, HEX, "Find (HEX)"},
        {PromptFind, DEC, "Find (DEC)"},           {PromptFind, OCT, "Find (OCT)"},
    };
    for (const Case& c : cases) {
        FileView view(640, 400, pixels.data());
        // Kind and mode are set without opening the prompt: the title is worked out from the
        // view's fields at the moment of the call.
        view.promptKind = c.kind;
        view.mode = c.mode;
        EXPECT_STREQ(promptTitle(&view), c.title) << c.kind << " " << c.mode;
    }
}

// ---------------------------------------------------------------------------------------------
// Numbers, byte lists and matches

TEST(Prompt, ParseNumberReadsEveryCharacterByTheDigitRuleIn64Bits) {
    struct Case {
        const char* text;
        int32_t base;
        int64_t value;
    };
    // A character up to 64 counts as its code - 48, from 65 to 96 as its code - 55, above that as
    // its code - 87, and the value so far is multiplied by the base first. Nothing is refused: g
    // in base 16 is 16, and "-5" is -3 x 10 + 5 = -25. Bases below 2 give 0. The value wraps at 64
    // bits, so 2 to the 64 plus 1 reads as 1.
    const Case cases[] = {
        {"", 10, 0},
        {"100", 10, 100},
        {"100", 16, 256},
        {"ff", 16, 255},
        {"FF", 16, 255},
        {"g", 16, 16},
        {"z", 2, 35},
        {"Z", 36, 35},
        {" ", 10, -16},
        {"-5", 10, -25},
        {"1000001", 2, 65},
        {"101", 8, 65},
        {"12", 1, 0},
        {"12", 0, 0},
        {"12", -3, 0},
        {"100000000", 16, int64_t(1) << 32},
        {"4294971956", 10, 4294971956},
        {"7fffffffffffffff", 16, INT64_MAX},
        {"ffffffffffffffff", 16, -1},
        {"10000000000000000", 16, 0},
        {"18446744073709551617", 10, 1},
        {"9223372036854775808", 10, INT64_MIN},
        {"\xe9", 10, -71},  // a byte above 127 is a negative character: -23 - 48
        {"@", 16, 16},      // 64 counts as 64 - 48
        {"`", 16, 41},      // 96 counts as 96 - 55
        {"{", 16, 36},      // 123 counts as 123 - 87
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseNumber(c.text, c.base), c.value) << testing::PrintToString(c.text) << " base " << c.base;
    }
}

// A share of a length of 2 to the 62 bytes is taken without overflow.
TEST(Prompt, ParseGoToTakesAShareOfAHugeLengthWithoutOverflow) {
    // 75 x 2 to the 62 does not fit in 64 bits, so multiplying before dividing in int64_t would
    // overflow.
    const int64_t huge = int64_t(1) << 62;
    // The expected value divides first, which is exact because the length is a multiple of 4.
    EXPECT_EQ(parseGoTo("75%", 10, huge), huge / 4 * 3);
    // The base is 16, yet the share is read as decimal 99. The 128-bit product gives the exact
    // value, rounded down.
    EXPECT_EQ(parseGoTo("99%", 16, huge), (int64_t)((__int128)huge * 99 / 100));
    // The e is no decimal digit, so the text is an ordinary number in which even the % counts, as
    // 37 - 48 = -11: (1 x 10 + 14) x 10 - 11 = 229.
    EXPECT_EQ(parseGoTo("1e%", 10, 1000), parseNumber("1e%", 10));  // not a share: read as before
}

TEST(Prompt, ParseByteListGivesEachNumberLeastSignificantByteFirst) {
    struct Case {
        const char* text;
        int32_t base;
        std::string bytes;  // the zero byte after them not included
    };
    // A number is cut to 32 bits and written low byte first, without its upper zero bytes but with
    // at least one byte: 0x10000 gives 00 00 01, and 0 gives 00. Spaces that follow a number add
    // nothing, however many there are, while a space at the very start ends an empty number, which
    // gives a byte 0.
    const Case cases[] = {
        {"", 16, ""},
        {"41 42", 16, "\x41\x42"},
        {"4142", 16, "\x42\x41"},
        {"65 66", 10, "\x41\x42"},
        {"1000001", 2, "\x41"},
        {"101", 8, "\x41"},
        {"256", 10, std::string("\x00\x01", 2)},
        {" 41", 16, std::string("\x00\x41", 2)},
        {"41   42 ", 16, "\x41\x42"},
        {"ff", 16, "\xff"},
        {"ffff", 16, "\xff\xff"},
        {"100", 16, std::string("\x00\x01", 2)},
        {"10000", 16, std::string("\x00\x00\x01", 3)},
        {"123456", 16, "\x56\x34\x12"},
        {"12345678", 16, "\x78\x56\x34\x12"},
        {"123456789", 16, "\x89\x67\x45\x23"},                   // the low 32 bits
        {"4294967296", 10, std::string("\x00", 1)},              // 2 to the 32 wraps to 0
        {"-1", 10, std::string("\xe3\xff\xff\xff", 4)},          // -3 x 10 + 1 = -29 as unsigned 32-bit
        {"a b", 16, "\x0a\x0b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        // Starts at a value that is no valid count, so that a count the function failed to write
        // cannot pass for an empty list.
        int32_t count = -1;
        const uint8_t* list = parseByteList(c.text, c.base, &count);
        // The length comes from the count, because a list may hold zero bytes and cannot be read
        // as a C string.
        EXPECT_EQ(std::string((const char*)list, (size_t)count), c.bytes);
    }
}

TEST(Prompt, ParseByteListOfAVeryLongTextStaysInsideItsBuffer) {
    std::string text;
    // The 1000 numbers would need 4000 bytes, far more than the list can hold.
    for (int k = 0; k < 1000; k++) text += "ffffffff ";
    int32_t count = 0;
    const uint8_t* list = parseByteList(text.c_str(), 16, &count);
    std::string bytes((const char*)list, (size_t)count);
    EXPECT_EQ(bytes.size(), 252u);  // 63 whole numbers of 4 bytes: the list never ends in part of one
    EXPECT_EQ(bytes, std::string(bytes.size(), '\xff'));
}

TEST(Prompt, FindMatchesListsEveryOccurrenceOverlappingToo) {
    struct Case {
        std::string pattern;
        std::string data;
        int32_t count;  // -1: the whole data
        std::vector<int32_t> offsets;
    };
    // The search moves on by one byte after a match, so "aa" is found at 0 and 1 in "aaa". A match
    // has to lie wholly within the count: with 5 bytes of "banana" the "na" at 2 fits, and the one
    // at 4 would need the byte at 5.
    const Case cases[] = {
        {"aa", "aaa", -1, {0, 1}},
        {"abc", "ab", -1, {}},
        {"Ab", "ab Ab AB", -1, {3}},
        {"a", "banana", -1, {1, 3, 5}},
        {"ana", "banana", -1, {1, 3}},
        {"aa", "aaaa", 2, {0}},
        {"a", "aaaa", 0, {}},
        {"\xff\x01", std::string("\x00\xff\x01\xff\x01", 5), -1, {1, 3}},
        {"na", "banana", 5, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.pattern) + " in " + testing::PrintToString(c.data));
        // The function points this at its own list. The check below asks for a valid pointer even
        // where there are no matches.
        const int32_t* list = nullptr;
        int32_t count = c.count < 0 ? (int32_t)c.data.size() : c.count;
        const SearchPattern pattern = makePattern(c.pattern);
        int32_t n = findMatches(&pattern, (const uint8_t*)c.data.data(), count, &list);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(std::vector<int32_t>(list, list + n), c.offsets);
    }
}

TEST(Prompt, FindMatchesOverAFullPageOfOneByte) {
    // The worst case for the list: every offset is a match, so its last place gets used.
    std::vector<uint8_t> data(MatchCapacity, 'z');
    const int32_t* list = nullptr;
    const SearchPattern z = makePattern("z"), zz = makePattern("zz");
    EXPECT_EQ(findMatches(&z, data.data(), MatchCapacity, &list), MatchCapacity);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[MatchCapacity - 1], MatchCapacity - 1);
    // A pattern of two bytes cannot start at the last byte, hence one match fewer.
    EXPECT_EQ(findMatches(&zz, data.data(), MatchCapacity, &list), MatchCapacity - 1);
}

// ---------------------------------------------------------------------------------------------
// Go to in a file beyond 4 GiB

TEST(Prompt, GoToInA5GiBFileReachesAMarkerPast4GiB) {
    TempDir dir;
    const int64_t size = int64_t(5) << 30;
    // Past 4 GiB, so that a position cut to 32 bits would end at 0x1234 instead. In decimal it is
    // 4294967296 + 4660 = 4294971956, the number typed in TEXT below.
    const int64_t marker = (int64_t(1) << 32) + 0x1234;
    std::string path = dir.writeSparse("sparse.bin", size, marker, "MARK");

    FileView view(640, 400, pixels.data());
    ASSERT_EQ(openFile(&view, path.c_str()), 1);
    struct Case {
        ViewMode mode;
        const char* text;
        int64_t position;
    };
    // 5 GiB is 0x140000000. 0x13fffffff is thus the last byte and is reached exactly, while the
    // length itself and anything larger are brought back to it.
    const Case cases[] = {
        {HEX, "100001234", marker},
        {TEXT, "4294971956", marker},
        {HEX, "13fffffff", size - 1},
        {HEX, "140000000", size - 1},
        {DEC, "ffffffffffffff", size - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        view.mode = c.mode;
        // Three of the cases end at the same place, so each has to start away from it to prove
        // that it moved.
        view.position = 0;
        openPrompt(&view, PromptGoTo);
        strcpy(view.promptText, c.text);
        promptKey(&view, Enter);
        EXPECT_EQ(view.position, c.position);
    }
    // The last case left the view at the end of the file. Reading M and K shows that the bytes,
    // too, are fetched from beyond 4 GiB and not from a wrapped offset.
    view.position = marker;
    EXPECT_EQ(readByte(&view, view.position), 'M');
    EXPECT_EQ(readByte(&view, view.position + 3), 'K');
}

// ---------------------------------------------------------------------------------------------
// The find prompt of a UTF-8 text page

namespace {

// A UTF-8 text view with its find prompt open, and the characters typed into it as text.
struct Utf8Prompt {
    // Building one of these gives a view that is ready for typing. The offsets of its text matter
    // to the find test: G is at 0, u with diaeresis at 2, the first Cyrillic letter at 8 and the
    // CJK character at 17.
    FileView view{640, 400, pixels.data()};
    Utf8Prompt() {
        // EXPECT is used because ASSERT returns from the function and cannot stand in a
        // constructor. The literal is split before the e, which would otherwise be read as another
        // digit of \x9F.
        EXPECT_EQ(loadText(&view, "t", "Gr\xC3\xBC\xC3\x9F" "e \xD0\x96\xD0\xB8\xD0\xBB\xD0\xB8 \xE4\xB8\xAD\n"), 1);
        EXPECT_EQ(view.utf8, 1);
        openPrompt(&view, PromptFind);
    }
    void type(const std::vector<uint32_t>& characters) {
        for (uint32_t cp : characters) typeUtf8IntoLine(view.promptText, PromptSize, &view.promptCursor, cp);
    }
};

}  // namespace

TEST(Prompt, TheFindPromptOfAUtf8PageHoldsAnyCharacterAsUtf8AndEditsWholeCharacters) {
    struct Case {
        const char* name;
        std::vector<uint32_t> typed;
        std::vector<Key> keys;
        std::string text;
        int32_t cursor;
    };
    // The cursor counts bytes but moves by characters. The three typed characters take 1 + 2 + 3
    // bytes, so it stands at 6, and Left goes to 3; Backspace there removes the two bytes before
    // it and ends at 1. Replacing the CJK character in the middle by b shrinks the text by two
    // bytes, and the c moves up behind it.
    const Case cases[] = {
        {"typed", {'a', 0x416, 0x4E2D}, {}, "a\xD0\x96\xE4\xB8\xAD", 6},
        {"left over a character of three bytes", {'a', 0x416, 0x4E2D}, {{Left, 0}}, "a\xD0\x96\xE4\xB8\xAD", 3},
        {"backspace removes the whole character", {'a', 0x416, 0x4E2D}, {{Left, 0}, {Backspace, 0}},
         "a\xE4\xB8\xAD", 1},
        {"right over it again", {'a', 0x416, 0x4E2D}, {{Left, 0}, {Left, 0}, {Right, 0}}, "a\xD0\x96\xE4\xB8\xAD", 3},
        {"a key replaces the character at the cursor", {'a', 0x4E2D, 'c'}, {{Left, 0}, {Left, 0}, {KeyB, 0}},
         "abc", 2},
        {"control characters are not typed", {0x7F, 0x85, 0x1B, 0x416}, {}, "\xD0\x96", 2},
        {"home of the line: backspace and left do nothing", {}, {{Backspace, 0}, {Left, 0}, {Right, 0}}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Utf8Prompt p;
        // openPrompt chooses the UTF-8 line from the page, and the cases hold only for that kind
        // of line.
        EXPECT_EQ(p.view.promptUtf8, 1);
        p.type(c.typed);
        press(&p.view, c.keys);
        EXPECT_EQ(std::string(p.view.promptText), c.text);
        EXPECT_EQ(p.view.promptCursor, c.cursor);
    }
}

TEST(Prompt, AUtf8FindPromptTakesWhatFitsIn63BytesAndDropsACharacterThatDoesNot) {
    Utf8Prompt p;
    // 22 characters would need 66 bytes. The last one is dropped whole, since a part of it would
    // be invalid UTF-8.
    p.type(std::vector<uint32_t>(22, 0x4E2D));  // 21 of three bytes fill the 63
    std::string full;
    for (int k = 0; k < 21; k++) full += "\xE4\xB8\xAD";
    EXPECT_EQ(std::string(p.view.promptText), full);
    // Here the cursor may stand at 63, behind the last character, unlike in the line of single
    // bytes, where it stops at 62. A further character is therefore dropped instead of replacing
    // the last one.
    EXPECT_EQ(p.view.promptCursor, 63);
    p.type({'x'});
    EXPECT_EQ(std::string(p.view.promptText), full);
}

TEST(Prompt, AUtf8FindFindsItsCharactersAsTheirBytesAndTheGlyphLettersInAnyCase) {
    struct Case {
        std::vector<uint32_t> typed;
        int anyCase;
        int64_t found;  // the first match's offset, -1: none
    };
    // In any case C3 9C (U with diaeresis) also matches C3 BC, the small letter at offset 2.
    // Cyrillic letters have no place among the code page 437 glyphs and so no folding: the small
    // 0x436 does not find the capital 0x416 at 8.
    const Case cases[] = {
        {{0x416, 0x438}, 0, 8},          // Cyrillic, exact
        {{0x4E2D}, 0, 17},               // CJK
        {{0xDC}, 1, 2},                  // U-umlaut finds u-umlaut in any case
        {{0xDC}, 0, -1},                 // and not exactly
        {{0x436}, 1, -1},                // Cyrillic has no case pairs among the glyphs
        {{'G', 'R', 0xDC}, 1, 0},
    };
    for (const Case& c : cases) {
        Utf8Prompt p;
        p.type(c.typed);
        // Set directly instead of by Tab. It has to come before the commit, which hands the choice
        // to the pattern.
        p.view.promptAnyCase = c.anyCase;
        promptCommit(&p.view, PromptFind);
        SearchPattern pattern;
        viewPattern(&pattern, &p.view);
        const int32_t* matches = nullptr;
        // The text is only 21 bytes long, so the view's buffer holds all of it and the offsets
        // found are offsets in the text.
        const int32_t count = findMatches(&pattern, p.view.buffer, (int32_t)p.view.length, &matches);
        EXPECT_EQ(count > 0 ? matches[0] : -1, c.found) << p.view.pattern;
    }
}
