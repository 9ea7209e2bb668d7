// Fuzz target of find next and previous and of the next and previous difference: content built from
// the input, the passes cut into slices of 1 byte to a few kilobytes (at most some 16 a pass), now
// and then on the pool's threads, the difference scans' chunks of 1 to 7 bytes, every result
// checked against a plain byte-by-byte search written here: the sliced pattern passes over a range (in
// memory and through a descriptor), findNext's landing (going round included), the difference scans
// of two descriptors and findDifference of two views of different lengths.
//
// Input: byte 0 any case by the ASCII letters (bit 0) or the code page 437 ones too (bit 1) in the
// range pass (findNext folds both for either bit) and the view's UTF-8 flag (bit 1),
// wildcards (bit 2), a file or an in-memory text for findNext (bit 3), backward (bit 4), a dump mode
// (bit 5), the range pass through the descriptor (bit 6), findDifference from one before (bit 7);
// byte 1 the slice size; byte 2 the workers (255: three, else one); byte 3 the pattern's length,
// then its bytes and (with wildcards) one byte of wildcard places; two bytes each the range's start and end and the view's position; one
// byte the copies of the content; one byte the stride of the bytes the second file changes, one its
// length change (signed); the rest the content.
#include "fuzz_support.h"
#include "view/compare.h"
#include "view/pattern.h"
#include "view/prompt.h"
#include "view/scan.h"
#include "view/search.h"

namespace {

const size_t Limit = 4 * 1024;
uint8_t second[Limit + 256];

// A pattern as the plain search reads it: its bytes, their wildcard flags and the folding table.
struct PlainPattern {
    const uint8_t* bytes;
    const uint8_t* any;
    const uint8_t* fold;
    int64_t length;
};

int matchAt(const PlainPattern* p, const uint8_t* c, int64_t s) {
    for (int64_t j = 0; j < p->length; j++)
        if (!p->any[j] && p->fold[c[s + j]] != p->fold[p->bytes[j]]) return 0;
    return 1;
}

// The first (or last) start s in [from, to) whose match ends by end, or -1.
int64_t plainFind(const PlainPattern* p, const uint8_t* c, int64_t from, int64_t to, int64_t end, int backward) {
    if (from < 0) from = 0;
    int64_t found = -1;
    for (int64_t s = from; s < to && s + p->length <= end; s++) {
        if (!matchAt(p, c, s)) continue;
        found = s;
        if (!backward) break;
    }
    return found;
}

int64_t lineStartOf(const uint8_t* c, int64_t offset) {
    while (offset > 0 && c[offset - 1] != 10) offset--;
    return offset;
}

int differsAt(const uint8_t* a, int64_t lengthA, const uint8_t* b, int64_t lengthB, int64_t i) {
    const int inA = i < lengthA, inB = i < lengthB;
    return inA != inB || (inA && a[i] != b[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in = {data, size};
    const uint8_t flags = in.byte();
    const uint8_t sliceByte = in.byte();
    int64_t slice = sliceByte < 128 ? 1 + sliceByte % 48 : (int64_t)(sliceByte - 127) * 12;
    // Now and then the pool's threads take part: each pass then costs a round of wake-ups.
    const uint8_t workerByte = in.byte();
    const int32_t workers = workerByte == 255 ? 3 : 1;
    size_t k = 1 + in.byte() % 16;
    const uint8_t* patternBytes = in.take(&k);
    const uint8_t wild = flags & 4 ? in.byte() : 0;
    const uint32_t rangeFrom = in.u16(), rangeTo = in.u16(), position = in.u16();
    const uint32_t copies = 1 + in.byte();
    const uint32_t stride = 1 + in.byte();
    const int32_t lengthChange = (int8_t)in.byte();
    size_t n = in.size;
    const uint8_t* bytes = in.take(&n);
    if (k == 0) return 0;
    const int64_t length = (int64_t)fuzzBuildContent(bytes, n, copies, Limit);
    // At most some 16 slices a pass: each slice of a file is a read of its own.
    if (slice < length / 16) slice = length / 16;
    const uint8_t* c = fuzzContent;

    uint8_t any[PatternCapacity] = {};
    for (size_t j = 0; j < k; j++) any[j] = (wild >> (j % 8)) & 1;
    const uint8_t* fold = flags & 2 ? letters437Fold() : flags & 1 ? asciiFold() : exactFold();
    SearchPattern pattern;
    compilePattern(&pattern, patternBytes, any, (int32_t)k, fold);
    const int backward = (flags >> 4) & 1;

    // The views and files are opened with the built-in slices; the searches run in the small ones.
    int64_t secondLength = length + lengthChange;
    if (secondLength < 0) secondLength = 0;
    for (int64_t i = 0; i < secondLength; i++) second[i] = i < length ? c[i] : (uint8_t)(i * 7);
    for (int64_t i = stride - 1; i < secondLength && stride < 256; i += stride) second[i] ^= (uint8_t)(1 + i % 255);
    FileView top(640, 400, nullptr), bottom(640, 400, nullptr);
    static uint8_t first[Limit];
    memcpy(first, c, (size_t)length);
    int opened = fuzzOpenFile(&top, (size_t)length);
    memcpy(fuzzContent, second, (size_t)secondLength);
    opened = opened && fuzzOpenFile(&bottom, (size_t)secondLength, 1);
    memcpy(fuzzContent, first, (size_t)length);
    // findNext's view: the first file, or the content as an in-memory text.
    FileView text(640, 400, nullptr);
    if (!opened || (!(flags & 8) && !fuzzOpenContent(&text, (size_t)length, 0))) return 0;
    FileView& view = flags & 8 ? top : text;
    scanSetDefaults(slice, workers);
    setDifferenceChunk(1 + sliceByte % 7);

    // The sliced pass over a range, in memory and through a descriptor.
    {
        const int64_t from = length > 0 ? rangeFrom % (length + 1) : 0;
        const int64_t to = length > 0 ? rangeTo % (length + 2) : 0;
        const PlainPattern plain = {patternBytes, any, fold, (int64_t)k};
        const int64_t expected = plainFind(&plain, c, from, to, to < length ? to : length, backward);
        ScanSource source = {c, -1, length};
        if (flags & 64) source = ScanSource{nullptr, top.fd, length};
        ScanControl control = {slice, workers, nullptr, nullptr};
        int64_t got = backward ? scanFindBackward(&source, from, to, &pattern, &control)
                               : scanFindForward(&source, from, to, &pattern, &control);
        FUZZ_CHECK(got == expected, "the pass over %lld..%lld in slices of %lld found %lld, the plain search %lld",
                   (long long)from, (long long)to, (long long)slice, (long long)got, (long long)expected);
    }

    // findNext of a view, by the landing rules of its mode.
    view.mode = flags & 32 ? HEX : TEXT;
    view.utf8 = (flags >> 1) & 1;
    setPattern(&view, patternBytes, (int32_t)k, any, flags & 3);
    const int64_t contentLength = view.length;  // an in-memory text ends at its first zero byte
    view.position = contentLength > 0 ? position % contentLength : 0;
    {
        // A byte list: its bytes whatever the UTF-8 flag, any case by both kinds of letters.
        const PlainPattern viewed = {patternBytes, any, flags & 3 ? letters437Fold() : exactFold(), (int64_t)k};
        const int textLines = view.mode == TEXT && view.isText;
        const int64_t p = view.position;
        int64_t split = backward ? p : p + 1;
        if (!backward && textLines) {
            int64_t feed = p;
            while (feed < contentLength && c[feed] != 10) feed++;
            split = feed < contentLength ? feed + 1 : contentLength;
        }
        if (split > contentLength) split = contentLength;
        int64_t found = backward ? plainFind(&viewed, c, 0, split, contentLength, 1)
                                 : plainFind(&viewed, c, split, contentLength, contentLength, 0);
        int32_t expected = found >= 0 ? 1 : 0;
        if (found < 0) {
            found = backward ? plainFind(&viewed, c, split, contentLength, contentLength, 1)
                             : plainFind(&viewed, c, 0, split, contentLength, 0);
            expected = found >= 0 ? FindWrapped : 0;
        }
        const int32_t result = findNext(&view, backward ? -1 : 1, nullptr, nullptr);
        FUZZ_CHECK(result == expected, "findNext from %lld gave %d, expected %d (match at %lld)", (long long)p, result,
                   expected, (long long)found);
        const int64_t landing = found < 0 ? p : textLines ? lineStartOf(c, found) : found;
        FUZZ_CHECK(view.position == landing, "findNext landed at %lld, expected %lld", (long long)view.position,
                   (long long)landing);
    }

    // The differences of the content and a second file that differs at every stride-th byte.
    {
        const int64_t longer = length > secondLength ? length : secondLength;
        const int64_t shorter = length < secondLength ? length : secondLength;
        // The scans over the descriptors: bytes past a file's end read as 0.
        const int64_t from = rangeFrom % (longer + 2), to = rangeTo % (longer + 2);
        int64_t expected = NoDifference;
        for (int64_t i = from; i < to; i++) {
            const uint8_t a = i < length ? first[i] : 0, b = i < secondLength ? second[i] : 0;
            if (a == b) continue;
            expected = i;
            if (!backward) break;
        }
        const int64_t got = backward ? lastDifferenceIn(top.fd, bottom.fd, from, to, nullptr, nullptr)
                                     : firstDifferenceIn(top.fd, bottom.fd, from, to, nullptr, nullptr);
        FUZZ_CHECK(got == expected, "the difference scan of %lld..%lld found %lld, the plain one %lld",
                   (long long)from, (long long)to, (long long)got, (long long)expected);
        // findDifference of the two views: the longer file's tail differs throughout.
        Comparison comparison;
        comparison.top = &top;
        comparison.bottom = &bottom;
        const int64_t at = (int64_t)(position % (longer + 2)) - (flags & 128 ? 1 : 0);
        expected = NoDifference;
        if (backward) {
            for (int64_t i = (at < longer ? at : longer) - 1; i >= 0; i--)
                if (differsAt(first, length, second, secondLength, i)) {
                    expected = i;
                    break;
                }
        } else {
            for (int64_t i = at < 0 ? 0 : at; i < longer; i++)
                if (differsAt(first, length, second, secondLength, i)) {
                    expected = i;
                    break;
                }
        }
        const int64_t difference = findDifference(&comparison, backward ? -1 : 1, at, nullptr, nullptr);
        FUZZ_CHECK(difference == expected, "findDifference from %lld (lengths %lld, %lld) gave %lld, expected %lld",
                   (long long)at, (long long)length, (long long)secondLength, (long long)difference,
                   (long long)expected);
        (void)shorter;
    }
    scanSetDefaults(0, 0);
    setDifferenceChunk(0);
    return 0;
}
