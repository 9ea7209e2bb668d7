// Regular expressions of the find prompt over PCRE2: compiling both readings of a pattern, and the
// search of a block for the first match that stays within its line and the length limit.
#include "view/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

struct Regex {
    pcre2_code* bytes;  // the pattern matching bytes
    pcre2_code* utf8;   // the same matching UTF-8 characters, or null when it does not compile so
    int32_t flags;
    char text[256];
};

struct RegexMatcher {
    pcre2_match_data* data;
    pcre2_match_context* context;
    pcre2_jit_stack* stack;  // made when the default one is too small, or null
};

// Compiles one reading with the JIT (a pattern the JIT cannot take is matched by the interpreter).
// Returns the code, or null with PCRE2's error code and offset.
static pcre2_code* compileReading(const char* pattern, uint32_t options, int* error, PCRE2_SIZE* offset) {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    if (!context) {
        *error = PCRE2_ERROR_NOMEMORY;
        *offset = 0;
        return nullptr;
    }
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    pcre2_code* code = pcre2_compile((PCRE2_SPTR)pattern, PCRE2_ZERO_TERMINATED, options, error, offset, context);
    pcre2_compile_context_free(context);
    if (code) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return code;
}

// The characters of UTF-8 text before byte offset (continuation bytes do not count).
static int32_t charactersBefore(const char* text, size_t offset) {
    int32_t n = 0;
    for (size_t i = 0; i < offset && text[i]; i++)
        if (((uint8_t)text[i] & 0xC0) != 0x80) n++;
    return n;
}

Regex* regexCompile(const char* pattern, int32_t flags, char* message, int32_t messageSize, int32_t* errorAt) {
    if (message && messageSize > 0) message[0] = 0;
    if (errorAt) *errorAt = 0;
    uint32_t options = PCRE2_MULTILINE;
    if (flags & RegexAnyCase) options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* bytes = compileReading(pattern, options, &error, &offset);
    if (!bytes) {
        if (message && messageSize > 0) {
            PCRE2_UCHAR words[200];
            if (pcre2_get_error_message(error, words, sizeof words) < 0) snprintf((char*)words, sizeof words, "error %d", error);
            snprintf(message, (size_t)messageSize, "%s", (const char*)words);
        }
        if (errorAt) *errorAt = charactersBefore(pattern, offset);
        return nullptr;
    }
    Regex* regex = (Regex*)calloc(1, sizeof(Regex));
    if (!regex) {
        pcre2_code_free(bytes);
        if (message && messageSize > 0) snprintf(message, (size_t)messageSize, "no memory");
        return nullptr;
    }
    regex->bytes = bytes;
    regex->utf8 = compileReading(pattern, options | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset);
    regex->flags = flags;
    snprintf(regex->text, sizeof regex->text, "%s", pattern);
    return regex;
}

void regexFree(Regex* regex) {
    if (!regex) return;
    pcre2_code_free(regex->bytes);
    pcre2_code_free(regex->utf8);
    free(regex);
}

int32_t regexFlags(const Regex* regex) { return regex->flags; }
const char* regexText(const Regex* regex) { return regex->text; }

RegexMatcher* regexMatcherNew() {
    RegexMatcher* m = (RegexMatcher*)calloc(1, sizeof(RegexMatcher));
    if (!m) return nullptr;
    // Two pairs: the whole match and nothing more is ever read.
    m->data = pcre2_match_data_create(2, nullptr);
    m->context = pcre2_match_context_create(nullptr);
    if (!m->data || !m->context) {
        regexMatcherFree(m);
        return nullptr;
    }
    return m;
}

void regexMatcherFree(RegexMatcher* m) {
    if (!m) return;
    pcre2_match_data_free(m->data);
    pcre2_match_context_free(m->context);
    pcre2_jit_stack_free(m->stack);
    free(m);
}

namespace {

// One match attempt of code over the subject of length bytes from start on. Returns 1 with the
// match's bounds, 0 when there is none (or PCRE2 gave up).
int matchOnce(const pcre2_code* code, RegexMatcher* m, const uint8_t* subject, int64_t length, int64_t start,
              uint32_t options, int64_t* s, int64_t* e) {
    int rc = pcre2_match(code, (PCRE2_SPTR)subject, (PCRE2_SIZE)length, (PCRE2_SIZE)start, options, m->data,
                         m->context);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && !m->stack) {
        // The JIT's stack on the machine stack was too small: once more with one of its own.
        m->stack = pcre2_jit_stack_create(64 << 10, 4 << 20, nullptr);
        if (m->stack) {
            pcre2_jit_stack_assign(m->context, nullptr, m->stack);
            rc = pcre2_match(code, (PCRE2_SPTR)subject, (PCRE2_SIZE)length, (PCRE2_SIZE)start, options, m->data,
                             m->context);
        }
    }
    if (rc < 0) return 0;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m->data);
    *s = (int64_t)ov[0];
    *e = (int64_t)ov[1];
    // \K can put a match's start after its end; such a match is taken as empty at its end.
    if (*s > *e) *s = *e;
    return 1;
}

// The first start in from..stop - 1 (within the line lineStart..lineEnd - 1 of data, which
// lineEnd may cut short of the line's real end) of a match that holds no line feed and at most
// RegexMatchLimit bytes. The line alone is the subject, so no match can reach past it.
int64_t searchLine(const pcre2_code* code, RegexMatcher* m, const uint8_t* data, int64_t lineStart, int64_t lineEnd,
                   int64_t from, int64_t stop, uint32_t lineOptions, int64_t* end) {
    const uint8_t* line = data + lineStart;
    const int64_t length = lineEnd - lineStart;
    for (int64_t p = from; p < stop;) {
        int64_t s, e;
        if (!matchOnce(code, m, line, length, p - lineStart, lineOptions, &s, &e)) return -1;
        s += lineStart;
        e += lineStart;
        if (s >= stop) return -1;
        if (e - s <= RegexMatchLimit) {
            if (end) *end = e;
            return s;
        }
        // Too long: the match at s within the limit, if there is one (the cut is no line's end).
        const int64_t cut = s + RegexMatchLimit;
        if (matchOnce(code, m, line, cut - lineStart, s - lineStart, lineOptions | PCRE2_ANCHORED | PCRE2_NOTEOL, &s, &e)) {
            if (end) *end = e + lineStart;
            return s + lineStart;
        }
        p = s + 1;
    }
    return -1;
}

}  // namespace

int64_t regexSearch(const Regex* regex, int32_t utf8, RegexMatcher* m, const uint8_t* data, int64_t n, int64_t from,
                    int64_t to, int32_t place, int64_t* end) {
    const pcre2_code* code = utf8 ? regex->utf8 : regex->bytes;
    if (!code || !m || n < 0) return -1;
    if (from < 0) from = 0;
    if (to > n) to = n;
    const uint32_t notBol = (place & RegexLineStart) ? 0 : PCRE2_NOTBOL;
    const uint32_t notEol = (place & RegexContentEnd) ? 0 : PCRE2_NOTEOL;
    for (int64_t pos = from; pos < to;) {
        // Over the whole block first: most matches hold no line feed and are short.
        int64_t s, e;
        if (!matchOnce(code, m, data, n, pos, notBol | notEol, &s, &e)) return -1;
        if (s >= to) return -1;
        const int32_t holdsFeed = memchr(data + s, '\n', (size_t)(e - s)) != nullptr;
        if (e - s <= RegexMatchLimit && !holdsFeed) {
            if (end) *end = e;
            return s;
        }
        if (!holdsFeed) {
            // Within its line but too long: the match at s within the limit, if there is one.
            int64_t cs, ce;
            if (matchOnce(code, m, data, s + RegexMatchLimit, s, notBol | PCRE2_ANCHORED | PCRE2_NOTEOL, &cs, &ce)) {
                if (end) *end = ce;
                return cs;
            }
            pos = s + 1;
            continue;
        }
        // The match runs over a line's end or the limit: the first match within the line from s on.
        const uint8_t* before = s > 0 ? (const uint8_t*)memrchr(data, '\n', (size_t)s) : nullptr;
        const int64_t lineStart = before ? before - data + 1 : 0;
        const uint8_t* feed = (const uint8_t*)memchr(data + s, '\n', (size_t)(n - s));
        const int64_t lineEnd = feed ? feed - data : n;
        uint32_t lineOptions = 0;
        if (lineStart == 0) lineOptions |= notBol;
        if (lineEnd == n) lineOptions |= notEol;
        const int64_t stop = lineEnd + 1 < to ? lineEnd + 1 : to;  // an empty match may start at the feed
        int64_t found = searchLine(code, m, data, lineStart, lineEnd, s, stop, lineOptions, end);
        if (found >= 0) return found;
        pos = lineEnd + 1;
    }
    return -1;
}
