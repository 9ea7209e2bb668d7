// The one-line input prompt of a view (go to, find): the line editor over set-1 scan codes, the
// commit, the titles, the number reading and pattern matching behind them, and the view's pattern
// made ready to match.
#include "view/prompt.h"

#include <cstdio>
#include <cstring>

#include "canvas/glyph_unicode.h"
#include "canvas/keys.h"
#include "content/utf8.h"
#include "view/lines.h"
#include "view/regex.h"

// ---------------------------------------------------------------------------------------------
// The line editor

void openPrompt(FileView* view, PromptKind kind) {
    view->promptKind = kind;
    view->promptOpen = 1;
    memset(view->promptText, 0, sizeof view->promptText);
    view->promptCursor = 0;
    view->promptAnyCase = view->patternAnyCase;
    // Settled once, at opening: promptKeyTyping picks the editor by this flag, and promptCommit
    // and setRegexPattern read the text by it. The text is therefore read as it was typed even if
    // the view's own UTF-8 flag changes meanwhile.
    view->promptUtf8 = kind == PromptFind && view->mode == TEXT && view->utf8 && view->isText;
    view->promptRegex = view->regex != nullptr;
    // promptTitle shows a message before any title, so one left from an earlier prompt would hide
    // this prompt's title.
    view->promptMessage[0] = 0;
}

void typeIntoLine(char* text, int32_t capacity, int32_t* cursor, int32_t c) {
    const int32_t last = capacity - 2;  // the text holds at most capacity - 1 characters
    if (last < 0 || c < 32 || c == 127 || c > 255) return;
    if (*cursor < 0) *cursor = 0;
    if (*cursor > last) *cursor = last;
    // No NUL is written after the character. At the end of the text it takes the NUL's place, so
    // the bytes behind it must be zero already: openPrompt clears the whole buffer, and Backspace
    // in editLine moves the zero tail along.
    text[*cursor] = (char)c;
    if (*cursor < last) (*cursor)++;
}

// The length of the character of UTF-8 text that begins at byte at: its lead byte and the
// continuation bytes after it.
static int32_t characterLength(const char* text, int32_t at) {
    // Length 0 at the end of the text makes typeUtf8IntoLine insert there instead of replacing,
    // and keeps Right where it is.
    if (!text[at]) return 0;
    int32_t end = at + 1;
    while (text[end] && ((uint8_t)text[end] & 0xC0) == 0x80) end++;
    return end - at;
}

void typeUtf8IntoLine(char* text, int32_t capacity, int32_t* cursor, uint32_t cp) {
    if (cp < 32 || (cp >= 127 && cp < 0xA0)) return;  // no control character
    char bytes[4];
    const int32_t n = encodeUtf8(cp, bytes);
    const int32_t length = (int32_t)strnlen(text, (size_t)capacity - 1);
    // A cursor outside the text is refused here, not clamped as in typeIntoLine.
    if (n == 0 || *cursor < 0 || *cursor > length) return;
    const int32_t replaced = characterLength(text, *cursor);
    // With capacity 64 and 63 bytes of text, a three-byte character in place of a two-byte one
    // would need 64 bytes and is refused; a two-byte one still fits.
    if (length - replaced + n > capacity - 1) return;  // no room: the character is not typed
    // The tail, with its NUL, must move before the new bytes are copied in, or a longer character
    // would overwrite it. Typing one byte over the two-byte character at offset 1 of a 4-byte text
    // moves 4 - 1 - 2 + 1 = 2 bytes, the last character and the NUL, from 3 to 2.
    memmove(text + *cursor + n, text + *cursor + replaced, (size_t)(length - *cursor - replaced + 1));
    memcpy(text + *cursor, bytes, (size_t)n);
    *cursor += n;
}

// A key of the UTF-8 line editor: Backspace, Left and Right over whole characters, a key of the US
// layout types its character (with keysType), Enter and Esc as editLine has them.
static int32_t editUtf8Line(char* text, int32_t capacity, int32_t* cursor, int32_t scanCode, int32_t shifted,
                            int32_t keysType) {
    const int32_t length = (int32_t)strnlen(text, (size_t)capacity - 1);
    if (*cursor < 0) *cursor = 0;
    if (*cursor > length) *cursor = length;
    // Steps back over the continuation bytes, then once more over the lead byte: behind "a" and
    // the three bytes E2 82 AC the cursor is at 4, the loop stops at 2 and the last step gives 1.
    int32_t before = *cursor;  // the start of the character before the cursor
    while (before > 0 && ((uint8_t)text[before - 1] & 0xC0) == 0x80) before--;
    if (before > 0) before--;
    switch (scanCode) {
    case KeyEscape: return LineEscape;
    case KeyEnter: return LineEnter;
    case KeyBackspace:
        // At the start of the text before equals the cursor, and the move changes nothing.
        memmove(text + before, text + *cursor, (size_t)(length - *cursor + 1));
        *cursor = before;
        return LineEdited;
    case KeyLeft:
        *cursor = before;
        return LineEdited;
    case KeyRight:
        *cursor += characterLength(text, *cursor);
        return LineEdited;
    default:
        break;
    }
    int32_t c = keysType ? keyCharacter(scanCode, shifted) : 0;
    if (c >= 32 && c <= 126) typeUtf8IntoLine(text, capacity, cursor, (uint32_t)c);
    return LineEdited;
}

int32_t editLine(char* text, int32_t capacity, int32_t* cursor, int32_t scanCode, int32_t shifted,
                 int32_t keysType) {
    const int32_t last = capacity - 2;
    if (*cursor < 0) *cursor = 0;
    if (*cursor > last) *cursor = last;
    switch (scanCode) {
    case KeyEscape: return LineEscape;
    case KeyEnter: return LineEnter;
    case KeyBackspace:
        if (*cursor > 0) {
            // Moves everything up to the end of the buffer, not just to the NUL, so that the bytes
            // behind the text stay zero as typeIntoLine needs them.
            memmove(text + *cursor - 1, text + *cursor, (size_t)(capacity - *cursor));
            text[capacity - 1] = 0;
            (*cursor)--;
        }
        return LineEdited;
    case KeyLeft:
        if (*cursor > 0) (*cursor)--;
        return LineEdited;
    case KeyRight:
        // The cursor may stand on the NUL but not beyond it; a character typed further on would
        // lie behind a NUL and be lost to every reader of the text.
        if (*cursor < last && text[*cursor] != 0) (*cursor)++;
        return LineEdited;
    default:
        break;
    }
    int32_t c = keysType ? keyCharacter(scanCode, shifted) : 0;
    if (c >= 32 && c <= 126) typeIntoLine(text, capacity, cursor, c);
    return LineEdited;
}

void promptKey(FileView* view, int32_t scanCode) {
    promptKeyTyping(view, scanCode, 1);
}

void promptKeyTyping(FileView* view, int32_t scanCode, int32_t keysType) {
    view->promptMessage[0] = 0;  // a message stays until the next key
    if (scanCode == KeyTab) {
        // Tab, in the TEXT mode's find prompt: exact, any case, regular expression, regular
        // expression in any case, and round again.
        if (view->promptKind == PromptFind && view->mode == TEXT) {
            // The two flags, each 0 or 1, form a number from 0 to 3 that counts round: any case
            // alone is 1 and goes to 2, regular expression alone; both set is 3, and 4 % 4 brings
            // back exact.
            const int32_t way = (view->promptRegex * 2 + view->promptAnyCase + 1) % 4;
            view->promptRegex = way / 2;
            view->promptAnyCase = way % 2;
        }
        return;
    }
    int32_t result = view->promptUtf8
                         ? editUtf8Line(view->promptText, PromptSize, &view->promptCursor, scanCode, view->fast, keysType)
                         : editLine(view->promptText, PromptSize, &view->promptCursor, scanCode, view->fast, keysType);
    // PromptNone matches no kind in promptCommit, so Esc runs only its closing lines and leaves
    // position and pattern alone.
    if (result == LineEscape) promptCommit(view, PromptNone);
    else if (result == LineEnter) promptCommit(view, view->promptKind);
}

// ---------------------------------------------------------------------------------------------
// Commit and titles

// The number base of the view's mode for find: BIN 2, HEX 16, DEC 10, OCT 8.
static int32_t findBase(ViewMode mode) {
    switch (mode) {
    case BIN: return 2;
    case HEX: return 16;
    case DEC: return 10;
    case OCT: return 8;
    default: return 10;
    }
}

void setPattern(FileView* view, const void* bytes, int32_t n, const uint8_t* any, int32_t anyCase) {
    // The view owns its regular expression. A SearchPattern that viewPattern made from it holds
    // the same pointer, so it must be made anew after any call that sets the pattern.
    regexFree(view->regex);
    view->regex = nullptr;
    if (n < 0) n = 0;
    if (n > PatternCapacity) n = PatternCapacity;
    if (n > 0) memmove(view->pattern, bytes, (size_t)n);
    memset(view->pattern + n, 0, sizeof view->pattern - (size_t)n);
    // Cleared before any is read, so any must not point at the view's own patternAny. The bytes,
    // in contrast, may overlap view->pattern, as memmove copies them.
    memset(view->patternAny, 0, sizeof view->patternAny);
    for (int32_t j = 0; any && j < n; j++) view->patternAny[j] = any[j] ? 1 : 0;
    view->patternLength = n;
    view->patternAnyCase = anyCase ? 1 : 0;
    view->patternIsText = 0;
    view->patternIsUtf8 = 0;
}

void setTextPattern(FileView* view, const char* text, int32_t anyCase) {
    setPattern(view, text, (int32_t)strnlen(text, PatternCapacity), nullptr, anyCase);
    // Must follow setPattern, which resets both text flags; an empty text leaves the flag 0.
    view->patternIsText = view->patternLength > 0;
}

void setUtf8TextPattern(FileView* view, const char* text, int32_t anyCase) {
    setTextPattern(view, text, anyCase);
    view->patternIsUtf8 = view->patternIsText;
}

void glyphTextToUtf8(const char* text, char* out, int32_t size) {
    int32_t n = 0;
    for (const uint8_t* p = (const uint8_t*)text; *p; p++) {
        char bytes[4];
        const int32_t k = *p < 0x80 ? 1 : encodeUtf8(glyphUnicode[*p], bytes);
        if (*p < 0x80) bytes[0] = (char)*p;
        // Stops before a character that would leave no room for the NUL: with size 4, two bytes
        // written and a two-byte character next, 2 + 2 >= 4 ends the text at two bytes.
        if (n + k >= size) break;
        memcpy(out + n, bytes, (size_t)k);
        n += k;
    }
    if (size > 0) out[n] = 0;
}

int setRegexPattern(FileView* view, const char* text, int32_t anyCase, char* message, int32_t messageSize) {
    // Even at four bytes for each of a prompt's 63 characters the text takes 252 bytes and its
    // NUL.
    char utf8[4 * PromptSize];
    const int fromUtf8Prompt = view->promptOpen && view->promptUtf8;  // the text is UTF-8 already
    if (fromUtf8Prompt) snprintf(utf8, sizeof utf8, "%s", text);
    else glyphTextToUtf8(text, utf8, (int32_t)sizeof utf8);
    if (!utf8[0]) {
        setPattern(view, nullptr, 0);
        return 1;
    }
    char words[96];
    int32_t at = 0;
    // Compiled before the view is touched, so that a failure leaves the old pattern in force. The
    // position in at counts characters, not bytes.
    Regex* regex = regexCompile(utf8, anyCase ? RegexAnyCase : 0, words, (int32_t)sizeof words, &at);
    if (!regex) {
        if (message && messageSize > 0) snprintf(message, (size_t)messageSize, "Bad pattern: %s at %d", words, (int)at);
        return 0;
    }
    setTextPattern(view, text, anyCase);
    view->patternIsUtf8 = fromUtf8Prompt && view->patternIsText;
    // Stored last, because setTextPattern goes through setPattern, which frees the view's
    // expression and sets it to null.
    view->regex = regex;
    return 1;
}

void promptCommit(FileView* view, int32_t kind) {
    // Tried before anything else, since the end of this function closes the prompt and wipes the
    // text that a failure has to keep.
    if (kind == PromptFind && view->mode == TEXT && view->promptRegex &&
        !setRegexPattern(view, view->promptText, view->promptAnyCase, view->promptMessage,
                         (int32_t)sizeof view->promptMessage))
        return;  // the prompt stays open with the text as typed, its title the message
    if (kind == PromptGoToLine) {
        int64_t line = 0;
        // When the text is no line number, indexLines does not return 1 or the line has no offset,
        // the prompt just closes and the position stays.
        if (parseLineNumber(view->promptText, &line) && indexLines(view, nullptr, nullptr) == 1) {
            const int64_t at = offsetOfLine(view, line);
            if (at >= 0) view->position = at;
        }
    } else if (kind == PromptGoTo) {
        int64_t v = parseGoTo(view->promptText, view->mode == TEXT ? 10 : 16, view->length);
        if (v >= view->length)
            view->position = view->length - 1;
        else if (v < 0)
            view->position = 0;
        else
            view->position = v;
        // Empty content makes length - 1 above -1; the position is then 0.
        if (view->position < 0) view->position = 0;
    } else if (kind == PromptFind) {
        if (view->mode == TEXT && view->promptRegex) {
            // set above
        } else if (view->mode == TEXT && view->promptUtf8) {
            setUtf8TextPattern(view, view->promptText, view->promptAnyCase);
        } else if (view->mode == TEXT) {
            setTextPattern(view, view->promptText, view->promptAnyCase);
        } else {
            int32_t count = 0;
            const uint8_t* any = nullptr;
            const uint8_t* bytes = parseByteList(view->promptText, findBase(view->mode), &count, &any);
            // parseByteList returns buffers that its next call overwrites; setPattern copies them
            // into the view. Number lists match without case folding.
            setPattern(view, bytes, count, any, 0);
        }
    }
    view->promptOpen = 0;
    memset(view->promptText, 0, sizeof view->promptText);
    view->promptCursor = 0;
}

int parseLineNumber(const char* text, int64_t* line) {
    int64_t value = 0;
    int digits = 0;
    for (const char* p = text; *p; p++) {
        if (*p == ',' || *p == ' ') continue;  // 1,250,000 as it is written
        if (*p < '0' || *p > '9') return 0;
        digits = 1;
        const int64_t d = *p - '0';
        // Tests before multiplying, so nothing overflows; once at INT64_MAX the value stays there
        // through further digits.
        value = value > (INT64_MAX - d) / 10 ? INT64_MAX : value * 10 + d;
    }
    *line = value;
    return digits;
}

void formatCount(int64_t n, char* out, size_t size) {
    char digits[32];
    snprintf(digits, sizeof digits, "%lld", (long long)n);
    const size_t length = strlen(digits);
    size_t k = 0;
    for (size_t i = 0; i < length && k + 1 < size; i++) {
        // A comma goes where a multiple of three digits remains: in 1234567 before indexes 1 and
        // 4. The test for '-' keeps -123 from becoming -,123, and k + 2 < size writes a comma only
        // if a digit and the NUL still fit behind it.
        if (i > 0 && digits[i - 1] != '-' && (length - i) % 3 == 0 && k + 2 < size) out[k++] = ',';
        out[k++] = digits[i];
    }
    if (size > 0) out[k] = 0;
}

const char* promptTitle(const FileView* view) {
    if (view->promptMessage[0]) return view->promptMessage;
    if (view->promptKind == PromptGoToLine) {
        // Static because the caller gets a pointer to it; the next call for a go-to-line prompt
        // overwrites it.
        static char title[64];  // the words and the longest count with its separators
        char now[32];
        formatCount(view->promptNowLine, now, sizeof now);
        snprintf(title, sizeof title, "Go to line (now %s)", now);
        return title;
    }
    if (view->promptKind == PromptGoTo) return view->mode == TEXT ? "Enter position(DEC)" : "Enter position(HEX)";
    if (view->promptKind == PromptFind) {
        switch (view->mode) {
        case TEXT:
            if (view->promptRegex) return view->promptAnyCase ? "Find (TEXT, regex, any case)" : "Find (TEXT, regex)";
            return view->promptAnyCase ? "Find (TEXT, any case)" : "Find (TEXT)";
        case BIN: return "Find (BIN)";
        case HEX: return "Find (HEX)";
        case DEC: return "Find (DEC)";
        case OCT: return "Find (OCT)";
        }
    }
    return "";
}

// ---------------------------------------------------------------------------------------------
// Numbers and matches

// The digit value of a character: a to z and A to Z count 10 to 35, anything else its distance
// from '0' (a space -16, a minus sign -3).
static inline int64_t digitOf(char c) {
    // The cast makes bytes from 0x80 up negative whether or not char is signed. The tests go by
    // range, not by letter, so '_' (95) counts 40.
    int32_t ch = (int8_t)c;
    if (ch > 96) return ch - 87;
    if (ch > 64) return ch - 55;
    return ch - 48;
}

// The first n characters of text as digits of base, modulo 2 to the power 64.
static int64_t parseRun(const char* text, size_t n, int32_t base) {
    if (base < 2) return 0;
    uint64_t value = 0;
    // Unsigned arithmetic makes wrapping well defined, and a negative digit value works through
    // it: "-5" in base 10 is -3 * 10 + 5 = -25, which promptCommit takes to position 0.
    for (size_t k = 0; k < n && text[k]; k++) value = value * (uint64_t)base + (uint64_t)digitOf(text[k]);
    return (int64_t)value;
}

int64_t parseNumber(const char* text, int32_t base) { return parseRun(text, strlen(text), base); }

// The value of the n characters at text when every one is a digit of base (0-9, then a-z or A-Z);
// INT64_MAX when that value needs more than 63 bits; -1 when a character is no such digit or n is 0.
static int64_t plainDigits(const char* text, size_t n, int32_t base) {
    if (n == 0) return -1;
    uint64_t value = 0;
    for (size_t k = 0; k < n; k++) {
        int64_t d = digitOf(text[k]);
        if (!((text[k] >= '0' && text[k] <= '9') || (text[k] >= 'a' && text[k] <= 'z') ||
              (text[k] >= 'A' && text[k] <= 'Z')) || d >= base)
            return -1;
        // Here d is known to be from 0 to base - 1, so the subtraction cannot wrap. The first
        // digit that would pass 63 bits ends the reading, and characters after it are not checked.
        if (value > ((uint64_t)INT64_MAX - (uint64_t)d) / (uint64_t)base) return INT64_MAX;
        value = value * (uint64_t)base + (uint64_t)d;
    }
    return (int64_t)value;
}

int64_t parseGoTo(const char* text, int32_t base, int64_t length) {
    const size_t n = strlen(text);
    if (n > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        int64_t v = plainDigits(text + 2, n - 2, 16);
        // "0x" followed by anything but hexadecimal digits falls through to the readings below.
        if (v >= 0) return v;
    }
    if (n > 1 && text[n - 1] == '%') {
        int64_t share = plainDigits(text, n - 1, 10);
        if (share >= 0) {
            if (length <= 0) return 0;
            if (share >= 100) return INT64_MAX;
            // The product can exceed 64 bits for a large length, hence the 128-bit step; the share
            // is rounded down, so 25% of 10 is 2.
            return (int64_t)((__int128)length * share / 100);
        }
    }
    int64_t v = plainDigits(text, n, base);
    return v >= 0 ? v : parseNumber(text, base);
}

const uint8_t* parseByteList(const char* text, int32_t base, int32_t* count, const uint8_t** any) {
    static uint8_t bytes[256];
    static uint8_t wildcards[256];
    int32_t n = 0;
    const char* at = text;
    while (*at) {
        size_t run = strcspn(at, " ");
        if (run > 0 && strspn(at, "?") >= run) {
            // Question marks alone: one byte of any value.
            if (n + 1 > (int32_t)sizeof bytes - 1) break;
            wildcards[n] = 1;
            bytes[n++] = 0;
        } else {
            uint32_t value = (uint32_t)parseRun(at, run, base);
            // The value sets the size, not the digits typed: in base 16 "1234" gives the bytes 34
            // 12, while "0001" gives the single byte 01. Only the low 32 bits of a larger number
            // remain.
            int32_t size = value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFF ? 3 : 4;
            if (n + size > (int32_t)sizeof bytes - 1) break;  // only a text far longer than a prompt's
            for (int32_t k = 0; k < size; k++) {
                wildcards[n] = 0;
                bytes[n++] = (uint8_t)(value >> (8 * k));
            }
        }
        at += run;
        while (*at == ' ') at++;
    }
    bytes[n] = 0;
    wildcards[n] = 0;
    *count = n;
    if (any) *any = wildcards;
    return bytes;
}

int32_t findMatches(const SearchPattern* pattern, const uint8_t* data, int32_t count, const int32_t** list) {
    static int32_t matchList[MatchCapacity];
    *list = matchList;
    if (count > MatchCapacity) count = MatchCapacity;
    int32_t found = 0;
    if (pattern->length <= 0) return 0;
    if (pattern->regex) {
        // If no matcher can be made, regexSearch returns -1 for the null one and the list stays
        // empty.
        RegexMatcher* matcher = regexMatcherNew();
        for (int64_t s = 0; s < count;) {
            // The flags treat the block as beginning a line and ending the content, so ^ can match
            // at offset 0 and $ at count.
            s = regexSearch(pattern->regex, pattern->regexUtf8, matcher, data, count, s, count,
                            RegexLineStart | RegexContentEnd, nullptr);
            if (s < 0) break;
            // Going on one byte after the start, not after the end, finds overlapping matches and
            // gets past empty ones. Each start is listed once and lies below count, so the list
            // cannot overflow.
            matchList[found++] = (int32_t)s++;
        }
        regexMatcherFree(matcher);
        return found;
    }
    // The sum is taken in 64 bits so that it cannot overflow. As the search resumes at s + 1, "aa"
    // in "aaaa" is found at 0, 1 and 2.
    for (int32_t s = 0; s + (int64_t)pattern->length <= count;) {
        const uint8_t* hit = firstMatch(pattern, data + s, (size_t)(count - s));
        if (!hit) break;
        s = (int32_t)(hit - data);
        matchList[found++] = s;
        s++;
    }
    return found;
}

void viewPattern(SearchPattern* pattern, const FileView* view) {
    if (view->regex) {
        memset(pattern, 0, sizeof *pattern);
        // Any length above 0 keeps findMatches from taking the pattern for an empty one before it
        // looks at regex.
        pattern->length = 1;
        pattern->regex = view->regex;
        // Chosen from the view as it is now: regexCompile keeps both readings, so a change of the
        // view's UTF-8 flag needs no new compile, only a new call of this function.
        pattern->regexUtf8 = view->utf8 && view->isText;
        return;
    }
    const uint8_t* fold = view->patternAnyCase ? letters437Fold() : exactFold();
    // Tested first, because the next case would take each UTF-8 byte for a glyph of its own. The
    // last case alone passes wildcards on; text patterns have none, as setTextPattern gives null
    // for them.
    if (view->patternIsText && view->patternIsUtf8 && view->utf8 && view->isText)
        compileUtf8TextPattern(pattern, view->pattern, view->patternLength, fold);
    else if (view->patternIsText && view->utf8 && view->isText)
        compileUtf8Pattern(pattern, view->pattern, view->patternLength, fold);
    else
        compilePattern(pattern, view->pattern, view->patternAny, view->patternLength, fold);
}
