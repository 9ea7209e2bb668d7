// File views: construction and layout, safe opening and classification of files, the 64 KiB window
// behind readByte (read through the descriptor the view keeps open for as long as it shows the file),
// in-memory texts, the statistics text and resizing.
//
// Sections:
//   1. Opening content safely (regular files and block devices only)
//   2. Construction, layout and resize
//   3. The window: loading, readByte, contiguous bytes, byte searches
//   4. Opening and classifying a file; views of streams and of standard input
//   5. In-memory texts
//   6. Statistics
#include "view/file_view.h"
#include "content/scanners.h"
#include "content/stream.h"
#include "content/utf8.h"
#include "view/byte_profile.h"
#include "view/dump_line.h"
#include "view/navigation.h"
#include "view/scan.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// ---------------------------------------------------------------------------------------------
// 1. Opening content safely

// The block reads of long byte searches go through this one buffer, shared by all views.
alignas(64) static uint8_t scratch[BlockSize];

// The content becomes empty: a 1-byte buffer holding a NUL, length 0. The other fields stay.
static void emptyContent(FileView* view) {
    free(view->buffer);
    view->buffer = (uint8_t*)malloc(1);
    view->bufferSize = view->buffer ? 1 : 0;
    if (view->buffer) view->buffer[0] = 0;
    view->length = 0;
    view->windowFill = 0;
    fitDumpLines(view);
}

// ---------------------------------------------------------------------------------------------
// 2. Construction, layout and resize

FileView::FileView(int32_t width, int32_t height, uint32_t* pixels) : canvas(width, height, pixels) {
    position = 0;
    isInternal = 0;
    gridNumber = 0;
    mode = TEXT;
    fast = 0;
    columns = rows = 0;
    binPerLine = hexPerLine = decPerLine = octPerLine = 0;
    screen = nullptr;
    screenExtra = nullptr;
    screenExtraUsed = 0;
    screenColumns = screenRows = screenSize = 0;
    cursorColumn = cursorRow = 0;
    hShift = 0;
    promptOpen = 0;
    memset(promptText, 0, sizeof promptText);
    promptCursor = 0;
    promptKind = PromptNone;
    promptAnyCase = 0;
    memset(pattern, 0, sizeof pattern);
    memset(patternAny, 0, sizeof patternAny);
    patternLength = 0;
    patternAnyCase = 0;
    patternIsText = 0;
    showRaw = 0;
    pendingPosition = -1;
    layoutView(this, 8, 8);
}

FileView::~FileView() {
    free(screen);
    free(screenExtra);
}

void layoutView(FileView* view, int32_t cellWidth, int32_t cellHeight) {
    if (cellWidth < 1) cellWidth = 1;
    if (cellHeight < 1) cellHeight = 1;
    view->canvas.setCellSize(cellWidth, cellHeight);
    view->columns = view->canvas.width / cellWidth;
    view->rows = view->canvas.height / cellHeight - 1;
    fitDumpLines(view);

    int32_t screenColumns = view->canvas.width / cellWidth;
    int32_t screenRows = view->canvas.height / cellHeight;
    if (screenColumns < 0) screenColumns = 0;
    if (screenRows < 0) screenRows = 0;
    int64_t size = (int64_t)screenColumns * screenRows;
    char* screen = (char*)malloc((size_t)size + 1);
    CellExtra* extra = (CellExtra*)calloc((size_t)size + 1, sizeof(CellExtra));
    free(view->screen);
    free(view->screenExtra);
    if (screen && extra) {
        memset(screen, ' ', (size_t)size);
        screen[size] = 0;
    } else {
        free(screen);
        free(extra);
        screen = nullptr;
        extra = nullptr;
        screenColumns = screenRows = 0;
        size = 0;
    }
    view->screen = screen;
    view->screenExtra = extra;
    view->screenExtraUsed = 0;
    view->screenColumns = screenColumns;
    view->screenRows = screenRows;
    view->screenSize = (int32_t)size;
    view->cursorColumn = 0;
    view->cursorRow = 0;
    view->hShift = 0;
}

void resizeView(FileView* view, int32_t width, int32_t height, uint32_t* pixels) {
    view->canvas.setSizeAndPixels(width, height, pixels);
    layoutView(view, view->canvas.cellWidth, view->canvas.cellHeight);
}

// ---------------------------------------------------------------------------------------------
// 3. The window

// The start of the window that serves pos: 0 in the first 64 KiB; further on a multiple of 32,768
// that puts pos 32,768 to 65,535 bytes into the window.
static int64_t windowStartFor(int64_t pos) {
    int64_t base = pos & ~(int64_t)(WindowSize - 1);
    if (base == 0) return 0;
    return pos < base + WindowSize / 2 ? base - WindowSize / 2 : base;
}

void setContentLength(FileView* view, int64_t length) {
    view->length = length;
    fitDumpLines(view);
}

int noticeShrink(FileView* view) {
    if (view->windowStart == InMemoryText || view->isInternal || view->fd < 0) return 0;
    int64_t size = measureContent(view->fd);
    if (size < 0 || size >= view->length) return 0;
    setContentLength(view, size);
    view->windowStart = NoWindow;  // the loaded window may hold bytes the file no longer has
    view->windowFill = 0;
    clampPosition(view);
    return 1;
}

// Loads the window that serves pos (0 <= pos < length) through the view's descriptor, after
// measuring the file again (a file that shrank shrinks the content first). Bytes past what the read
// returned are 0. Returns 1 when loaded; 0 when pos is no longer inside the content, or when nothing
// is open or there is no memory, and then the view is empty with windowStart 0.
static int loadWindow(FileView* view, int64_t pos) {
    if (view->fd < 0) {
        emptyContent(view);
        view->windowStart = 0;
        return 0;
    }
    noticeShrink(view);
    if (pos < 0 || pos >= view->length) return 0;
    if (view->bufferSize != WindowSize + 1) {
        free(view->buffer);
        view->buffer = (uint8_t*)malloc(WindowSize + 1);
        view->bufferSize = view->buffer ? WindowSize + 1 : 0;
    }
    if (!view->buffer) {
        emptyContent(view);
        view->windowStart = 0;
        return 0;
    }
    int64_t start = windowStartFor(pos);
    if (view->stream) streamNeed(view->stream, start + WindowSize);
    int64_t fill = readAt(view->fd, view->buffer, WindowSize, start);
    memset(view->buffer + fill, 0, (size_t)(WindowSize + 1 - fill));
    view->windowStart = start;
    view->windowFill = fill;
    return 1;
}

int readByteSlow(FileView* view, int64_t pos) {
    if (pos < 0 || pos >= view->length) return 0;
    if (view->windowStart == InMemoryText) return view->buffer ? view->buffer[pos] : 0;
    if (view->isInternal) return 0;
    int64_t k = pos - view->windowStart;
    if (view->windowStart >= 0 && k >= 0 && k < WindowSize) return view->buffer[k];
    if (!loadWindow(view, pos)) return 0;
    return view->buffer[pos - view->windowStart];
}

// Makes sure a window or the in-memory text holds pos. Returns 1 when it does, 0 when pos is
// outside the content or the content vanished.
static int holdPosition(FileView* view, int64_t pos) {
    if (pos < 0 || pos >= view->length) return 0;
    if (view->windowStart == InMemoryText) return view->buffer != nullptr;
    if (view->isInternal) return 0;
    int64_t k = pos - view->windowStart;
    if (view->windowStart >= 0 && k >= 0 && k < WindowSize) return 1;
    return loadWindow(view, pos);
}

const uint8_t* bytesFrom(FileView* view, int64_t pos, int64_t* count) {
    *count = 0;
    if (!holdPosition(view, pos)) return nullptr;
    if (view->windowStart == InMemoryText) {
        *count = view->length - pos;
        return view->buffer + pos;
    }
    int64_t end = view->windowStart + WindowSize;
    if (end > view->length) end = view->length;
    *count = end - pos;
    return view->buffer + (pos - view->windowStart);
}

const uint8_t* bytesBefore(FileView* view, int64_t pos, int64_t* count) {
    *count = 0;
    if (!holdPosition(view, pos)) return nullptr;
    if (view->windowStart == InMemoryText) {
        *count = pos + 1;
        return view->buffer + pos;
    }
    *count = pos - view->windowStart + 1;
    return view->buffer + (pos - view->windowStart);
}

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

// Searches the file from from to to - 1 (within the content) in blocks through the view's
// descriptor, as readByte would read it: bytes the file no longer has are 0. Returns the offset of
// the first byte equal to value (or also 0 when zeroToo is set), or -1.
static int64_t findInBlocksForward(FileView* view, int64_t from, int64_t to, int value, int zeroToo) {
    noticeShrink(view);
    if (to > view->length) to = view->length;
    if (from >= to) return -1;
    const int fd = view->fd;
    if (view->stream) streamNeed(view->stream, to);
    struct stat st;
    const int32_t what = value | (zeroToo ? 256 : 0);
    SearchMemo* memo = &view->forwardMemo;
    int known = fstat(fd, &st) == 0;
    if (known && sameFile(memo, &st) && sameSearch(memo, what) && memo->to == to && memo->from <= from &&
        (memo->result < 0 || from <= memo->result))
        return memo->result;
    const int64_t start = from;
    int64_t found = -1;
    while (from < to) {
        int64_t want = to - from < BlockSize ? to - from : BlockSize;
        int64_t got = readAt(fd, scratch, want, from);
        const uint8_t* hit = scanForward(scratch, (size_t)got, value, zeroToo);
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
static int64_t findInBlocksBackward(FileView* view, int64_t from, int value) {
    noticeShrink(view);
    if (from >= view->length) from = view->length - 1;
    if (from < 0) return -1;
    const int fd = view->fd;
    struct stat st;
    SearchMemo* memo = &view->backwardMemo;
    int known = fstat(fd, &st) == 0;
    if (known && sameFile(memo, &st) && sameSearch(memo, value) && from <= memo->from && from >= memo->result)
        return memo->result;
    const int64_t start0 = from;
    int64_t found = -1;
    while (from >= 0) {
        int64_t start = from + 1 > BlockSize ? from + 1 - BlockSize : 0;
        int64_t want = from + 1 - start;
        int64_t got = readAt(fd, scratch, want, start);
        memset(scratch + got, 0, (size_t)(want - got));
        const void* hit = memrchr(scratch, value, (size_t)want);
        if (hit) {
            found = start + ((const uint8_t*)hit - scratch);
            break;
        }
        from = start - 1;
    }
    if (known) remember(memo, &st, value, 0, start0, 0, found);
    return found;
}

static int64_t findForward(FileView* view, int64_t from, int64_t to, int value, int zeroToo) {
    if (from < 0) from = 0;
    int64_t searched = 0;
    while (from < to) {
        if (searched >= WindowSearch && view->windowStart != InMemoryText)
            return findInBlocksForward(view, from, to, value, zeroToo);
        int64_t count;
        const uint8_t* p = bytesFrom(view, from, &count);
        if (!p) return -1;
        if (count > to - from) count = to - from;
        const uint8_t* hit = scanForward(p, (size_t)count, value, zeroToo);
        if (hit) return from + (hit - p);
        from += count;
        searched += count;
    }
    return -1;
}

int64_t findByteForward(FileView* view, int64_t from, int64_t to, int value) {
    return findForward(view, from, to, value, 0);
}

int64_t findByteOrZeroForward(FileView* view, int64_t from, int64_t to, int value) {
    return findForward(view, from, to, value, 1);
}

int64_t findByteBackward(FileView* view, int64_t from, int value) {
    if (from >= view->length) from = view->length - 1;
    int64_t searched = 0;
    while (from >= 0) {
        if (searched >= WindowSearch && view->windowStart != InMemoryText)
            return findInBlocksBackward(view, from, value);
        int64_t count;
        const uint8_t* p = bytesBefore(view, from, &count);
        if (!p) return -1;
        const uint8_t* low = p - (count - 1);
        const void* hit = memrchr(low, value, (size_t)count);
        if (hit) return from - (p - (const uint8_t*)hit);
        from -= count;
        searched += count;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// 4. Opening and classifying a file

// Classifies the size bytes of the file at fd: a text holds no byte below 32 but TAB, LF and CR.
// The pass stops at the first other byte; bytes the file no longer has read as 0, which is not text.
// A text is read whole, so its first and last line feeds are noted on the way, for the searches to
// come; *utf8 becomes 1 when it is a text and its first window looks like UTF-8. Returns 1 when
// classified, 0 when progress cancelled it.
static int classify(int fd, int64_t size, ScanProgress progress, void* context, ScanClassification* result,
                    int32_t* utf8) {
    ScanSource source = {nullptr, fd, size};
    ScanControl control = {0, 0, progress, context};
    ScanStatus status = scanClassify(&source, &control, result);
    if (status == ScanCancelled) return 0;
    if (status == ScanFailed) result->firstNonText = 0;  // no memory to read it: shown as binary
    *utf8 = 0;
    if (result->firstNonText < 0) {
        int64_t got = readAt(fd, scratch, size < WindowSize ? size : WindowSize, 0);
        *utf8 = looksLikeUtf8(scratch, got);
    }
    return 1;
}

// Copies title into the view's path field; a title too long for the field is cut (the program's own
// titles fit; a path that does not is refused before it is opened).
static void setTitle(FileView* view, const char* title) {
    size_t t = strnlen(title, PathSize - 1);
    memmove(view->path, title, t);
    view->path[t] = 0;
}

// Makes fd (described by info) the view's content under the title, with the classification of its
// bytes; the window, the position and the search memos start afresh.
static void adoptContent(FileView* view, int fd, const ContentInfo* info, const char* title, int32_t reopenable,
                         const ScanClassification* classes, int32_t utf8) {
    closeContent(view);
    view->fd = fd;
    view->contentIsCopy = 0;
    view->fileDevice = info->device;
    view->fileInode = info->inode;
    view->reopenable = reopenable;
    setContentLength(view, info->size);
    setTitle(view, title);
    view->forwardMemo.valid = view->backwardMemo.valid = 0;
    view->isText = classes->firstNonText < 0;
    view->utf8 = utf8;
    struct stat st;
    if (view->isText && fstat(fd, &st) == 0) {
        remember(&view->forwardMemo, &st, 10, 1, 0, info->size, classes->firstFeed);
        remember(&view->backwardMemo, &st, 10, 1, info->size - 1, 0, classes->lastFeed);
    }
    view->windowStart = NoWindow;
    view->windowFill = 0;
    view->position = 0;
    view->pendingPosition = -1;
}

int openFile(FileView* view, const char* path, ScanProgress progress, void* context) {
    if (view->isInternal) {
        errno = EPERM;
        return 0;
    }
    ContentInfo info;
    int fd = openContent(path, &info);
    if (fd < 0) return 0;  // the view stays as it was; errno says why
    // Another file is decoded again when it is compressed; a failed open keeps the choice.
    const int32_t raw = view->showRaw;
    view->showRaw = 0;
    int opened = adoptFile(view, fd, &info, path, progress, context);
    if (!opened) view->showRaw = raw;
    return opened;
}

int adoptFile(FileView* view, int fd, const ContentInfo* info, const char* path, ScanProgress progress,
              void* context) {
    if (info->readAsStream) return openStreamView(view, fd, info, path, 1);
    // A compressed regular file is shown as what it decodes to, spooled as a stream is, unless its own
    // bytes were asked for.
    uint8_t head[CompressionSignatureSize];
    CompressionFormat format = CompressionNone;
    if (!view->showRaw && !info->isBlock) {
        ssize_t n = pread(fd, head, sizeof head, 0);
        if (n > 0) format = detectCompression(head, n);
    }
    if (format != CompressionNone) {
        if (!openStreamView(view, fd, info, path, 1)) return 0;
        view->compression = format;
        view->compressedSize = info->size;
        return 1;
    }
    ScanClassification classes;
    int32_t utf8 = 0;
    if (!classify(fd, info->size, progress, context, &classes, &utf8)) {
        close(fd);
        errno = ECANCELED;
        return 0;
    }
    adoptContent(view, fd, info, path, 1, &classes, utf8);
    return 1;
}

int openDescriptor(FileView* view, int fd, const ContentInfo* info, const char* title) {
    ScanClassification classes;
    int32_t utf8 = 0;
    classify(fd, info->size, nullptr, nullptr, &classes, &utf8);
    adoptContent(view, fd, info, title, 0, &classes, utf8);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// 4b. Views of streams and of standard input

// A view of a stream is first drawn when its first bytes or its end have come, or after this long.
static const int32_t FirstDataWaitMs = 200;

int openStreamView(FileView* view, int source, const ContentInfo* info, const char* path, int32_t reopenable) {
    int copy = -1;
    // Compressed input is decoded, unless its own bytes are wanted.
    Stream* stream = view->showRaw ? openStream(source, &copy) : openDecodingStream(source, &copy);
    if (!stream) return 0;
    ContentInfo content = *info;
    content.size = 0;
    openDescriptor(view, copy, &content, path);  // nothing to classify yet: a text of 0 bytes
    view->reopenable = reopenable;
    view->stream = stream;
    view->contentIsCopy = 1;
    waitForFirstData(stream, FirstDataWaitMs);
    return 1;
}

int openStandardInput(FileView* view) {
    if (view->isInternal || !standardInputViewable()) {
        errno = ENODEV;
        return 0;
    }
    int source = fcntl(0, F_DUPFD_CLOEXEC, 0);
    if (source < 0) return 0;
    // Descriptor 0 reads nothing from now on; the view holds the only reader of the input.
    int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0) {
        dup2(nothing, 0);
        close(nothing);
    }
    struct stat st;
    ContentInfo info;
    memset(&info, 0, sizeof info);
    if (fstat(source, &st) == 0) {
        info.device = (uint64_t)st.st_dev;
        info.inode = (uint64_t)st.st_ino;
        info.isBlock = S_ISBLK(st.st_mode) ? 1 : 0;
    }
    // A regular file whose size can be trusted, or a block device, is viewed as it is when standard
    // input stands at its start; the rest is read as a stream from where standard input stands.
    int direct = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
    if (direct) {
        off_t here = lseek(source, 0, SEEK_CUR);
        off_t end = lseek(source, 0, SEEK_END);
        if (here >= 0) lseek(source, here, SEEK_SET);
        direct = here == 0 && (info.isBlock || (end > 0 && !onPseudoFileSystem(source)));
        info.size = end < 0 ? 0 : (int64_t)end;
    }
    // A compressed file is decoded from where standard input stands, as a stream.
    uint8_t head[CompressionSignatureSize];
    off_t here = direct ? lseek(source, 0, SEEK_CUR) : -1;
    ssize_t n = here >= 0 && !info.isBlock ? pread(source, head, sizeof head, here) : 0;
    if (n > 0 && detectCompression(head, n) != CompressionNone) direct = 0;
    if (direct) return openDescriptor(view, source, &info, StandardInputTitle);
    // Read as a pager reads: ReadAhead past the page, on to the end only when asked (End, T...).
    return openStreamView(view, source, &info, StandardInputTitle, 0);
}

// ---------------------------------------------------------------------------------------------
// 5. In-memory texts

int loadText(FileView* view, const char* title, const char* text) {
    size_t n = strlen(text);
    uint8_t* copy = (uint8_t*)malloc(n + 1);
    if (copy) memcpy(copy, text, n + 1);
    setTitle(view, title);
    closeContent(view);
    free(view->buffer);
    view->buffer = copy;
    view->bufferSize = copy ? (int64_t)n + 1 : 0;
    view->windowStart = InMemoryText;
    view->windowFill = 0;
    view->length = copy ? (int64_t)n : 0;
    fitDumpLines(view);
    view->utf8 = copy ? looksLikeUtf8(copy, n < (size_t)WindowSize ? (int64_t)n : WindowSize) : 0;
    if (!copy) return 0;
    view->isText = 1;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// 6. Statistics

// "ASCII", "UTF-8" or "not UTF-8 (first at 0x%05X)" for the counts of a text, into out (64
// characters).
static void encodingName(const ScanCounts* counts, char* out) {
    if (counts->firstNotUtf8 >= 0)
        snprintf(out, 64, "not UTF-8 (first at 0x%05" PRIX64 ")", (uint64_t)counts->firstNotUtf8);
    else
        snprintf(out, 64, "%s", counts->multiByte ? "UTF-8" : "ASCII");
}

const char* fileStatistics(FileView* view, ByteProfile* profile, ScanProgress progress, void* context) {
    static char text[PathSize + 256];
    noticeShrink(view);
    ScanCounts counts = {0, 0, ScanNone, 0};
    ScanSource source = {nullptr, view->fd, view->length};
    if (view->windowStart == InMemoryText) source = ScanSource{view->buffer, -1, view->buffer ? view->length : 0};
    else if (view->isInternal || view->fd < 0) source.length = 0;
    if (profile) memset(profile, 0, sizeof *profile);  // a pass that fails shows no pictures, not old ones
    if (view->isText || profile) {
        ScanControl control = {0, 0, progress, context};
        ScanStatus status = scanCount(&source, &control, view->isText ? &counts : nullptr, profile);
        if (status == ScanCancelled) return nullptr;
        if (status == ScanFailed) counts = ScanCounts{0, 0, ScanNone, 0};
    }
    // A decoded file: what it was decoded from, after the counts of what it decodes to.
    char compressed[64] = "";
    if (view->compression != CompressionNone)
        snprintf(compressed, sizeof compressed, "Compressed: %s, %" PRId64 " bytes\n",
                 compressionName(view->compression), view->compressedSize);
    if (!view->isText) {
        snprintf(text, sizeof text, "File path: %s\nFile type: BIN\nFile size: %" PRId64 "\n%s", view->path,
                 view->length, compressed);
        return text;
    }
    char name[64];
    encodingName(&counts, name);
    snprintf(text, sizeof text,
             "File path: %s\nFile type: TEXT\nFile size: %" PRId64 "\nLines: %" PRId64 "\nWords: %" PRId64
             "\nEncoding: %s\n%s",
             view->path, view->length, counts.lineFeeds + 1, counts.words, name, compressed);
    return text;
}
