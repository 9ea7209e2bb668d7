// Unifont: reading its glyph file and its list of combining marks line by line, and finding the
// installed font under the data folders.
#include "present/unifont.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "present/glyphs.h"

namespace {

// The lines of a file read a block at a time; a line longer than the line buffer is passed over.
struct LineReader {
    int fd;
    char block[65536];
    int64_t at, filled;
    int32_t failed;  // a read failed
};

// The next line, without its line feed (nor a carriage return before it), into line (capacity
// bytes with the NUL). Returns its length, -1 at the end of the file or on a read error, and
// capacity when the line was too long (its start is then in line, its rest passed over).
int32_t nextLine(LineReader* r, char* line, int32_t capacity) {
    int32_t n = 0, any = 0, tooLong = 0;
    // A line wholly within the block that fits: one search for its end and one copy.
    if (r->at < r->filled) {
        const char* start = r->block + r->at;
        const char* end = (const char*)memchr(start, '\n', (size_t)(r->filled - r->at));
        if (end && end - start < capacity) {
            n = (int32_t)(end - start);
            memcpy(line, start, (size_t)n);
            r->at += n + 1;
            if (n > 0 && line[n - 1] == '\r') n--;
            line[n] = 0;
            return n;
        }
    }
    for (;;) {
        if (r->at >= r->filled) {
            ssize_t got;
            do got = read(r->fd, r->block, sizeof r->block);
            while (got < 0 && errno == EINTR);
            if (got < 0) r->failed = 1;
            if (got <= 0) break;
            r->at = 0;
            r->filled = got;
        }
        any = 1;
        const char c = r->block[r->at++];
        if (c == '\n') break;
        if (n < capacity - 1) line[n++] = c;
        else tooLong = 1;
    }
    if (!any) return -1;
    if (n > 0 && line[n - 1] == '\r') n--;
    line[n] = 0;
    return tooLong ? capacity : n;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The code point before the colon of a line (one to six hexadecimal digits): returns the index of
// the colon with the value in *cp, or 0 when the line does not begin so.
int32_t codePointField(const char* line, int32_t length, uint32_t* cp) {
    uint32_t value = 0;
    int32_t k = 0;
    for (; k < length && line[k] != ':'; k++) {
        const int v = hexValue(line[k]);
        if (v < 0 || k >= 6) return 0;
        value = value << 4 | (uint32_t)v;
    }
    if (k == 0 || k >= length) return 0;
    *cp = value;
    return k;
}

// Room for one more glyph of bytes bytes. Returns 1, or 0 when memory ran out.
int growCells(Unifont* font, int64_t bytes) {
    if (font->cellsUsed + bytes <= font->cellsCapacity) return 1;
    int64_t capacity = font->cellsCapacity ? font->cellsCapacity + font->cellsCapacity / 2 : 256 * 1024;
    if (capacity < font->cellsUsed + bytes) capacity = font->cellsUsed + bytes;
    uint8_t* cells = (uint8_t*)realloc(font->cells, (size_t)capacity);
    if (!cells) return 0;
    font->cells = cells;
    font->cellsCapacity = capacity;
    return 1;
}

// Takes in one line of the glyph file, when it is well-formed and names a new code point: its cells
// in the forms of unifont.h. Returns 0 when memory ran out, else 1.
int takeGlyphLine(Unifont* font, const char* line, int32_t length) {
    uint32_t cp;
    const int32_t colon = codePointField(line, length, &cp);
    if (colon == 0 || cp > 0xFFFF || font->index[cp] != 0) return 1;
    const int32_t digits = length - colon - 1;
    if (digits != 32 && digits != 64) return 1;
    const int32_t bytes = digits / 2, wide = bytes == 32;
    uint8_t glyph[32];
    for (int32_t k = 0; k < bytes; k++) {
        const int high = hexValue(line[colon + 1 + 2 * k]), low = hexValue(line[colon + 2 + 2 * k]);
        if (high < 0 || low < 0) return 1;
        glyph[k] = (uint8_t)(high << 4 | low);
    }
    const int64_t size = wide ? 48 : 24;
    if (!growCells(font, size)) return 0;
    uint8_t* cell = font->cells + font->cellsUsed;
    // A file row of a wide glyph is two bytes, its left eight pixels first.
    for (int32_t half = 0; half <= wide; half++)
        for (int32_t r = 0; r < 16; r++) cell[half * 16 + r] = glyph[(r << wide) + half];
    uint8_t* squeezed = cell + (16 << wide);
    for (int32_t half = 0; half <= wide; half++)
        for (int32_t r = 0; r < 8; r++) squeezed[half * 8 + r] = (uint8_t)(cell[half * 16 + 2 * r] | cell[half * 16 + 2 * r + 1]);
    font->index[cp] = (uint32_t)(font->cellsUsed / 8) << 2 | (wide ? UnifontWide : 0u);
    font->cellsUsed += size;
    font->glyphs++;
    return 1;
}

// Takes in the combining marks of the file at path, where it can be read.
void readCombining(Unifont* font, const char* path) {
    static LineReader reader;
    reader.fd = open(path, O_RDONLY | O_CLOEXEC);
    if (reader.fd < 0) return;
    reader.at = reader.filled = 0;
    reader.failed = 0;
    char line[64];
    int32_t length;
    while ((length = nextLine(&reader, line, sizeof line)) >= 0) {
        uint32_t cp;
        if (!codePointField(line, length, &cp) || cp > 0xFFFF) continue;
        font->combining[cp >> 3] |= (uint8_t)(1u << (cp & 7));
        if (font->index[cp]) font->index[cp] |= UnifontMark;
    }
    close(reader.fd);
}

// The run entry of every code point below 0x800, from the built-in glyphs and the font's index, and
// the lead bytes whose characters all show the font's glyph.
void fillRunCells(Unifont* font) {
    for (uint32_t cp = 0; cp < 0x800; cp++) {
        const uint32_t glyph = glyphTables.low[cp], entry = font->index[cp];
        uint32_t cell = 0;
        if (glyph != 0 && glyph != (uint32_t)MissingGlyph) cell = RunCellTaken | glyph << 16;
        else if (glyph == (uint32_t)MissingGlyph && cp >= 0x80 && !(entry & (UnifontMark | UnifontWide)))
            cell = RunCellTaken | glyph << 16 | (entry ? cp : 0);
        font->runCells[cp] = cell;
    }
    for (uint32_t lead = 0xC2; lead <= 0xDF; lead++) {
        const uint32_t first = (lead & 0x1F) << 6;
        int32_t whole = 1;
        for (uint32_t cp = first; cp < first + 64; cp++)
            whole &= font->runCells[cp] == (RunCellTaken | (uint32_t)MissingGlyph << 16 | cp);
        font->runWhole[lead - 0xC0] = (uint8_t)whole;
    }
}

}  // namespace

int unifontRead(Unifont* font, const char* hexPath, const char* combiningPath) {
    static LineReader reader;  // a large block, read on one thread: the font is read once
    reader.fd = open(hexPath, O_RDONLY | O_CLOEXEC);
    if (reader.fd < 0) return 0;
    reader.at = reader.filled = 0;
    reader.failed = 0;
    // The block sized for the file at once: a line of 32 digits takes 24 bytes, one of 64 takes 48.
    struct stat info;
    int64_t expected = fstat(reader.fd, &info) == 0 && info.st_size > 0 ? (int64_t)info.st_size / 10 * 7 : 0;
    if (expected > ((int64_t)65536 * 48)) expected = (int64_t)65536 * 48;
    font->cellsUsed = 48;  // offset 0 means no glyph; its 48 bytes are the clear half of a narrow glyph
    int ok = growCells(font, expected);
    if (ok) memset(font->cells, 0, 48);
    char line[128];
    int32_t length;
    while (ok && (length = nextLine(&reader, line, sizeof line)) >= 0)
        ok = takeGlyphLine(font, line, length);
    close(reader.fd);
    if (!ok || reader.failed) {
        unifontFree(font);
        memset(font->index, 0, sizeof font->index);
        return 0;
    }
    // The block shrunk to the glyphs it holds.
    if (uint8_t* cells = (uint8_t*)realloc(font->cells, (size_t)font->cellsUsed)) {
        font->cells = cells;
        font->cellsCapacity = font->cellsUsed;
    }
    if (combiningPath) readCombining(font, combiningPath);
    fillRunCells(font);
    return 1;
}

void unifontFree(Unifont* font) {
    free(font->cells);
    font->cells = nullptr;
    font->cellsUsed = font->cellsCapacity = 0;
    font->glyphs = 0;
}

namespace {

Unifont* installed = nullptr;  // the font read, owned

// Reads the font under the data folder of length n at folder. Returns 1 when it was read.
int readUnder(const char* folder, size_t n) {
    char hexPath[4096], combiningPath[4096];
    if (n == 0 || folder[0] != '/' || n > 3000) return 0;  // the data folders are absolute paths
    snprintf(hexPath, sizeof hexPath, "%.*s/unifont/unifont.hex", (int)n, folder);
    snprintf(combiningPath, sizeof combiningPath, "%.*s/unifont/plane00-combining.txt", (int)n, folder);
    if (access(hexPath, R_OK) != 0) return 0;
    Unifont* font = (Unifont*)calloc(1, sizeof(Unifont));
    if (!font) return 0;
    if (!unifontRead(font, hexPath, combiningPath)) {
        free(font);
        return 0;
    }
    installed = font;
    unifontFound = font;
    return 1;
}

}  // namespace

const Unifont* unifontFound = nullptr;
int unifontLookedFor = 0;

const Unifont* findInstalledUnifont() {
    if (unifontLookedFor) return unifontFound;
    unifontLookedFor = 1;
    const char* dirs = getenv("XDG_DATA_DIRS");
    if (!dirs || !*dirs) dirs = "/usr/local/share:/usr/share";
    for (const char* at = dirs;;) {
        const char* end = strchr(at, ':');
        const size_t n = end ? (size_t)(end - at) : strlen(at);
        if (readUnder(at, n)) break;
        if (!end) break;
        at = end + 1;
    }
    return installed;
}

void forgetInstalledUnifont() {
    if (installed) {
        unifontFree(installed);
        free(installed);
    }
    installed = nullptr;
    unifontFound = nullptr;
    unifontLookedFor = 0;
}
