// quillark --diff: opens both files, aligns them (or compares them at equal offsets) and prints each
// hunk as it is found, so that its memory stays flat whatever the files' sizes.
#include "app/diff_command.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "view/alignment.h"
#include "content/io.h"

namespace {

struct DiffOutput {
    FILE* out;
    int64_t hunks;
    int terminal;        // standard error is a terminal: the progress is shown there
    int32_t shown;       // the percentage shown last, or -1
};

int printHunk(void* context, const AlignHunk* h) {
    DiffOutput* d = (DiffOutput*)context;
    d->hunks++;
    return fprintf(d->out, "%08llX %llX %08llX %llX\n", (unsigned long long)h->x, (unsigned long long)h->xLength,
                   (unsigned long long)h->y, (unsigned long long)h->yLength) > 0;
}

int showProgress(void* context, int32_t percent) {
    DiffOutput* d = (DiffOutput*)context;
    if (d->terminal && percent != d->shown && percent >= 0 && percent <= 100) {
        d->shown = percent;
        fprintf(stderr, "\rAligning %d%%", (int)percent);
        fflush(stderr);
    }
    return 1;
}

}  // namespace

int runDiff(const char* pathX, const char* pathY, int sameOffset, FILE* out) {
    const char* paths[2] = {pathX, pathY};
    int fds[2] = {-1, -1};
    int64_t sizes[2] = {0, 0};
    for (int k = 0; k < 2; k++) {
        fds[k] = openContent(paths[k], &sizes[k]);
        if (fds[k] < 0) {
            fprintf(stderr, "quillark: cannot open %s: %s\n", paths[k], openErrorText(errno));
            if (k == 1) close(fds[0]);
            return 2;
        }
    }
    ScanSource x = {nullptr, fds[0], sizes[0]}, y = {nullptr, fds[1], sizes[1]};
    DiffOutput d = {out, 0, isatty(2), -1};
    int failed = 0;
    AlignReadError readError;
    if (sameOffset) {
        failed = sameOffsetHunks(x, y, printHunk, &d, showProgress, &d, &readError) < 0;
    } else {
        Alignment a;
        alignmentBegin(&a, x, y, printHunk, &d);
        failed = alignmentExtend(&a, -1, -1, showProgress, &d) != AlignFinished;
        readError = a.readError;
        alignmentEnd(&a);
    }
    if (d.shown >= 0) fprintf(stderr, "\r              \r");
    close(fds[0]);
    close(fds[1]);
    if (fflush(out) != 0 || ferror(out)) {
        fprintf(stderr, "quillark: cannot write the differences: %s\n", strerror(errno));
        return 2;
    }
    if (failed && readError.side >= 0) {
        // A byte that could not be read is never taken for equal: the differences cannot be told.
        fprintf(stderr, "quillark: cannot read %s: %s\n", paths[readError.side],
                readError.error ? strerror(readError.error) : "the file is shorter than it was");
        return 2;
    }
    if (failed) {
        fprintf(stderr, "quillark: cannot compare %s and %s: %s\n", pathX, pathY, strerror(ENOMEM));
        return 2;
    }
    return d.hunks > 0 ? 1 : 0;
}
