// Decoders of compressed content: gzip, xz, zstd, bzip2 and lz4 behind one small interface. A
// decoder takes the compressed bytes piece by piece and gives the decoded bytes piece by piece, in
// memory that does not grow with the input or the ratio. It knows no file, no view and no thread.
#pragma once
#include <cstdint>

enum CompressionFormat : int32_t {
    CompressionNone = 0,
    CompressionGzip,
    CompressionXz,
    CompressionZstd,
    CompressionBzip2,
    CompressionLz4,
};

// The longest signature detectCompression looks at.
const int32_t CompressionSignatureSize = 6;

// The format whose signature begins bytes (count of them: fewer than a signature's length never
// match it), or CompressionNone.
CompressionFormat detectCompression(const uint8_t* bytes, int64_t count);
// The format's status flag and statistics name: "GZIP", "XZ", "ZSTD", "BZIP2", "LZ4"; "" for none.
const char* compressionName(CompressionFormat format);

struct Decoder;

// What one decodeSome did.
enum DecodeStatus : int32_t {
    DecodeGoing = 0,   // more input or more room is wanted
    DecodeEnded = 1,   // the input ended where a stream (frame, member) ended: all decoded
    DecodeFailed = -1, // damage or a cut: decoderError says why; what was produced before stands
};

// A decoder of format (not CompressionNone), using up to threads threads where the format's library
// decodes on several (xz). Returns null when the library cannot start one (out of memory).
Decoder* openDecoder(CompressionFormat format, int32_t threads);
void closeDecoder(Decoder* decoder);

// Decodes from in (inCount bytes) into out (room bytes): *consumed input bytes are used and
// *produced bytes written. inputEnded: no input follows these bytes. Call again with the bytes not
// consumed and fresh room while it returns DecodeGoing; with inputEnded set, an input that stops
// inside a stream fails ("unexpected end of input"). Concatenated streams of one format (gzip
// members, xz streams, zstd frames with skippable frames, bzip2 streams, lz4 frames) decode as one;
// bytes after the last stream that begin no new one are ignored, as the formats' own tools do.
// Returns the status; after DecodeEnded or DecodeFailed it returns the same again.
DecodeStatus decodeSome(Decoder* decoder, const uint8_t* in, int64_t inCount, int32_t inputEnded,
                        uint8_t* out, int64_t room, int64_t* consumed, int64_t* produced);
// Why the decoder failed (the library's words, or "unexpected end of input"); "" while it has not.
const char* decoderError(const Decoder* decoder);
// The words for a result of liblzma (an lzma_ret other than LZMA_OK), as decoderError gives them.
const char* xzErrorText(int32_t code);
