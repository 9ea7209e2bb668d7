// Replays every input the viewer's fuzz target was seeded with, kept in its minimized corpus or once
// failed on, through the headless viewer.
#include <dirent.h>

#include <vector>

#include "app_fixture.h"
#include "fuzz/fuzz_input.h"

namespace {

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> files;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return files;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') files.push_back(folder + "/" + entry->d_name);
    closedir(dir);
    return files;
}

std::vector<uint8_t> bytesOf(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
    fclose(f);
    return bytes;
}

TEST(FuzzRegressions, EverySeedAndEveryInputThatOnceFailedRunsToTheEnd) {
    std::vector<std::string> inputs = filesIn(QUILLARK_SOURCE_DIR "/fuzz/seeds/viewer");
    for (const char* folder : {QUILLARK_SOURCE_DIR "/fuzz/corpus/viewer", QUILLARK_SOURCE_DIR "/fuzz/regressions/viewer"}) {
        std::vector<std::string> more = filesIn(folder);
        inputs.insert(inputs.end(), more.begin(), more.end());
    }
    ASSERT_FALSE(inputs.empty());
    for (const std::string& path : inputs) {
        std::vector<uint8_t> bytes = bytesOf(path);
        SCOPED_TRACE(path);
        runFuzzInput(bytes.data(), bytes.size());
        // The run ended by the script being used up (the close box) or by the exit question.
        EXPECT_EQ(Closed, displayState.status);
    }
    fuzzinput::tearDown();
}

}  // namespace
