// Search patterns as they match: the bytes of a find, the bytes among them that match any value, and
// the case rule, as one record with one matching rule and the fast searches of a block of bytes that
// the page marks, find next and previous and the whole-content passes all use.
#pragma once
#include <cstddef>
#include <cstdint>

const int32_t PromptSize = 64;          // a prompt's text (NUL included) and a pattern's field
const int32_t PatternCapacity = PromptSize - 1;  // bytes a search pattern holds at most

struct Regex;  // view/regex.h

// The bytes a pattern ready to match holds at most: a text matched as UTF-8 takes up to three bytes
// for each of its characters.
const int32_t MatchedCapacity = 3 * PatternCapacity;

// A pattern ready to match. Byte j of a candidate matches when any[j] is set or when it equals
// want[j] or also[j]. Where a character of a text has another case of the same length in UTF-8,
// want holds the bytes of one case and also those of the other, and a byte whose two values differ
// after another such byte of the same character is tied to it: both must take their value from the
// same case (so that sigma, CF 83, and Sigma, CE A3, match, and CF A3 does not). An exact pattern
// (no wildcard, one value a byte) is searched with the plain byte searches.
struct SearchPattern {
    int32_t length;                   // bytes; 0 matches nothing
    uint8_t want[MatchedCapacity];
    uint8_t also[MatchedCapacity];    // equal to want where only one value matches
    uint8_t any[MatchedCapacity];     // 1: the byte matches every value
    uint8_t tied[MatchedCapacity];    // 1: takes also[j] exactly when the last two-valued byte before did
    int32_t exact;                    // no wildcard and one value a byte
    int32_t anyOnly;                  // wildcards only: a match at every offset
    int32_t ties;                     // some byte is tied
    // The first and last bytes that are not wildcards, which the fast search tests before all the
    // others.
    int32_t firstAt, lastAt;
    // A regular expression instead of bytes (null: none): its matches have lengths of their own, up
    // to RegexMatchLimit, and length is 1. The byte searches below never take one; the passes, the
    // page's marks and findMatches search it by its own rules.
    const Regex* regex;
    int32_t regexUtf8;                // it matches UTF-8 characters, not bytes
};

// The case folding tables: exact (every byte itself), the ASCII letters, and the ASCII letters with
// the code page 437 letters that have both cases (0x81 u with diaeresis and 0x9A U with diaeresis,
// ...). Each maps the upper-case letter to its lower-case one; at most two values fold together.
const uint8_t* exactFold();
const uint8_t* asciiFold();
const uint8_t* letters437Fold();

// Makes the pattern of the n bytes at bytes (more than PatternCapacity are cut), with the wildcard
// flags any (null: none) and the folding table fold (null: exact): a byte matches the bytes that
// fold maps where it maps the pattern's byte.
void compilePattern(SearchPattern* pattern, const uint8_t* bytes, const uint8_t* any, int32_t n,
                    const uint8_t* fold);
// Makes the pattern of a text of n glyph bytes (more than PatternCapacity are cut) matched as UTF-8:
// a glyph below 0x80 is its own byte, any other the UTF-8 bytes of the character it draws; with
// fold (null: exact) a glyph matches the character of every glyph that fold maps where it maps it.
void compileUtf8Pattern(SearchPattern* pattern, const uint8_t* glyphs, int32_t n, const uint8_t* fold);
// Makes the pattern of a text of n bytes of UTF-8 (more than PatternCapacity are cut) matched as
// those bytes; with fold, a character that a glyph draws matches the characters of the glyphs fold
// maps where it maps that glyph, as compileUtf8Pattern folds it.
void compileUtf8TextPattern(SearchPattern* pattern, const uint8_t* text, int32_t n, const uint8_t* fold);

// 1 when the pattern's ties hold for the candidate at at (whose bytes each match).
int tiesHold(const SearchPattern* pattern, const uint8_t* at);
// 1 when the pattern's length bytes at at match it, else 0.
inline int matchesAt(const SearchPattern* pattern, const uint8_t* at) {
    for (int32_t j = 0; j < pattern->length; j++)
        if (!pattern->any[j] && at[j] != pattern->want[j] && at[j] != pattern->also[j]) return 0;
    return !pattern->ties || tiesHold(pattern, at);
}
// The first start of a match that lies wholly within the count bytes at data, or null.
const uint8_t* firstMatch(const SearchPattern* pattern, const uint8_t* data, size_t count);
// The offset of the last start of a match wholly within the count bytes at data, or -1.
int64_t lastMatch(const SearchPattern* pattern, const uint8_t* data, int64_t count);
