// Fuzz target of the input prompt: key codes typed into an open go-to or find prompt of a view, then
// the commit; parseNumber, parseByteList and findMatches on what was typed. Checked besides no crash:
// the line stays a NUL-terminated text of typed characters with its cursor inside it; a go-to lands
// inside the content, on the number typed when the text is plain digits; a find in TEXT mode takes the
// text as typed, in the dump modes the numbers and wildcards as a plain reading of the list gives
// them; findMatches lists exactly the offsets where a plain comparison finds the pattern.
//
// Input: byte 0 the mode (low 3 bits), find or go to (bit 3), a file or an in-memory text (bit 4), the
// pattern's any case (bit 5), the UTF-8 flag (bit 6); byte 1 the copies of the content; byte 2 its
// length; the content; then one byte a key: its set-1 scan code (low 7 bits), Shift held (bit 7).
#include <ctype.h>

#include "fuzz_support.h"
#include "view/pattern.h"
#include "view/prompt.h"

namespace {

int32_t baseOf(ViewMode mode) {
    switch (mode) {
    case BIN: return 2;
    case HEX: return 16;
    case OCT: return 8;
    default: return 10;
    }
}

// The value of a text of digits of base alone (at most 12 of them), or -1 for any other text.
int64_t plainNumber(const char* text, int32_t base) {
    size_t n = strlen(text);
    if (n == 0 || n > 12) return -1;
    for (size_t i = 0; i < n; i++) {
        int d = isdigit((unsigned char)text[i]) ? text[i] - '0'
              : isalpha((unsigned char)text[i]) ? tolower((unsigned char)text[i]) - 'a' + 10 : 99;
        if (d >= base) return -1;
    }
    return (int64_t)strtoull(text, nullptr, base);
}

// The bytes of a space-separated list of plain numbers and wildcards, read with strtoul; 0 when a
// token is neither (the list is then not checked).
int32_t plainByteList(const char* text, int32_t base, uint8_t* bytes, uint8_t* any) {
    int32_t n = 0;
    char token[PromptSize];
    // A text that begins with a space begins with an empty number, which reads as 0.
    if (text[0] == ' ') {
        bytes[n] = 0;
        any[n++] = 0;
    }
    for (const char* at = text; *at;) {
        while (*at == ' ') at++;
        size_t run = strcspn(at, " ");
        if (run == 0) break;
        memcpy(token, at, run);
        token[run] = 0;
        at += run;
        if (strspn(token, "?") == run) {
            bytes[n] = 0;
            any[n++] = 1;
            continue;
        }
        int64_t value = plainNumber(token, base);
        if (value < 0 || value > 0xFFFFFFFF) return -1;
        do {
            bytes[n] = (uint8_t)value;
            any[n++] = 0;
            value >>= 8;
        } while (value > 0);
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in = {data, size};
    const uint8_t flags = in.byte();
    const uint32_t copies = 1 + in.byte() % 16;
    size_t n = in.byte();
    const uint8_t* bytes = in.take(&n);
    const size_t length = fuzzBuildContent(bytes, n, copies);

    FileView view(640, 400, nullptr);
    if (!fuzzOpenContent(&view, length, flags & 16)) return 0;
    view.mode = (ViewMode)((flags & 7) % 5);
    view.patternAnyCase = (flags >> 5) & 1;
    view.utf8 = (flags >> 6) & 1;
    const PromptKind kind = flags & 8 ? PromptFind : PromptGoTo;
    openPrompt(&view, kind);
    FUZZ_CHECK(view.promptAnyCase == view.patternAnyCase, "the find prompt starts with another case rule");

    char typed[PromptSize] = {};
    int32_t anyCase = view.promptAnyCase;
    int32_t regexMode = view.promptRegex;  // the prompt read its text as a regular expression
    int32_t committed = 1;  // Enter ended the prompt, not Esc
    while (in.size > 0 && view.promptOpen) {
        const uint8_t key = in.byte();
        committed = (key & 127) != 1;
        view.fast = key >> 7;
        memcpy(typed, view.promptText, PromptSize);
        anyCase = view.promptAnyCase;
        regexMode = view.promptRegex;
        promptKey(&view, key & 127);
        if (!view.promptOpen) break;
        FUZZ_CHECK(view.promptText[PromptSize - 1] == 0, "the prompt text lost its NUL");
        const int32_t textLength = (int32_t)strlen(view.promptText);
        FUZZ_CHECK(view.promptCursor >= 0 && view.promptCursor <= PromptSize - 1 && view.promptCursor <= textLength,
                   "cursor %d in a text of %d", view.promptCursor, textLength);
        for (int32_t i = 0; i < textLength; i++)
            FUZZ_CHECK(view.promptText[i] >= 32 && view.promptText[i] <= 126, "typed character %d",
                       view.promptText[i]);
        if ((key & 127) == 15)
            FUZZ_CHECK(view.promptAnyCase == (kind == PromptFind && view.mode == TEXT ? !anyCase : anyCase),
                       "Tab set any case to %d", view.promptAnyCase);
    }
    if (view.promptOpen) {  // the keys ran out: Enter commits
        memcpy(typed, view.promptText, PromptSize);
        anyCase = view.promptAnyCase;
        regexMode = view.promptRegex;
        promptKey(&view, 28);
    }
    // A regular expression that does not compile keeps the prompt open with its text, as it should.
    if (view.promptOpen && view.promptRegex) return 0;
    FUZZ_CHECK(!view.promptOpen && view.promptText[0] == 0, "the commit left the prompt open or filled");
    // An Esc closes without a commit: the view is then as it was, which the checks below allow.
    const int64_t lastByte = view.length > 0 ? view.length - 1 : 0;
    FUZZ_CHECK(view.position >= 0 && view.position <= lastByte, "position %lld of %lld",
               (long long)view.position, (long long)view.length);

    const int32_t base = baseOf(view.mode);
    if (!committed) FUZZ_CHECK(view.position == 0 && view.patternLength == 0, "Esc changed the view");
    if (committed && kind == PromptGoTo) {
        const int64_t number = plainNumber(typed, view.mode == TEXT ? 10 : 16);
        if (number >= 0) FUZZ_CHECK(view.position == (number < lastByte ? number : lastByte), "\"%s\" went to %lld",
                                    typed, (long long)view.position);
    }
    if (committed && kind == PromptFind && !regexMode) {  // a regular expression: its own tests
        if (view.mode == TEXT) {
            FUZZ_CHECK(view.patternLength == (int32_t)strlen(typed) && memcmp(view.pattern, typed, strlen(typed)) == 0,
                       "the TEXT pattern is not the text typed");
            FUZZ_CHECK(view.patternAnyCase == anyCase, "the pattern's case rule is not the prompt's");
        } else {
            uint8_t plain[PromptSize * 4], plainAny[PromptSize * 4];
            int32_t count = plainByteList(typed, base, plain, plainAny);
            if (count > 0) {
                if (count > PatternCapacity) count = PatternCapacity;
                FUZZ_CHECK(view.patternLength == count, "%d pattern bytes from \"%s\", expected %d",
                           view.patternLength, typed, count);
                FUZZ_CHECK(memcmp(view.pattern, plain, (size_t)count) == 0 &&
                               memcmp(view.patternAny, plainAny, (size_t)count) == 0,
                           "the pattern of \"%s\" differs", typed);
            }
        }
    }

    // The readings of the typed text on their own, in the base of the mode.
    const int64_t number = plainNumber(typed, base);
    if (number >= 0) FUZZ_CHECK(parseNumber(typed, base) == number, "parseNumber(\"%s\", %d)", typed, base);
    int32_t listCount = 0;
    const uint8_t* listAny = nullptr;
    const uint8_t* list = parseByteList(typed, base, &listCount, &listAny);
    FUZZ_CHECK(listCount >= 0 && listCount <= 255, "parseByteList gave %d bytes", listCount);
    for (int32_t j = 0; j < listCount; j++)
        FUZZ_CHECK(!listAny[j] || list[j] == 0, "a wildcard stands as %d", list[j]);

    // findMatches of the view's pattern over the start of the content, against a plain comparison. A
    // regular expression (Tab in the TEXT prompt) is matched by its own engine, checked elsewhere.
    if (view.regex) return 0;
    SearchPattern pattern;
    viewPattern(&pattern, &view);
    const int32_t count = length < (size_t)MatchCapacity ? (int32_t)length : MatchCapacity;
    const int32_t* matches = nullptr;
    const int32_t found = findMatches(&pattern, fuzzContent, count, &matches);
    int32_t next = 0;
    // A typed text is ASCII, the same bytes as UTF-8; any case folds both kinds of letters.
    const uint8_t* fold = view.patternAnyCase ? letters437Fold() : exactFold();
    FUZZ_CHECK(pattern.length == view.patternLength, "a pattern of %d bytes matches %d", view.patternLength,
               pattern.length);
    for (int32_t s = 0; pattern.length > 0 && s + pattern.length <= count; s++) {
        int match = 1;
        for (int32_t j = 0; j < pattern.length && match; j++)
            match = view.patternAny[j] || fold[fuzzContent[s + j]] == fold[view.pattern[j]];
        if (!match) continue;
        FUZZ_CHECK(next < found && matches[next] == s, "findMatches missed the match at %d", s);
        next++;
    }
    FUZZ_CHECK(next == found, "findMatches listed %d matches, the plain comparison %d", found, next);
    return 0;
}
