// The icons tool: writes the program's own window icon as the PNG files of the desktop's icon theme,
// one square picture a size, the 64 x 40 icon scaled by whole pixels (or halved by averaging) and
// centred between transparent bands.
// Usage: quillark_icons FOLDER SIZE...; writes FOLDER/SIZExSIZE/apps/quillark.png for each SIZE, a
// multiple of 32. Exit 0 on success, 1 when a file cannot be written, 2 on wrong usage.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "display/icon.h"

namespace {

uint32_t crcTable[256];

void buildCrcTable() {
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crcTable[n] = c;
    }
}

uint32_t crc32(const uint8_t* data, size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; i++) c = crcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void putBig32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((uint8_t)(value >> shift));
}

// One chunk: length, type, data, and the CRC of type and data.
void putChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    putBig32(out, (uint32_t)data.size());
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBig32(out, crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored (uncompressed) deflate blocks: the pictures are small, and the package
// compresses them anyway.
std::vector<uint8_t> zlibStored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t at = 0;
    do {
        size_t length = raw.size() - at < 65535 ? raw.size() - at : 65535;
        out.push_back(at + length == raw.size() ? 1 : 0);
        out.push_back((uint8_t)length);
        out.push_back((uint8_t)(length >> 8));
        out.push_back((uint8_t)~length);
        out.push_back((uint8_t)(~length >> 8));
        out.insert(out.end(), raw.begin() + (long)at, raw.begin() + (long)(at + length));
        at += length;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(out, (b << 16) | a);
    return out;
}

// The icon in a size x size RGBA picture, rows top first, 4 bytes a pixel.
std::vector<uint8_t> squarePicture(int32_t size) {
    const uint32_t* icon = iconPixels();
    std::vector<uint8_t> rgba((size_t)size * (size_t)size * 4, 0);
    int32_t height = IconHeight * size / IconWidth;
    int32_t top = (size - height) / 2;
    for (int32_t y = 0; y < height; y++) {
        for (int32_t x = 0; x < size; x++) {
            uint32_t sum[3] = {0, 0, 0};
            int32_t count = 0;
            // Enlarged: each icon pixel covers size / 64 pixels each way; halved: each picture pixel
            // averages 2 x 2 icon pixels.
            int32_t x0 = x * IconWidth / size, y0 = y * IconWidth / size;
            int32_t span = size < IconWidth ? IconWidth / size : 1;
            for (int32_t dy = 0; dy < span; dy++) {
                for (int32_t dx = 0; dx < span; dx++) {
                    uint32_t p = icon[(y0 + dy) * IconWidth + x0 + dx];
                    sum[0] += (p >> 16) & 0xFF;
                    sum[1] += (p >> 8) & 0xFF;
                    sum[2] += p & 0xFF;
                    count++;
                }
            }
            uint8_t* out = &rgba[(((size_t)(top + y)) * (size_t)size + (size_t)x) * 4];
            for (int c = 0; c < 3; c++) out[c] = (uint8_t)((sum[c] + (uint32_t)count / 2) / (uint32_t)count);
            out[3] = 0xFF;
        }
    }
    return rgba;
}

std::vector<uint8_t> encodePng(int32_t size, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBig32(header, (uint32_t)size);
    putBig32(header, (uint32_t)size);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
    putChunk(png, "IHDR", header);
    std::vector<uint8_t> raw;
    for (int32_t y = 0; y < size; y++) {
        raw.push_back(0);  // filter: none
        const uint8_t* row = &rgba[(size_t)y * (size_t)size * 4];
        raw.insert(raw.end(), row, row + (size_t)size * 4);
    }
    putChunk(png, "IDAT", zlibStored(raw));
    putChunk(png, "IEND", {});
    return png;
}

// Makes every folder of path that is missing. Returns 1 on success, 0 on failure.
int makeFolders(const std::string& path) {
    for (size_t at = 1; at <= path.size(); at++) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        struct stat st;
        if (stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return 0;
            continue;
        }
        if (mkdir(part.c_str(), 0755) != 0) return 0;
    }
    return 1;
}

// Writes the picture of one size. Returns 1 on success, 0 on failure.
int writeIcon(const std::string& folder, int32_t size) {
    std::string dir = folder + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    if (!makeFolders(dir)) return 0;
    std::vector<uint8_t> png = encodePng(size, squarePicture(size));
    std::string path = dir + "/quillark.png";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    int ok = fwrite(png.data(), 1, png.size(), f) == png.size();
    return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: quillark_icons FOLDER SIZE...\n");
        return 2;
    }
    buildCrcTable();
    for (int i = 2; i < argc; i++) {
        char* end = nullptr;
        long size = strtol(argv[i], &end, 10);
        if (*end || size < 32 || size > 1024 || size % 32 != 0) {
            fprintf(stderr, "quillark_icons: a size is a multiple of 32 from 32 to 1024: %s\n", argv[i]);
            return 2;
        }
        if (!writeIcon(argv[1], (int32_t)size)) {
            fprintf(stderr, "quillark_icons: cannot write the %ldx%ld icon into %s\n", size, size, argv[1]);
            return 1;
        }
    }
    return 0;
}
