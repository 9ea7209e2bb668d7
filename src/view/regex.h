// Regular expressions of the find prompt, matched by PCRE2 with its JIT: compiling a pattern (as
// bytes, or as characters of UTF-8), and finding its matches in a block of bytes, where a match
// never holds a line feed and is at most RegexMatchLimit bytes long.
#pragma once
#include <cstdint>

// The bytes a match holds at most; a match is looked for in the bytes from its start to the end of
// its line, but no further than this.
const int64_t RegexMatchLimit = 64 << 10;
// The bytes before a block's first start that a search is shown, for look-behinds.
const int64_t RegexLookBehind = 256;

struct Regex;         // a compiled pattern, in both of its readings
struct RegexMatcher;  // what one thread needs to match: match data and a JIT stack

enum RegexFlag : int32_t {
    RegexAnyCase = 1,  // letters match in either case
};

// Compiles the UTF-8 text pattern twice: matching bytes (a dot is any byte but a line feed, \xFF
// the byte 0xFF) and matching UTF-8 characters (invalid sequences match no character and stop no
// search). Returns the record, or null when the pattern does not compile as bytes: then message
// (messageSize bytes) holds PCRE2's words and *errorAt the character of the pattern they point at.
// A pattern that compiles as bytes and not as characters matches nothing in the UTF-8 reading.
Regex* regexCompile(const char* pattern, int32_t flags, char* message, int32_t messageSize, int32_t* errorAt);
void regexFree(Regex* regex);
// The flags and the text it was compiled from.
int32_t regexFlags(const Regex* regex);
const char* regexText(const Regex* regex);

// A matcher for one thread (null when there is no memory); free it with regexMatcherFree.
RegexMatcher* regexMatcherNew();
void regexMatcherFree(RegexMatcher* matcher);

// Where a block of bytes stands in its content.
enum RegexPlace : int32_t {
    RegexLineStart = 1,   // its first byte starts a line (it is the content's first byte)
    RegexContentEnd = 2,  // it ends where the content ends
};

// The first start in from..to - 1 of a match in the n bytes at data, read as characters when utf8
// is set, else as bytes; place says what lies around the block. Returns the start (and the match's
// end through end, if not null) or -1. A match that PCRE2 gives up on (its limits) counts as none.
int64_t regexSearch(const Regex* regex, int32_t utf8, RegexMatcher* matcher, const uint8_t* data, int64_t n,
                    int64_t from, int64_t to, int32_t place, int64_t* end);
