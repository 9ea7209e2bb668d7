// The command line's options and files as read from the arguments, and the usage and help texts.
#include "app/options.h"

#include <cstdio>
#include <cstring>

#include "display/display.h"

// Reads the command line into an Options record and holds the usage and help texts. parseOptions
// walks the arguments once from left to right, filling fields as it meets options and collecting
// the rest as files. Once the loop has ended it checks which options go together, so their order
// on the line does not matter. The first mistake goes through usageError, which prints this usage
// text and gives exit code 2. Strings in the record point into argv and are not copied, so argv
// must outlive it.
static const char usageText[] =
    "usage: quillark [--scale N] [--no-state] [FILE1 [FILE2 [FILE3 [FILE4]]]]\n"
    "       quillark --headless [--size WxH] [--keys SCRIPT] [--shot OUT.bmp] [--print]\n"
    "                [--clipboard OUT] [FILE1 [... FILE4]]\n"
    "       quillark --diff [--same-offset] FILE1 FILE2\n"
    "       quillark --help | --version\n";

// Printed after usageText by --help. Its limits are plain text, not derived from MaxWindowScale,
// MaxFrameWidth or PositionCapacity, so a change to one of those needs a change here too. It goes
// out as a %s argument, which keeps the "60 %" in it from being read as a conversion.
static const char helpTextOfOptions[] =
    "Quillark shows any file's bytes as text, binary, hexadecimal, decimal or octal.\n"
    "\n"
    "  quillark [FILE]          open FILE (or the help page) in a window; up to four files open\n"
    "                           into grids 1 to 4; - (or no FILE, when standard input is a pipe\n"
    "                           or a file) views standard input\n"
    "  --scale N                open the window at N times 640 x 400 (1 to 4); without it, the\n"
    "                           largest that fits within 60 % of the screen\n"
    "  --no-state               keep no positions: the window otherwise reopens each of the last\n"
    "                           200 files with its mode, font and position, kept in\n"
    "                           $XDG_STATE_HOME/quillark/positions (~/.local/state/quillark)\n"
    "  --headless               run without a window; the key script drives it\n"
    "  --size WIDTHxHEIGHT      the headless frame's size in pixels: multiples of 8 from 640x400\n"
    "                           to 7680x4320 (640x400 without it)\n"
    "  --keys SCRIPT            key names separated by spaces (Esc F1..F12 Enter Backspace Tab\n"
    "                           Space Home End PgUp PgDn Up Down Left Right Insert Delete Minus\n"
    "                           Equals A..Z 0..9, Shift+KEY Ctrl+KEY Alt+KEY, Type:TEXT,\n"
    "                           MouseLeft MouseMiddle MouseRight, WheelUp WheelDown, Close,\n"
    "                           Drop:PATH (in a row: dropped together); answers Yes No Open:PATH\n"
    "                           Cancel NoDialog NoBox; Wait:MS waits MS milliseconds (0 to 60000)\n"
    "                           of real time, Wait:input until standard input has been read to its\n"
    "                           end or as far as the page needs); Resize:WIDTHxHEIGHT drags the\n"
    "                           window to that client area; Type:TEXT types UTF-8 (a character\n"
    "                           beyond ASCII as the window's text input delivers it); when the\n"
    "                           script is used up the window closes\n"
    "  --shot OUT.bmp           write the last frame as a BMP picture\n"
    "  --print                  print the last frame's status line and page as text (exit\n"
    "                           status 1 when it cannot all be written)\n"
    "  --clipboard OUT          write what the last copy (Y, Shift+Y) put on the clipboard into\n"
    "                           the new file OUT at exit (empty when nothing was copied)\n"
    "  --diff FILE1 FILE2       print the hunks of FILE1 aligned against FILE2, one a line:\n"
    "                           X_OFFSET X_LENGTH Y_OFFSET Y_LENGTH in hexadecimal; exit status\n"
    "                           0 when the files are the same, 1 when they differ, 2 on trouble\n"
    "  --same-offset            with --diff: the runs of differing bytes at equal offsets, and\n"
    "                           the longer file's tail\n"
    "  --help, --version        this text; the version\n";

// A whole number of at most five digits at *text, which moves past it; -1 when there is none.
static int32_t readExtent(const char** text) {
    int32_t value = 0, digits = 0;
    for (; **text >= '0' && **text <= '9'; (*text)++) {
        // Stopping at the sixth digit keeps value at 99999 or less, so the multiplication cannot
        // overflow. Leading zeros count as digits: "000640" is refused.
        if (++digits > 5) return -1;
        value = value * 10 + (**text - '0');
    }
    // Without a digit the result is -1, which sets a missing number apart from a typed 0.
    return digits ? value : -1;
}

// WIDTHxHEIGHT, multiples of 8 from 640 x 400 to MaxFrameWidth x MaxFrameHeight. Returns 1 with the
// size, 0 for anything else.
static int parseFrameSize(const char* text, int32_t* width, int32_t* height) {
    // For "1280x720" this reads 1280 and leaves text at the x; the next read gives 720 and must
    // end at the terminator, so "1280x720p" fails.
    int32_t w = readExtent(&text);
    if (w < 0 || *text++ != 'x') return 0;
    int32_t h = readExtent(&text);
    if (h < 0 || *text) return 0;
    // 1366x768 is refused because 1366 % 8 is 6. The outputs are written only after every check,
    // so a refused size leaves them untouched.
    if (w % 8 || h % 8 || w < 640 || h < 400 || w > MaxFrameWidth || h > MaxFrameHeight) return 0;
    *width = w;
    *height = h;
    return 1;
}

// Returns the exit code so that a caller can report and leave in one return statement.
static int usageError(const char* what) {
    fprintf(stderr, "quillark: %s\n%s", what, usageText);
    return 2;
}

// A repeated option overwrites its earlier value, while files add up. Reading stops at --help,
// --version or the first error, so whichever comes first on the line decides the result.
int parseOptions(int argc, char** argv, Options* options) {
    // Zero means "not given" for every field, and the checks after the loop rely on it: null
    // strings, scale 0, frame 0 x 0.
    memset(options, 0, sizeof *options);
    int onlyFiles = 0;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // After "--" every argument is a file, even one that starts with a dash. A second "--" is
        // therefore taken as a file name.
        if (!onlyFiles && strcmp(arg, "--") == 0) {
            onlyFiles = 1;
        } else if (!onlyFiles && strcmp(arg, "--help") == 0) {
            // Help that was asked for goes to standard output with exit code 0; the usage text
            // after a mistake goes to standard error.
            printf("%s\n%s", usageText, helpTextOfOptions);
            return 0;
        } else if (!onlyFiles && strcmp(arg, "--version") == 0) {
            printf("quillark %s\n", QUILLARK_VERSION);
            return 0;
        } else if (!onlyFiles && strcmp(arg, "--headless") == 0) {
            options->headless = 1;
        } else if (!onlyFiles && strcmp(arg, "--diff") == 0) {
            options->diff = 1;
        } else if (!onlyFiles && strcmp(arg, "--same-offset") == 0) {
            options->sameOffset = 1;
        } else if (!onlyFiles && strcmp(arg, "--print") == 0) {
            options->print = 1;
        } else if (!onlyFiles && strcmp(arg, "--no-state") == 0) {
            options->noState = 1;
        } else if (!onlyFiles && strcmp(arg, "--scale") == 0) {
            // A missing value becomes an empty string, which the check below refuses like any
            // other bad value.
            const char* value = i + 1 < argc ? argv[++i] : "";
            // The value must be a single digit: "3" gives 3, while "12" fails on value[1]. An
            // empty value already fails on value[0], so value[1] is not read past its end.
            if (value[0] < '1' || value[0] > '0' + MaxWindowScale || value[1])
                return usageError("--scale takes a whole number from 1 to 4");
            options->scale = value[0] - '0';
        } else if (!onlyFiles && strcmp(arg, "--size") == 0) {
            const char* value = i + 1 < argc ? argv[++i] : "";
            if (!parseFrameSize(value, &options->frameWidth, &options->frameHeight))
                return usageError("--size takes WIDTHxHEIGHT, multiples of 8 from 640x400 to 7680x4320");
        } else if (!onlyFiles && (strcmp(arg, "--keys") == 0 || strcmp(arg, "--shot") == 0 ||
                                  strcmp(arg, "--clipboard") == 0)) {
            // The next argument is taken as the value whatever it looks like: "--keys --print"
            // makes "--print" the script. An empty string is a value too, since the later checks
            // test the pointer and not the text.
            if (i + 1 >= argc) return usageError("an option needs a value");
            // The first letter after the dashes tells the three options apart; another option
            // added to this branch needs a different letter there.
            if (arg[2] == 'k')
                options->keys = argv[++i];
            else if (arg[2] == 's')
                options->shot = argv[++i];
            else
                options->clipboard = argv[++i];
        } else if (!onlyFiles && arg[0] == '-' && arg[1]) {
            char what[300];
            // The precision cuts a long argument to 200 bytes, so the whole message fits in what.
            snprintf(what, sizeof what, "unknown option %.200s", arg);
            return usageError(what);
        } else if (options->fileCount == MaxFiles) {
            // Tested before storing, so fileCount never goes past the end of files.
            return usageError("at most four files can be given");
        } else {
            options->files[options->fileCount++] = arg;
        }
    }
    // These checks need the whole line read: --same-offset may stand before --diff.
    if (options->sameOffset && !options->diff) return usageError("--same-offset needs --diff");
    if (options->diff && (options->headless || options->scale || options->keys || options->shot || options->print ||
                          options->frameWidth || options->clipboard))
        return usageError("--diff takes no other options but --same-offset");
    if (options->diff && options->fileCount != 2) return usageError("--diff needs two files");
    if (!options->headless && (options->keys || options->shot || options->print || options->clipboard))
        return usageError("--keys, --shot, --print and --clipboard need --headless");
    // A nonzero frameWidth shows that --size was given, because parseFrameSize accepts no width
    // below 640.
    if (!options->headless && options->frameWidth)
        return usageError("--size needs --headless");
    return -1;
}

