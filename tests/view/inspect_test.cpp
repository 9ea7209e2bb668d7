// The inspector's fields: every field of a table of byte strings against what Python's struct,
// datetime, uuid and codecs make of the same bytes, and the lines' layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "view/inspect.h"

namespace {

const char Python[] = "/usr/bin/python3";

std::string hexOf(const std::vector<uint8_t>& bytes) {
    std::string text;
    char two[3];
    for (uint8_t b : bytes) {
        snprintf(two, sizeof two, "%02X", b);
        text += two;
    }
    return text;
}

std::vector<uint8_t> bytesOf(const char* hex) {
    std::vector<uint8_t> bytes;
    for (const char* p = hex; p[0] && p[1]; p += 2) {
        unsigned v = 0;
        sscanf(p, "%2x", &v);
        bytes.push_back((uint8_t)v);
    }
    return bytes;
}

// The 8 bytes of v, least significant first.
std::vector<uint8_t> little64(int64_t v) {
    std::vector<uint8_t> bytes;
    for (int k = 0; k < 8; k++) bytes.push_back((uint8_t)((uint64_t)v >> (8 * k)));
    return bytes;
}

// The edges of every field: the file's end cutting each width (every prefix of a 16-byte string),
// negative zero, subnormal and NaN half floats, LEB128 of 10 bytes and unterminated, times before
// 1970, past 2038 and at the ends of the years 1 to 9999, broken and cut characters.
std::vector<std::vector<uint8_t>> cases() {
    std::vector<std::vector<uint8_t>> all;
    const std::vector<uint8_t> varied = bytesOf("E58E26C3A93DD800DE7F454C46020101");
    for (size_t n = 0; n <= varied.size(); n++) all.emplace_back(varied.begin(), varied.begin() + n);
    const char* hex[] = {
        "00000000000000000000000000000000", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
        "0080", "8000", "0100", "0001", "FF03", "7E00", "007E", "7C01", "FC00", "00FC", "7BFF", "0004",
        "0080000000000080", "3F800000", "0000803F", "00000080", "01000000", "7F7FFFFF", "7F800001",
        "3FB999999999999A", "9A9999999999B93F", "0100000000000000", "4341C37937E08000", "3EE4F8B588E368F1",
        "7FEFFFFFFFFFFFFF", "FFF8000000000000", "1FC9", "C2DB",
        "FFFFFFFFFFFFFFFFFF01", "FFFFFFFFFFFFFFFFFF7F", "FFFFFFFFFFFFFFFFFF00", "80808080808080808000",
        "80808080808080808080", "8080", "E58E26", "C0BB78", "807F", "7F", "3F", "40", "FFFFFFFFFFFFFFFFFF02",
        "00000080", "FFFFFF7F", "0000008000000000", "0000000000000010",
        "5A6B215A", "0000000000000000", "20A8215A", "BF7F9FFF", "00000000000000000000",
        "33221100554477668899AABBCCDDEEFF",
        "C3A9", "E282AC", "F09F9880", "C3", "E282", "C341", "EDA080", "F4908080", "C0AF", "01", "7F", "C285",
        "3DD800DE", "D83D", "00DC", "3DD84100", "E9000000", "0D0A",
    };
    for (const char* h : hex) all.push_back(bytesOf(h));
    // The first and last seconds of the years 1 and 9999, and one beyond each.
    for (int64_t s : {-62135596800LL, -62135596801LL, 253402300799LL, 253402300800LL, -1LL, 951782400LL})
        all.push_back(little64(s));
    // FILETIME: the last second of 9999 and one beyond, and a time of 2023.
    for (int64_t t : {(253402300799LL + 11644473600LL) * 10000000 + 9999999,
                      (253402300800LL + 11644473600LL) * 10000000, 133213248000000000LL})
        all.push_back(little64(t));
    return all;
}

// What the fields make of each case, as the reference prints it.
std::string ourFields(const std::vector<std::vector<uint8_t>>& all) {
    std::string text;
    char little[InspectValueSize], big[InspectValueSize];
    for (size_t c = 0; c < all.size(); c++) {
        text += "case " + std::to_string(c) + "\n";
        uint8_t bytes[InspectBytes] = {};
        const int32_t n = (int32_t)(all[c].size() < (size_t)InspectBytes ? all[c].size() : InspectBytes);
        if (n) memcpy(bytes, all[c].data(), (size_t)n);
        for (int32_t f = 0; f < inspectFieldCount; f++) {
            const InspectField& field = inspectFields[f];
            field.value(bytes, n, 0, little);
            text += std::string(field.name) + "\t";
            if (field.bothOrders) {
                field.value(bytes, n, 1, big);
                text += std::string("LE ") + little + "\tBE " + big;
            } else {
                text += little;
            }
            text += "\n";
        }
    }
    return text;
}

std::string pythonFields(const std::vector<std::vector<uint8_t>>& all) {
    std::string command = std::string(Python) + " " QUILLARK_SOURCE_DIR "/tests/view/inspect_reference.py";
    for (const auto& bytes : all) command += " '" + hexOf(bytes) + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
    return pclose(pipe) == 0 ? text : "the reference failed:\n" + text;
}

const InspectField& fieldNamed(const char* name) {
    for (int32_t f = 0; f < inspectFieldCount; f++)
        if (strcmp(inspectFields[f].name, name) == 0) return inspectFields[f];
    ADD_FAILURE() << "no field " << name;
    return inspectFields[0];
}

}  // namespace

TEST(Inspect, EveryFieldOfEveryCaseReadsAsPythonReadsTheSameBytes) {
    if (access(Python, X_OK) != 0) GTEST_SKIP() << "no " << Python;
    const auto all = cases();
    EXPECT_EQ(pythonFields(all), ourFields(all));
}

TEST(Inspect, TheWidestValuesOfEveryFieldFitEightyColumns) {
    const std::vector<std::vector<uint8_t>> widest = {
        bytesOf("0000000000000080000000000000FF80"), bytesOf("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"),
        bytesOf("0100000000001080FFFFFFFFFFFFFF7F"), bytesOf("FFFFFFFFFFFFFFFFFF01000000000000"),
        bytesOf("FFFFFFFFFFFFEFFF8080808080808080"), bytesOf("3DD800DE3DD800DE3DD800DE3DD800DE"),
    };
    for (const auto& bytes : widest) {
        for (int32_t f = 0; f < inspectFieldCount; f++) {
            char line[InspectLineSize];
            inspectLine(inspectFields[f], bytes.data(), (int32_t)bytes.size(), line);
            int32_t columns = 0;
            for (const char* p = line; *p; p++) columns += ((uint8_t)*p & 0xC0) != 0x80;
            EXPECT_LE(columns, 80) << line;
        }
    }
}

TEST(Inspect, ALineShowsTheNameThenBothByteOrdersInTheirColumns) {
    const uint8_t bytes[] = {0x34, 0x12, 0xC3, 0xA9};
    char line[InspectLineSize];
    inspectLine(fieldNamed("uint16"), bytes, 4, line);
    EXPECT_STREQ("uint16        LE 4660 0x1234                   BE 13330 0x3412", line);
    inspectLine(fieldNamed("UTF-8"), bytes + 2, 2, line);  // UTF-8: one column for the character
    EXPECT_STREQ("UTF-8         \xC3\xA9 U+00E9", line);
    inspectLine(fieldNamed("UTF-16"), bytes + 2, 2, line);  // UTF-16: a character of two bytes, padded by columns
    EXPECT_EQ("UTF-16        LE \xEA\xA7\x83 U+A9C3" + std::string(22, ' ') + "BE \xEC\x8E\xA9 U+C3A9", line);
    inspectLine(fieldNamed("int8"), bytes, 0, line);  // nothing left: the end cuts it
    EXPECT_STREQ("int8          -", line);
}
