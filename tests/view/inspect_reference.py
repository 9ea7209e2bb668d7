# The inspector's fields as Python's struct, datetime, uuid and codecs read the same bytes: for each
# argument (the bytes in hexadecimal, "" for none) one line a field, "NAME<TAB>VALUE" or
# "NAME<TAB>LE VALUE<TAB>BE VALUE", each case after a line "case N".
import datetime
import struct
import sys
import unicodedata
import uuid
from fractions import Fraction

CUT = "-"


def round_binary(x, exponent_bits, mantissa_bits):
    """The bits of the binary format that the exact value x rounds to (ties to even)."""
    x = Fraction(x)
    sign = 1 << (exponent_bits + mantissa_bits) if x < 0 else 0
    a = abs(x)
    bias = (1 << (exponent_bits - 1)) - 1
    infinity = ((1 << exponent_bits) - 1) << mantissa_bits
    if a == 0:
        return sign
    e = a.numerator.bit_length() - a.denominator.bit_length()
    while Fraction(2) ** e > a:
        e -= 1
    while Fraction(2) ** (e + 1) <= a:
        e += 1
    if e < 1 - bias:
        return sign | round(a / Fraction(2) ** (1 - bias - mantissa_bits))
    units = round(a / Fraction(2) ** (e - mantissa_bits))
    if units == 1 << (mantissa_bits + 1):
        units //= 2
        e += 1
    if e > bias:
        return sign | infinity
    return sign | (e + bias) << mantissa_bits | (units & ((1 << mantissa_bits) - 1))


FORMATS = {"float16": (5, 10), "bfloat16": (8, 7), "float32": (8, 23)}


def shortest(value, name):
    """The fewest significant digits that read back as the same value of the format, nearest first."""
    if value != value:
        return "nan"
    if value in (float("inf"), float("-inf")):
        return "inf" if value > 0 else "-inf"
    if name == "float64" or value == 0:
        return repr(value)
    e, m = FORMATS[name]
    exact = Fraction(value)
    bits = round_binary(exact, e, m)
    magnitude = abs(exact)
    power = 0  # 10 ** power <= magnitude < 10 ** (power + 1)
    while Fraction(10) ** power > magnitude:
        power -= 1
    while Fraction(10) ** (power + 1) <= magnitude:
        power += 1
    for digits in range(1, 18):
        scale = Fraction(10) ** (digits - 1 - power)
        below = (magnitude * scale).numerator // (magnitude * scale).denominator
        fitting = []
        for units in (below, below + 1):
            candidate = Fraction(units) / scale
            if round_binary(candidate if exact > 0 else -candidate, e, m) == bits:
                fitting.append((abs(candidate - magnitude), units % 2, units))  # a tie: the even one
        if fitting:
            units = min(fitting)[2]
            return repr(float("%s%de%d" % ("" if exact > 0 else "-", units, power + 1 - digits)))
    raise AssertionError("no decimal reads back")


def utc(seconds):
    try:
        return (datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=seconds)).isoformat()
    except OverflowError:
        return CUT


def character(cp):
    ch = chr(cp)
    if unicodedata.category(ch) == "Cc":
        return "U+%04X" % cp
    return "%s U+%04X" % (ch, cp)


def leb128(b, signed):
    value = 0
    for k in range(10):
        if k >= len(b):
            return CUT
        value |= (b[k] & 0x7F) << (7 * k)
        if b[k] & 0x80:
            continue
        if signed and b[k] & 0x40:
            value -= 1 << (7 * (k + 1))
        low, high = (-(1 << 63), (1 << 63) - 1) if signed else (0, (1 << 64) - 1)
        if not low <= value <= high:
            return "invalid"
        return "%d (%d byte%s)" % (value, k + 1, "" if k == 0 else "s")
    return "invalid"


def utf8(b):
    for k in range(1, min(4, len(b)) + 1):
        try:
            return character(ord(b[:k].decode("utf-8")))
        except UnicodeDecodeError as error:
            if error.reason != "unexpected end of data":
                return "invalid"
    return CUT if len(b) < 4 else "invalid"


def utf16(b, codec):
    if len(b) < 2:
        return CUT
    try:
        return character(ord(b[:2].decode(codec)))
    except UnicodeDecodeError as error:
        if error.reason != "unexpected end of data":
            return "invalid"
    if len(b) < 4:
        return CUT
    try:
        text = b[:4].decode(codec)
    except UnicodeDecodeError:
        return "invalid"
    return character(ord(text)) if len(text) == 1 else "invalid"


def dos(b):
    if len(b) < 4:
        return CUT
    time, date = struct.unpack("<HH", b[:4])
    try:
        return datetime.datetime(1980 + (date >> 9), date >> 5 & 15, date & 31, time >> 11, time >> 5 & 63,
                                 (time & 31) * 2).isoformat()
    except ValueError:
        return "invalid"


def file_time(v):
    try:
        return (datetime.datetime(1601, 1, 1) + datetime.timedelta(microseconds=v // 10)).replace(
            microsecond=0).isoformat()
    except OverflowError:
        return CUT


def unpack(b, code, order):
    size = struct.calcsize(code)
    if len(b) < size:
        return None
    return struct.unpack(order + code, b[:size])[0]


def ordered(name, b, code, show):
    values = []
    for order in "<>":
        v = unpack(b, code, order)
        values.append(CUT if v is None else show(v))
    return "%s\tLE %s\tBE %s" % (name, values[0], values[1])


def fields(b):
    lines = []
    one = lambda name, value: lines.append("%s\t%s" % (name, value))
    one("int8", CUT if not b else struct.unpack("b", b[:1])[0])
    one("uint8", CUT if not b else "%d 0x%02X" % (b[0], b[0]))
    for bits, signed, unsigned in ((16, "h", "H"), (32, "i", "I"), (64, "q", "Q")):
        lines.append(ordered("int%d" % bits, b, signed, str))
        if bits == 64:
            lines.append(ordered("uint64", b, unsigned, str))
            lines.append(ordered("uint64 (hex)", b, unsigned, lambda v: "0x%016X" % v))
        else:
            lines.append(ordered("uint%d" % bits, b, unsigned, lambda v, w=bits // 4: "%d 0x%0*X" % (v, w, v)))
    lines.append(ordered("float16", b, "e", lambda v: shortest(v, "float16")))
    half = []
    for order in "<>":
        v = unpack(b, "H", order)
        half.append(CUT if v is None else shortest(struct.unpack(">f", struct.pack(">I", v << 16))[0], "bfloat16"))
    lines.append("bfloat16\tLE %s\tBE %s" % tuple(half))
    lines.append(ordered("float32", b, "f", lambda v: shortest(v, "float32")))
    lines.append(ordered("float64", b, "d", lambda v: shortest(v, "float64")))
    one("ULEB128", leb128(b, False))
    one("SLEB128", leb128(b, True))
    lines.append(ordered("time32", b, "i", utc))
    lines.append(ordered("time64", b, "q", utc))
    lines.append(ordered("FILETIME", b, "Q", file_time))
    one("DOS date time", dos(b))
    one("GUID", CUT if len(b) < 16 else str(uuid.UUID(bytes_le=bytes(b[:16]))).upper())
    one("UTF-8", utf8(b))
    lines.append("UTF-16\tLE %s\tBE %s" % (utf16(b, "utf-16-le"), utf16(b, "utf-16-be")))
    one("binary", CUT if not b else format(b[0], "08b"))
    return lines


for number, argument in enumerate(sys.argv[1:]):
    print("case %d" % number)
    for line in fields(bytes.fromhex(argument)):
        print(line)
