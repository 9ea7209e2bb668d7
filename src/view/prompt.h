// The one-line input prompt of a view (go to, find), and the search pattern's number lists and matches.
#pragma once
#include <cstdint>
#include "canvas/keys.h"
#include "view/file_view.h"
#include "view/pattern.h"

// findMatches lists at most this many offsets, and is given at most this many bytes at a time.
const int32_t MatchCapacity = 25600;

// Opens the view's prompt for kind (go to or find), empty; the find prompt starts with the case rule
// of the view's pattern.
void openPrompt(FileView* view, PromptKind kind);

// The line editor of the prompts, over a text of capacity characters (its NUL included) and its
// cursor (0 to capacity - 2). Backspace removes the character before the cursor, Left and Right move
// it within the text, and when keysType is set a key of the US layout types its character (32 to
// 126); other keys change nothing. Returns LineEnter for Enter, LineEscape for Esc, else LineEdited.
enum LineKey : int32_t { LineEdited = 0, LineEnter = 1, LineEscape = 2 };
int32_t editLine(char* text, int32_t capacity, int32_t* cursor, int32_t scanCode, int32_t shifted,
                 int32_t keysType);
// Types character c (32 to 255 but 127; others are ignored) at the cursor, replacing the one there,
// and moves the cursor on; at the last place the cursor stays, so further characters replace the last.
void typeIntoLine(char* text, int32_t capacity, int32_t* cursor, int32_t c);
// Types code point cp (no control character) as UTF-8 into a text of UTF-8 at the cursor (a byte
// offset at a character's start), replacing the character there, and moves the cursor past it; a
// character that does not fit into capacity - 1 bytes is not typed.
void typeUtf8IntoLine(char* text, int32_t capacity, int32_t* cursor, uint32_t cp);

// The line editor: one key (set-1 scan code) into the open prompt; Enter commits, Esc closes, and
// in the TEXT mode's find prompt Tab switches between exact and any-case matching.
void promptKey(FileView* view, int32_t scanCode);
// The same where the printable characters come from the window system's text input instead of the
// keys (keysType 0): the keys then only edit, commit and close.
void promptKeyTyping(FileView* view, int32_t scanCode, int32_t keysType);
// Acts on the prompt text for kind 1 (go to), 2 (find) or 3 (go to line: the start of that line, by
// the view's line index, which opening the prompt made), then closes and empties the prompt; a
// regular expression that does not compile leaves it open with its text, the reason as its title.
void promptCommit(FileView* view, int32_t kind);
// The prompt's title for its kind and the view's mode.
const char* promptTitle(const FileView* view);
// The text read as digits of base (any character counts by the digit rule); 64-bit, wrapping.
// Base below 2 gives 0.
int64_t parseNumber(const char* text, int32_t base);
// The go-to prompt's text as an offset in a content of length bytes: "0x" and hexadecimal digits in
// every base; decimal digits and "%" that share of length (100 and more: INT64_MAX); digits of base
// whose value needs more than 63 bits INT64_MAX (the end); anything else as parseNumber reads it.
int64_t parseGoTo(const char* text, int32_t base, int64_t length);
// Space-separated numbers, each as 1 to 4 bytes least significant first (0 included), in a buffer
// of 256 bytes of the operation's own, valid until the next call; their number goes to *count. A
// number made of question marks alone is one wildcard byte: it stands as 0 among the bytes, and its
// flag is 1 in the list of wildcard flags (as long as the bytes) stored through any, if not null.
const uint8_t* parseByteList(const char* text, int32_t base, int32_t* count, const uint8_t** any = nullptr);
// Sets the view's search pattern to the n bytes at bytes, of any value, with the wildcard flags any
// (null: none) and the case rule anyCase; more than PatternCapacity bytes are cut to that many, and
// n 0 clears the pattern.
void setPattern(FileView* view, const void* bytes, int32_t n, const uint8_t* any = nullptr, int32_t anyCase = 0);
// Sets the view's search pattern to a text as the find prompt holds it (glyph bytes, at most
// PatternCapacity of them up to its zero), with the case rule anyCase; an empty text clears it.
void setTextPattern(FileView* view, const char* text, int32_t anyCase = 0);
// The same for a text of UTF-8, as the find prompt of a UTF-8 text page holds it.
void setUtf8TextPattern(FileView* view, const char* text, int32_t anyCase = 0);
// Sets the view's search pattern to a regular expression: the text as the find prompt holds it
// (glyph bytes, or UTF-8 while a UTF-8 find prompt is open), compiled from its UTF-8, matching in any case when anyCase is set; an empty text
// clears the pattern. Returns 1 on success; 0 when it does not compile, with "Bad pattern: REASON
// at N" in message (messageSize bytes), and the pattern as it was.
int setRegexPattern(FileView* view, const char* text, int32_t anyCase, char* message, int32_t messageSize);
// A line number as the go-to-line prompt takes it: decimal digits, commas and spaces between them
// left out, a number too large for 64 bits read as the largest. Returns 1 with it in *line, 0 when
// the text holds anything else or no digit.
int parseLineNumber(const char* text, int64_t* line);
// The number with its thousands separated by commas (1,234,567), in size bytes at out.
void formatCount(int64_t n, char* out, size_t size);
// The UTF-8 of a text of glyph bytes (each as the character it draws), cut to whole characters
// within size bytes, its NUL included.
void glyphTextToUtf8(const char* text, char* out, int32_t size);
// Lists the start offsets of every match (overlapping too) of pattern in the count bytes at data,
// in a list of the operation's own (MatchCapacity offsets) stored through list. Returns the number
// of matches; none for an empty pattern. count is at most MatchCapacity.
int32_t findMatches(const SearchPattern* pattern, const uint8_t* data, int32_t count, const int32_t** list);
// The pattern of a view's find: its bytes and wildcards, folded by the ASCII and the code page 437
// letters when it is set to any case; a text typed in the find prompt is matched as UTF-8 while the
// view's UTF-8 flag is set on a text, as bytes otherwise; a regular expression the same way, as
// characters or as bytes.
void viewPattern(SearchPattern* pattern, const FileView* view);
