// The Content record: construction and closing, the 64 KiB window behind readByte (read through the
// descriptor the content keeps open for as long as it is shown), contiguous bytes, the byte searches
// and their memos.
//
// Sections:
//   1. Construction and closing
//   2. The window: loading, readByte, contiguous bytes
//   3. Byte searches and their memos
#include "content/content.h"
#include "content/stream.h"
#include "canvas/contract.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// ---------------------------------------------------------------------------------------------
// 1. Construction and closing

Content::Content() {
    buffer = nullptr;
    spare = nullptr;
    bufferSize = 0;
    windowStart = NoWindow;
    windowFill = 0;
    length = 0;
    memset(path, 0, sizeof path);
    isText = 0;
    utf8 = 0;
    memset(&forwardMemo, 0, sizeof forwardMemo);
    memset(&backwardMemo, 0, sizeof backwardMemo);
    fd = -1;
    fileDevice = fileInode = 0;
    reopenable = 0;
    following = 0;
    stream = nullptr;
    contentIsCopy = 0;
    changed = nullptr;
    windowUnreadable = 0;
    memset(unreadableFrom, 0, sizeof unreadableFrom);
    readError = 0;
    readErrorAt = 0;
    generation = 0;
    compression = CompressionNone;
    compressedSize = 0;
}

Content::~Content() {
    closeContent(this);
    free(buffer);
    free(spare);
}

void closeContent(Content* content) {
    if (content->stream) {
        closeStream(content->stream);
        content->stream = nullptr;
    }
    if (content->fd >= 0) close(content->fd);
    content->fd = -1;
    content->following = 0;
    content->windowUnreadable = 0;
    content->readError = 0;
    content->readErrorAt = 0;
    content->generation++;
    content->compression = CompressionNone;
    content->compressedSize = 0;
}

// The block reads of long byte searches go through this one buffer, shared by all contents.
alignas(64) static uint8_t scratch[BlockSize];
static_assert(BlockSize / ReadPiece + 2 <= MaxUnreadablePieces, "a block's pieces fit the list");

// The content becomes empty: a 1-byte buffer holding a NUL, length 0. The other fields stay.
static void emptyContent(Content* content) {
    free(content->buffer);
    content->buffer = (uint8_t*)malloc(1);
    content->bufferSize = content->buffer ? 1 : 0;
    if (content->buffer) content->buffer[0] = 0;
    content->length = 0;
    content->windowFill = 0;
    content->generation++;
    if (content->changed) content->changed(content);
}

// ---------------------------------------------------------------------------------------------
// 2. The window

// The start of the window that serves pos: 0 in the first 64 KiB; further on a multiple of 32,768
// that puts pos 32,768 to 65,535 bytes into the window.
static int64_t windowStartFor(int64_t pos) {
    int64_t base = pos & ~(int64_t)(WindowSize - 1);
    if (base == 0) return 0;
    return pos < base + WindowSize / 2 ? base - WindowSize / 2 : base;
}

// The content ends at size, before its length: the window is let go and changed is called.
static void shrinkContent(Content* content, int64_t size) {
    content->length = size;
    content->windowStart = NoWindow;  // the loaded window may hold bytes the file no longer has
    content->windowFill = 0;
    content->generation++;
    if (content->changed) content->changed(content);
}

int noticeShrink(Content* content) {
    if (content->windowStart == InMemoryText || content->fd < 0) return 0;
    // The status the system holds: on the thread that draws the frames, a status asked of a stalled
    // network file system would wait as long as a read, and no reader thread asks it.
    int64_t size = measureContentHeld(content->fd);
    if (size < 0 || size >= content->length) return 0;
    shrinkContent(content, size);
    return 1;
}

// Loads the window that serves pos (0 <= pos < length) through the content's descriptor, after
// measuring the file again from the status the system holds (a file that shrank shrinks the content
// first); a read that ends before the content's length shrinks it too. Bytes past what the read
// returned are 0. Returns 1 when loaded; 0 when pos is no longer inside the content, or when nothing
// is open or there is no memory, and then the content is empty with windowStart 0; 0 when the read
// was given up, or not made since the thread's reads are given up, each counted in readsGivenUp.
static int loadWindow(Content* content, int64_t pos) {
    if (readsGivenUp()) {  // the frame's reads were given up: none is made until it ends
        countReadGivenUp();
        return 0;
    }
    if (content->fd < 0) {
        emptyContent(content);
        content->windowStart = 0;
        return 0;
    }
    noticeShrink(content);
    if (pos < 0 || pos >= content->length) return 0;
    if (content->bufferSize != WindowSize + 1) {
        free(content->buffer);
        content->buffer = (uint8_t*)malloc(WindowSize + 1);
        content->bufferSize = content->buffer ? WindowSize + 1 : 0;
    }
    if (!content->spare) content->spare = (uint8_t*)malloc(WindowSize + 1);
    if (!content->buffer || !content->spare) {
        emptyContent(content);
        content->windowStart = 0;
        return 0;
    }
    int64_t start = windowStartFor(pos);
    if (content->stream) streamNeed(content->stream, start + WindowSize);  // the copy reads ahead of it
    // The window is read into the spare buffer, so that a read given up leaves the loaded one as it
    // was.
    UnreadablePieces bad;
    int64_t fill = readPieces(content->fd, content->spare, WindowSize, start, &bad);
    if (fill < 0) return 0;
    // A read that ends before the content's length found the file's end there, whatever its status
    // said: the bytes after it are no longer the file's.
    if (fill < (content->length - start < WindowSize ? content->length - start : WindowSize)) {
        shrinkContent(content, start + fill);
        return holdPosition(content, pos);  // (changed may have loaded a window meanwhile)
    }
    uint8_t* loaded = content->spare;
    content->spare = content->buffer;
    content->buffer = loaded;
    memset(content->buffer + fill, 0, (size_t)(WindowSize + 1 - fill));
    // The window holds pos, inside the content, and what was read of the file.
    QK_EXPECT(start >= 0 && start <= pos && pos - start < WindowSize && pos < content->length && fill >= 0 &&
              fill <= WindowSize);
    content->windowStart = start;
    content->windowFill = fill;
    content->windowUnreadable = 0;
    // Each run, piece by piece: unreadable from its start to the end of each piece it reaches.
    for (int32_t i = 0; i < bad.count; i++)
        for (int64_t k = bad.start[i] - start; k < bad.end[i] - start; k = (k / ReadPiece + 1) * ReadPiece) {
            int32_t piece = (int32_t)(k / ReadPiece);
            content->windowUnreadable |= 1u << piece;
            content->unreadableFrom[piece] = (int32_t)(k % ReadPiece);
        }
    if (bad.count) noteReadError(content, bad.start[0], bad.error);
    return 1;
}

void noteReadError(Content* content, int64_t offset, int32_t error) {
    if (!content->readError || offset < content->readErrorAt) {
        content->readErrorAt = offset;
        content->readError = error;
    }
}

int unreadableAt(Content* content, int64_t pos) {
    if (!content->readError || content->windowStart == InMemoryText) return 0;
    if (!holdPosition(content, pos)) return 0;
    int64_t k = pos - content->windowStart;
    int32_t piece = (int32_t)(k / ReadPiece);
    return (content->windowUnreadable >> piece & 1) && k % ReadPiece >= content->unreadableFrom[piece];
}

int64_t firstUnreadable(Content* content, int64_t from, int64_t to) {
    if (!content->readError || content->windowStart == InMemoryText) return -1;
    if (from < 0) from = 0;
    if (to > content->length) to = content->length;
    // Piece by piece: an unreadable run of a piece reaches to its end.
    for (int64_t p = from; p < to;) {
        if (!holdPosition(content, p)) return -1;
        const int64_t k = p - content->windowStart;
        const int32_t piece = (int32_t)(k / ReadPiece);
        const int64_t pieceStart = content->windowStart + (int64_t)piece * ReadPiece;
        if (content->windowUnreadable >> piece & 1) {
            const int64_t bad = pieceStart + content->unreadableFrom[piece];
            if (bad <= p) return p;
            if (bad < to) return bad;
        }
        p = pieceStart + ReadPiece;
    }
    return -1;
}

int64_t firstReadable(Content* content, int64_t from, int64_t to) {
    if (from < 0) from = 0;
    if (to > content->length) to = content->length;
    if (!content->readError || content->windowStart == InMemoryText) return from < to ? from : to;
    for (int64_t p = from; p < to;) {
        if (!holdPosition(content, p)) return to;
        const int64_t k = p - content->windowStart;
        const int32_t piece = (int32_t)(k / ReadPiece);
        const int64_t pieceStart = content->windowStart + (int64_t)piece * ReadPiece;
        if (!(content->windowUnreadable >> piece & 1) || p < pieceStart + content->unreadableFrom[piece]) return p;
        p = pieceStart + ReadPiece;
    }
    return to;
}

int64_t unreadableMap(Content* content, int64_t pos, int64_t count, uint8_t* map) {
    if (!content->readError || content->windowStart == InMemoryText) return 0;
    int64_t found = 0;
    for (int64_t i = 0; i < count; i++) {
        map[i] = (uint8_t)unreadableAt(content, pos + i);
        found += map[i];
    }
    return found;
}

int readByteSlow(Content* content, int64_t pos) {
    if (pos < 0 || pos >= content->length) return 0;
    if (content->windowStart == InMemoryText) return content->buffer ? content->buffer[pos] : 0;
    int64_t k = pos - content->windowStart;
    if (content->windowStart >= 0 && k >= 0 && k < WindowSize) return content->buffer[k];
    if (!loadWindow(content, pos)) return 0;
    return content->buffer[pos - content->windowStart];
}

// Makes sure a window or the in-memory text holds pos. Returns 1 when it does, 0 when pos is
// outside the content or the content vanished.
int holdPosition(Content* content, int64_t pos) {
    if (pos < 0 || pos >= content->length) return 0;
    if (content->windowStart == InMemoryText) return content->buffer != nullptr;
    int64_t k = pos - content->windowStart;
    if (content->windowStart >= 0 && k >= 0 && k < WindowSize) return 1;
    return loadWindow(content, pos);
}

const uint8_t* bytesFrom(Content* content, int64_t pos, int64_t* count) {
    *count = 0;
    if (!holdPosition(content, pos)) return nullptr;
    if (content->windowStart == InMemoryText) {
        *count = content->length - pos;
        return content->buffer + pos;
    }
    const int64_t end = content->length - content->windowStart > WindowSize ? content->windowStart + WindowSize
                                                                            : content->length;
    *count = end - pos;
    return content->buffer + (pos - content->windowStart);
}

const uint8_t* bytesBefore(Content* content, int64_t pos, int64_t* count) {
    *count = 0;
    if (!holdPosition(content, pos)) return nullptr;
    if (content->windowStart == InMemoryText) {
        *count = pos + 1;
        return content->buffer + pos;
    }
    *count = pos - content->windowStart + 1;
    return content->buffer + (pos - content->windowStart);
}

// ---------------------------------------------------------------------------------------------
// 3. Byte searches and their memos

// A search that has not ended within this many bytes of the loaded windows goes on in block reads
// of the file: a long line is skipped at the speed of the reads, not of window loads.
static const int64_t WindowSearch = 2 * WindowSize;

// The first of the n bytes at p that equals value, or also 0 when zeroToo is set; null for none.
static const uint8_t* scanForward(const uint8_t* p, size_t n, int value, int zeroToo) {
    if (!zeroToo || value == 0) return (const uint8_t*)memchr(p, value, n);
    size_t i = 0;
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi8((char)value), zero = _mm_setzero_si128();
    // 64 bytes a step while nothing is found, then the 16 that hold the hit.
    for (; i + 64 <= n; i += 64) {
        __m128i a = _mm_loadu_si128((const __m128i*)(p + i)), b = _mm_loadu_si128((const __m128i*)(p + i + 16));
        __m128i c = _mm_loadu_si128((const __m128i*)(p + i + 32)), d = _mm_loadu_si128((const __m128i*)(p + i + 48));
        __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, wanted), _mm_cmpeq_epi8(a, zero)),
                         _mm_or_si128(_mm_cmpeq_epi8(b, wanted), _mm_cmpeq_epi8(b, zero))),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, wanted), _mm_cmpeq_epi8(c, zero)),
                         _mm_or_si128(_mm_cmpeq_epi8(d, wanted), _mm_cmpeq_epi8(d, zero))));
        if (_mm_movemask_epi8(hits)) break;
    }
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128((const __m128i*)(p + i));
        int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, wanted), _mm_cmpeq_epi8(v, zero)));
        if (mask) return p + i + __builtin_ctz((unsigned)mask);
    }
#endif
    for (; i < n; i++)
        if (p[i] == value || p[i] == 0) return p + i;
    return nullptr;
}

// ---- Search memos ----
// A search's result stays true while the file is unchanged: for a forward search from `from` that
// found r, no byte of interest lies in from..r - 1, so a search from anywhere in from..r finds r
// (and one that found nothing finds nothing from any later start). Backward likewise.

static int sameFile(const SearchMemo* memo, const struct stat* st) {
    return memo->valid && memo->device == (uint64_t)st->st_dev && memo->inode == (uint64_t)st->st_ino &&
           memo->size == (int64_t)st->st_size &&
           memo->modified == (int64_t)st->st_mtim.tv_sec * 1000000000 + st->st_mtim.tv_nsec;
}

static int sameSearch(const SearchMemo* memo, int32_t what) {
    return memo->what == what || (memo->zeroFree && (memo->what & 255) == (what & 255));
}

static void remember(SearchMemo* memo, const struct stat* st, int32_t what, int32_t zeroFree, int64_t from,
                     int64_t to, int64_t result) {
    memo->valid = 1;
    memo->what = what;
    memo->zeroFree = zeroFree;
    memo->from = from;
    memo->to = to;
    memo->result = result;
    memo->device = (uint64_t)st->st_dev;
    memo->inode = (uint64_t)st->st_ino;
    memo->size = (int64_t)st->st_size;
    memo->modified = (int64_t)st->st_mtim.tv_sec * 1000000000 + st->st_mtim.tv_nsec;
}

// The end of the unreadable run of a block read that holds offset, or -1 when the byte at offset
// was read.
static int64_t unreadableRunEnd(const UnreadablePieces* bad, int64_t offset) {
    for (int32_t i = 0; i < bad->count; i++)
        if (offset >= bad->start[i] && offset < bad->end[i]) return bad->end[i];
    return -1;
}

// The same run's first byte, or -1.
static int64_t unreadableRunStart(const UnreadablePieces* bad, int64_t offset) {
    for (int32_t i = 0; i < bad->count; i++)
        if (offset >= bad->start[i] && offset < bad->end[i]) return bad->start[i];
    return -1;
}

// Searches the file from from to to - 1 (within the content) in blocks through the view's
// descriptor, as readByte would read it: bytes the file no longer has are 0. Returns the offset of
// the first byte equal to value (or also 0 when zeroToo is set), or -1.
static int64_t findInBlocksForward(Content* content, int64_t from, int64_t to, int value, int zeroToo) {
    if (readsGivenUp()) {
        countReadGivenUp();
        return -1;
    }
    noticeShrink(content);
    if (to > content->length) to = content->length;
    if (from >= to) return -1;
    const int fd = content->fd;
    if (content->stream) streamNeed(content->stream, to);
    struct stat st;
    const int32_t what = value | (zeroToo ? 256 : 0);
    SearchMemo* memo = &content->forwardMemo;
    int known = fstat(fd, &st) == 0;
    if (known && sameFile(memo, &st) && sameSearch(memo, what) && memo->to == to && memo->from <= from &&
        (memo->result < 0 || from <= memo->result))
        return memo->result;
    const int64_t start = from;
    int64_t found = -1;
    while (from < to) {
        int64_t want = to - from < BlockSize ? to - from : BlockSize;
        UnreadablePieces bad;
        int64_t got = readPieces(fd, scratch, want, from, &bad);
        if (got < 0) return -1;  // given up: nothing found, nothing remembered
        if (bad.count) noteReadError(content, bad.start[0], bad.error);
        const uint8_t* hit = scanForward(scratch, (size_t)got, value, zeroToo);
        // The fill of an unreadable run is no value: the search goes on past the run.
        for (int64_t end; hit && value == UnreadableFill && (end = unreadableRunEnd(&bad, from + (hit - scratch))) >= 0;) {
            const int64_t rest = from + got - end;
            hit = rest > 0 ? scanForward(scratch + (end - from), (size_t)rest, value, zeroToo) : nullptr;
        }
        if (hit) {
            found = from + (hit - scratch);
            break;
        }
        if (got < want) {
            if (value == 0 || zeroToo) found = from + got;  // the bytes the file no longer has are 0
            break;
        }
        from += got;
    }
    if (known) remember(memo, &st, what, 0, start, to, found);
    return found;
}

// The same backward: the last byte equal to value from from down to 0.
static int64_t findInBlocksBackward(Content* content, int64_t from, int value) {
    if (readsGivenUp()) {
        countReadGivenUp();
        return -1;
    }
    noticeShrink(content);
    if (from >= content->length) from = content->length - 1;
    if (from < 0) return -1;
    const int fd = content->fd;
    struct stat st;
    SearchMemo* memo = &content->backwardMemo;
    int known = fstat(fd, &st) == 0;
    if (known && sameFile(memo, &st) && sameSearch(memo, value) && from <= memo->from && from >= memo->result)
        return memo->result;
    const int64_t start0 = from;
    int64_t found = -1;
    while (from >= 0) {
        int64_t start = from + 1 > BlockSize ? from + 1 - BlockSize : 0;
        int64_t want = from + 1 - start;
        UnreadablePieces bad;
        int64_t got = readPieces(fd, scratch, want, start, &bad);
        if (got < 0) return -1;  // given up: nothing found, nothing remembered
        if (bad.count) noteReadError(content, bad.start[0], bad.error);
        memset(scratch + got, 0, (size_t)(want - got));
        const void* hit = memrchr(scratch, value, (size_t)want);
        for (int64_t begin; hit && value == UnreadableFill &&
                            (begin = unreadableRunStart(&bad, start + ((const uint8_t*)hit - scratch))) >= 0;)
            hit = begin > start ? memrchr(scratch, value, (size_t)(begin - start)) : nullptr;
        if (hit) {
            found = start + ((const uint8_t*)hit - scratch);
            break;
        }
        from = start - 1;
    }
    if (known) remember(memo, &st, value, 0, start0, 0, found);
    return found;
}

static int64_t findForward(Content* content, int64_t from, int64_t to, int value, int zeroToo) {
    if (from < 0) from = 0;
    int64_t searched = 0;
    while (from < to) {
        if (searched >= WindowSearch && content->windowStart != InMemoryText)
            return findInBlocksForward(content, from, to, value, zeroToo);
        int64_t count;
        const uint8_t* p = bytesFrom(content, from, &count);
        if (!p) return -1;
        if (count > to - from) count = to - from;
        const uint8_t* hit = scanForward(p, (size_t)count, value, zeroToo);
        if (hit && value == UnreadableFill && unreadableAt(content, from + (hit - p))) {
            // The fill of an unreadable run is no value: on from the end of its piece.
            const int64_t at = from + (hit - p);
            const int64_t end = content->windowStart + ((at - content->windowStart) / ReadPiece + 1) * ReadPiece;
            searched += end - from;
            from = end;
            continue;
        }
        if (hit) return from + (hit - p);
        from += count;
        searched += count;
    }
    return -1;
}

int64_t findByteForward(Content* content, int64_t from, int64_t to, int value) {
    return findForward(content, from, to, value, 0);
}

int64_t findByteOrZeroForward(Content* content, int64_t from, int64_t to, int value) {
    return findForward(content, from, to, value, 1);
}

int64_t findByteBackward(Content* content, int64_t from, int value) {
    if (from >= content->length) from = content->length - 1;
    int64_t searched = 0;
    while (from >= 0) {
        if (searched >= WindowSearch && content->windowStart != InMemoryText)
            return findInBlocksBackward(content, from, value);
        int64_t count;
        const uint8_t* p = bytesBefore(content, from, &count);
        if (!p) return -1;
        const uint8_t* low = p - (count - 1);
        const void* hit = memrchr(low, value, (size_t)count);
        if (hit && value == UnreadableFill && unreadableAt(content, from - (p - (const uint8_t*)hit))) {
            // On from before the unreadable run (it starts within its piece and reaches its end).
            const int64_t at = from - (p - (const uint8_t*)hit);
            const int64_t k = at - content->windowStart;
            const int64_t begin = content->windowStart + k / ReadPiece * ReadPiece + content->unreadableFrom[k / ReadPiece];
            searched += from - begin + 1;
            from = begin - 1;
            continue;
        }
        if (hit) return from - (p - (const uint8_t*)hit);
        from -= count;
        searched += count;
    }
    return -1;
}

void rememberLineFeeds(Content* content, int64_t firstFeed, int64_t lastFeed) {
    struct stat st;
    if (content->fd < 0 || fstat(content->fd, &st) != 0) return;
    remember(&content->forwardMemo, &st, 10, 1, 0, content->length, firstFeed);
    remember(&content->backwardMemo, &st, 10, 1, content->length - 1, 0, lastFeed);
}
