// One frame (formatPage + renderFrame) of a full page in each mode and font, of a full TEXT page of
// multi-byte UTF-8 characters in each font, of pages of the added font's glyphs, of pages with search marks, one frame of a comparison
// whose two panes differ in every byte and one with the inspector open, beside one clear of the same 640 x 480 canvas, which is the
// yardstick; and one frame of a 1920 x 1080 page with search marks in each mode and font, and a resize
// of every view with the frame after it, beside one clear of that canvas.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "canvas/cwin.h"
#include "present/compare_render.h"
#include "present/frame_render.h"
#include "present/inspector_pane.h"
#include "present/page_format.h"
#include "present/unifont.h"
#include "view/compare.h"
#include "view/file_view.h"
#include "view/lines.h"
#include "view/prompt.h"

static uint32_t framePixels[640 * 480];
static uint32_t largePixels[1920 * 1080];

// The fixture files of this run, in $TMPDIR (else /tmp), named by the process; removed at exit.
static std::vector<std::string> fixtureFiles;
static void removeFixtureFiles() {
    for (const std::string& path : fixtureFiles) unlink(path.c_str());
}
static std::string newFixturePath(const char* name) {
    const char* base = getenv("TMPDIR");
    std::string path = std::string(base && *base ? base : "/tmp") + "/quillark-bench-" + name +
                       std::to_string(getpid()) + ".txt";
    if (fixtureFiles.empty()) atexit(removeFixtureFiles);
    fixtureFiles.push_back(path);
    return path;
}

// Writes a fixture of the given lines, each the bytes writeLine puts out for it and a line feed.
// Returns its path.
static std::string writeFixture(const char* name, int lines, void (*writeLine)(FILE*, int)) {
    std::string path = newFixturePath(name);
    FILE* f = fopen(path.c_str(), "wb");
    for (int line = 0; line < lines; line++) {
        writeLine(f, line);
        fputc('\n', f);
    }
    fclose(f);
    return path;
}

// A text file whose lines are longer than the screen, so that every row of every page is full.
static const char* fixturePath() {
    static const std::string path = writeFixture("", 20000, [](FILE* f, int line) {
        for (int i = 0; i < 170; i++) fputc(33 + (line * 7 + i * 13) % 94, f);
    });
    return path.c_str();
}

// A UTF-8 text whose lines of two- and three-byte characters are longer than the screen.
static const char* utf8FixturePath() {
    static const std::string path = writeFixture("utf8-", 5000, [](FILE* f, int line) {
        static const char* const characters[] = {"\xC3\xA4", "\xC3\xB6", "\xC3\xBC", "\xC3\x9F", "\xC3\xA9",
                                                 "\xE2\x94\x80", "\xE2\x94\x82", "\xE2\x94\x8C", "\xE2\x89\xA4",
                                                 "\xC2\xB1", "\xC2\xB0", "\xCE\xA9", "\xE2\x86\x92"};
        for (int i = 0; i < 170; i++) fputs(characters[(line * 7 + i * 5) % 13], f);
    });
    return path.c_str();
}

static void clearCanvas(benchmark::State& state) {
    CWin canvas(640, 480, framePixels);
    for (auto _ : state) {
        clear(&canvas);
        benchmark::DoNotOptimize(framePixels[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(clearCanvas);

// range(0): the mode, or 5 for TEXT over the UTF-8 text with the flag set (every cell of its page a
// decoded character); range(1): the font, 0 for 8 x 8, 1 for 8 x 16, 2 for 3 x 5.
static void frame(benchmark::State& state) {
    const int utf8 = state.range(0) == 5;
    FileView view(640, 480, framePixels);
    openFile(&view, utf8 ? utf8FixturePath() : fixturePath());
    static const int32_t cells[3][2] = {{8, 8}, {8, 16}, {4, 6}};
    layoutView(&view, cells[state.range(1)][0], cells[state.range(1)][1]);
    view.mode = utf8 ? TEXT : (ViewMode)state.range(0);
    view.utf8 = utf8;
    view.position = 100000;
    if (utf8)
        while (readByte(&view, view.position - 1) != '\n') view.position++;  // a line's start
    for (auto _ : state) {
        formatPage(&view);
        renderFrame(&view);
        benchmark::DoNotOptimize(framePixels[0]);
        benchmark::ClobberMemory();
    }
    static const char* fonts[3] = {"8x8", "8x16", "3x5"};
    state.SetLabel(std::string(utf8 ? "UTF-8" : modeName(view.mode)) + " " + fonts[state.range(1)]);
}
BENCHMARK(frame)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 2}});

// Lines of Chinese (wide characters of three bytes) or Cyrillic (narrow ones of two), longer than
// the screen: every cell of a page is a glyph of the added font.
static const char* addedFixturePath(int kind) {
    static const std::string paths[3] = {
        writeFixture("cyrillic-", 2000, [](FILE* f, int line) {
            for (int i = 0; i < 170; i++) {
                const uint32_t cp = 0x410 + (uint32_t)(line * 7 + i * 5) % 64;  // U+0410..U+044F
                fputc(0xC0 | (int)(cp >> 6), f);
                fputc(0x80 | (int)(cp & 0x3F), f);
            }
        }),
        writeFixture("chinese-", 2000, [](FILE* f, int line) {
            for (int i = 0; i < 100; i++) {
                const uint32_t cp = 0x4E00 + (uint32_t)(line * 131 + i * 17) % 0x5000;  // U+4E00..U+9DFF
                fputc(0xE0 | (int)(cp >> 12), f);
                fputc(0x80 | (int)((cp >> 6) & 0x3F), f);
                fputc(0x80 | (int)(cp & 0x3F), f);
            }
        }),
        // Cyrillic as prose has it: words of 2 to 9 letters, a space after each.
        writeFixture("cyrillic-words-", 2000, [](FILE* f, int line) {
            for (int i = 0, column = 0; column < 160; i++) {
                const int letters = 2 + (line * 3 + i * 5) % 8;
                for (int k = 0; k < letters; k++) {
                    const uint32_t cp = 0x410 + (uint32_t)(line * 7 + i * 5 + k * 11) % 64;
                    fputc(0xC0 | (int)(cp >> 6), f);
                    fputc(0x80 | (int)(cp & 0x3F), f);
                }
                fputc(' ', f);
                column += letters + 1;
            }
        })};
    return paths[kind].c_str();
}

// One frame of a page of the added font's glyphs, the font loaded before. range(0): 0 Cyrillic in
// 8 x 8 (squeezed), 1 Chinese in 8 x 16 (two cells a character), 2 Cyrillic words in 8 x 8. The
// label gives the font's bytes.
static void addedFrame(benchmark::State& state) {
    const int kind = (int)state.range(0), chinese = kind == 1;
    const Unifont* font = installedUnifont();
    if (!font) {
        state.SkipWithError("no Unifont installed");
        return;
    }
    FileView view(640, 480, framePixels);
    openFile(&view, addedFixturePath(kind));
    layoutView(&view, 8, chinese ? 16 : 8);
    view.mode = TEXT;
    view.utf8 = 1;
    view.position = 0;
    for (auto _ : state) {
        formatPage(&view);
        renderFrame(&view);
        benchmark::DoNotOptimize(framePixels[0]);
        benchmark::ClobberMemory();
    }
    // The font's size goes in the label: a counter only some benchmarks have stops the CSV report
    // when another benchmark's row comes first.
    char label[64];
    static const char* const names[3] = {"Cyrillic 8x8", "Chinese 8x16", "Cyrillic words 8x8"};
    snprintf(label, sizeof label, "%s (font %lld bytes)", names[kind],
             (long long)(sizeof(Unifont) + font->cellsUsed));
    state.SetLabel(label);
}
BENCHMARK(addedFrame)->DenseRange(0, 2);

// A text of 60 lines of 100,000 bytes, "QZ" every 50 bytes: a page of long lines whose occurrences
// lie far past any fixed number of bytes.
static const char* longLinesPath() {
    static const std::string path = writeFixture("long-", 60, [](FILE* f, int) {
        for (int i = 0; i < 100000 - 1; i++) fputc(i % 50 == 0 ? 'Q' : i % 50 == 1 ? 'Z' : 'x', f);
    });
    return path.c_str();
}

// One frame with search marks. range(0): 0 the long lines in TEXT, shifted so that the ends of the
// lines show (every line walked to its end), 1 the same unshifted (every line skipped after the right
// edge), 2 HEX over the text fixture with a one-byte pattern that stands on most of the page.
static void markedFrame(benchmark::State& state) {
    FileView view(640, 480, framePixels);
    const int which = (int)state.range(0);
    openFile(&view, which < 2 ? longLinesPath() : fixturePath());
    view.mode = which < 2 ? TEXT : HEX;
    if (which == 0) view.hShift = 100000 - 80;
    if (which == 2) view.position = 100000;
    setPattern(&view, which < 2 ? "QZ" : "!", which < 2 ? 2 : 1);
    for (auto _ : state) {
        formatPage(&view);
        renderFrame(&view);
        benchmark::DoNotOptimize(framePixels[0]);
        benchmark::ClobberMemory();
    }
    static const char* labels[3] = {"TEXT long lines, their ends shown", "TEXT long lines, unshifted",
                                    "HEX, a byte on most cells"};
    state.SetLabel(labels[which]);
}
BENCHMARK(markedFrame)->DenseRange(0, 2);

// The same bytes as the text fixture with every byte changed, so that a comparison of the two
// marks every byte of both panes.
static const char* changedFixturePath() {
    static std::string path;
    if (!path.empty()) return path.c_str();
    path = std::string(fixturePath()) + ".changed";
    fixtureFiles.push_back(path);
    FILE* in = fopen(fixturePath(), "rb");
    FILE* out = fopen(path.c_str(), "wb");
    for (int c; (c = fgetc(in)) != EOF;) fputc(c ^ 0x20, out);
    fclose(in);
    fclose(out);
    return path.c_str();
}

// range(0): the dump mode; range(1): the font as for frame.
static void comparisonFrame(benchmark::State& state) {
    FileView top(640, 480, framePixels), bottom(640, 480, framePixels);
    openFile(&top, fixturePath());
    openFile(&bottom, changedFixturePath());
    static const int32_t cells[3][2] = {{8, 8}, {8, 16}, {4, 6}};
    layoutView(&top, cells[state.range(1)][0], cells[state.range(1)][1]);
    top.mode = (ViewMode)state.range(0);
    top.position = 100000;
    Comparison c;
    beginComparison(&c, &top, &bottom, 640, 480, framePixels);
    for (auto _ : state) {
        renderComparison(&c, nullptr);
        benchmark::DoNotOptimize(framePixels[0]);
        benchmark::ClobberMemory();
    }
    static const char* fonts[3] = {"8x8", "8x16", "3x5"};
    state.SetLabel(std::string(modeName(top.mode)) + " " + fonts[state.range(1)]);
}
BENCHMARK(comparisonFrame)->ArgsProduct({{1, 2, 3, 4}, {0, 1, 2}});

static void clearLargeCanvas(benchmark::State& state) {
    CWin canvas(1920, 1080, largePixels);
    for (auto _ : state) {
        clear(&canvas);
        benchmark::DoNotOptimize(largePixels[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(clearLargeCanvas);

// A 1920 x 1080 page with the search marks of a one-byte pattern that stands on about one byte in 94.
// range(0): the mode; range(1): the font as for frame.
static void largeMarkedFrame(benchmark::State& state) {
    FileView view(1920, 1080, largePixels);
    openFile(&view, fixturePath());
    static const int32_t cells[3][2] = {{8, 8}, {8, 16}, {4, 6}};
    layoutView(&view, cells[state.range(1)][0], cells[state.range(1)][1]);
    view.mode = (ViewMode)state.range(0);
    view.position = 100000;
    while (readByte(&view, view.position - 1) != '\n') view.position++;  // a line's start
    setPattern(&view, "!", 1);
    for (auto _ : state) {
        formatPage(&view);
        renderFrame(&view);
        benchmark::DoNotOptimize(largePixels[0]);
        benchmark::ClobberMemory();
    }
    static const char* fonts[3] = {"8x8", "8x16", "3x5"};
    state.SetLabel(std::string(modeName(view.mode)) + " " + fonts[state.range(1)]);
}
BENCHMARK(largeMarkedFrame)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2}});

// The window dragged from 1912 x 1072 to 1920 x 1080: seven views laid out anew (a page's four grids,
// help, statistics and the inspector's pane) and the frame of the shown one, a HEX page with marks.
static void resizedFrame(benchmark::State& state) {
    FileView* views[7];
    for (FileView*& v : views) v = new FileView(1912, 1072, largePixels);
    openFile(views[0], fixturePath());
    views[0]->mode = HEX;
    views[0]->position = 100000;
    setPattern(views[0], "!", 1);
    int32_t wide = 0;
    for (auto _ : state) {
        wide = !wide;
        for (FileView* v : views) resizeView(v, wide ? 1920 : 1912, wide ? 1080 : 1072, largePixels);
        formatPage(views[0]);
        renderFrame(views[0]);
        benchmark::DoNotOptimize(largePixels[0]);
        benchmark::ClobberMemory();
    }
    for (FileView* v : views) delete v;
}
BENCHMARK(resizedFrame);

// Two files of 16 KiB for aligned panes full of hunks: the second is the first with every fourth
// byte changed and every seventh left out, so that nearly every line of both panes holds changed
// pairs, gaps and bytes of one file only.
static const char* hunkFixturePath(int second) {
    static std::string paths[2];
    if (!paths[second].empty()) return paths[second].c_str();
    for (int k = 0; k < 2; k++) {
        paths[k] = newFixturePath(k ? "hunks-b-" : "hunks-a-");
        FILE* f = fopen(paths[k].c_str(), "wb");
        for (int i = 0; i < 16384; i++) {
            const int c = 33 + (i * 13) % 94;
            if (k == 1 && i % 7 == 6) continue;
            fputc(k == 1 && i % 4 == 1 ? (c ^ 0x40) : c, f);
        }
        fclose(f);
    }
    return paths[second].c_str();
}

// One frame of aligned panes. range(0): the dump mode; range(1): the font as for frame.
static void alignedFrame(benchmark::State& state) {
    FileView top(640, 480, framePixels), bottom(640, 480, framePixels);
    openFile(&top, hunkFixturePath(0));
    openFile(&bottom, hunkFixturePath(1));
    static const int32_t cells[3][2] = {{8, 8}, {8, 16}, {4, 6}};
    layoutView(&top, cells[state.range(1)][0], cells[state.range(1)][1]);
    top.mode = (ViewMode)state.range(0);
    top.position = 4000;
    Comparison c;
    beginComparison(&c, &top, &bottom, 640, 480, framePixels);
    setAligned(&c, 1, nullptr, nullptr);
    for (auto _ : state) {
        renderComparison(&c, nullptr);
        benchmark::DoNotOptimize(framePixels[0]);
        benchmark::ClobberMemory();
    }
    static const char* fonts[3] = {"8x8", "8x16", "3x5"};
    state.SetLabel(std::string(modeName(top.mode)) + " " + fonts[state.range(1)]);
    endComparison(&c);
}
BENCHMARK(alignedFrame)->ArgsProduct({{1, 2, 3, 4}, {0, 1, 2}});

// A jump to a line of an indexed text of 2,000,000 lines (some 60 MiB) and the line of the page
// after it: the look-up and the count within one step that each later jump costs (the first builds
// the index, timed by bench/run.sh against wc -l).
static void lineJump(benchmark::State& state) {
    static const std::string path = writeFixture("lines-", 2000000, [](FILE* f, int line) {
        fprintf(f, "line %d of the jump fixture", line);
    });
    FileView view(640, 480, framePixels);
    if (!openFile(&view, path.c_str()) || indexLines(&view, nullptr, nullptr) != 1) {
        state.SkipWithError("the fixture could not be indexed");
        return;
    }
    uint64_t seed = 7;
    int64_t checksum = 0;
    for (auto _ : state) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const int64_t line = 1 + (int64_t)((seed >> 33) % 2000000);
        view.position = offsetOfLine(&view, line);
        checksum += lineOfOffset(&view, view.position);
    }
    benchmark::DoNotOptimize(checksum);
}
BENCHMARK(lineJump)->Unit(benchmark::kMicrosecond);

// The inspector below a HEX page: the page, the framed byte and the pane's lines; range(0): the font
// as for frame.
static void inspectorFrame(benchmark::State& state) {
    FileView top(640, 480, framePixels), pane(640, 480, framePixels);
    openFile(&top, fixturePath());
    static const int32_t cells[3][2] = {{8, 8}, {8, 16}, {4, 6}};
    layoutView(&top, cells[state.range(0)][0], cells[state.range(0)][1]);
    top.mode = HEX;
    top.position = 100003;
    InspectorPane p;
    beginInspector(&p, &top, &pane, 640, 480, framePixels);
    for (auto _ : state) {
        renderInspector(&p, nullptr);
        benchmark::DoNotOptimize(framePixels[0]);
        benchmark::ClobberMemory();
    }
    static const char* fonts[3] = {"8x8", "8x16", "3x5"};
    state.SetLabel(std::string("inspector ") + fonts[state.range(0)]);
}
BENCHMARK(inspectorFrame)->DenseRange(0, 2);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
