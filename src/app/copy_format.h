// The forms bytes are copied to the clipboard in: hex text, a C initializer, a Python bytes literal,
// base64, and the text the TEXT mode shows.
#pragma once
#include <cstdint>

enum CopyFormat : int32_t { CopyHex = 0, CopyC, CopyPython, CopyBase64, CopyText, CopyFormatCount };

// "hex", "C", "Python", "base64", "text".
const char* copyFormatName(int32_t format);
// The next format, after the last the first again.
CopyFormat nextCopyFormat(int32_t format);

// How the TEXT mode shows bytes: a text keeps its TAB, line feed and carriage return as they are and
// with decodeUtf8 its well-formed UTF-8 characters too; every other byte is its glyph's character.
struct CopyTextRule {
    int32_t isText;
    int32_t decodeUtf8;
};

// The n bytes in the format, as a NUL-terminated text in memory the caller frees (free), its length
// through length:
//   hex     "7F 45 4C 46", 16 bytes a line
//   C       "{ 0x7F, 0x45, 0x4C, 0x46 }", 12 bytes a line, the lines after the first indented by two
//   Python  b'\x7fELF', as Python writes a bytes object (double quotes when it holds ' but not ")
//   base64  the standard alphabet with its padding, one line
//   text    the bytes as UTF-8 by the rule
// No form ends with a line feed of its own. Returns null when there is no memory.
char* formatCopy(const uint8_t* bytes, int64_t n, int32_t format, CopyTextRule rule, int64_t* length);
