// The interpretations of the bytes at one offset: integers of both byte orders, binary floats of four
// widths in their shortest decimal, LEB128, Unix, Windows and DOS times, the GUID, UTF-8 and UTF-16
// characters and the first byte's binary digits; and the table of fields the inspector pane shows.
#include "view/inspect.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/utf8.h"

// ---- numbers ------------------------------------------------------------------------------------

uint64_t inspectUnsigned(const uint8_t* bytes, int32_t n, int32_t bigEndian) {
    uint64_t v = 0;
    for (int32_t k = 0; k < n; k++) v |= (uint64_t)bytes[bigEndian ? n - 1 - k : k] << (8 * k);
    return v;
}

double halfToDouble(uint16_t bits) {
    const int32_t exponent = bits >> 10 & 0x1F, mantissa = bits & 0x3FF;
    double magnitude;
    if (exponent == 0x1F) magnitude = mantissa ? NAN : INFINITY;
    else if (exponent == 0) magnitude = std::ldexp(mantissa, -24);  // zero and the subnormals
    else magnitude = std::ldexp(mantissa | 0x400, exponent - 25);
    return bits & 0x8000 ? -magnitude : magnitude;
}

double bfloat16ToDouble(uint16_t bits) {
    const uint32_t wide = (uint32_t)bits << 16;
    float f;
    memcpy(&f, &wide, sizeof f);
    return f;
}

uint32_t roundToBinary(double x, int32_t exponentBits, int32_t mantissaBits) {
    const uint32_t sign = std::signbit(x) ? 1u << (exponentBits + mantissaBits) : 0;
    const int32_t bias = (1 << (exponentBits - 1)) - 1;
    const uint32_t infinity = ((1u << exponentBits) - 1) << mantissaBits;
    double a = std::fabs(x);
    if (a == 0) return sign;
    if (std::isinf(a)) return sign | infinity;
    int32_t e = 0;
    std::frexp(a, &e);  // a = f x 2^e, f in [0.5, 1): the leading bit is worth 2^(e - 1)
    int32_t exponent = e - 1;
    if (exponent < 1 - bias) {
        // A subnormal: whole units of the smallest one, to nearest, ties to even (the default
        // rounding); a result of 2^mantissaBits units is the smallest normal number, bits and all.
        const double units = std::nearbyint(std::ldexp(a, mantissaBits - (1 - bias)));
        return sign | (uint32_t)units;
    }
    double units = std::nearbyint(std::ldexp(a, mantissaBits - exponent));
    if (units >= std::ldexp(1.0, mantissaBits + 1)) {
        units /= 2;
        exponent++;
    }
    if (exponent > bias) return sign | infinity;
    return sign | (uint32_t)(exponent + bias) << mantissaBits | ((uint32_t)units & ((1u << mantissaBits) - 1));
}

namespace {

// Whether the decimal text reads back as value in the format.
int readsBack(const char* text, double value, int32_t format) {
    switch (format) {
    case 16: return roundToBinary(strtod(text, nullptr), 5, 10) == roundToBinary(value, 5, 10);
    case -16: return roundToBinary(strtod(text, nullptr), 8, 7) == roundToBinary(value, 8, 7);
    case 32: return strtof(text, nullptr) == (float)value;
    default: return strtod(text, nullptr) == value;
    }
}

// The decimal of the digits (no leading zero) times 10 to the power exponent, minus sign first when
// negative: plain digits from 1e-4 up to 1e16, else the exponent form with at least two exponent
// digits.
void writeDecimal(int negative, const char* digits, int32_t exponent, char* out) {
    const int32_t count = (int32_t)strlen(digits);
    int32_t n = 0;
    if (negative) out[n++] = '-';
    if (exponent < -4 || exponent >= 16) {
        out[n++] = digits[0];
        if (count > 1) {
            out[n++] = '.';
            memcpy(out + n, digits + 1, (size_t)count - 1);
            n += count - 1;
        }
        snprintf(out + n, 16, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
        return;
    }
    if (exponent < 0) {
        out[n++] = '0';
        out[n++] = '.';
        for (int32_t k = 0; k < -exponent - 1; k++) out[n++] = '0';
        memcpy(out + n, digits, (size_t)count);
        n += count;
    } else {
        for (int32_t k = 0; k <= exponent; k++) out[n++] = k < count ? digits[k] : '0';
        out[n++] = '.';
        if (count > exponent + 1) {
            memcpy(out + n, digits + exponent + 1, (size_t)(count - exponent - 1));
            n += count - exponent - 1;
        } else {
            out[n++] = '0';
        }
    }
    out[n] = 0;
}

}  // namespace

void shortestDecimal(double value, int32_t format, char* out) {
    if (std::isnan(value)) {
        strcpy(out, "nan");
        return;
    }
    if (std::isinf(value)) {
        strcpy(out, value < 0 ? "-inf" : "inf");
        return;
    }
    const int negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    char text[40], digits[24] = "0";
    int32_t exponent = 0;
    if ((format == 32 || format == 64) && magnitude != 0) {
        // The standard library's shortest form of a float or double, in its exponent form.
        const std::to_chars_result r = format == 32
            ? std::to_chars(text, text + sizeof text - 1, (float)magnitude, std::chars_format::scientific)
            : std::to_chars(text, text + sizeof text - 1, magnitude, std::chars_format::scientific);
        *r.ptr = 0;
        const char* e = strchr(text, 'e');
        exponent = atoi(e + 1);
        int32_t n = 0;
        for (const char* p = text; p < e; p++)
            if (*p != '.') digits[n++] = *p;
        digits[n] = 0;
        writeDecimal(negative, digits, exponent, out);
        return;
    }
    for (int32_t count = 1; count <= 17 && magnitude != 0; count++) {
        // The nearest decimal of count digits, and its neighbours: where the value lies near the
        // edge of its rounding interval, only a neighbour may read back.
        snprintf(text, sizeof text, "%.*e", count - 1, magnitude);
        const char* e = strchr(text, 'e');
        exponent = atoi(e + 1);
        uint64_t nearest = 0;
        for (const char* p = text; p < e; p++)
            if (*p != '.') nearest = nearest * 10 + (uint64_t)(*p - '0');
        uint64_t lowest = 1;
        for (int32_t k = 1; k < count; k++) lowest *= 10;
        const uint64_t candidates[3] = {nearest, nearest - 1, nearest + 1};
        uint64_t found = 0;
        long double foundDistance = 0;
        for (uint64_t m : candidates) {
            if (m < lowest || m >= lowest * 10) continue;  // another number of digits
            char trial[48];
            snprintf(trial, sizeof trial, "%llue%d", (unsigned long long)m, exponent - (count - 1));
            if (!readsBack(trial, magnitude, format)) continue;
            const long double distance = fabsl(strtold(trial, nullptr) - (long double)magnitude);
            if (found && distance >= foundDistance) continue;
            found = m;
            foundDistance = distance;
            if (m == nearest) break;
        }
        if (!found) continue;
        snprintf(digits, sizeof digits, "%llu", (unsigned long long)found);
        break;
    }
    // Trailing zeros of the digits say nothing.
    for (size_t n = strlen(digits); n > 1 && digits[n - 1] == '0'; n--) digits[n - 1] = 0;
    writeDecimal(negative, digits, exponent, out);
}

// ---- times --------------------------------------------------------------------------------------

namespace {

// The first and last second of the years 1 to 9999, counted from 1970.
const int64_t FirstSecond = -62135596800;
const int64_t LastSecond = 253402300799;

// The civil date of a day counted from 1970-01-01, in the proleptic Gregorian calendar.
void civilDate(int64_t days, int64_t* year, int32_t* month, int32_t* day) {
    days += 719468;  // from 0000-03-01, so that the leap day ends a year of 400-year eras
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    *day = (int32_t)(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    *month = (int32_t)(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    *year = yearOfEra + era * 400 + (*month <= 2);
}

int32_t daysInMonth(int32_t year, int32_t month) {
    static const int8_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

void utcTimeText(int64_t seconds, char* out) {
    if (seconds < FirstSecond || seconds > LastSecond) {
        strcpy(out, "-");
        return;
    }
    int64_t days = seconds / 86400, rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        days--;
    }
    int64_t year = 0;
    int32_t month = 0, day = 0;
    civilDate(days, &year, &month, &day);
    snprintf(out, InspectValueSize, "%04lld-%02d-%02dT%02d:%02d:%02d", (long long)year, month, day,
             (int)(rest / 3600), (int)(rest / 60 % 60), (int)(rest % 60));
}

// ---- LEB128 -------------------------------------------------------------------------------------

int32_t readLeb128(const uint8_t* bytes, int32_t available, int32_t isSigned, uint64_t* value) {
    uint64_t v = 0;
    for (int32_t k = 0; k < 10; k++) {
        if (k >= available) return 0;
        const uint8_t b = bytes[k];
        const uint64_t part = b & 0x7F;
        if (k < 9) {
            v |= part << (7 * k);
        } else {
            // The tenth byte holds bit 63 and, for a value that fits, above it only copies of its sign.
            const int fits = isSigned ? part == 0 || part == 0x7F : part <= 1;
            if (!fits || (b & 0x80)) return -1;
            v |= part << 63;
        }
        if (b & 0x80) continue;
        if (isSigned && k < 9 && (b & 0x40)) v |= ~(uint64_t)0 << (7 * (k + 1));  // the sign extends
        *value = v;
        return k + 1;
    }
    return -1;
}

// ---- the fields ---------------------------------------------------------------------------------

namespace {

const char Cut[] = "-";
// Set when a field's value was cut by the end of its bytes (what "-" means besides a time out of
// its years), for inspectLine.
thread_local int32_t wasCut = 0;

void cutValue(char* out) {
    strcpy(out, Cut);
    wasCut = 1;
}

int cut(int32_t available, int32_t needed, char* out) {
    if (available >= needed) return 0;
    cutValue(out);
    return 1;
}

void signed8(const uint8_t* b, int32_t n, int32_t, char* out) {
    if (!cut(n, 1, out)) snprintf(out, InspectValueSize, "%d", (int)(int8_t)b[0]);
}

void unsigned8(const uint8_t* b, int32_t n, int32_t, char* out) {
    if (!cut(n, 1, out)) snprintf(out, InspectValueSize, "%u 0x%02X", b[0], b[0]);
}

template <int32_t Bytes>
void signedInt(const uint8_t* b, int32_t n, int32_t big, char* out) {
    if (cut(n, Bytes, out)) return;
    uint64_t v = inspectUnsigned(b, Bytes, big);
    if (Bytes < 8 && (v >> (8 * Bytes - 1) & 1)) v |= ~(uint64_t)0 << (8 * Bytes);
    snprintf(out, InspectValueSize, "%lld", (long long)(int64_t)v);
}

template <int32_t Bytes>
void unsignedInt(const uint8_t* b, int32_t n, int32_t big, char* out) {
    if (cut(n, Bytes, out)) return;
    const uint64_t v = inspectUnsigned(b, Bytes, big);
    if (Bytes == 8) snprintf(out, InspectValueSize, "%llu", (unsigned long long)v);
    else snprintf(out, InspectValueSize, "%llu 0x%0*llX", (unsigned long long)v, 2 * Bytes, (unsigned long long)v);
}

void unsigned64Hex(const uint8_t* b, int32_t n, int32_t big, char* out) {
    if (!cut(n, 8, out)) snprintf(out, InspectValueSize, "0x%016llX", (unsigned long long)inspectUnsigned(b, 8, big));
}

void float16(const uint8_t* b, int32_t n, int32_t big, char* out) {
    if (!cut(n, 2, out)) shortestDecimal(halfToDouble((uint16_t)inspectUnsigned(b, 2, big)), 16, out);
}

void bfloat16(const uint8_t* b, int32_t n, int32_t big, char* out) {
    if (!cut(n, 2, out)) shortestDecimal(bfloat16ToDouble((uint16_t)inspectUnsigned(b, 2, big)), -16, out);
}

void float32(const uint8_t* b, int32_t n, int32_t big, char* out) {
    if (cut(n, 4, out)) return;
    const uint32_t bits = (uint32_t)inspectUnsigned(b, 4, big);
    float f;
    memcpy(&f, &bits, sizeof f);
    shortestDecimal(f, 32, out);
}

void float64(const uint8_t* b, int32_t n, int32_t big, char* out) {
    if (cut(n, 8, out)) return;
    const uint64_t bits = inspectUnsigned(b, 8, big);
    double d;
    memcpy(&d, &bits, sizeof d);
    shortestDecimal(d, 64, out);
}

void leb128(const uint8_t* b, int32_t n, int32_t isSigned, char* out) {
    uint64_t v = 0;
    const int32_t length = readLeb128(b, n, isSigned, &v);
    if (length == 0) cutValue(out);
    else if (length < 0) strcpy(out, "invalid");
    else if (isSigned)
        snprintf(out, InspectValueSize, "%lld (%d byte%s)", (long long)(int64_t)v, length, length == 1 ? "" : "s");
    else
        snprintf(out, InspectValueSize, "%llu (%d byte%s)", (unsigned long long)v, length, length == 1 ? "" : "s");
}

void uleb128(const uint8_t* b, int32_t n, int32_t, char* out) { leb128(b, n, 0, out); }
void sleb128(const uint8_t* b, int32_t n, int32_t, char* out) { leb128(b, n, 1, out); }

void time32(const uint8_t* b, int32_t n, int32_t big, char* out) {
    if (!cut(n, 4, out)) utcTimeText((int32_t)(uint32_t)inspectUnsigned(b, 4, big), out);
}

void time64(const uint8_t* b, int32_t n, int32_t big, char* out) {
    if (!cut(n, 8, out)) utcTimeText((int64_t)inspectUnsigned(b, 8, big), out);
}

// 100-nanosecond steps since 1601-01-01 UTC, 11,644,473,600 seconds before 1970.
void fileTime(const uint8_t* b, int32_t n, int32_t big, char* out) {
    if (!cut(n, 8, out)) utcTimeText((int64_t)(inspectUnsigned(b, 8, big) / 10000000) - 11644473600LL, out);
}

// The time word then the date word, both little-endian, as FAT and ZIP store them: hours, minutes and
// seconds / 2 in 5, 6 and 5 bits; years since 1980, month and day in 7, 4 and 5 bits.
void dosDateTime(const uint8_t* b, int32_t n, int32_t, char* out) {
    if (cut(n, 4, out)) return;
    const uint32_t time = b[0] | b[1] << 8, date = b[2] | b[3] << 8;
    const int32_t hour = time >> 11, minute = time >> 5 & 0x3F, second = (time & 0x1F) * 2;
    const int32_t year = 1980 + (date >> 9), month = date >> 5 & 0xF, day = date & 0x1F;
    if (hour > 23 || minute > 59 || second > 59 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month)) {
        strcpy(out, "invalid");
        return;
    }
    snprintf(out, InspectValueSize, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
}

// The first three groups little-endian, the last two as they stand.
void guid(const uint8_t* b, int32_t n, int32_t, char* out) {
    if (cut(n, 16, out)) return;
    snprintf(out, InspectValueSize, "%08llX-%04llX-%04llX-%02X%02X-%02X%02X%02X%02X%02X%02X",
             (unsigned long long)inspectUnsigned(b, 4, 0), (unsigned long long)inspectUnsigned(b + 4, 2, 0),
             (unsigned long long)inspectUnsigned(b + 6, 2, 0), b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

// The character and its code, or the code alone for a control character.
void characterText(uint32_t cp, char* out) {
    int32_t n = 0;
    if (cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F)) {
        n = encodeUtf8(cp, out);
        out[n++] = ' ';
    }
    snprintf(out + n, InspectValueSize - n, "U+%04X", (unsigned)cp);
}

void utf8Character(const uint8_t* b, int32_t n, int32_t, char* out) {
    if (cut(n, 1, out)) return;
    Utf8Decoder decoder = {};
    for (int32_t k = 0; k < 4; k++) {
        if (k >= n) {
            cutValue(out);  // a sequence well-formed so far, cut by the end
            return;
        }
        const Utf8Step step = utf8Feed(&decoder, b[k]);
        if (step == Utf8Char) {
            characterText(decoder.codePoint, out);
            return;
        }
        if (step != Utf8More) break;
    }
    strcpy(out, "invalid");
}

void utf16Character(const uint8_t* b, int32_t n, int32_t big, char* out) {
    if (cut(n, 2, out)) return;
    const uint32_t first = (uint32_t)inspectUnsigned(b, 2, big);
    if (first < 0xD800 || first > 0xDFFF) {
        characterText(first, out);
        return;
    }
    if (first >= 0xDC00) {
        strcpy(out, "invalid");  // a low surrogate begins no character
        return;
    }
    if (cut(n, 4, out)) return;
    const uint32_t second = (uint32_t)inspectUnsigned(b + 2, 2, big);
    if (second < 0xDC00 || second > 0xDFFF) {
        strcpy(out, "invalid");
        return;
    }
    characterText(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00), out);
}

void binaryDigits(const uint8_t* b, int32_t n, int32_t, char* out) {
    if (cut(n, 1, out)) return;
    for (int32_t k = 0; k < 8; k++) out[k] = (char)('0' + (b[0] >> (7 - k) & 1));
    out[8] = 0;
}

}  // namespace

const InspectField inspectFields[] = {
    {"int8", 0, signed8},
    {"uint8", 0, unsigned8},
    {"int16", 1, signedInt<2>},
    {"uint16", 1, unsignedInt<2>},
    {"int32", 1, signedInt<4>},
    {"uint32", 1, unsignedInt<4>},
    {"int64", 1, signedInt<8>},
    {"uint64", 1, unsignedInt<8>},
    {"uint64 (hex)", 1, unsigned64Hex},
    {"float16", 1, float16},
    {"bfloat16", 1, bfloat16},
    {"float32", 1, float32},
    {"float64", 1, float64},
    {"ULEB128", 0, uleb128},
    {"SLEB128", 0, sleb128},
    {"time32", 1, time32},
    {"time64", 1, time64},
    {"FILETIME", 1, fileTime},
    {"DOS date time", 0, dosDateTime},
    {"GUID", 0, guid},
    {"UTF-8", 0, utf8Character},
    {"UTF-16", 1, utf16Character},
    {"binary", 0, binaryDigits},
};
const int32_t inspectFieldCount = (int32_t)(sizeof inspectFields / sizeof inspectFields[0]);

// Columns a UTF-8 text takes: one a character.
static int32_t columnsOf(const char* text) {
    int32_t columns = 0;
    for (const char* p = text; *p; p++) columns += ((uint8_t)*p & 0xC0) != 0x80;
    return columns;
}

// The value of field f in the byte order as inspectLine shows it: a value cut by the bytes' end is
// "unreadable" when an unreadable byte ends them.
static void shownValue(const InspectField& f, const uint8_t* bytes, int32_t available, int32_t bigEndian,
                       int32_t unreadableNext, char* out) {
    wasCut = 0;
    f.value(bytes, available, bigEndian, out);
    if (unreadableNext && wasCut) strcpy(out, InspectUnreadable);
}

void inspectLine(const InspectField& f, const uint8_t* bytes, int32_t available, char* out, int32_t unreadableNext) {
    char little[InspectValueSize], big[InspectValueSize];
    int32_t n = snprintf(out, InspectLineSize, "%-*s", InspectNameColumns, f.name);
    shownValue(f, bytes, available, 0, unreadableNext, little);
    if (!f.bothOrders) {
        snprintf(out + n, (size_t)(InspectLineSize - n), "%s", little);
        return;
    }
    shownValue(f, bytes, available, 1, unreadableNext, big);
    // The value's columns, not its bytes, pad it: a character of several bytes takes one column.
    const int32_t pad = InspectValueColumns - columnsOf(little);
    snprintf(out + n, (size_t)(InspectLineSize - n), "LE %s%*sBE %s", little, pad > 0 ? pad : 1, "", big);
}
