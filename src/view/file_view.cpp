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
#include "canvas/contract.h"
#include "content/scanners.h"
#include "content/stream.h"
#include "content/utf8.h"
#include "view/byte_profile.h"
#include "view/line_index.h"
#include "view/regex.h"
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

// ---------------------------------------------------------------------------------------------
// 2. Construction, layout and resize

// The content's length changed by itself: the dump lines are fitted to it and the position clamped
// as End clamps it.
static void contentChanged(Content* content) {
    FileView* view = static_cast<FileView*>(content);
    fitDumpLines(view);
    clampPosition(view);
}

FileView::FileView(int32_t width, int32_t height, uint32_t* pixels) : canvas(width, height, pixels) {
    changed = contentChanged;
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
    pageUnreadableAt = -1;
    searchUnreadableAt = -1;
    screenColumns = screenRows = screenSize = 0;
    cursorColumn = cursorRow = 0;
    hShift = 0;
    promptOpen = 0;
    memset(promptText, 0, sizeof promptText);
    promptCursor = 0;
    promptKind = PromptNone;
    promptAnyCase = 0;
    promptUtf8 = 0;
    promptRegex = 0;
    memset(promptMessage, 0, sizeof promptMessage);
    memset(pattern, 0, sizeof pattern);
    memset(patternAny, 0, sizeof patternAny);
    patternLength = 0;
    patternAnyCase = 0;
    patternIsText = 0;
    patternIsUtf8 = 0;
    regex = nullptr;
    matchCount = nullptr;
    lines = nullptr;
    promptNowLine = 0;
    showRaw = 0;
    pendingPosition = -1;
    layoutView(this, 8, 8);
}

FileView::~FileView() {
    regexFree(regex);
    free(matchCount);
    free(lines);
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

// The layout rule of each dump mode: at most maximum bytes a line, and a line of n bytes with
// five-digit offsets fits when columns >= perByte x n + extra.
namespace {
struct LineFit {
    int32_t maximum, perByte, extra;
};
const LineFit binFit = {32, 9, 6};
const LineFit hexFit = {64, 4, 7};
const LineFit decFit = {40, 5, 7};
const LineFit octFit = {64, 4, 7};
}  // namespace

int32_t extraOffsetDigits(int64_t offset) {
    uint64_t v = (uint64_t)offset;
    if (v < 0x100000) return 0;  // five digits or fewer, as most offsets of a page
    int32_t digits = 1;
    while (v >= 16) {
        v >>= 4;
        digits++;
    }
    return digits > 5 ? digits - 5 : 0;
}

// The offset of the last line that a page of n bytes per line can show: the line that holds the
// furthest position (the length itself, where a text's page can rest), and the rows below it.
static int64_t widestOffset(const FileView* view, int32_t n) {
    int64_t last = view->length > 0 ? view->length / n * n : 0;
    int64_t below = view->rows > 2 ? (int64_t)(view->rows - 2) * n : 0;
    return last > INT64_MAX - below ? INT64_MAX : last + below;  // no row's offset passes the largest
}

// The most bytes per line, from the maximum halving down, whose line fits; at least 1, so that
// narrow views still move.
static int32_t fitLine(const FileView* view, const LineFit& line) {
    int32_t n = line.maximum;
    while (n > 1 && (int64_t)view->columns <
                        (int64_t)line.perByte * n + line.extra + extraOffsetDigits(widestOffset(view, n)))
        n /= 2;
    return n;
}

void fitDumpLines(FileView* view) {
    view->binPerLine = fitLine(view, binFit);
    view->hexPerLine = fitLine(view, hexFit);
    view->decPerLine = fitLine(view, decFit);
    view->octPerLine = fitLine(view, octFit);
}

void resizeView(FileView* view, int32_t width, int32_t height, uint32_t* pixels) {
    view->canvas.setSizeAndPixels(width, height, pixels);
    layoutView(view, view->canvas.cellWidth, view->canvas.cellHeight);
}

// ---------------------------------------------------------------------------------------------
// 3. The length and the clamp

void setContentLength(FileView* view, int64_t length) {
    if (length < view->length) view->generation++;  // the bytes past the new end are gone
    view->length = length;
    fitDumpLines(view);
}

static const int LineFeed = 10;

void clampPosition(FileView* view) {
    if (view->position >= view->length) {
        view->position = view->length - 1;
        if (view->isText) {
            // The start of the last line: the last line feed at or before the end, then past the
            // line feeds there (which can reach length when the content ends with line feeds).
            int64_t hit = findByteBackward(view, view->position, LineFeed);
            view->position = hit >= 0 ? hit : 0;
            while (view->position < view->length && readByte(view, view->position) == LineFeed) view->position++;
        }
    }
    if (view->position < 0) view->position = 0;
    QK_EXPECT(view->position >= 0 && view->position <= (view->length > 0 ? view->length : 0));
}

// ---------------------------------------------------------------------------------------------
// 4. Opening and classifying a file

// Classifies the size bytes of the file at fd: a text holds no byte below 32 but TAB, LF and CR.
// The pass stops at the first other byte; bytes the file no longer has read as 0, which is not text.
// A text is read whole, so its first and last line feeds are noted on the way, for the searches to
// come; *utf8 becomes 1 when it is a text and its first window looks like UTF-8. Returns 1 when
// classified, 0 when progress cancelled it.
static int classify(int fd, int64_t size, ScanProgress progress, void* context, ScanClassification* result,
                    int32_t* utf8, LineIndex** lines) {
    ScanSource source = {nullptr, fd, size};
    ScanControl control = {0, 0, progress, context};
    // A text is read whole here: its line feeds are counted by steps on the way, into the line
    // index it starts with (the counts of each step, summed once the pass is done).
    const int64_t steps = size / LineStep;
    LineIndex* index = steps + 2 <= LineIndexMostEntries
                           ? (LineIndex*)calloc(1, sizeof(LineIndex) + (size_t)(steps + 2) * sizeof(int64_t))
                           : nullptr;
    ScanStatus status = scanClassify(&source, &control, result, index ? lineIndexEntries(index) + 1 : nullptr,
                                     LineStep);
    if (status != ScanFinished || result->firstNonText >= 0 || !index) {
        free(index);
        index = nullptr;
    } else {
        index->steps = steps;
        index->capacity = steps + 2;
        int64_t* entries = lineIndexEntries(index);
        for (int64_t k = 1; k <= steps; k++) entries[k] += entries[k - 1];
    }
    *lines = index;
    if (status == ScanCancelled) return 0;
    if (status == ScanFailed) result->firstNonText = 0;  // no memory to read it: shown as binary
    *utf8 = 0;
    if (result->firstNonText < 0) {
        static uint8_t start[WindowSize];
        int32_t error = 0;  // a part of the opening's pass
        int64_t got = scanWatchedRead(fd, start, size < WindowSize ? size : WindowSize, 0, &control, &error);
        if (error == ReadGivenUp) {
            free(index);
            *lines = nullptr;
            return 0;
        }
        *utf8 = looksLikeUtf8(start, got);
    }
    return 1;
}

// Copies title into the content's path field; a title too long for the field is cut (the program's
// own titles fit; a path that does not is refused before it is opened).
static void setTitle(Content* content, const char* title) {
    size_t t = strnlen(title, PathSize - 1);
    memmove(content->path, title, t);
    content->path[t] = 0;
}

// Makes fd (described by info) the view's content under the title, with the classification of its
// bytes; the window, the position and the search memos start afresh.
static void adoptContent(FileView* view, int fd, const ContentInfo* info, const char* title, int32_t reopenable,
                         const ScanClassification* classes, int32_t utf8, LineIndex* lines) {
    closeContent(view);
    free(view->lines);
    view->lines = lines;  // of the content as it is now
    if (lines) lines->generation = view->generation;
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
    if (view->isText) rememberLineFeeds(view, classes->firstFeed, classes->lastFeed);
    if (classes->firstUnreadable >= 0) noteReadError(view, classes->firstUnreadable, classes->readError);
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
        const ScanControl control = {0, 0, progress, context};
        int32_t error = 0;
        const int64_t n = scanWatchedRead(fd, head, sizeof head, 0, &control, &error);
        if (error == ReadGivenUp) {
            close(fd);
            errno = ECANCELED;
            return 0;
        }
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
    LineIndex* lines = nullptr;
    if (!classify(fd, info->size, progress, context, &classes, &utf8, &lines)) {
        close(fd);
        errno = ECANCELED;
        return 0;
    }
    adoptContent(view, fd, info, path, 1, &classes, utf8, lines);
    return 1;
}

int openDescriptor(FileView* view, int fd, const ContentInfo* info, const char* title) {
    ScanClassification classes;
    int32_t utf8 = 0;
    LineIndex* lines = nullptr;
    classify(fd, info->size, nullptr, nullptr, &classes, &utf8, &lines);
    adoptContent(view, fd, info, title, 0, &classes, utf8, lines);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// 4b. Views of streams and of standard input

// A view of a stream is first drawn when its first bytes or its end have come, or after this long.
static const int32_t FirstDataWaitMs = 200;

int openStreamView(FileView* view, int source, const ContentInfo* info, const char* path, int32_t reopenable) {
    int copy = -1;
    // Compressed input is decoded, unless its own bytes are wanted.
    Stream* stream = view->showRaw                          ? openStream(source, &copy)
                     : reopenable && !info->readAsStream ? openDecodingFileStream(source, &copy)
                                                          : openDecodingStream(source, &copy);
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
        struct stat st;
        errno = view->isInternal || fstat(0, &st) != 0 ? ENODEV : notViewableError(st.st_mode);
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
    static char text[PathSize + 384];
    noticeShrink(view);
    ScanCounts counts = {0, 0, ScanNone, 0};
    ScanSource source = {nullptr, view->fd, view->length};
    if (view->windowStart == InMemoryText) source = ScanSource{view->buffer, -1, view->buffer ? view->length : 0};
    else if (view->isInternal || view->fd < 0) source.length = 0;
    if (profile) memset(profile, 0, sizeof *profile);  // a pass that fails shows no pictures, not old ones
    ScanUnreadable unreadable = {0, ScanNone, 0};
    if (view->isText || profile || view->readError) {
        ScanControl control = {0, 0, progress, context};
        ScanStatus status = scanCount(&source, &control, view->isText ? &counts : nullptr, profile, &unreadable);
        if (status == ScanCancelled) return nullptr;
        if (status == ScanFailed) counts = ScanCounts{0, 0, ScanNone, 0};
    }
    // Bytes that could not be read: how many and where the first lies; they are in no count.
    char unread[96] = "";
    if (unreadable.bytes > 0) {
        snprintf(unread, sizeof unread, "Unreadable: %" PRId64 " bytes (first at 0x%05" PRIX64 ")\n", unreadable.bytes,
                 (uint64_t)unreadable.first);
        noteReadError(view, unreadable.first, unreadable.error);
    }
    // A decoded file: what it was decoded from, after the counts of what it decodes to.
    char compressed[64] = "";
    if (view->compression != CompressionNone)
        snprintf(compressed, sizeof compressed, "Compressed: %s, %" PRId64 " bytes\n",
                 compressionName(view->compression), view->compressedSize);
    if (!view->isText) {
        snprintf(text, sizeof text, "File path: %s\nFile type: BIN\nFile size: %" PRId64 "\n%s%s", view->path,
                 view->length, unread, compressed);
        return text;
    }
    char name[64];
    encodingName(&counts, name);
    snprintf(text, sizeof text,
             "File path: %s\nFile type: TEXT\nFile size: %" PRId64 "\nLines: %" PRId64 "\nWords: %" PRId64
             "\nEncoding: %s\n%s%s",
             view->path, view->length, counts.lineFeeds + 1, counts.words, name, unread, compressed);
    return text;
}
