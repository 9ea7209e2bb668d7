// The 24-bit BMP encoder (canvas -> bytes -> file) and the screenshot's name from the local time.
//
// Sections: sizes; encoding; writing a file; the screenshot name; the screenshot.
#include "canvas/bmp.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

// ---- Sizes ------------------------------------------------------------------------------------
// A negative width or height counts as 0 for the sizes; the viewer's canvases are never so.

namespace {

const size_t HeaderSize = 54;

size_t rowSizeOf(int32_t width) {
    size_t w = width > 0 ? (size_t)width : 0;
    return (w * 3 + 3) & ~(size_t)3;
}

size_t rowsOf(int32_t height) { return height > 0 ? (size_t)height : 0; }

void put16(uint8_t* at, uint32_t value) {
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
    at[2] = (uint8_t)(value >> 16);
    at[3] = (uint8_t)(value >> 24);
}

}  // namespace

size_t bmpFileSize(int32_t width, int32_t height) {
    return HeaderSize + rowSizeOf(width) * rowsOf(height);
}

// ---- Encoding ---------------------------------------------------------------------------------
// The 14-byte file header and the 40-byte information header, then the rows from the bottom canvas
// row up, each pixel as blue, green, red, each row padded with zero bytes to a multiple of 4.

void bmpEncode(const CWin* canvas, int32_t invert, uint8_t* out) {
    const size_t rowSize = rowSizeOf(canvas->width);
    const size_t rows = rowsOf(canvas->height);
    const uint32_t dataSize = (uint32_t)(rowSize * rows);

    memset(out, 0, HeaderSize);
    out[0] = 'B';
    out[1] = 'M';
    put32(out + 2, (uint32_t)HeaderSize + dataSize);
    put32(out + 10, (uint32_t)HeaderSize);
    put32(out + 14, 40);
    put32(out + 18, (uint32_t)canvas->width);
    put32(out + 22, (uint32_t)canvas->height);
    put16(out + 26, 1);
    put16(out + 28, 24);
    put32(out + 34, dataSize);

    const size_t width = canvas->width > 0 ? (size_t)canvas->width : 0;
    const uint8_t flip = invert ? 0xFF : 0x00;
    uint8_t* dst = out + HeaderSize;
    for (size_t r = 0; r < rows; r++) {
        const uint32_t* src = canvas->pixels + (rows - 1 - r) * (size_t)canvas->pitch;
        uint8_t* p = dst;
        for (size_t x = 0; x < width; x++) {
            uint32_t pixel = src[x];
            p[0] = (uint8_t)pixel ^ flip;
            p[1] = (uint8_t)(pixel >> 8) ^ flip;
            p[2] = (uint8_t)(pixel >> 16) ^ flip;
            p += 3;
        }
        for (size_t pad = width * 3; pad < rowSize; pad++) *p++ = 0;
        dst += rowSize;
    }
}

// ---- Writing a file ---------------------------------------------------------------------------
// The whole picture is encoded into memory first and written with one call, so a target that cannot
// be opened leaves no file behind and a failed allocation opens nothing.

// Writes all size bytes to fd. Returns 1, or 0 with errno set.
static int writeAllBytes(int fd, const uint8_t* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return 0;
        }
        done += (size_t)n;
    }
    return 1;
}

int bmpWriteFile(const CWin* canvas, int32_t invert, const char* path) {
    const size_t size = bmpFileSize(canvas->width, canvas->height);
    uint8_t* bytes = (uint8_t*)malloc(size);
    if (bytes == nullptr) {
        errno = ENOMEM;
        return 0;
    }
    bmpEncode(canvas, invert, bytes);
    // A new file beside the target, renamed over it once whole: the target is never left cut short.
    const size_t length = strlen(path);
    char* fresh = (char*)malloc(length + 32);
    int fd = -1;
    for (int attempt = 0; fresh && attempt < 100 && fd < 0; attempt++) {
        timespec t;
        clock_gettime(CLOCK_REALTIME, &t);
        unsigned tag = (unsigned)(t.tv_nsec ^ (t.tv_sec << 20)) ^ (unsigned)getpid() * 2654435761u ^
                       (unsigned)attempt * 40503u;
        snprintf(fresh, length + 32, "%s.new-%08x", path, tag);
        do {
            fd = open(fresh, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST) break;
    }
    int saved = 0;
    int error = fresh ? errno : ENOMEM;
    if (fd >= 0) {
        saved = writeAllBytes(fd, bytes, size);
        error = errno;
        if (close(fd) != 0 && saved) {
            saved = 0;
            error = errno;
        }
        if (saved && rename(fresh, path) != 0) {
            saved = 0;
            error = errno;
        }
        if (!saved) unlink(fresh);
    }
    free(fresh);
    free(bytes);
    errno = error;
    return saved;
}

// ---- The screenshot name ----------------------------------------------------------------------
// asctime's 24 characters and newline, with ':' and every control character or space turned into a
// space: "IMGMon Jan  5 14 03 07 2015 .bmp". A time the local calendar cannot show gives "IMG.bmp".

void screenshotName(char* out, time_t t) {
    char text[32] = "";
    struct tm local;
    if (localtime_r(&t, &local) == nullptr || asctime_r(&local, text) == nullptr) text[0] = 0;
    for (char* c = text; *c; c++)
        if (*c == ':' || (unsigned char)*c <= 32) *c = ' ';
    snprintf(out, 64, "IMG%s.bmp", text);
}

// ---- The screenshot ---------------------------------------------------------------------------
// Two shots in one second, or a name taken by some other file, get the next free number; a name that
// a symbolic link holds counts as taken, so a link planted there is never followed.

namespace {

// The most names tried for one second: the number runs from 2 up to this.
const int LastNumber = 9999;

// The whole BMP into a newly created file. Returns 1 on success; 0 with errno set, the file removed.
int writeNewFile(int fd, const char* name, const uint8_t* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            break;
        }
        done += (size_t)n;
    }
    int error = errno;
    if (close(fd) != 0 && done == size) {
        error = errno;
        done = 0;
    }
    if (done == size) return 1;
    unlink(name);
    errno = error;
    return 0;
}

}  // namespace

int saveScreenshot(const CWin* canvas, int32_t invert, time_t t, char* name) {
    const size_t size = bmpFileSize(canvas->width, canvas->height);
    uint8_t* bytes = (uint8_t*)malloc(size);
    if (bytes == nullptr) {
        errno = ENOMEM;
        return 0;
    }
    bmpEncode(canvas, invert, bytes);
    char base[64];
    screenshotName(base, t);
    const size_t stem = strlen(base) - 4;  // before ".bmp"
    int fd = -1;
    for (int number = 1; number <= LastNumber; number++) {
        if (number == 1)
            snprintf(name, 64, "%s", base);
        else
            snprintf(name, 64, "%.*s %d.bmp", (int)stem, base, number);
        do {
            fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != EEXIST) break;
    }
    int saved = fd >= 0 && writeNewFile(fd, name, bytes, size);
    int error = errno;
    free(bytes);
    errno = error;
    return saved;
}

int writeScreenshot(const CWin* canvas, int32_t invert, char* name) {
    return saveScreenshot(canvas, invert, time(nullptr), name);
}
