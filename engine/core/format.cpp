#include "engine/core/format.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <type_traits>

namespace vorx::fmt {
namespace {

// A decimal number as significant digits: value = 0.d[0]d[1]... * 10^scale. No leading zeros;
// count == 0 means zero. Seventeen digits of a double fit, plus room for a carry.
struct Decimal {
    char digits[20];
    int count = 0;
    int scale = 0;
    bool negative = false;
};

constexpr int kFloatDigits = 7;
constexpr int kDoubleDigits = 15;
constexpr int kMaxFixedDecimals = 99;

// The first formatting stage: the value's 17 leading significant digits. to_chars gives the
// correctly rounded expansion, which is all the later half-away-from-zero stages look at.
Decimal Expand17(double v) {
    Decimal d;
    if (v == 0.0) return d;  // zero, either sign, formats as plain zero
    d.negative = std::signbit(v);
    char buf[40];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 16);
    // Layout: d.dddddddddddddddde[+-]XX[X], so the exponent sign sits at buf[19].
    d.digits[0] = buf[0];
    for (int i = 1; i < 17; ++i)
        d.digits[i] = buf[i + 1];
    d.count = 17;
    int exponent = 0;
    std::from_chars(buf + 20, res.ptr, exponent);
    d.scale = (buf[19] == '-' ? -exponent : exponent) + 1;
    return d;
}

// Keeps the first `pos` digits, rounding half away from zero on the first dropped digit, and
// drops trailing zeros. When nothing survives the number becomes an unsigned zero, which is why
// a tiny negative value prints without its minus sign.
void RoundAt(Decimal& d, int pos) {
    int i = 0;
    while (i < pos && i < d.count)
        ++i;
    if (i == pos && i < d.count && d.digits[i] >= '5') {
        while (i > 0 && d.digits[i - 1] == '9')
            --i;
        if (i > 0) {
            ++d.digits[i - 1];
        } else {
            // All kept digits were nines (or none were kept): the carry makes a new leading 1.
            ++d.scale;
            d.digits[0] = '1';
            i = 1;
        }
    } else {
        while (i > 0 && d.digits[i - 1] == '0')
            --i;
    }
    if (i == 0) {
        d.scale = 0;
        d.negative = false;
    }
    d.count = i;
}

const char* SpecialText(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    return nullptr;
}

// General format: fixed notation unless the decimal exponent is >= precision or <= -5.
std::string General(Decimal d, int precision) {
    RoundAt(d, precision);
    if (d.count == 0) return "0";
    std::string out;
    if (d.negative) out += '-';
    const int exponent = d.scale - 1;
    if (exponent >= precision || exponent < -4) {
        out += d.digits[0];
        if (d.count > 1) {
            out += '.';
            out.append(d.digits + 1, d.count - 1);
        }
        out += 'E';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
        return out;
    }
    if (d.scale <= 0) {
        out += "0.";
        out.append(-d.scale, '0');
        out.append(d.digits, d.count);
        return out;
    }
    for (int i = 0; i < d.scale; ++i)
        out += i < d.count ? d.digits[i] : '0';
    if (d.count > d.scale) {
        out += '.';
        out.append(d.digits + d.scale, d.count - d.scale);
    }
    return out;
}

bool IsWhite(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view TrimWhite(std::string_view s) {
    while (!s.empty() && IsWhite(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsWhite(s.back()))
        s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

template <typename T>
std::optional<T> ParseSigned(std::string_view s) {
    using U = std::make_unsigned_t<T>;
    s = TrimWhite(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Unsigned from_chars accepts neither a sign nor white space, so "+-5" and "- 5" fail here.
    U magnitude = 0;
    const char* end = s.data() + s.size();
    const auto res = std::from_chars(s.data(), end, magnitude);
    if (s.empty() || res.ec != std::errc{} || res.ptr != end) return std::nullopt;
    const U limit = static_cast<U>(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
    if (magnitude > limit) return std::nullopt;
    return negative ? static_cast<T>(U{0} - magnitude) : static_cast<T>(magnitude);
}

}  // namespace

std::string Int(long long v) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string Float(float v) {
    if (const char* special = SpecialText(v)) return special;
    return General(Expand17(v), kFloatDigits);
}

std::string Double(double v) {
    if (const char* special = SpecialText(v)) return special;
    return General(Expand17(v), kDoubleDigits);
}

std::string F2(float v) {
    return Fixed(v, 2);
}

std::string Fixed(float v, int decimals) {
    if (const char* special = SpecialText(v)) return special;
    if (decimals < 0) decimals = 0;
    if (decimals > kMaxFixedDecimals) decimals = kMaxFixedDecimals;
    Decimal d = Expand17(v);
    RoundAt(d, kFloatDigits);
    RoundAt(d, d.scale + decimals);

    std::string out;
    if (d.negative) out += '-';
    if (d.scale > 0) {
        // Beyond the 7 kept digits the integer part is padded with zeros.
        for (int i = 0; i < d.scale; ++i)
            out += i < d.count ? d.digits[i] : '0';
    } else {
        out += '0';
    }
    if (decimals > 0) {
        out += '.';
        for (int k = 0; k < decimals; ++k) {
            const int i = d.scale + k;
            out += (i >= 0 && i < d.count) ? d.digits[i] : '0';
        }
    }
    return out;
}

std::string Dotted(long long v) {
    // Work on the unsigned magnitude so the smallest 64-bit value needs no special case.
    const unsigned long long magnitude =
        v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude);
    const int n = static_cast<int>(res.ptr - buf);
    std::string out;
    out.reserve(n + n / 3 + 1);
    if (v < 0) out += '-';
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += '.';
        out += buf[i];
    }
    return out;
}

std::string Bool(bool v) {
    return v ? "True" : "False";
}

std::string ColorHex(float r, float g, float b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(6);
    for (float c : {r, g, b}) {
        // The product must stay float32: 0.3f * 255 is exactly 76.5 only in float precision.
        const float scaled = c * 255.0f;
        int channel = std::isnan(scaled) ? 0 : RoundToInt(scaled);
        if (channel < 0) channel = 0;
        if (channel > 255) channel = 255;
        out += kHex[channel >> 4];
        out += kHex[channel & 0xF];
    }
    return out;
}

double RoundHalfEven(double v) {
    if (!std::isfinite(v)) return v;
    // Independent of the FP rounding mode; v - floor(v) is exact for every double.
    const double down = std::floor(v);
    const double frac = v - down;
    double r = down;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(down, 2.0) != 0.0)) r = down + 1.0;
    return std::copysign(r, v);  // -0.4 rounds to -0, like the hardware rounding does
}

int RoundToInt(float v) {
    if (std::isnan(v)) return 0;
    const double r = RoundHalfEven(v);
    if (r >= 2147483647.0) return INT_MAX;
    if (r <= -2147483648.0) return INT_MIN;
    return static_cast<int>(r);
}

std::optional<int> ParseInt(std::string_view s) {
    return ParseSigned<int>(s);
}

std::optional<long long> ParseInt64(std::string_view s) {
    return ParseSigned<long long>(s);
}

std::optional<float> ParseFloat(std::string_view s) {
    s = TrimWhite(s);
    if (s == "NaN") return std::numeric_limits<float>::quiet_NaN();
    if (s == "Infinity") return std::numeric_limits<float>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<float>::infinity();

    // Copy the accepted grammar into a buffer from_chars reads (no group separators, no '+'),
    // tracking the decimal exponent of the leading significant digit to tell underflow from
    // overflow when from_chars reports the value out of range.
    std::string buf;
    buf.reserve(s.size() + 1);
    const size_t n = s.size();
    size_t i = 0;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (negative) buf += '-';
    bool anyDigit = false;
    bool significant = false;
    long long leadExponent = 0;
    for (; i < n; ++i) {
        if (IsDigit(s[i])) {
            buf += s[i];
            anyDigit = true;
            if (s[i] != '0') significant = true;
            if (significant) ++leadExponent;
        } else if (s[i] == ',' && anyDigit) {
            // Group separators are accepted anywhere after the first digit of the integer part.
        } else {
            break;
        }
    }
    if (significant) --leadExponent;  // d.ddd: one integer digit has exponent 0
    if (i < n && s[i] == '.') {
        buf += '.';
        for (++i; i < n && IsDigit(s[i]); ++i) {
            buf += s[i];
            anyDigit = true;
            if (!significant) {
                --leadExponent;
                if (s[i] != '0') significant = true;
            }
        }
    }
    if (!anyDigit) return std::nullopt;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        // Only taken as an exponent when digits follow; a bare "e" is left to fail below.
        size_t j = i + 1;
        bool expNegative = false;
        if (j < n && (s[j] == '+' || s[j] == '-')) {
            expNegative = s[j] == '-';
            ++j;
        }
        if (j < n && IsDigit(s[j])) {
            buf += 'e';
            if (expNegative) buf += '-';
            long long exponent = 0;
            for (; j < n && IsDigit(s[j]); ++j) {
                buf += s[j];
                if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[j] - '0');
            }
            leadExponent += expNegative ? -exponent : exponent;
            i = j;
        }
    }
    if (i != n) return std::nullopt;

    float value = 0.0f;
    const auto res = std::from_chars(buf.data(), buf.data() + buf.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        if (significant && leadExponent >= 0) return std::nullopt;  // beyond the float range
        return negative ? -0.0f : 0.0f;                             // below the smallest float
    }
    if (res.ec != std::errc{} || res.ptr != buf.data() + buf.size()) return std::nullopt;
    return value;
}

std::string ToLowerInvariant(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string ToUpperInvariant(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

int Utf8Decode(std::string_view s, size_t pos, char32_t& codePoint) {
    if (pos >= s.size()) return 0;
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t b = byte(pos);
    if (b < 0x80) {
        codePoint = b;
        return 1;
    }
    // The lead byte fixes the length and the range of the first continuation byte, which is
    // what rules out overlong forms, surrogates and values beyond U+10FFFF.
    int trail;
    uint8_t lo = 0x80, hi = 0xBF;
    char32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
        trail = 1;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        trail = 2;
        cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        trail = 3;
        cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (pos + static_cast<size_t>(trail) >= s.size()) return 0;
    for (int t = 1; t <= trail; ++t) {
        const uint8_t c = byte(pos + static_cast<size_t>(t));
        if (c < lo || c > hi) return 0;
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (c & 0x3F);
    }
    codePoint = cp;
    return trail + 1;
}

size_t Utf8Length(std::string_view s) {
    size_t count = 0;
    char32_t cp;
    for (size_t i = 0; i < s.size(); ++count) {
        const int n = Utf8Decode(s, i, cp);
        i += n > 0 ? static_cast<size_t>(n) : 1;
    }
    return count;
}

size_t Utf8LastStart(std::string_view s) {
    if (s.empty()) return 0;
    // A sequence is at most four bytes: the last one starts within the last four, and only a
    // well-formed sequence ending exactly at the end counts; anything else is one stray byte.
    char32_t cp;
    const size_t end = s.size();
    for (size_t back = 2; back <= 4 && back <= end; ++back) {
        const size_t start = end - back;
        if (Utf8Decode(s, start, cp) == static_cast<int>(back)) return start;
    }
    return end - 1;
}

}  // namespace vorx::fmt
