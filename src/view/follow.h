// Following and reloading: a view's file measured again at each wake-up of the main loop (growth,
// truncation, a rename that put another file under the path), the progress of a stream taken, and
// the page moved so that a new end is shown.
#pragma once
#include <cstdint>
#include "view/file_view.h"
#include "view/scan.h"

// The main loop wakes this often while a view follows or a stream is read.
const int32_t FollowIntervalMs = 200;

// What one wake-up found.
struct FollowResult {
    int32_t changed;          // what the view shows changed: length, classification, flags, page
    int32_t stopped;          // a stream stopped on an error (not at its end)
    int32_t error;            // ... this one (errno)
    int64_t stoppedAfter;     // ... after this many bytes
    int32_t decoding;         // ... while decoding compressed input
    char reason[128];         // ... the decoder's words for damage or a cut (error is 0 then)
    const char* notice;       // "File truncated" or "File replaced" for a followed file, else null
};

// 1 while the view needs wake-ups: it follows, or a stream still fills it.
int needsWakeUps(const FileView* view);
// One wake-up: a stream's progress is taken (its length grows, isText can turn to 0, it stops
// following when standard input ends); a followed file is measured again by its descriptor and by
// its path. Growth moves the page by lines to keep the newest line at its bottom when it showed the
// old end; a shrink shows the new end at the page's bottom; a path that names another file now is
// opened again.
void followView(FileView* view, FollowResult* result);
// Reads the view's stream on to its end (the copy's end: the input's end, an error, the space
// limit), its length growing as it comes, asking progress (if given) now and then with the share of
// the space limit copied. Returns 1 when the stream has ended (or there is none), 0 when progress
// cancelled it: reading then stops where it stands. The end's message is left to followView.
int readStreamToEnd(FileView* view, ScanProgress progress = nullptr, void* context = nullptr);
// Key T: following on or off; turned on, the page shows the content's last line at its bottom, and
// a stream reads on. Returns 1 when the view can follow (it holds a file or a stream), 0
// when it holds none, -1 when it shows a compressed file decoded (its end is where its decoder
// stopped: it cannot grow).
int toggleFollow(FileView* view);
// Key Z: a compressed file shown decoded is opened again as its own bytes, or shown raw, decoded
// again; the position is kept where it exists (a decoded copy shows it once it has arrived). Returns
// 1 when switched, 0 when the view holds no compressed file, -1 with errno set when it cannot be
// opened again (ESPIPE: compressed standard input, read once).
int switchDecoding(FileView* view);
// Key R: opens the view's path again (new length and classification, the same mode, following and
// position, the position clamped when it is no longer inside); standard input is measured again
// through its descriptor. Returns 1 when reloaded, 0 when there is nothing to reload (a text in
// memory, a stream), -1 with errno set when the path cannot be opened (the view is unchanged).
int reloadView(FileView* view);
