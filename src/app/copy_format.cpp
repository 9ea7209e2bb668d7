// The clipboard forms of bytes: each written in one pass into a buffer sized for its longest form.
#include "app/copy_format.h"

#include <cstdlib>
#include <cstring>

#include "canvas/glyph_unicode.h"
#include "content/utf8.h"

// An index outside the enum gives an empty string, never null. The names stand in the enum's
// order, so a new format needs its name at the same place.
const char* copyFormatName(int32_t format) {
    static const char* const names[CopyFormatCount] = {"hex", "C", "Python", "base64", "text"};
    return format >= 0 && format < CopyFormatCount ? names[format] : "";
}

// Text (4) wraps to hex (0), and so does a value outside the enum, a negative one included.
CopyFormat nextCopyFormat(int32_t format) {
    return format >= 0 && format < CopyFormatCount - 1 ? (CopyFormat)(format + 1) : CopyHex;
}

namespace {

const char Digits[] = "0123456789ABCDEF";
const char LowerDigits[] = "0123456789abcdef";

// Like the other writers, it checks no bounds and adds no NUL: formatCopy sizes the buffer and
// ends the text. The separator goes before each byte but the first, so no line ends in a space;
// byte 16 follows a line feed.
int64_t writeHex(const uint8_t* b, int64_t n, char* out) {
    char* p = out;
    for (int64_t i = 0; i < n; i++) {
        if (i > 0) *p++ = i % 16 == 0 ? '\n' : ' ';
        *p++ = Digits[b[i] >> 4];
        *p++ = Digits[b[i] & 15];
    }
    return p - out;
}

int64_t writeC(const uint8_t* b, int64_t n, char* out) {
    char* p = out;
    *p++ = '{';
    for (int64_t i = 0; i < n; i++) {
        if (i > 0) *p++ = ',';
        // The space written here and the one that leads " 0x" make the indent of two. The comma is
        // already out, so it ends the line before.
        if (i > 0 && i % 12 == 0) {
            memcpy(p, "\n ", 2);
            p += 2;
        }
        memcpy(p, " 0x", 3);
        p += 3;
        *p++ = Digits[b[i] >> 4];
        *p++ = Digits[b[i] & 15];
    }
    memcpy(p, " }", 2);
    return p + 2 - out;
}

int64_t writePython(const uint8_t* b, int64_t n, char* out) {
    // Double quotes only when the bytes hold ' and no "; with both present the literal stays in
    // single quotes and each ' is escaped.
    const int single = memchr(b, '\'', (size_t)n) != nullptr, dbl = memchr(b, '"', (size_t)n) != nullptr;
    const char quote = single && !dbl ? '"' : '\'';
    char* p = out;
    *p++ = 'b';
    *p++ = quote;
    for (int64_t i = 0; i < n; i++) {
        const uint8_t c = b[i];
        if (c == quote || c == '\\') {
            *p++ = '\\';
            *p++ = (char)c;
        } else if (c == '\t' || c == '\n' || c == '\r') {
            *p++ = '\\';
            *p++ = c == '\t' ? 't' : c == '\n' ? 'n' : 'r';
        } else if (c >= 0x20 && c < 0x7F) {
            *p++ = (char)c;
        } else {
            *p++ = '\\';
            *p++ = 'x';
            *p++ = LowerDigits[c >> 4];
            *p++ = LowerDigits[c & 15];
        }
    }
    *p++ = quote;
    return p - out;
}

int64_t writeBase64(const uint8_t* b, int64_t n, char* out) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    char* p = out;
    int64_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = (uint32_t)b[i] << 16 | (uint32_t)b[i + 1] << 8 | b[i + 2];
        *p++ = alphabet[v >> 18];
        *p++ = alphabet[v >> 12 & 63];
        *p++ = alphabet[v >> 6 & 63];
        *p++ = alphabet[v & 63];
    }
    // One or two bytes are left, with zero bits in place of the absent ones: the single byte 0x4D
    // gives the indices 19 and 16, so "TQ==". Two bytes give three characters and one "=".
    if (i < n) {
        const uint32_t v = (uint32_t)b[i] << 16 | (i + 1 < n ? (uint32_t)b[i + 1] << 8 : 0);
        *p++ = alphabet[v >> 18];
        *p++ = alphabet[v >> 12 & 63];
        *p++ = i + 1 < n ? alphabet[v >> 6 & 63] : '=';
        *p++ = '=';
    }
    return p - out;
}

int64_t writeText(const uint8_t* b, int64_t n, CopyTextRule rule, char* out) {
    char* p = out;
    for (int64_t i = 0; i < n;) {
        const uint8_t c = b[i];
        if (rule.isText && (c == '\t' || c == '\n' || c == '\r')) {
            *p++ = (char)c;
            i++;
            continue;
        }
        uint32_t cp = 0;
        // Without isText, decodeUtf8 has no effect. A result of 0 sends just this byte to its
        // glyph, and the next byte is tried afresh as a start.
        const int32_t whole = rule.isText && rule.decodeUtf8 ? utf8Whole(b + i, n - i, &cp) : 0;
        if (whole > 0) {
            memcpy(p, b + i, (size_t)whole);  // a well-formed character as it stands
            p += whole;
            i += whole;
            continue;
        }
        p += encodeUtf8(glyphUnicode[c], p);
        i++;
    }
    return p - out;
}

}  // namespace

char* formatCopy(const uint8_t* bytes, int64_t n, int32_t format, CopyTextRule rule, int64_t* length) {
    // The longest form a byte takes: ", 0x7F" and a line break now and then in C; three bytes of a
    // glyph's character in text; "\x7f" in Python.
    int64_t most = 0;
    // Both switches must agree: a writer that outgrows its size here overruns the buffer. Any
    // value without a case is handled as text in both.
    switch (format) {
    case CopyHex: most = 3 * n; break;
    case CopyC: most = 7 * n + 4; break;
    case CopyPython: most = 4 * n + 3; break;
    case CopyBase64: most = (n + 2) / 3 * 4; break;
    default: most = 3 * n; break;
    }
    // The extra byte holds the NUL, and keeps the request above zero when n is 0.
    char* out = (char*)malloc((size_t)most + 1);
    // On this path *length is left unset.
    if (!out) return nullptr;
    int64_t used = 0;
    switch (format) {
    case CopyHex: used = writeHex(bytes, n, out); break;
    case CopyC: used = writeC(bytes, n, out); break;
    case CopyPython: used = writePython(bytes, n, out); break;
    case CopyBase64: used = writeBase64(bytes, n, out); break;
    default: used = writeText(bytes, n, rule, out); break;
    }
    out[used] = 0;
    *length = used;
    return out;
}
