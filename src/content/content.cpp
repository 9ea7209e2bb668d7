// The Content record: construction, and letting go of what it holds open.
#include "content/content.h"
#include "content/stream.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

Content::Content() {
    buffer = nullptr;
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
    compression = CompressionNone;
    compressedSize = 0;
}

Content::~Content() {
    closeContent(this);
    free(buffer);
}

void closeContent(Content* content) {
    if (content->stream) {
        closeStream(content->stream);
        content->stream = nullptr;
    }
    if (content->fd >= 0) close(content->fd);
    content->fd = -1;
    content->following = 0;
    content->compression = CompressionNone;
    content->compressedSize = 0;
}
