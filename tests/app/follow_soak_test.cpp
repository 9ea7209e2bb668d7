// The soak test of following: a writer appends to, truncates and rotates a file at random while the
// headless viewer follows it and pages through it; at the end the followed view must show what a
// fresh open of the final file shows. QUILLARK_SOAK_SECONDS sets its length (3 s unless told),
// QUILLARK_SOAK_SEED its random choices (else the time; the seed is printed).
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "present/frame_render.h"
#include "present/page_format.h"

namespace {

int soakSeconds() {
    const char* text = getenv("QUILLARK_SOAK_SECONDS");
    int seconds = text ? atoi(text) : 3;
    return seconds > 0 ? seconds : 3;
}

// Lines of random words, now and then a long one or a UTF-8 character.
std::string randomLines(std::mt19937& random, int lines) {
    static const char* words[] = {"alpha", "beta", "gamma", "grün", "€", "delta", "\t", "x"};
    std::string text;
    for (int l = 0; l < lines; l++) {
        int count = random() % 16 == 0 ? 200 : 1 + random() % 12;
        for (int w = 0; w < count; w++) {
            text += words[random() % 8];
            text += ' ';
        }
        text += '\n';
    }
    return text;
}

void appendTo(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0) return;
    if (write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) ADD_FAILURE() << "short write";
    close(fd);
}

int64_t sizeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (int64_t)st.st_size : 0;
}

}  // namespace

TEST(FollowSoak, AWriterAppendingTruncatingAndRotatingAtRandomEndsWithTheFinalFileShown) {
    const int seconds = soakSeconds();
    const char* seedText = getenv("QUILLARK_SOAK_SEED");
    const uint32_t seed = seedText ? (uint32_t)strtoul(seedText, nullptr, 10) : (uint32_t)time(nullptr);
    printf("soak of %d s, QUILLARK_SOAK_SEED=%u\n", seconds, seed);
    TempDir dir;
    std::mt19937 random(seed);
    const std::string path = dir.file("log.txt", randomLines(random, 300));
    const std::string rotated = dir.file("log.txt.1");

    // The keys: follow, then a key every 40 ms for the writer's time and a little longer; then time
    // for the follow checks (every 200 ms) to take the final file in, and one key more.
    static const char* keys[] = {"PgDn", "PgUp", "Down", "Up", "Home", "End", "End", "End", "Enter", "F4",
                                 "F6", "Equals", "Minus", "Right", "Left", "U", "Shift+PgDn", "R"};
    std::string script = "T";
    const int steps = seconds * 25;
    for (int i = 0; i < steps; i++) {
        script += " Wait:40 ";
        script += keys[random() % (sizeof keys / sizeof keys[0])];
    }
    // The last key ends a "File truncated" or "File replaced" that those wake-ups may show.
    script += " F4 Wait:1000 F4";

    std::atomic<int> stop(0);
    std::atomic<int> actions(0);
    // The writer's time is counted from before the viewer starts, so that a thread started late
    // still ends before the keys do.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::thread writer([&, writerSeed = random()] {
        std::mt19937 r(writerSeed);
        while (!stop.load() && std::chrono::steady_clock::now() < end) {
            const int choice = (int)(r() % 100);
            if (choice < 70) {
                appendTo(path, randomLines(r, 1 + r() % 40));
            } else if (choice < 85) {
                const int64_t size = sizeOf(path);
                if (truncate(path.c_str(), size > 0 ? (off_t)(r() % size) : 0) != 0) ADD_FAILURE() << "truncate";
            } else if (choice < 95) {
                if (rename(path.c_str(), rotated.c_str()) != 0) ADD_FAILURE() << "rename";
                appendTo(path, randomLines(r, r() % 50));
            } else {
                // Rewritten in place under the same name: the same length, other bytes.
                const std::string again = randomLines(r, 1 + r() % 200);
                writeFile(path, again);
            }
            actions++;
            std::this_thread::sleep_for(std::chrono::milliseconds(1 + r() % 15));
        }
        // The final file is never empty: a fresh open of an empty file reads it as a stream, whose
        // status differs from that of a followed view that has taken the stream's end.
        if (!stop.load()) appendTo(path, "the end\n");
    });
    runHeadless(script.c_str(), path.c_str());
    stop.store(1);
    writer.join();
    ASSERT_GT(actions.load(), 10);

    // The followed view, and a fresh open of the final file laid out the same way.
    const FileView* followed = viewer.gridViews[0];
    ASSERT_EQ(1, followed->following);
    std::vector<uint32_t> pixels((size_t)followed->canvas.width * followed->canvas.height);
    FileView fresh(followed->canvas.width, followed->canvas.height, pixels.data());
    FileView* view = &fresh;
    ASSERT_EQ(1, openFile(view, path.c_str()));
    layoutView(view, followed->canvas.cellWidth, followed->canvas.cellHeight);
    view->gridNumber = followed->gridNumber;
    view->mode = followed->mode;
    view->utf8 = followed->utf8;
    view->hShift = followed->hShift;
    view->position = followed->position;
    view->following = 1;
    EXPECT_EQ(sizeOf(path), followed->length);
    EXPECT_LE(followed->position, followed->length);
    char status[256];
    statusText(view, status);
    EXPECT_STREQ(status, viewer.lastStatusLine);
    formatPage(view);
    ASSERT_EQ(view->screenSize, followed->screenSize);
    for (int32_t r = 1; r < view->screenRows; r++)
        EXPECT_EQ(std::string(view->screen + r * view->screenColumns, view->screenColumns),
                  std::string(followed->screen + r * followed->screenColumns, followed->screenColumns))
            << "row " << r;
}
