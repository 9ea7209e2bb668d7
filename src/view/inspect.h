// What a few bytes mean as numbers, times and characters: pure interpretations of the bytes at one
// offset (no view, no drawing), and the table of fields the inspector pane shows, one line each.
#pragma once
#include <cstdint>

// The most bytes any field reads: the caller gives up to this many from the inspected offset.
const int32_t InspectBytes = 16;
// Room for one field's value text (NUL included) and for one whole line.
const int32_t InspectValueSize = 48;
const int32_t InspectLineSize = 96;
// A line: the field's name in NameColumns columns, then one value, or "LE " and the little-endian
// value in ValueColumns columns and "BE " and the big-endian one; every line fits 80 columns.
const int32_t InspectNameColumns = 14;
const int32_t InspectValueColumns = 30;

// One field: its name, whether it reads both byte orders, and its value text. value(bytes,
// available, bigEndian, out) writes the value of the field at bytes[0] (available bytes there, 0 to
// InspectBytes) into out (InspectValueSize bytes): "-" when the end of the bytes cuts it.
struct InspectField {
    const char* name;
    int32_t bothOrders;
    void (*value)(const uint8_t* bytes, int32_t available, int32_t bigEndian, char* out);
};
// The fields in the order the pane shows them.
extern const InspectField inspectFields[];
extern const int32_t inspectFieldCount;

// What a field shows whose bytes could not all be read.
const char InspectUnreadable[] = "unreadable";
// The line of field f for the available bytes at bytes, as UTF-8 into out (InspectLineSize bytes).
// With unreadableNext the bytes end at a byte that could not be read, not at the end of the content:
// a field that would read it shows InspectUnreadable instead of the cut's "-".
void inspectLine(const InspectField& f, const uint8_t* bytes, int32_t available, char* out,
                 int32_t unreadableNext = 0);

// The pieces the fields are made of, for the fields and their tests.

// The unsigned integer of n bytes (1 to 8) in the byte order.
uint64_t inspectUnsigned(const uint8_t* bytes, int32_t n, int32_t bigEndian);
// An IEEE binary half float (float16) or the upper half of a float32 (bfloat16) as a double.
double halfToDouble(uint16_t bits);
double bfloat16ToDouble(uint16_t bits);
// The bits of the binary format of exponentBits and mantissaBits (half: 5, 10; bfloat16: 8, 7) that x
// rounds to, to nearest with ties to even; too large a value becomes infinity. x is not a NaN.
uint32_t roundToBinary(double x, int32_t exponentBits, int32_t mantissaBits);
// The shortest decimal that reads back as the same value of the format (16: float16, -16: bfloat16,
// 32: float32, 64: float64), written as a double's shortest form is usually written: plain digits
// with ".0" for a whole number from 1e-4 up to 1e16, else "1.5e+16", "1e-05"; "inf", "-inf", "nan".
void shortestDecimal(double value, int32_t format, char* out);
// "YYYY-MM-DDTHH:MM:SS" of seconds since 1970-01-01 00:00:00 UTC; "-" outside the years 1 to 9999.
void utcTimeText(int64_t seconds, char* out);
// A LEB128 number (at most 10 bytes) at bytes: returns its length in bytes with the value in *value,
// 0 when the available bytes end before it does, -1 when it runs on past 10 bytes or its value does
// not fit 64 bits (unsigned; signed for sleb).
int32_t readLeb128(const uint8_t* bytes, int32_t available, int32_t isSigned, uint64_t* value);
