// Following and reloading: measuring a view's file again (growth, truncation, another file under its
// path), taking a stream's progress, and moving the page so that a new end is shown.
#include "view/follow.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "view/dump_line.h"
#include "view/navigation.h"
#include "content/io.h"
#include "content/scanners.h"
#include "content/stream.h"
#include "content/utf8.h"

// A pass that reads a stream on looks at its progress this often.
static const long StreamPollMs = 5;

int needsWakeUps(const FileView* view) { return view->following || view->stream != nullptr; }

// 1 when the page shows the last byte of the content (or there is none).
static int pageShowsEnd(FileView* view) {
    return pageSpan(view, +1, 1) >= view->length - view->position;
}

// The page whose last row shows the content's last line (for a text that ends with a line feed, the
// line that it ends), as a terminal shows the end of a growing log; from the start when the content
// is shorter than a page.
static void putEndAtBottom(FileView* view) {
    const int64_t length = view->length;
    if (length <= 0 || view->rows <= 0) {
        view->position = 0;
        return;
    }
    if (view->mode == TEXT && view->isText) {
        int64_t last = length - 1;
        if (readByte(view, last) == '\n') last--;
        view->position = last >= 0 ? findByteBackward(view, last, '\n') + 1 : 0;
        for (int32_t row = 1; row < view->rows && view->position > 0; row++) lineStep(view, -1);
        if (view->position < 0) view->position = 0;
        return;
    }
    int64_t perRow = view->mode == TEXT ? view->columns : bytesPerLine(view);
    int32_t pageRows = view->mode == TEXT ? view->rows : view->rows - 1;  // a dump's header takes a row
    if (perRow <= 0 || pageRows <= 0) return;
    int64_t lastRow = (length - 1) / perRow * perRow;
    int64_t top = lastRow - (int64_t)(pageRows - 1) * perRow;
    if (view->mode == TEXT) top = length - (int64_t)pageRows * perRow;  // rows start where the page does
    view->position = top > 0 ? top : 0;
}

// After growth: when the new end is no longer on the page, the page moves by as many lines as it
// takes to show the newest line at its bottom (a page of new lines and more: straight to the end).
static void showNewEnd(FileView* view) {
    int32_t fast = view->fast;
    view->fast = 0;
    if (!pageShowsEnd(view)) putEndAtBottom(view);
    if (view->mode == TEXT && view->isText && view->length > 0 && view->position >= view->length - 1 &&
        readByte(view, view->length - 1) == '\n')
        view->position = findByteBackward(view, view->length - 2, '\n') + 1;  // the last line's start
    view->fast = fast;
}

// The content grew to length: the window is loaded afresh (its end may hold zeros that are bytes
// now), and a followed page that showed the old end shows the new one.
static void takeGrowth(FileView* view, int64_t length) {
    int showedEnd = pageShowsEnd(view);
    if (view->windowStart >= 0 && view->length - view->windowStart < WindowSize) {
        view->windowStart = NoWindow;
        view->windowFill = 0;
    }
    setContentLength(view, length);
    if (view->following && showedEnd) showNewEnd(view);
}

// 1 when bytes from..to - 1 of the view's file hold a byte that makes a content binary (as the
// classification at an opening finds it); 0 when they hold none; -1 when a read was given up
// (content/io.h), and nothing is known. Bytes that cannot be read are no byte of either kind, as at
// an opening: the bytes after them are looked at all the same, and the first of them is the view's
// read error, as a page's would be.
static int grewBinary(FileView* view, int64_t from, int64_t to) {
    uint8_t bytes[16384];
    while (from < to) {
        int64_t want = to - from < (int64_t)sizeof bytes ? to - from : (int64_t)sizeof bytes;
        UnreadablePieces bad;
        int64_t got = readPieces(view->fd, bytes, want, from, &bad);
        if (got < 0) return -1;
        if (bad.count) noteReadError(view, bad.start[0], bad.error);
        if (got == 0) return 0;  // shorter now than it was measured
        if (firstNonText(bytes, got) < got) return 1;  // UnreadableFill is no such byte
        from += got;
    }
    return 0;
}

// The stream's progress: new bytes, binary bytes, the end or a stop.
static void takeProgress(FileView* view, FollowResult* result) {
    StreamProgress progress;
    streamProgress(view->stream, &progress);
    if (progress.format != CompressionNone) {
        if (view->compression != progress.format) result->changed = 1;
        view->compression = progress.format;
        if (view->compressedSize < progress.inputRead) view->compressedSize = progress.inputRead;
    }
    if (progress.sawBinary && view->isText) {
        view->isText = 0;
        result->changed = 1;
    }
    if (progress.copied > view->length) {
        const int first = view->length == 0;
        takeGrowth(view, progress.copied);
        result->changed = 1;
        // The first bytes are the stream's first window: UTF-8 is decided on them, as at an opening.
        int64_t count = 0;
        const uint8_t* bytes = first ? bytesFrom(view, 0, &count) : nullptr;
        if (bytes) view->utf8 = view->isText && looksLikeUtf8(bytes, count);
    }
    if (view->pendingPosition >= 0 && (view->pendingPosition < view->length || progress.ended)) {
        view->position = view->pendingPosition;
        view->pendingPosition = -1;
        clampPosition(view);
        result->changed = 1;
    }
    if (!progress.ended) return;
    closeStream(view->stream);
    view->stream = nullptr;
    if (!view->reopenable) view->following = 0;  // standard input is followed until it ends
    result->changed = 1;
    if (progress.error || progress.decodeFailed) {
        result->stopped = 1;
        result->error = progress.error;
        result->stoppedAfter = progress.copied;
        result->decoding = view->compression != CompressionNone;
        snprintf(result->reason, sizeof result->reason, "%s", progress.reason);
    }
}

// Opens the path again into the view, keeping its mode, its following and, where it still lies
// inside, its position (clamped otherwise). atEnd (a followed file whose page showed its end): the
// new file is shown from its start, or from where End puts it when its end lies past the first
// page. Returns 1, or -1 with errno set when the path cannot be opened (the view unchanged).
static int reopenPath(FileView* view, int atEnd) {
    ContentInfo info;
    int fd = openContent(view->path, &info);
    if (fd < 0) return -1;
    const int64_t position = view->position;
    const int32_t following = view->following;
    char path[PathSize];
    memcpy(path, view->path, sizeof path);
    if (!adoptFile(view, fd, &info, path)) return -1;
    view->following = following;
    if (atEnd && following) {
        view->position = 0;
        showNewEnd(view);
    } else {
        view->position = position;
        // A copy still arriving (a decoded file) shows the position once it has come that far.
        if (view->stream && position >= view->length) {
            view->pendingPosition = position;
            streamNeed(view->stream, position + WindowSize);  // the copy reads on that far
        }
        clampPosition(view);
    }
    return 1;
}

// A followed file whose content is a copy made when it was opened (its size read as 0, say) is
// opened again once its path shows a file with a size that can be trusted.
static int copyOutgrown(FileView* view, const struct stat* st) {
    if (!view->contentIsCopy || view->stream || st->st_size <= 0) return 0;
    int probe = open(view->path, O_PATH | O_CLOEXEC);
    if (probe < 0) return 0;
    int pseudo = onPseudoFileSystem(probe);
    close(probe);
    return !pseudo;
}

void followView(FileView* view, FollowResult* result) {
    result->changed = result->stopped = result->error = result->decoding = 0;
    result->stoppedAfter = 0;
    result->notice = nullptr;
    result->reason[0] = 0;
    if (view->stream) {
        takeProgress(view, result);
        return;
    }
    if (!view->following || view->fd < 0 || view->windowStart == InMemoryText) return;
    struct stat st;
    if (view->reopenable && stat(view->path, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        int renamed = (uint64_t)st.st_dev != view->fileDevice || (uint64_t)st.st_ino != view->fileInode;
        if (renamed || copyOutgrown(view, &st)) {
            int showedEnd = pageShowsEnd(view);
            if (reopenPath(view, showedEnd) > 0) {
                result->changed = 1;
                if (renamed) result->notice = "File replaced";
            }
            return;
        }
    }
    if (view->contentIsCopy) return;  // the copy holds what the stream gave
    int64_t size = measureContent(view->fd);
    if (size > view->length) {
        // A text that grew by a binary byte is binary now, as a fresh open classifies it. When the
        // new bytes' read was given up, the growth is taken at a later wake-up.
        const int binary = view->isText ? grewBinary(view, view->length, size) : 0;
        if (binary < 0) return;
        if (binary) view->isText = 0;
        takeGrowth(view, size);
        result->changed = 1;
    } else if (size >= 0 && size < view->length && noticeShrink(view)) {
        // Cut short (a log emptied, say): the rest of it is shown as its end, and what comes next.
        putEndAtBottom(view);
        result->changed = 1;
        result->notice = "File truncated";
    }
}

int toggleFollow(FileView* view) {
    if (view->isInternal || view->windowStart == InMemoryText || view->fd < 0) return 0;
    if (view->compression != CompressionNone && view->reopenable) return -1;
    view->following = !view->following;
    if (view->stream) streamReadOn(view->stream, view->following);
    if (view->following) putEndAtBottom(view);
    return 1;
}

int readStreamToEnd(FileView* view, ScanProgress progress, void* context) {
    if (!view->stream) return 1;
    streamReadOn(view->stream, 1);
    for (;;) {
        StreamProgress now;
        streamProgress(view->stream, &now);
        if (now.copied > view->length) takeGrowth(view, now.copied);
        if (now.ended) return 1;
        int32_t percent = now.spaceLimit > 0 ? (int32_t)((double)now.copied * 100.0 / (double)now.spaceLimit) : 0;
        if (progress && !progress(context, percent > 100 ? 100 : percent)) {
            // Reading stops where it stands: the copy goes no further than the view needs.
            if (!view->following) streamReadOn(view->stream, 0);
            return 0;
        }
        timespec pause = {0, StreamPollMs * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

int switchDecoding(FileView* view) {
    if (view->isInternal || view->windowStart == InMemoryText || view->fd < 0) return 0;
    if (view->compression == CompressionNone && !view->showRaw) return 0;
    if (!view->reopenable) {
        errno = ESPIPE;
        return -1;
    }
    view->showRaw = !view->showRaw;
    if (reopenPath(view, 0) < 0) {
        int error = errno;
        view->showRaw = !view->showRaw;
        errno = error;
        return -1;
    }
    return 1;
}

int reloadView(FileView* view) {
    if (view->isInternal || view->windowStart == InMemoryText || view->fd < 0 || view->stream) return 0;
    if (view->reopenable) return reopenPath(view, 0);
    if (view->contentIsCopy) return 0;  // a pipe cannot be read again
    // Standard input that is a file: measured and classified again through its descriptor.
    struct stat st;
    int fd = fcntl(view->fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    ContentInfo info;
    memset(&info, 0, sizeof info);
    info.size = measureContent(fd);
    if (info.size < 0) info.size = 0;
    info.device = (uint64_t)st.st_dev;
    info.inode = (uint64_t)st.st_ino;
    info.isBlock = S_ISBLK(st.st_mode) ? 1 : 0;
    const int64_t position = view->position;
    const int32_t following = view->following;
    char title[PathSize];
    memcpy(title, view->path, sizeof title);
    openDescriptor(view, fd, &info, title);
    view->following = following;
    view->position = position;
    clampPosition(view);
    return 1;
}
