// What the unit fuzz targets share: reading fields from an input, a check that stops the run with a
// message, and views whose content is built from the input (an in-memory text, or a file in memory
// read through its descriptor as any file is, long enough to span several file windows).
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "view/file_view.h"

// A failed check ends the run: libFuzzer keeps the input, a replay fails.
#define FUZZ_CHECK(condition, ...)                                                     \
    do {                                                                               \
        if (!(condition)) {                                                            \
            fprintf(stderr, "fuzz check failed at %s:%d: %s: ", __FILE__, __LINE__, #condition); \
            fprintf(stderr, __VA_ARGS__);                                              \
            fprintf(stderr, "\n");                                                     \
            abort();                                                                   \
        }                                                                              \
    } while (0)

// The fields of an input, read from its front; past its end every field reads as 0.
struct FuzzBytes {
    const uint8_t* data;
    size_t size;

    uint8_t byte() {
        if (size == 0) return 0;
        size--;
        return *data++;
    }
    uint32_t u16() { return (uint32_t)byte() | (uint32_t)byte() << 8; }
    uint32_t u32() { return u16() | u16() << 16; }
    // A value from 0 to count - 1 (count at most 65,536).
    uint32_t pick(uint32_t count) { return count <= 256 ? byte() % count : u16() % count; }
    // The next n bytes (fewer at the end); the reader moves past them.
    const uint8_t* take(size_t* n) {
        if (*n > size) *n = size;
        const uint8_t* p = data;
        data += *n;
        size -= *n;
        return p;
    }
};

// The three character cells of the viewer.
inline void fuzzCell(uint32_t which, int32_t* width, int32_t* height) {
    static const int32_t cells[3][2] = {{8, 8}, {8, 16}, {4, 6}};
    *width = cells[which % 3][0];
    *height = cells[which % 3][1];
}

// The largest content a target builds, and its bytes.
const size_t FuzzContentMax = 3 * WindowSize;
inline uint8_t fuzzContent[FuzzContentMax];

// Builds the content from n input bytes: repeated `copies` times (at least once), at most limit
// (and FuzzContentMax) bytes. Returns its length; the bytes are in fuzzContent.
inline size_t fuzzBuildContent(const uint8_t* bytes, size_t n, uint32_t copies, size_t limit = FuzzContentMax) {
    if (copies < 1) copies = 1;
    if (limit > FuzzContentMax) limit = FuzzContentMax;
    if (n > limit) n = limit;
    size_t length = 0;
    for (uint32_t c = 0; c < copies && n > 0 && length + n <= limit; c++) {
        memcpy(fuzzContent + length, bytes, n);
        length += n;
    }
    return length;
}

// The files in memory the views read, made once a process and rewritten for every run (making and
// closing a file each run was a good part of a run's time): two, for a comparison's two views.
const int FuzzFiles = 2;
inline int fuzzFiles[FuzzFiles] = {-1, -1};

// Opens the length bytes of fuzzContent into the view as a file (file number `which` of the files in
// memory, cut to the length and rewritten, read through a descriptor of its own as any file is).
// Returns 1 on success, 0 when no such file could be made.
inline int fuzzOpenFile(FileView* view, size_t length, int which = 0) {
    int& file = fuzzFiles[which % FuzzFiles];
    if (file < 0) file = memfd_create("quillark-fuzz", MFD_CLOEXEC);
    if (file < 0) return 0;
    if (ftruncate(file, (off_t)length) != 0) return 0;
    if (length > 0 && pwrite(file, fuzzContent, length, 0) != (ssize_t)length) return 0;
    const int fd = dup(file);  // the view owns and closes its descriptor
    if (fd < 0) return 0;
    struct stat st;
    fstat(fd, &st);
    ContentInfo info = {};
    info.size = (int64_t)length;
    info.device = (uint64_t)st.st_dev;
    info.inode = (uint64_t)st.st_ino;
    return openDescriptor(view, fd, &info, "fuzz input");
}

// Opens the content into the view: as a file when asFile is set, else as an in-memory text (the
// bytes up to the first zero byte, as the program's own texts are). Returns 1 on success.
inline int fuzzOpenContent(FileView* view, size_t length, int asFile) {
    if (asFile) return fuzzOpenFile(view, length);
    char* text = (char*)malloc(length + 1);
    if (!text) return 0;
    memcpy(text, fuzzContent, length);
    text[length] = 0;
    int ok = loadText(view, "fuzz text", text);
    free(text);
    return ok;
}
