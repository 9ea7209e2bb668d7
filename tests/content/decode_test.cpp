// Tests of the decoders: each format against the bytes its own tool writes (gzip, xz, zstd, bzip2,
// lz4 run by the test), fed in tiny and in large pieces, several streams in a row, and damage.
#include "content/decode.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

struct Tool {
    CompressionFormat format;
    const char* compress;  // a command that compresses standard input to standard output
};

const Tool Tools[] = {
    {CompressionGzip, "gzip -c"},
    {CompressionXz, "xz -c -T0"},
    {CompressionZstd, "zstd -q -c"},
    {CompressionBzip2, "bzip2 -c"},
    {CompressionLz4, "lz4 -q -c"},
};

// The same formats in small blocks, so that damage in the middle of a file of a megabyte or two
// falls after several whole blocks.
const Tool SmallBlocks[] = {
    {CompressionGzip, "gzip -c"},
    {CompressionXz, "xz -c --block-size=65536"},
    {CompressionZstd, "zstd -q -c"},
    {CompressionBzip2, "bzip2 -1 -c"},
    {CompressionLz4, "lz4 -q -B4 -c"},
};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The tool's output for bytes; "" (and a failed test) when the tool cannot be run.
std::string compressWith(const TempDir& dir, const char* command, const std::string& bytes) {
    std::string plain = dir.file("plain", bytes);
    std::string packed = dir.file("packed");
    std::string line = std::string(command) + " < '" + plain + "' > '" + packed + "'";
    EXPECT_EQ(0, system(line.c_str())) << line;
    return readAll(packed);
}

struct Outcome {
    DecodeStatus status;
    std::string bytes;
    std::string error;
};

// Decodes all of input, handing the decoder pieces of at most inPiece bytes and room of at most
// outPiece bytes, as a reader that gets its input a read at a time does.
Outcome decodeAll(CompressionFormat format, const std::string& input, int64_t inPiece, int64_t outPiece) {
    Outcome result{DecodeGoing, "", ""};
    Decoder* d = openDecoder(format, 4);
    EXPECT_NE(nullptr, d);
    if (!d) return result;
    std::string room((size_t)outPiece, '\0');
    int64_t at = 0, fed = 0;  // bytes used, bytes handed over so far
    for (int guard = 0; guard < 100000000; guard++) {
        fed = std::min<int64_t>((int64_t)input.size(), std::max(fed, at + inPiece));
        int32_t ended = fed == (int64_t)input.size();
        int64_t used = 0, made = 0;
        result.status = decodeSome(d, (const uint8_t*)input.data() + at, fed - at, ended,
                                   (uint8_t*)&room[0], outPiece, &used, &made);
        EXPECT_LE(used, fed - at);
        EXPECT_LE(made, outPiece);
        at += used;
        result.bytes.append(room, 0, (size_t)made);
        if (result.status != DecodeGoing) break;
        if (used == 0 && made == 0 && ended) {
            ADD_FAILURE() << "the decoder neither ends nor goes on at the input's end";
            break;
        }
        if (used == 0 && made == 0) fed += inPiece;  // it wants more before it can go on
    }
    result.error = decoderError(d);
    closeDecoder(d);
    return result;
}

// Text lines, then random bytes: long enough that a stream spans many pieces of either side.
std::string sample(uint32_t seed, size_t textLines, size_t randomBytes) {
    std::string s;
    for (size_t i = 0; i < textLines; i++) s += "line " + std::to_string(i * seed % 100003) + " of the sample\n";
    std::mt19937 random(seed);
    for (size_t i = 0; i < randomBytes; i++) s += (char)(random() & 0xFF);
    return s;
}

TEST(Decode, EachFormatIsDetectedByItsFirstBytesOnly) {
    struct Case {
        std::string bytes;
        CompressionFormat format;
    } cases[] = {
        {std::string("\x1F\x8B", 2), CompressionGzip},
        {std::string("\xFD" "7zXZ\0", 6), CompressionXz},
        {std::string("\xFD" "7zXZ", 5), CompressionNone},
        {std::string("\x28\xB5\x2F\xFD", 4), CompressionZstd},
        {"BZh9", CompressionBzip2},
        {"BZh0", CompressionNone},
        {"BZhx", CompressionNone},
        {std::string("\x04\x22\x4D\x18", 4), CompressionLz4},
        {std::string("\x1F", 1), CompressionNone},
        {"plain text", CompressionNone},
        {"", CompressionNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.format, detectCompression((const uint8_t*)c.bytes.data(), (int64_t)c.bytes.size()))
            << "bytes of length " << c.bytes.size();
    EXPECT_STREQ("GZIP", compressionName(CompressionGzip));
    EXPECT_STREQ("XZ", compressionName(CompressionXz));
    EXPECT_STREQ("ZSTD", compressionName(CompressionZstd));
    EXPECT_STREQ("BZIP2", compressionName(CompressionBzip2));
    EXPECT_STREQ("LZ4", compressionName(CompressionLz4));
    EXPECT_STREQ("", compressionName(CompressionNone));
}

TEST(Decode, EachFormatGivesBackWhatItsToolCompressedInTinyAndLargePieces) {
    TempDir dir;
    std::string original = sample(7, 20000, 300000);
    for (const Tool& tool : Tools) {
        std::string packed = compressWith(dir, tool.compress, original);
        ASSERT_EQ(tool.format, detectCompression((const uint8_t*)packed.data(), (int64_t)packed.size())) << tool.compress;
        struct Pieces { int64_t in, out; } pieces[] = {{1, 1}, {7, 13}, {4096, 1}, {1, 65536}, {1 << 20, 1 << 20}};
        for (const Pieces& p : pieces) {
            if (p.in * p.out == 1 && tool.format == CompressionXz) continue;  // minutes, and nothing more to see
            Outcome o = decodeAll(tool.format, p.in * p.out == 1 ? compressWith(dir, tool.compress, original.substr(0, 5000)) : packed,
                                  p.in, p.out);
            std::string expected = p.in * p.out == 1 ? original.substr(0, 5000) : original;
            EXPECT_EQ(DecodeEnded, o.status) << tool.compress << " pieces " << p.in << "/" << p.out << ": " << o.error;
            EXPECT_TRUE(o.bytes == expected) << tool.compress << " pieces " << p.in << "/" << p.out << ": "
                                            << o.bytes.size() << " bytes of " << expected.size();
            EXPECT_STREQ("", o.error.c_str());
        }
    }
}

TEST(Decode, StreamsOneAfterAnotherDecodeAsOneAndBytesAfterTheLastAreIgnored) {
    TempDir dir;
    std::string first = sample(3, 3000, 1000), second = sample(5, 10, 70000), third = "last\n";
    for (const Tool& tool : Tools) {
        std::string packed = compressWith(dir, tool.compress, first) + compressWith(dir, tool.compress, second) +
                             compressWith(dir, tool.compress, third);
        Outcome o = decodeAll(tool.format, packed, 1000, 4096);
        EXPECT_EQ(DecodeEnded, o.status) << tool.compress << ": " << o.error;
        EXPECT_TRUE(o.bytes == first + second + third) << tool.compress << ": " << o.bytes.size() << " bytes";
        if (tool.format == CompressionXz) continue;  // stream padding and garbage are the xz decoder's own
        Outcome trailing = decodeAll(tool.format, packed + std::string("\0\0\0\0garbage", 11), 1000, 4096);
        EXPECT_EQ(DecodeEnded, trailing.status) << tool.compress << ": " << trailing.error;
        EXPECT_TRUE(trailing.bytes == first + second + third) << tool.compress;
    }
}

TEST(Decode, AnEmptyCompressedFileDecodesToNothing) {
    TempDir dir;
    for (const Tool& tool : Tools) {
        std::string packed = compressWith(dir, tool.compress, "");
        Outcome o = decodeAll(tool.format, packed, 3, 10);
        EXPECT_EQ(DecodeEnded, o.status) << tool.compress << ": " << o.error;
        EXPECT_EQ("", o.bytes) << tool.compress;
    }
}

TEST(Decode, SkippableFramesOfZstdAndLz4AreSteppedOver) {
    TempDir dir;
    // A skippable frame: its signature, a length of 5 (little-endian), five bytes of anything.
    std::string skippable("\x5A\x2A\x4D\x18\x05\x00\x00\x00" "abcde", 13);
    for (const Tool& tool : Tools) {
        if (tool.format != CompressionZstd && tool.format != CompressionLz4) continue;
        std::string packed = compressWith(dir, tool.compress, "one\n") + skippable + compressWith(dir, tool.compress, "two\n");
        Outcome o = decodeAll(tool.format, packed, 2, 3);
        EXPECT_EQ(DecodeEnded, o.status) << tool.compress << ": " << o.error;
        EXPECT_EQ("one\ntwo\n", o.bytes) << tool.compress;
    }
}

TEST(Decode, ACutStreamKeepsWhatCameBeforeTheCutAndSaysTheInputEnded) {
    TempDir dir;
    std::string original = sample(11, 60000, 0);
    for (const Tool& tool : SmallBlocks) {
        std::string packed = compressWith(dir, tool.compress, original);
        Outcome o = decodeAll(tool.format, packed.substr(0, packed.size() / 2), 4096, 4096);
        EXPECT_EQ(DecodeFailed, o.status) << tool.compress;
        EXPECT_STREQ("unexpected end of input", o.error.c_str()) << tool.compress;
        EXPECT_GT(o.bytes.size(), 0u) << tool.compress;
        EXPECT_LT(o.bytes.size(), original.size()) << tool.compress;
        EXPECT_TRUE(original.compare(0, o.bytes.size(), o.bytes) == 0) << tool.compress << ": not a prefix";
    }
}

TEST(Decode, AFlippedByteStopsTheDecodingWithTheLibrarysWordsAndKeepsAPrefix) {
    TempDir dir;
    std::string original = sample(13, 60000, 0);
    for (const Tool& tool : SmallBlocks) {
        std::string packed = compressWith(dir, tool.compress, original);
        packed[packed.size() / 2] ^= 0x55;
        Outcome o = decodeAll(tool.format, packed, 4096, 4096);
        EXPECT_EQ(DecodeFailed, o.status) << tool.compress;
        EXPECT_STRNE("", o.error.c_str()) << tool.compress;
        EXPECT_STRNE("unexpected end of input", o.error.c_str()) << tool.compress;
        // What came out before the damage is the original's beginning. A damaged block may come out
        // before its check fails it (a stream of one block goes on to its end), so only the first
        // two fifths of what came out are held to that: the flip is in the middle of the input.
        EXPECT_GT(o.bytes.size(), 0u) << tool.compress;
        size_t sure = o.bytes.size() * 2 / 5;
        size_t same = 0;
        while (same < sure && original[same] == o.bytes[same]) same++;
        EXPECT_EQ(sure, same) << tool.compress << ": " << o.bytes.size() << " bytes out, " << o.error;
    }
}

TEST(Decode, AnLz4FramesContentChecksumIsCheckedWhicheverOtherChecksumsItCarries) {
    TempDir dir;
    std::string original = sample(17, 3000, 5000);
    struct Case {
        const char* compress;
        int32_t contentChecksum;  // the frame ends with the checksum of its content
        int32_t checkedHere;      // and the decoder, not the library, checks it
    } cases[] = {
        {"lz4 -q -c", 1, 1},                      // the content's checksum only
        {"lz4 -q -BX -c", 1, 0},                  // and one for each block
        {"lz4 -q --no-frame-crc -c", 0, 0},       // none
        {"lz4 -q -BX --no-frame-crc -c", 0, 0},   // the blocks' only
    };
    for (const Case& c : cases) {
        std::string packed = compressWith(dir, c.compress, original);
        for (int64_t piece : {1, 3, 4096}) {
            Outcome o = decodeAll(CompressionLz4, packed, piece, piece);
            EXPECT_EQ(DecodeEnded, o.status) << c.compress << " pieces of " << piece << ": " << o.error;
            EXPECT_TRUE(o.bytes == original) << c.compress << " pieces of " << piece;
        }
        if (!c.contentChecksum) continue;
        // A wrong checksum (the frame's last four bytes) fails the frame at its end. Without block
        // checksums the content's is checked here, once all of it is out; with them, by the library,
        // which keeps back the piece it was giving when the check failed.
        std::string wrong = packed;
        wrong[wrong.size() - 2] ^= 0x01;
        for (int64_t piece : {1, 4096}) {
            Outcome o = decodeAll(CompressionLz4, wrong, piece, piece);
            EXPECT_EQ(DecodeFailed, o.status) << c.compress << " pieces of " << piece;
            EXPECT_EQ("ERROR_contentChecksum_invalid", o.error) << c.compress << " pieces of " << piece;
            if (c.checkedHere) {
                EXPECT_TRUE(o.bytes == original) << c.compress << " pieces of " << piece;
            }
            EXPECT_GE(o.bytes.size() + piece, original.size()) << c.compress << " pieces of " << piece;
            EXPECT_TRUE(original.compare(0, o.bytes.size(), o.bytes) == 0) << c.compress << ": not a prefix";
        }
    }
}

TEST(Decode, BytesOfAnotherKindAreNotAStream) {
    Outcome o = decodeAll(CompressionGzip, "plain text, no gzip at all", 100, 100);
    EXPECT_EQ(DecodeFailed, o.status);
    EXPECT_STREQ("file format not recognized", o.error.c_str());
    Outcome empty = decodeAll(CompressionZstd, "", 100, 100);
    EXPECT_EQ(DecodeFailed, empty.status);
    EXPECT_STREQ("unexpected end of input", empty.error.c_str());
}

}  // namespace
