// The sparse line index: going to a line and the line of an offset against a plain count, across
// the index's steps and the passes' slices; growth extends the index, a shrink or a new content
// drops it.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "content/io.h"
#include "view/file_view.h"
#include "view/lines.h"
#include "view/prompt.h"

#include "support/temp_dir.h"

namespace {

uint32_t pixels[640 * 400];

// Lines of random lengths (0 to 300 bytes, a few of 200 KiB) making up some 3.5 MiB, ended by a
// line feed unless told otherwise.
std::string randomLines(uint32_t seed, int endWithFeed) {
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < 3 * LineStep + LineStep / 2) {
        const size_t n = random() % 97 == 0 ? 200 << 10 : random() % 301;
        text.append(n, (char)('a' + random() % 26));
        text += '\n';
    }
    if (!endWithFeed) text += "tail";
    return text;
}

// Line starts as a plain walk finds them: 0, then after each line feed that is not the last byte.
std::vector<int64_t> lineStarts(const std::string& text) {
    std::vector<int64_t> starts = {0};
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] == '\n' && i + 1 < text.size()) starts.push_back((int64_t)i + 1);
    return starts;
}

TEST(Lines, EveryLineStartAndTheLineOfEveryOffsetNearTheStepsAgreeWithAPlainCountWhetherOpenedOrCounted) {
    TempDir dir;
    for (int endWithFeed : {1, 0}) {
        const std::string text = randomLines(7 + endWithFeed, endWithFeed);
        const std::vector<int64_t> starts = lineStarts(text);
        const std::string path = dir.file("lines.txt", text);
        for (int64_t slice : {0, 4099}) {
            scanSetDefaults(slice, slice ? 3 : 0);
            // Opened, the text is indexed by its classification; dropped, by the count of L.
            FileView view(640, 400, pixels);
            ASSERT_EQ(1, openFile(&view, path.c_str()));
            ASSERT_NE(nullptr, view.lines);
            for (int counted = 0; counted < 2; counted++) {
                SCOPED_TRACE(counted ? "counted" : "classified");
                if (counted) {
                    free(view.lines);
                    view.lines = nullptr;
                    EXPECT_EQ(-1, offsetOfLine(&view, 2));  // no index
                    EXPECT_EQ(0, lineOfOffset(&view, 2));
                }
                ASSERT_EQ(1, indexLines(&view, nullptr, nullptr));
                EXPECT_EQ((int64_t)text.size() / LineStep, view.lines->steps);
                const int64_t last = (int64_t)starts.size();
                for (int64_t line = 1; line <= last; line += 1 + line % 53)
                    ASSERT_EQ(starts[line - 1], offsetOfLine(&view, line)) << "line " << line << " slice " << slice;
                EXPECT_EQ(0, offsetOfLine(&view, 0));
                EXPECT_EQ(0, offsetOfLine(&view, -5));
                EXPECT_EQ(starts[last - 1], offsetOfLine(&view, last));
                EXPECT_EQ(starts[last - 1], offsetOfLine(&view, last + 1));  // past the last line: the last
                EXPECT_EQ(starts[last - 1], offsetOfLine(&view, INT64_MAX));
                // The line of the offsets around each step's border and the content's ends.
                std::vector<int64_t> offsets = {0, 1, (int64_t)text.size() - 1};
                for (int64_t k = 1; k * LineStep < (int64_t)text.size(); k++)
                    for (int64_t d : {-2, -1, 0, 1}) offsets.push_back(k * LineStep + d);
                for (int64_t at : offsets) {
                    const int64_t expected = std::upper_bound(starts.begin(), starts.end(), at) - starts.begin();
                    EXPECT_EQ(expected, lineOfOffset(&view, at)) << "offset " << at;
                }
            }
        }
        scanSetDefaults(0, 0);
    }
}

TEST(Lines, GrowthExtendsTheIndexAndAShrinkOrANewContentDropsIt) {
    TempDir dir;
    std::string text = randomLines(3, 1);
    const std::string path = dir.file("grow.txt", text);
    FileView view(640, 400, pixels);
    ASSERT_EQ(1, openFile(&view, path.c_str()));
    ASSERT_EQ(1, indexLines(&view, nullptr, nullptr));
    const LineIndex* before = view.lines;
    EXPECT_EQ(3, before->steps);
    // The file grows by a MiB and a half of short lines, as a followed log does.
    std::string more;
    for (int i = 0; more.size() < LineStep + LineStep / 2; i++) more += "grown " + std::to_string(i) + "\n";
    FILE* f = fopen(path.c_str(), "ab");
    fwrite(more.data(), 1, more.size(), f);
    fclose(f);
    text += more;
    setContentLength(&view, (int64_t)text.size());
    ASSERT_EQ(1, indexLines(&view, nullptr, nullptr));
    EXPECT_EQ(5, view.lines->steps);
    const std::vector<int64_t> starts = lineStarts(text);
    for (int64_t line : {(int64_t)1, (int64_t)starts.size() / 2, (int64_t)starts.size() - 3, (int64_t)starts.size()})
        EXPECT_EQ(starts[line - 1], offsetOfLine(&view, line)) << line;
    EXPECT_EQ((int64_t)starts.size(), lineOfOffset(&view, (int64_t)text.size() - 1));
    // A binary file has none from its opening.
    FileView binary(640, 400, pixels);
    ASSERT_EQ(1, openFile(&binary, dir.file("b.bin", std::string(3 * LineStep, '\n') + '\x01').c_str()));
    EXPECT_EQ(nullptr, binary.lines);
    // A shrink drops it: no look-up until it is counted again, then of the bytes as they are.
    ASSERT_EQ(0, truncate(path.c_str(), 10));
    noticeShrink(&view);
    EXPECT_EQ(-1, offsetOfLine(&view, 2));
    EXPECT_EQ(0, lineOfOffset(&view, 5));
    ASSERT_EQ(1, indexLines(&view, nullptr, nullptr));
    EXPECT_EQ(text.find('\n') + 1 < 10 ? (int64_t)text.find('\n') + 1 : 0, offsetOfLine(&view, 2));
    // A content too large for an index gets none, and no look-up.
    FileView huge(640, 400, pixels);
    const std::string sparse = dir.file("huge.txt");
    FILE* h = fopen(sparse.c_str(), "wb");
    fclose(h);
    ASSERT_EQ(0, truncate(sparse.c_str(), (off_t)(LineIndexMostEntries * LineStep)));
    ASSERT_EQ(1, openFile(&huge, sparse.c_str()));
    EXPECT_EQ(-1, indexLines(&huge, nullptr, nullptr));
    EXPECT_EQ(-1, offsetOfLine(&huge, 2));
    // So does another content in the view.
    ASSERT_EQ(1, loadText(&view, "t", "a\nb\nc"));
    EXPECT_EQ(-1, offsetOfLine(&view, 2));
    ASSERT_EQ(1, indexLines(&view, nullptr, nullptr));
    EXPECT_EQ(4, offsetOfLine(&view, 3));
    EXPECT_EQ(3, lineOfOffset(&view, 4));
}

TEST(Lines, TheGoToLinePromptTakesDecimalDigitsWithCommasAndSaysTheLineItStartsOn) {
    struct Number {
        const char* text;
        int ok;
        int64_t line;
    } numbers[] = {
        {"1250000", 1, 1250000}, {"1,250,000", 1, 1250000}, {" 7 ", 1, 7}, {"0", 1, 0},
        {"99999999999999999999999", 1, INT64_MAX}, {"", 0, 0}, {"12a", 0, 0}, {"-3", 0, 0}, {"0x10", 0, 0},
    };
    for (const Number& n : numbers) {
        int64_t line = -1;
        EXPECT_EQ(n.ok, parseLineNumber(n.text, &line)) << n.text;
        if (n.ok) {
            EXPECT_EQ(n.line, line) << n.text;
        }
    }
    FileView view(640, 400, pixels);
    std::string text;
    for (int i = 1; i <= 2000; i++) text += std::to_string(i) + "\n";
    ASSERT_EQ(1, loadText(&view, "t", text.c_str()));
    ASSERT_EQ(1, indexLines(&view, nullptr, nullptr));
    view.promptNowLine = lineOfOffset(&view, (int64_t)text.find("1234\n"));
    openPrompt(&view, PromptGoToLine);
    EXPECT_STREQ("Go to line (now 1,234)", promptTitle(&view));
    for (char c : std::string("1,500")) typeIntoLine(view.promptText, PromptSize, &view.promptCursor, c);
    promptCommit(&view, PromptGoToLine);
    EXPECT_EQ((int64_t)text.find("1500\n"), view.position);
    EXPECT_EQ(0, view.promptOpen);
    // Text that is no number leaves the page.
    openPrompt(&view, PromptGoToLine);
    for (char c : std::string("x2")) typeIntoLine(view.promptText, PromptSize, &view.promptCursor, c);
    promptCommit(&view, PromptGoToLine);
    EXPECT_EQ((int64_t)text.find("1500\n"), view.position);
}

}  // namespace
