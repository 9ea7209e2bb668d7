// Search patterns as they match: the bytes of a find, the bytes among them that match any value, and
// the case rule, as one record with one matching rule and the fast searches of a block of bytes that
// the page marks, find next and previous and the whole-content passes all use.
#pragma once
#include <cstddef>
#include <cstdint>
#include "view/file_view.h"

// A pattern ready to match. Byte j of a candidate matches when any[j] is set or when fold maps it to
// want[j]; an exact pattern (no wildcard, no folding) is searched with the plain byte searches.
struct SearchPattern {
    int32_t length;                   // bytes; 0 matches nothing
    uint8_t want[PatternCapacity];    // each byte as fold maps it
    uint8_t any[PatternCapacity];     // 1: the byte matches every value
    const uint8_t* fold;              // the value every byte is compared as (256 entries)
    int32_t exact;                    // no wildcard and no folding
    int32_t anyOnly;                  // wildcards only: a match at every offset
    // The first and last bytes that are not wildcards, which the fast search tests before all the
    // others, each with the values that match it (the second equal to the first when only one does).
    int32_t firstAt, lastAt;
    uint8_t firstValues[2], lastValues[2];
};

// The case folding tables: exact (every byte itself), the ASCII letters, and the ASCII letters with
// the code page 437 letters that have both cases (0x81 u with diaeresis and 0x9A U with diaeresis,
// ...). Each maps the upper-case letter to its lower-case one; at most two values fold together.
const uint8_t* exactFold();
const uint8_t* asciiFold();
const uint8_t* letters437Fold();

// Makes the pattern of the n bytes at bytes (more than PatternCapacity are cut), with the wildcard
// flags any (null: none) and the folding table fold (null: exact).
void compilePattern(SearchPattern* pattern, const uint8_t* bytes, const uint8_t* any, int32_t n,
                    const uint8_t* fold);
// The pattern of a view's find: its bytes and wildcards, folded by the ASCII letters when it is set
// to any case, and by the code page 437 letters too while the view's UTF-8 flag is set.
void viewPattern(SearchPattern* pattern, const FileView* view);

// 1 when the pattern's length bytes at at match it, else 0.
inline int matchesAt(const SearchPattern* pattern, const uint8_t* at) {
    for (int32_t j = 0; j < pattern->length; j++)
        if (!pattern->any[j] && pattern->fold[at[j]] != pattern->want[j]) return 0;
    return 1;
}
// The first start of a match that lies wholly within the count bytes at data, or null.
const uint8_t* firstMatch(const SearchPattern* pattern, const uint8_t* data, size_t count);
// The offset of the last start of a match wholly within the count bytes at data, or -1.
int64_t lastMatch(const SearchPattern* pattern, const uint8_t* data, int64_t count);
