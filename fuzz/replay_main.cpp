// Replays fuzz inputs through a target without the fuzzer: every file of the folders named on the
// command line (missing folders are skipped), in name order. A failed check or a sanitizer report
// ends the run with a failure; returns 0 when every input ran, 1 when no input was found.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static std::vector<uint8_t> bytesOf(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
    fclose(f);
    return bytes;
}

int main(int argc, char** argv) {
    int inputs = 0;
    for (int a = 1; a < argc; a++) {
        DIR* dir = opendir(argv[a]);
        if (!dir) continue;
        std::vector<std::string> names;
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::string path = std::string(argv[a]) + "/" + name;
            std::vector<uint8_t> bytes = bytesOf(path);
            // A copy of exactly its size, so that a read past the input's end is caught too.
            uint8_t* copy = (uint8_t*)malloc(bytes.size() ? bytes.size() : 1);
            if (!bytes.empty()) memcpy(copy, bytes.data(), bytes.size());
            LLVMFuzzerTestOneInput(copy, bytes.size());
            free(copy);
            inputs++;
        }
    }
    printf("%d inputs replayed\n", inputs);
    return inputs > 0 ? 0 : 1;
}
