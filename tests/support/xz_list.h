// Where the blocks of an xz file lie, as xz itself lists them: for the tests that damage, cut or
// fail the reads of one block.
#pragma once
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

struct XzBlockAt {
    int64_t fileOffset;  // where its header begins in the file
    int64_t headerSize;
    int64_t totalSize;   // header, compressed data, padding and check
    int64_t offset;      // where its bytes begin in the content
};

// The blocks of the xz file at path, in file order; none when xz cannot list it.
inline std::vector<XzBlockAt> xzBlocksOf(const std::string& path) {
    std::vector<XzBlockAt> blocks;
    std::string command = "xz --robot -lvv '" + path + "'";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return blocks;
    std::string all;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) all.append(buffer, n);
    pclose(out);
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 6, "block\t") != 0) continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
        // block, stream, block in stream, block in file, compressed offset, uncompressed offset,
        // total size, uncompressed size, ratio, check, check value, header size, ...
        if (f.size() < 12) continue;
        blocks.push_back({std::stoll(f[4]), std::stoll(f[11]), std::stoll(f[6]), std::stoll(f[5])});
    }
    return blocks;
}
