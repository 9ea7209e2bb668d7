// The command line: the window or the headless run, and the program's exit code.
#include "app/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/diff_command.h"
#include "app/options.h"
#include "app/script.h"
#include "app/viewer.h"
#include "canvas/bmp.h"
#include "display/display.h"
#include "display/platform.h"
#include "content/stream.h"

// Writes the last presented frame to path. Returns 1 on success, 0 with errno set on failure.
static int writeLastFrame(const char* path) {
    int32_t width = 0, height = 0;
    const uint32_t* pixels = headlessFrame(&width, &height);
    if (!pixels) {
        errno = ENODATA;  // no frame was presented
        return 0;
    }
    CWin canvas(width, height, const_cast<uint32_t*>(pixels));
    return bmpWriteFile(&canvas, 0, path);
}

// Writes what the last copy put on the headless clipboard (nothing: an empty file) into the new file
// at path, created only where nothing of its name exists and never through a symbolic link, as the
// screenshots are. Returns 1 on success, 0 with errno set (a partly written file is removed).
static int writeClipboard(const char* path) {
    int64_t length = 0;
    const char* text = headlessClipboard(&length);
    int fd;
    do {
        fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return 0;
    int64_t done = 0;
    while (text && done < length) {
        ssize_t n = write(fd, text + done, (size_t)(length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            break;
        }
        done += n;
    }
    int error = errno;
    if (close(fd) != 0 && done == length) {
        error = errno;
        done = -1;
    }
    if (done == length) return 1;
    unlink(path);
    errno = error;
    return 0;
}

int programMain(int argc, char** argv) {
    Options options;
    int code = parseOptions(argc, argv, &options);
    if (code >= 0) return code;
    if (options.diff) return runDiff(options.files[0], options.files[1], options.sameOffset, stdout);

    // Without a FILE, a pipe or a file on standard input is what to view.
    if (options.fileCount == 0 && standardInputViewable()) options.files[options.fileCount++] = "-";

    displaySetWindowScale(options.scale);
    if (options.frameWidth) setWindowedFrameSize(options.frameWidth, options.frameHeight);
    else setWindowedFrameSize(640, 400);
    // SIGINT and SIGTERM end the loop after its frame; the program then exits as a shell reports a
    // signal (128 + its number).
    watchEndingSignals();
    if (!options.headless) {
        displayUsePlatform(&platformSdl);
        keepPositions(!options.noState);
        if (runViewerFiles(options.files, options.fileCount) != 0) {
            fprintf(stderr, "quillark: no display could be opened; use --headless to run without a window\n");
            return 1;
        }
        releaseViews();
        return viewerEndingSignal ? 128 + viewerEndingSignal : 0;
    }

    displayUsePlatform(&platformHeadless);
    headlessReset();
    headlessControl.inputPending = viewerReadingInput;
    headlessControl.skipFrameCopies = options.shot == nullptr;  // only --shot looks at the frame
    char badToken[64];
    if (options.keys && !queueScript(options.keys, badToken)) {
        fprintf(stderr, "quillark: unknown key script token: %s\n", badToken);
        return 2;
    }
    if (runViewerFiles(options.files, options.fileCount) != 0) {
        fprintf(stderr, "quillark: the headless display could not be started\n");
        return 1;
    }
    if (viewerEndingSignal) {
        releaseViews();
        return 128 + viewerEndingSignal;
    }
    int result = viewer.openFailures > 0 || viewer.readErrors > 0 ? 1 : 0;
    for (const FileView* view : viewer.gridViews)  // a read that failed: in classification or statistics too
        if (view && view->readError) result = 1;
    if (options.shot && !writeLastFrame(options.shot)) {
        fprintf(stderr, "quillark: cannot write %s: %s\n", options.shot, strerror(errno));
        result = 1;
    }
    if (options.clipboard && !writeClipboard(options.clipboard)) {
        fprintf(stderr, "quillark: cannot write %s: %s\n", options.clipboard, strerror(errno));
        result = 1;
    }
    if (options.print && !printLastFrame(stdout)) {
        fprintf(stderr, "quillark: cannot write the frame: %s\n", strerror(errno));
        result = 1;
    }
    releaseViews();
    return result;
}
