// Fuzz target of the command line and the key script: the input's NUL-separated parts as the
// arguments, read by parseOptions, and the key script (--keys, or the whole input as a script) read
// by queueScript onto the headless backend. Checked besides no crash: the result is one of the exit
// codes or "go on"; what the options point at are arguments, the files in their order; without
// --headless none of --keys, --shot or --print; a scale from 0 to 4; a script is judged alike twice,
// and a rejected one names a token that stands in it; a key name's scan code is a key's.
//
// Input: byte 0 bit 0 set: the rest is a key script; else the rest is the arguments.
#include "app/options.h"
#include "app/script.h"
#include "display/display.h"
#include "display/platform.h"
#include "fuzz_support.h"

namespace {

// The options' output goes nowhere: each run would print --help's text or a usage error. The
// standard streams are swapped for a stream of /dev/null around the call (the C library's streams
// are plain variables), fully buffered, so a run makes no system call for it; sanitizer reports and
// failed checks still reach the real standard error.
FILE* quiet = nullptr;

int parseQuietly(int argc, char** argv, Options* options) {
    FILE* const out = stdout;
    FILE* const err = stderr;
    stdout = quiet;
    stderr = quiet;
    const int result = parseOptions(argc, argv, options);
    stdout = out;
    stderr = err;
    return result;
}

void checkScript(const char* script) {
    char bad[64] = {};
    headlessReset();
    const int first = queueScript(script, bad);
    char again[64] = {};
    headlessReset();
    const int second = queueScript(script, again);
    headlessReset();
    FUZZ_CHECK(first == second && strcmp(bad, again) == 0, "the script was judged %d, then %d", first, second);
    if (first) return;
    FUZZ_CHECK(bad[0] != 0 && strlen(bad) <= 63, "a rejected script names no token");
    FUZZ_CHECK(strstr(script, bad) != nullptr, "the bad token \"%s\" is not in the script", bad);
    // The token on its own is as unknown.
    char alone[64] = {};
    headlessReset();
    const int judged = queueScript(bad, alone);
    headlessReset();
    if (strlen(bad) < 63) FUZZ_CHECK(!judged, "\"%s\" alone is accepted", bad);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!quiet) {
        quiet = fopen("/dev/null", "we");
        if (!quiet) abort();
        static char quietBuffer[1 << 16];
        setvbuf(quiet, quietBuffer, _IOFBF, sizeof quietBuffer);
        displayUsePlatform(&platformHeadless);
    }
    if (size < 1) return 0;
    // The text after the first byte, NUL-terminated; NULs inside separate the arguments.
    static char text[1 << 16];
    const size_t n = size - 1 < sizeof text - 1 ? size - 1 : sizeof text - 1;
    memcpy(text, data + 1, n);
    text[n] = 0;

    if (data[0] & 1) {
        checkScript(text);
        for (const char* at = text; *at;) {
            size_t run = strcspn(at, " \t\r\n");
            if (run > 0 && run < 32) {
                char name[32];
                memcpy(name, at, run);
                name[run] = 0;
                const int code = scanCodeOfKeyName(name);
                FUZZ_CHECK(code == -1 || (code >= 1 && code <= 88), "key %s has scan code %d", name, code);
            }
            at += run;
            at += strspn(at, " \t\r\n");
        }
        return 0;
    }

    char* argv[18];
    int argc = 0;
    argv[argc++] = (char*)"quillark";
    for (size_t at = 0; at <= n && argc < 17;) {
        argv[argc++] = text + at;
        at += strlen(text + at) + 1;
    }
    argv[argc] = nullptr;
    Options options;
    const int result = parseQuietly(argc, argv, &options);
    FUZZ_CHECK(result == -1 || result == 0 || result == 2, "exit code %d", result);
    if (result != -1) return 0;
    auto argumentIndex = [&](const char* p) {
        for (int i = 1; i < argc; i++)
            if (argv[i] == p) return i;
        return -1;
    };
    FUZZ_CHECK(options.fileCount >= 0 && options.fileCount <= MaxFiles, "%d files", options.fileCount);
    int last = 0;
    for (int32_t f = 0; f < options.fileCount; f++) {
        const int i = argumentIndex(options.files[f]);
        FUZZ_CHECK(i > last, "file %d is not an argument after the one before", f);
        last = i;
    }
    FUZZ_CHECK(!options.keys || argumentIndex(options.keys) > 0, "--keys takes no argument");
    FUZZ_CHECK(!options.shot || argumentIndex(options.shot) > 0, "--shot takes no argument");
    FUZZ_CHECK(options.scale >= 0 && options.scale <= 4, "scale %d", options.scale);
    if (!options.headless) FUZZ_CHECK(!options.keys && !options.shot && !options.print, "a headless option without --headless");
    if (options.keys) checkScript(options.keys);
    return 0;
}
