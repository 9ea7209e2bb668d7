// View commands: line and page steps in each mode, mode and font changes, the horizontal shift,
// start and end.
//
// In the TEXT mode of a text file the steps look for line feeds with memchr and memrchr over the
// loaded window (findByteForward, findByteBackward), with the same results as walking the content a
// byte at a time.
#include "view/navigation.h"

#include <cstdint>

#include "view/dump_line.h"

static const int LineFeed = 10;

// The bytes of one line outside the text lines: a row of columns in TEXT mode, else the dump line.
static int64_t lineBytes(const FileView* view) {
    return view->mode == TEXT ? view->columns : bytesPerLine(view);
}

static int textLines(const FileView* view) { return view->mode == TEXT && view->isText; }

// position + step (step >= 0) without passing the largest offset; the clamp then brings it within
// the content.
static int64_t stepForward(int64_t position, int64_t step) {
    return position > INT64_MAX - step ? INT64_MAX : position + step;
}

void lineStep(FileView* view, int32_t direction) {
    if (direction == 0) return;
    if (!textLines(view)) {
        int64_t step = lineBytes(view);
        view->position = direction > 0 ? stepForward(view->position, step) : view->position - step;
        return;
    }
    if (direction > 0) {
        // To the byte after the next line feed, or to the end of the content.
        if (view->position >= view->length) return;
        int64_t hit = findByteForward(view, view->position, view->length, LineFeed);
        if (hit >= 0)
            view->position = hit + 1;
        else if (view->length > view->position)
            view->position = view->length;
        return;
    }
    // Back: the byte after the second line feed at or below position - 1, else -1.
    int64_t first = findByteBackward(view, view->position - 1, LineFeed);
    int64_t second = first > 0 ? findByteBackward(view, first - 1, LineFeed) : -1;
    view->position = second >= 0 ? second + 1 : -1;
}

// Forward in a text: the bytes from position up to and including the lines-th line feed, or to the
// end of the content when fewer follow.
static int64_t textSpanForward(FileView* view, int32_t lines) {
    if (view->position >= view->length || lines <= 0) return 0;
    int64_t at = view->position;
    for (int32_t k = 0; k < lines; k++) {
        int64_t hit = findByteForward(view, at, view->length, LineFeed);
        if (hit < 0) {
            if (view->length > at) at = view->length;
            break;
        }
        at = hit + 1;
    }
    return at - view->position;
}

// Back in a text: the bytes from position itself downward are examined until rows line feeds are
// counted or byte 0 is passed. With i the offset below the last byte examined, the new top is i + 2
// when i > 0, else i (0 or -1); the span is position minus the new top.
static int64_t textSpanBack(FileView* view) {
    if (view->position < 0 || view->rows <= 0) return 0;
    int64_t from = view->position;
    int64_t below = -1;  // i: -1 when byte 0 was examined without reaching rows line feeds
    for (int32_t counted = 0; counted < view->rows;) {
        int64_t hit = findByteBackward(view, from, LineFeed);
        if (hit < 0) {
            below = -1;
            break;
        }
        counted++;
        below = hit - 1;
        if (hit == 0) break;
        from = hit - 1;
    }
    int64_t top = below > 0 ? below + 2 : below;
    return view->position - top;
}

int64_t pageSpan(FileView* view, int32_t direction, int32_t extraRows) {
    if (textLines(view))
        return direction > 0 ? textSpanForward(view, view->rows + extraRows - 1) : textSpanBack(view);
    if (view->mode == TEXT) return (int64_t)view->columns * (view->rows + extraRows - 1);
    return lineBytes(view) * (view->rows + extraRows - 2);
}

void pageStep(FileView* view, int32_t direction) {
    if (direction > 0)
        view->position = stepForward(view->position, pageSpan(view, +1, 0));
    else if (direction < 0)
        view->position -= pageSpan(view, -1, 0);
}

void viewCommand(FileView* view, int32_t command) {
    int32_t times = view->fast ? 20 : 1;
    switch (command) {
    case PageUp:
        for (int32_t k = 0; k < times; k++) pageStep(view, -1);
        break;
    case PageDown:
        for (int32_t k = 0; k < times; k++) pageStep(view, +1);
        break;
    case LineUp:
        for (int32_t k = 0; k < times; k++) lineStep(view, -1);
        break;
    case LineDown:
        for (int32_t k = 0; k < times; k++) lineStep(view, +1);
        break;
    case NextMode:
        view->mode = view->mode >= OCT || view->mode < TEXT ? TEXT : (ViewMode)(view->mode + 1);
        break;
    case ToggleFont:
        if (view->canvas.cellHeight == 8)
            layoutView(view, 8, 16);
        else
            layoutView(view, 8, 8);
        break;
    case SmallFont:
        layoutView(view, 4, 6);
        break;
    case ShiftLeft:
        view->hShift -= times;
        if (view->hShift < 0) view->hShift = 0;
        break;
    case ShiftRight:
        view->hShift = view->hShift > INT32_MAX - times ? INT32_MAX : view->hShift + times;
        break;
    case GoHome:
        if (view->fast)
            view->hShift = 0;
        else
            view->position = 0;
        break;
    case GoEnd:
        view->position = view->length - 1;
        break;
    case ByteLeft:
        view->position = view->position > times ? view->position - times : 0;
        break;
    case ByteRight:
        view->position = view->position < view->length - 1 - times ? view->position + times : view->length - 1;
        break;
    default:
        break;
    }
    clampPosition(view);
}
