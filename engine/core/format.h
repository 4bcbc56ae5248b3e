#pragma once

// Locale-independent number and text helpers. Every function here gives the same bytes on any
// machine whatever LANG/LC_ALL or the C/C++ locale say: '.' decimal point, no grouping unless
// asked for, ASCII-only case mapping. All functions are pure and callable from any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorx::fmt {

/// Plain integer text: '-' sign for negatives, no grouping ("-1234567").
std::string Int(long long v);

/// General float text, 7 significant digits rounded half away from zero: "33.33334", "1E+07",
/// "1.5E-05"; "NaN", "Infinity", "-Infinity"; -0 prints "0".
std::string Float(float v);

/// General double text: the same rules as Float with 15 significant digits.
std::string Double(double v);

/// Two-decimal text ("37.50"): rounded to 7 significant digits, then to 2 decimals, both half
/// away from zero; a value that rounds to zero never keeps a minus sign.
std::string F2(float v);

/// Fixed text with `decimals` (clamped to 0..99) digits after the point, rounded as F2;
/// decimals 0 prints no point.
std::string Fixed(float v, int decimals);

/// Integer grouped by threes with '.' separators: "1.234.567", "-1.500", "0".
std::string Dotted(long long v);

/// "True" / "False".
std::string Bool(bool v);

/// Six uppercase hex digits RRGGBB, no '#': each channel c * 255 in float32, rounded half to
/// even and clamped to 0..255 (NaN gives 00).
std::string ColorHex(float r, float g, float b);

/// Nearest whole number, ties to even (2.5 -> 2, 3.5 -> 4, -10.5 -> -10); NaN/inf unchanged.
double RoundHalfEven(double v);

/// Nearest int, ties to even, computed in double; saturates out of range, NaN gives 0.
int RoundToInt(float v);

/// Invariant 32-bit integer parse: [ws][+|-]digits[ws], ws = U+0009..U+000D and space.
/// nullopt on any other character (separators, '.', exponent, hex, inner spaces) or overflow.
std::optional<int> ParseInt(std::string_view s);

/// Invariant 64-bit integer parse; same grammar as ParseInt.
std::optional<long long> ParseInt64(std::string_view s);

/// Invariant float parse: [ws][+|-][digits with ',' group separators][.fraction]
/// [e|E[+|-]digits][ws], or exactly "NaN", "Infinity", "-Infinity" between white space.
/// Correctly rounded; tiny values underflow to zero; nullopt on format error or when the value
/// is beyond the float range (never infinity for overflow).
std::optional<float> ParseFloat(std::string_view s);

/// Lower case of ASCII letters only; bytes >= 0x80 pass through, so UTF-8 stays intact.
std::string ToLowerInvariant(std::string_view s);

/// Upper case of ASCII letters only ("file" -> "FILE" on any machine); bytes >= 0x80 untouched.
std::string ToUpperInvariant(std::string_view s);

/// Length in bytes (1..4) of the well-formed UTF-8 sequence starting at byte `pos` of `s`, with
/// its code point in `codePoint`; 0 (codePoint untouched) when the bytes there are not one:
/// a stray continuation byte, an overlong form, a surrogate, a value beyond U+10FFFF, a cut-off
/// sequence, or `pos` at or past the end.
int Utf8Decode(std::string_view s, size_t pos, char32_t& codePoint);

/// Code points in `s`; each byte that is not part of a well-formed sequence counts as one.
size_t Utf8Length(std::string_view s);

/// Byte index where the last code point of `s` starts, as Utf8Length counts them (a trailing
/// ill-formed byte is a code point of its own); 0 for empty text. Erasing from there removes
/// exactly one code point.
size_t Utf8LastStart(std::string_view s);

}  // namespace vorx::fmt
