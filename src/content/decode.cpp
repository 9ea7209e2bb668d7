// Decoders of compressed content over zlib, liblzma, libzstd, libbz2 and liblz4. Each format has a
// step that decodes within one stream (a gzip member, an xz stream, a zstd or lz4 frame, a bzip2
// stream); what lies between streams (the next signature, or bytes to ignore) is read here once for
// all of them.
//
// Sections:
//   1. Signatures
//   2. The content checksum of lz4 frames
//   3. The formats' steps
//   4. Streams one after another
#include "content/decode.h"

#include <bzlib.h>
#include <lz4frame.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cassert>
#include <climits>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// 1. Signatures

static const uint8_t GzipSignature[] = {0x1F, 0x8B};
static const uint8_t XzSignature[] = {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00};
static const uint8_t ZstdSignature[] = {0x28, 0xB5, 0x2F, 0xFD};
static const uint8_t Lz4Signature[] = {0x04, 0x22, 0x4D, 0x18};

static int startsWith(const uint8_t* bytes, int64_t count, const uint8_t* signature, int64_t length) {
    return count >= length && memcmp(bytes, signature, (size_t)length) == 0;
}

// zstd and lz4 share the skippable frames' signature: 50 to 5F, then 2A 4D 18.
static int isSkippableFrame(const uint8_t* bytes, int64_t count) {
    return count >= 4 && (bytes[0] & 0xF0) == 0x50 && bytes[1] == 0x2A && bytes[2] == 0x4D && bytes[3] == 0x18;
}

static int isBzip2(const uint8_t* bytes, int64_t count) {
    return count >= 4 && bytes[0] == 'B' && bytes[1] == 'Z' && bytes[2] == 'h' && bytes[3] >= '1' && bytes[3] <= '9';
}

CompressionFormat detectCompression(const uint8_t* bytes, int64_t count) {
    if (startsWith(bytes, count, GzipSignature, sizeof GzipSignature)) return CompressionGzip;
    if (startsWith(bytes, count, XzSignature, sizeof XzSignature)) return CompressionXz;
    if (startsWith(bytes, count, ZstdSignature, sizeof ZstdSignature)) return CompressionZstd;
    if (isBzip2(bytes, count)) return CompressionBzip2;
    if (startsWith(bytes, count, Lz4Signature, sizeof Lz4Signature)) return CompressionLz4;
    return CompressionNone;
}

const char* compressionName(CompressionFormat format) {
    switch (format) {
    case CompressionGzip: return "GZIP";
    case CompressionXz: return "XZ";
    case CompressionZstd: return "ZSTD";
    case CompressionBzip2: return "BZIP2";
    case CompressionLz4: return "LZ4";
    case CompressionNone: break;
    }
    return "";
}

// How many bytes tell whether another stream of format begins here, and whether one does. A zstd
// or lz4 stream may also be a skippable frame, which their libraries step over.
static int64_t nextStreamSignatureSize(CompressionFormat format) {
    switch (format) {
    case CompressionGzip: return (int64_t)sizeof GzipSignature;
    case CompressionXz: return (int64_t)sizeof XzSignature;
    case CompressionLz4: return 5;  // and the frame's flags, which say which checksums it has
    default: return 4;
    }
}

static int beginsStream(CompressionFormat format, const uint8_t* bytes, int64_t count) {
    switch (format) {
    case CompressionGzip: return startsWith(bytes, count, GzipSignature, sizeof GzipSignature);
    case CompressionXz: return startsWith(bytes, count, XzSignature, sizeof XzSignature);
    case CompressionZstd: return startsWith(bytes, count, ZstdSignature, sizeof ZstdSignature) || isSkippableFrame(bytes, count);
    case CompressionBzip2: return isBzip2(bytes, count);
    case CompressionLz4: return startsWith(bytes, count, Lz4Signature, sizeof Lz4Signature) || isSkippableFrame(bytes, count);
    case CompressionNone: break;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// 2. The content checksum of lz4 frames
//
// An lz4 frame may end with the 32-bit xxHash (seed 0) of all it holds. liblz4 computes it with
// code that took a third of the decoding time here, so where a frame has that checksum and no
// checksums of its blocks, the library is told to skip its checks and the sum is taken here instead
// (four lanes of 32-bit words, as the format defines it).

static const uint32_t HashPrime1 = 2654435761u, HashPrime2 = 2246822519u, HashPrime3 = 3266489917u,
                      HashPrime4 = 668265263u, HashPrime5 = 374761393u;

struct ContentHash {
    uint32_t lanes[4];
    uint64_t length;     // bytes hashed so far
    uint8_t pending[16]; // the start of a stripe of 16 bytes not yet whole
    int32_t pendingCount;
};

static uint32_t rotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

static uint32_t readLittle32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint32_t hashRound(uint32_t lane, uint32_t word) {
    lane = rotateLeft(lane + word * HashPrime2, 13) * HashPrime1;
    // Kept in a register of its own: vectorised over the four lanes, without a 32-bit multiply of
    // vectors, the compiler's version takes three times as long.
    __asm__("" : "+r"(lane));
    return lane;
}

static void hashStart(ContentHash* h) {
    h->lanes[0] = HashPrime1 + HashPrime2;
    h->lanes[1] = HashPrime2;
    h->lanes[2] = 0;
    h->lanes[3] = 0u - HashPrime1;
    h->length = 0;
    h->pendingCount = 0;
}

static void hashStripes(ContentHash* h, const uint8_t* p, int64_t stripes) {
    uint32_t a = h->lanes[0], b = h->lanes[1], c = h->lanes[2], d = h->lanes[3];
    for (int64_t i = 0; i < stripes; i++, p += 16) {
        a = hashRound(a, readLittle32(p));
        b = hashRound(b, readLittle32(p + 4));
        c = hashRound(c, readLittle32(p + 8));
        d = hashRound(d, readLittle32(p + 12));
    }
    h->lanes[0] = a, h->lanes[1] = b, h->lanes[2] = c, h->lanes[3] = d;
}

static void hashAdd(ContentHash* h, const uint8_t* p, int64_t count) {
    h->length += (uint64_t)count;
    if (h->pendingCount > 0) {
        int64_t take = 16 - h->pendingCount < count ? 16 - h->pendingCount : count;
        memcpy(h->pending + h->pendingCount, p, (size_t)take);
        h->pendingCount += (int32_t)take;
        p += take;
        count -= take;
        if (h->pendingCount < 16) return;
        hashStripes(h, h->pending, 1);
        h->pendingCount = 0;
    }
    hashStripes(h, p, count / 16);
    p += count / 16 * 16;
    count %= 16;
    memcpy(h->pending, p, (size_t)count);
    h->pendingCount = (int32_t)count;
}

static uint32_t hashDigest(const ContentHash* h) {
    uint32_t x = h->length >= 16 ? rotateLeft(h->lanes[0], 1) + rotateLeft(h->lanes[1], 7) +
                                       rotateLeft(h->lanes[2], 12) + rotateLeft(h->lanes[3], 18)
                                 : HashPrime5;
    x += (uint32_t)h->length;
    int32_t i = 0;
    for (; i + 4 <= h->pendingCount; i += 4) x = rotateLeft(x + readLittle32(h->pending + i) * HashPrime3, 17) * HashPrime4;
    for (; i < h->pendingCount; i++) x = rotateLeft(x + h->pending[i] * HashPrime5, 11) * HashPrime1;
    x ^= x >> 15;
    x *= HashPrime2;
    x ^= x >> 13;
    x *= HashPrime3;
    x ^= x >> 16;
    return x;
}

// ---------------------------------------------------------------------------------------------
// 3. The formats' steps

// The libraries count in unsigned int: a step hands them at most this much of either side.
static const int64_t StepLimit = 1 << 30;

static int64_t limited(int64_t n) { return n < StepLimit ? n : StepLimit; }

enum StepResult { StepGoing, StepStreamEnded, StepFailed };

struct Decoder {
    CompressionFormat format;
    int32_t threads;
    int32_t inStream;        // a stream has begun and not yet ended
    int32_t streamStarted;   // the library's state is set up for the stream in progress
    int32_t stalls;          // steps in a row that used no input and made no output
    DecodeStatus status;
    char error[160];
    z_stream gzip;
    lzma_stream xz;
    ZSTD_DStream* zstd;
    bz_stream bzip2;
    LZ4F_dctx* lz4;
    int32_t lz4OwnCheck;     // this lz4 frame's content checksum is checked here, not by the library
    ContentHash lz4Hash;     // of what the frame has given so far
    uint8_t lz4Tail[4];      // the last four input bytes used: at the frame's end, its checksum
};

// The frame flags of an lz4 frame whose first bytes (count of them) are at bytes: a version of 01,
// and bits for the checksum of each block (0x10) and of the content (0x04).
static const uint8_t Lz4FlagsVersionMask = 0xC0, Lz4FlagsVersion = 0x40, Lz4BlockChecksum = 0x10,
                     Lz4ContentChecksum = 0x04;

// Whether the checksum of the lz4 frame beginning at bytes is to be checked here: a frame (not a
// skippable one) with a content checksum and no block checksums.
static int32_t checkLz4Here(const uint8_t* bytes, int64_t count) {
    if (!startsWith(bytes, count, Lz4Signature, sizeof Lz4Signature) || count < 5) return 0;
    const uint8_t flags = bytes[4];
    return (flags & Lz4FlagsVersionMask) == Lz4FlagsVersion && (flags & Lz4ContentChecksum) &&
           !(flags & Lz4BlockChecksum);
}

// Remembers the last four of the input bytes used so far, with the used bytes of this step.
static void keepLz4Tail(Decoder* d, const uint8_t* in, int64_t used) {
    if (used >= 4) {
        memcpy(d->lz4Tail, in + used - 4, 4);
        return;
    }
    memmove(d->lz4Tail, d->lz4Tail + used, (size_t)(4 - used));
    memcpy(d->lz4Tail + 4 - used, in, (size_t)used);
}

static void fail(Decoder* d, const char* reason) {
    snprintf(d->error, sizeof d->error, "%s", reason && reason[0] ? reason : "corrupt data");
    d->status = DecodeFailed;
}

static const char* lzmaReason(lzma_ret r) {
    switch (r) {
    case LZMA_MEM_ERROR: return "cannot allocate memory";
    case LZMA_MEMLIMIT_ERROR: return "memory usage limit reached";
    case LZMA_FORMAT_ERROR: return "file format not recognized";
    case LZMA_OPTIONS_ERROR: return "unsupported options";
    case LZMA_DATA_ERROR: return "compressed data is corrupt";
    case LZMA_BUF_ERROR: return "unexpected end of input";
    case LZMA_UNSUPPORTED_CHECK: return "unsupported integrity check";
    default: return "internal error";
    }
}

static const char* bzip2Reason(int r) {
    switch (r) {
    case BZ_MEM_ERROR: return "cannot allocate memory";
    case BZ_DATA_ERROR_MAGIC: return "bad magic number";
    case BZ_DATA_ERROR: return "data integrity error";
    default: return "internal error";
    }
}

// Sets the library up for a new stream. Returns 1 on success, 0 on failure (the reason recorded).
static int startStream(Decoder* d) {
    switch (d->format) {
    case CompressionGzip:
        if (d->streamStarted) return inflateReset(&d->gzip) == Z_OK ? 1 : (fail(d, "internal error"), 0);
        memset(&d->gzip, 0, sizeof d->gzip);
        if (inflateInit2(&d->gzip, 15 + 16) != Z_OK) return fail(d, "cannot allocate memory"), 0;
        break;
    case CompressionXz: {
        if (d->streamStarted) lzma_end(&d->xz);
        d->xz = LZMA_STREAM_INIT;
        lzma_mt mt;
        memset(&mt, 0, sizeof mt);
        mt.flags = 0;
        mt.threads = d->threads > 0 ? (uint32_t)d->threads : 1;
        mt.timeout = 0;
        // Blocks are decoded on several threads while their buffers fit this; past it one thread
        // decodes, so the memory stays flat whatever the file's blocks are.
        mt.memlimit_threading = 40u << 20;
        mt.memlimit_stop = UINT64_MAX;
        lzma_ret r = lzma_stream_decoder_mt(&d->xz, &mt);
        if (r != LZMA_OK) return fail(d, lzmaReason(r)), 0;
        break;
    }
    case CompressionZstd:
        if (!d->zstd) d->zstd = ZSTD_createDStream();
        if (!d->zstd) return fail(d, "cannot allocate memory"), 0;
        ZSTD_DCtx_reset(d->zstd, ZSTD_reset_session_only);
        break;
    case CompressionBzip2:
        if (d->streamStarted) BZ2_bzDecompressEnd(&d->bzip2);
        memset(&d->bzip2, 0, sizeof d->bzip2);
        if (BZ2_bzDecompressInit(&d->bzip2, 0, 0) != BZ_OK) return fail(d, "cannot allocate memory"), 0;
        break;
    case CompressionLz4:
        if (!d->lz4 && LZ4F_isError(LZ4F_createDecompressionContext(&d->lz4, LZ4F_VERSION)))
            return fail(d, "cannot allocate memory"), 0;
        LZ4F_resetDecompressionContext(d->lz4);
        hashStart(&d->lz4Hash);
        break;
    case CompressionNone:
        return 0;
    }
    d->streamStarted = 1;
    return 1;
}

// Decodes within the stream in progress. The library sees inputEnded only as the end of its input.
static StepResult step(Decoder* d, const uint8_t* in, int64_t inCount, int32_t inputEnded, uint8_t* out,
                       int64_t room, int64_t* consumed, int64_t* produced) {
    int64_t inStep = limited(inCount), outStep = limited(room);
    *consumed = 0;
    *produced = 0;
    switch (d->format) {
    case CompressionGzip: {
        z_stream* z = &d->gzip;
        z->next_in = (Bytef*)in;
        z->avail_in = (uInt)inStep;
        z->next_out = out;
        z->avail_out = (uInt)outStep;
        int r = inflate(z, Z_NO_FLUSH);
        *consumed = inStep - z->avail_in;
        *produced = outStep - z->avail_out;
        if (r == Z_STREAM_END) return StepStreamEnded;
        if (r == Z_OK) return StepGoing;
        if (r == Z_BUF_ERROR) {
            if (inputEnded && *consumed == inCount && *produced < room) return fail(d, "unexpected end of input"), StepFailed;
            return StepGoing;
        }
        if (r == Z_MEM_ERROR) return fail(d, "cannot allocate memory"), StepFailed;
        if (r == Z_NEED_DICT) return fail(d, "a preset dictionary is needed"), StepFailed;
        return fail(d, z->msg), StepFailed;
    }
    case CompressionXz: {
        lzma_stream* s = &d->xz;
        s->next_in = in;
        s->avail_in = (size_t)inStep;
        s->next_out = out;
        s->avail_out = (size_t)outStep;
        lzma_ret r = lzma_code(s, inputEnded && inStep == inCount ? LZMA_FINISH : LZMA_RUN);
        *consumed = inStep - (int64_t)s->avail_in;
        *produced = outStep - (int64_t)s->avail_out;
        if (r == LZMA_STREAM_END) return StepStreamEnded;
        if (r == LZMA_OK) return StepGoing;
        if (r == LZMA_BUF_ERROR && !(inputEnded && *consumed == inCount && *produced < room)) return StepGoing;
        return fail(d, lzmaReason(r)), StepFailed;
    }
    case CompressionZstd: {
        ZSTD_inBuffer inb = {in, (size_t)inStep, 0};
        ZSTD_outBuffer outb = {out, (size_t)outStep, 0};
        size_t r = ZSTD_decompressStream(d->zstd, &outb, &inb);
        *consumed = (int64_t)inb.pos;
        *produced = (int64_t)outb.pos;
        if (ZSTD_isError(r)) return fail(d, ZSTD_getErrorName(r)), StepFailed;
        if (r == 0) return StepStreamEnded;
        if (inputEnded && *consumed == inCount && *produced < room) return fail(d, "unexpected end of input"), StepFailed;
        return StepGoing;
    }
    case CompressionBzip2: {
        bz_stream* b = &d->bzip2;
        b->next_in = (char*)in;
        b->avail_in = (unsigned)inStep;
        b->next_out = (char*)out;
        b->avail_out = (unsigned)outStep;
        int r = BZ2_bzDecompress(b);
        *consumed = inStep - b->avail_in;
        *produced = outStep - b->avail_out;
        if (r == BZ_STREAM_END) return StepStreamEnded;
        if (r != BZ_OK) return fail(d, bzip2Reason(r)), StepFailed;
        if (inputEnded && *consumed == inCount && *produced < room) return fail(d, "unexpected end of input"), StepFailed;
        return StepGoing;
    }
    case CompressionLz4: {
        size_t outSize = (size_t)outStep, inSize = (size_t)inStep;
        LZ4F_decompressOptions_t options;
        memset(&options, 0, sizeof options);
        options.skipChecksums = d->lz4OwnCheck ? 1 : 0;
        size_t r = LZ4F_decompress(d->lz4, out, &outSize, in, &inSize, &options);
        *consumed = (int64_t)inSize;
        *produced = (int64_t)outSize;
        if (LZ4F_isError(r)) return fail(d, LZ4F_getErrorName(r)), StepFailed;
        if (d->lz4OwnCheck) {
            hashAdd(&d->lz4Hash, out, *produced);
            keepLz4Tail(d, in, *consumed);
        }
        if (r == 0) {
            // The frame's last four bytes are its checksum, as the library would have compared them.
            if (d->lz4OwnCheck && readLittle32(d->lz4Tail) != hashDigest(&d->lz4Hash))
                return fail(d, "ERROR_contentChecksum_invalid"), StepFailed;
            return StepStreamEnded;
        }
        if (inputEnded && *consumed == inCount && *produced < room) return fail(d, "unexpected end of input"), StepFailed;
        return StepGoing;
    }
    case CompressionNone:
        break;
    }
    return fail(d, "internal error"), StepFailed;
}

// ---------------------------------------------------------------------------------------------
// 4. Streams one after another

Decoder* openDecoder(CompressionFormat format, int32_t threads) {
    if (format == CompressionNone) return nullptr;
    Decoder* d = new Decoder();
    memset(&d->gzip, 0, sizeof d->gzip);
    memset(&d->bzip2, 0, sizeof d->bzip2);
    d->xz = LZMA_STREAM_INIT;
    d->zstd = nullptr;
    d->lz4 = nullptr;
    d->format = format;
    d->threads = threads;
    d->status = DecodeGoing;
    d->error[0] = 0;
    return d;
}

void closeDecoder(Decoder* d) {
    if (!d) return;
    if (d->streamStarted) {
        if (d->format == CompressionGzip) inflateEnd(&d->gzip);
        if (d->format == CompressionXz) lzma_end(&d->xz);
        if (d->format == CompressionBzip2) BZ2_bzDecompressEnd(&d->bzip2);
    }
    if (d->zstd) ZSTD_freeDStream(d->zstd);
    if (d->lz4) LZ4F_freeDecompressionContext(d->lz4);
    delete d;
}

const char* decoderError(const Decoder* d) { return d->error; }

const char* xzErrorText(int32_t code) { return lzmaReason((lzma_ret)code); }

DecodeStatus decodeSome(Decoder* d, const uint8_t* in, int64_t inCount, int32_t inputEnded, uint8_t* out,
                        int64_t room, int64_t* consumed, int64_t* produced) {
    assert(inCount >= 0 && room >= 0);
    *consumed = 0;
    *produced = 0;
    while (d->status == DecodeGoing) {
        if (!d->inStream) {
            // Between streams: another begins here, or what is left is not of this format.
            int64_t left = inCount - *consumed;
            int64_t need = nextStreamSignatureSize(d->format);
            if (left < need && !inputEnded) return DecodeGoing;  // the caller brings more
            if (!beginsStream(d->format, in + *consumed, left)) {
                // The first stream must be there; after one, the rest is ignored.
                if (!d->streamStarted) {
                    if (left == 0) fail(d, "unexpected end of input");
                    else fail(d, "file format not recognized");
                    return d->status;
                }
                *consumed = inCount;
                d->status = DecodeEnded;
                break;
            }
            if (!startStream(d)) break;
            if (d->format == CompressionLz4) d->lz4OwnCheck = checkLz4Here(in + *consumed, left);
            d->inStream = 1;
        }
        if (*produced == room) return DecodeGoing;
        int64_t used = 0, made = 0;
        StepResult r = step(d, in + *consumed, inCount - *consumed, inputEnded, out + *produced,
                            room - *produced, &used, &made);
        *consumed += used;
        *produced += made;
        if (r == StepFailed) break;
        if (r == StepStreamEnded) {
            d->inStream = 0;
            continue;
        }
        // The library wants more input or more room: it has used what it could of both.
        if (used == 0 && made == 0) {
            if (*produced == room) return DecodeGoing;
            if (*consumed == inCount) {
                if (!inputEnded) return DecodeGoing;
                fail(d, "unexpected end of input");
                break;
            }
            // Input and room are there and still no progress: a library that stalls is a failure.
            if (++d->stalls > 4) {
                fail(d, "corrupt data");
                break;
            }
            continue;
        }
        d->stalls = 0;
        if (*consumed == inCount && !inputEnded) return DecodeGoing;
    }
    return d->status;
}
