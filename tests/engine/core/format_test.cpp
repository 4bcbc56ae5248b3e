/*
 * Pins the exact text that numbers, booleans and colours turn into, and what is accepted when text
 * is read back. Most tests walk a table of inputs and expected results and print the failing
 * input, so a new edge case is usually one more row. Two tests use random values from fixed seeds
 * instead, which keeps any failure repeatable. The last test switches the process locale and
 * restores it, because the same text must come out whatever locale is active.
 */
#include "engine/core/format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace vorx::fmt {
namespace {

// NaN is unequal to itself, so the tests compare its text or use std::isnan rather than comparing
// the value.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The input type is a parameter so that a table holds its values in the precision the formatter
// receives: 0.1 as a float and 0.1 as a double are different numbers.
template <typename In>
struct TextCase {
    In in;
    const char* text;
};

// Seven significant digits are kept. Values stay in fixed notation from 0.0001 up to below 1E+07:
// 1234567 is printed as it is, while 12345678 has eight digits and becomes 1.234568E+07. The
// exponent has a sign and at least two digits, and negative zero loses its minus.
TEST(Format, FloatGeneralText) {
    const TextCase<float> cases[] = {
        {33.333336f, "33.33334"},
        {1e7f, "1E+07"},
        {12345678.0f, "1.234568E+07"},
        {1234567.0f, "1234567"},
        {100.0f, "100"},
        {0.1f, "0.1"},
        {0.0001f, "0.0001"},
        {0.00001f, "1E-05"},
        {1.5e-5f, "1.5E-05"},
        {std::numeric_limits<float>::max(), "3.402823E+38"},
        {std::numeric_limits<float>::denorm_min(), "1.401298E-45"},
        {-0.0f, "0"},
        {0.0f, "0"},
        {kNaN, "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
        {-2.5f, "-2.5"},
        {-12345678.0f, "-1.234568E+07"},
        // Rounding to 7 digits carries into a new power of ten, which moves it back to fixed.
        {9.9999997e-5f, "0.0001"},
        {16777215.0f, "1.677722E+07"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Float(c.in), c.text) << "input " << c.in;
}

// The rules match the float version with a limit of fifteen digits: 123456789012345 has exactly
// fifteen and stays fixed, while 1e15 needs sixteen and switches to an exponent.
TEST(Format, DoubleGeneralTextUsesFifteenDigits) {
    const TextCase<double> cases[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E+15"},
        {1e-5, "1E-05"},
        {-0.0, "0"},
        {std::numeric_limits<double>::max(), "1.79769313486232E+308"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Double(c.in), c.text) << "input " << c.in;
}

// The value is first rounded to seven significant digits and then to two decimals. The float
// nearest 1.005 lies slightly below it, so rounding once would give 1.00; the first step restores
// 1.005000 and the second gives 1.01. The first step also turns 12345678 into 12345680. A result
// of zero carries no minus sign.
TEST(Format, TwoDecimalTextRoundsTwiceHalfAwayFromZero) {
    const TextCase<float> cases[] = {
        {0.125f, "0.13"},      {37.5f, "37.50"},
        {0.0829f, "0.08"},     {1.005f, "1.01"},
        {2.675f, "2.68"},      {0.005f, "0.01"},
        {33.333336f, "33.33"}, {12345678.0f, "12345680.00"},
        {-0.001f, "0.00"},     {-0.125f, "-0.13"},
        {-0.0f, "0.00"},       {0.995f, "1.00"},  // carry through every kept digit
        {99.995f, "100.00"},   {kNaN, "NaN"},
        {-kInf, "-Infinity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(F2(c.in), c.text) << "input " << c.in;
}

// The seven-digit limit applies here too: 1234.5678 becomes 1234.568 before the decimals are cut.
// With zero decimals the point is left out, and -0.4 gives 0 without a sign.
TEST(Format, FixedOtherDecimalCounts) {
    const struct {
        float in;
        int decimals;
        const char* text;
    } cases[] = {
        {2.5f, 0, "3"},  // unlike RoundToInt, which gives 2
        {-2.5f, 0, "-3"},
        {-0.4f, 0, "0"},
        {0.05f, 1, "0.1"},
        {1.5f, 4, "1.5000"},
        {1234.5678f, 3, "1234.568"},
        {12345678.0f, 0, "12345680"},
        {0.000012345f, 6, "0.000012"},
        {1.0f, -3, "1"},  // negative counts clamp to zero
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fixed(c.in, c.decimals), c.text) << "input " << c.in << " F" << c.decimals;
    }
}

TEST(Format, IntegersAndBools) {
    // The smallest long long is included because its magnitude does not fit in the type, so an
    // implementation that simply negates the value would overflow.
    const TextCase<long long> plain[] = {
        {0, "0"},
        {-1234567, "-1234567"},
        {std::numeric_limits<long long>::min(), "-9223372036854775808"},
    };
    for (const auto& c : plain)
        EXPECT_EQ(Int(c.in), c.text);

    // A dot goes before each full group of three digits counted from the right, but not in front
    // of the first digit: 100000 gives 100.000. The minus sign is not counted as a digit, so -1500
    // gives -1.500.
    const TextCase<long long> dotted[] = {
        {1234567, "1.234.567"},
        {-1234567, "-1.234.567"},
        {999, "999"},
        {1000, "1.000"},
        {-1500, "-1.500"},
        {0, "0"},
        {-7, "-7"},
        {100000, "100.000"},
        {std::numeric_limits<long long>::min(), "-9.223.372.036.854.775.808"},
        {std::numeric_limits<long long>::max(), "9.223.372.036.854.775.807"},
    };
    for (const auto& c : dotted)
        EXPECT_EQ(Dotted(c.in), c.text);

    EXPECT_EQ(Bool(true), "True");
    EXPECT_EQ(Bool(false), "False");
}

TEST(Format, RoundingIsHalfToEven) {
    // Exact halves go to the even neighbour, so 10.5 gives 10 and 11.5 gives 12. The last two rows
    // catch an implementation that adds 0.5 and floors: 0.49999999999999994 + 0.5 rounds up to 1
    // in double, and at 4503599627370497 the sum is rounded to the next even number.
    const struct {
        double in;
        double out;
    } cases[] = {
        {10.5, 10},
        {11.5, 12},
        {-10.5, -10},
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {2.4, 2},
        {2.6, 3},
        {-2.6, -3},
        {-1.5, -2},
        {1e300, 1e300},
        {-0.4, 0},
        {0.49999999999999994, 0},
        {4503599627370497.0, 4503599627370497.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfEven(c.in), c.out) << "input " << c.in;
        // Larger rows such as 1e300 do not fit an int, and converting them would be undefined
        // behaviour. The row just below 0.5 becomes exactly 0.5 as a float and still rounds to 0.
        if (std::fabs(c.in) < 1e9) {
            EXPECT_EQ(RoundToInt(static_cast<float>(c.in)), static_cast<int>(c.out))
                << "input " << c.in;
        }
    }
    // Negative zero compares equal to zero, so the table cannot show that the sign is kept.
    EXPECT_TRUE(std::signbit(RoundHalfEven(-0.4)));
    EXPECT_TRUE(std::isnan(RoundHalfEven(std::numeric_limits<double>::quiet_NaN())));
    // Values outside the int range stop at its limits, and NaN becomes 0.
    EXPECT_EQ(RoundToInt(3e9f), std::numeric_limits<int>::max());
    EXPECT_EQ(RoundToInt(-3e9f), std::numeric_limits<int>::min());
    EXPECT_EQ(RoundToInt(kNaN), 0);
}

TEST(Format, ColorHexRoundsInFloat32) {
    // Each channel is scaled by 255 and rounded half to even. In float arithmetic 0.3 * 255 comes
    // out as exactly 76.5, which goes to 76, or 4C; in double the same float gives slightly more
    // than 76.5 and would round to 77. Inputs outside 0 to 1 are clamped, and NaN becomes 00.
    const TextCase<float> channels[] = {
        {0.5f, "80"}, {0.3f, "4C"},  {0.1f, "1A"}, {0.7f, "B2"}, {0.9f, "E6"},
        {1.2f, "FF"}, {-0.1f, "00"}, {1.0f, "FF"}, {0.0f, "00"}, {kNaN, "00"},
    };
    for (const auto& c : channels) {
        const std::string one = c.text;
        EXPECT_EQ(ColorHex(c.in, c.in, c.in), one + one + one) << "channel " << c.in;
    }
    EXPECT_EQ(ColorHex(0.5f, 0.3f, 0.1f), "804C1A");  // channel order is R, G, B
}

TEST(Format, ParseIntAcceptsOnlySignedDigitsWithSurroundingWhiteSpace) {
    // White space is accepted around the number but not between the sign and the digits, and one
    // sign at most. A value past either int limit gives no result instead of wrapping or clamping.
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"42", 42},
        {" \t-17\r\n", -17},
        {"\v\f+5", 5},
        {"007", 7},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"1,000", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x1F", std::nullopt},
        {"5-", std::nullopt},
        {"(5)", std::nullopt},
        {"$5", std::nullopt},
        {"1 2", std::nullopt},
        {"- 5", std::nullopt},
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseInt(c.text), c.value) << "text '" << c.text << "'";

    EXPECT_EQ(ParseInt64("9223372036854775807"), std::numeric_limits<long long>::max());
    EXPECT_EQ(ParseInt64(" -9223372036854775808 "), std::numeric_limits<long long>::min());
    EXPECT_EQ(ParseInt64("9223372036854775808"), std::nullopt);
    EXPECT_EQ(ParseInt64("-9223372036854775809"), std::nullopt);
    EXPECT_EQ(ParseInt64("1.5"), std::nullopt);
}

TEST(Format, ParseFloatGrammar) {
    // Commas are skipped only after a digit and before the point, so 1,,2 reads as 12 while ,5 and
    // 1.5,0 fail. A huge exponent is harmless on a zero mantissa but an overflow on any other. The
    // special words must match in case: Infinity is read, inf and nan are not.
    const struct {
        const char* text;
        std::optional<float> value;
    } cases[] = {
        {"1,234.5", 1234.5f},
        {"1e5", 100000.0f},
        {".5", 0.5f},
        {"  -3.2 ", -3.2f},
        {"+7", 7.0f},
        {"5.", 5.0f},
        {"1,,2", 12.0f},  // group positions are not checked
        {"2.5E-3", 0.0025f},
        {"1e+2", 100.0f},
        {"3.4028235e38", std::numeric_limits<float>::max()},
        {"1.401298e-45", std::numeric_limits<float>::denorm_min()},
        {"1e-50", 0.0f},  // underflow is zero, not an error
        {"0e999999999999", 0.0f},
        {"3.5e38", std::nullopt},  // overflow is an error, never infinity
        {"-1e39", std::nullopt},
        {"1e999999999999", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {",5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.5,0", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"- 1", std::nullopt},
        {"1 000", std::nullopt},
        {"0x10", std::nullopt},
        {"abc", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"Infinity", kInf},
        {" -Infinity\t", -kInf},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseFloat(c.text), c.value) << "text '" << c.text << "'";
    }
    // Tested apart from the table because an optional holding NaN does not equal another one.
    const auto nan = ParseFloat(" NaN ");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
    // Underflow keeps the sign, which the table's comparison with 0 would not notice.
    EXPECT_TRUE(std::signbit(*ParseFloat("-1e-50")));
}

TEST(Format, ParseFloatRoundsCorrectlyToFloat) {
    // Just above the midpoint of 1 and the next float, by less than half a double ulp: reading
    // via double lands on the midpoint and ties down to 1; the float nearest the text is above.
    EXPECT_EQ(ParseFloat("1.000000059604644776"), std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(ParseFloat("0.1"), 0.1f);
    EXPECT_EQ(ParseFloat("33.333336"), 33.333336f);
}

TEST(Format, CaseMappingIsAsciiOnly) {
    // Only the ASCII letters change; the bytes of multi-byte UTF-8 characters pass through
    // untouched. The letter after \x9F is itself written as an escape because a hex escape takes
    // in every hex digit that follows it.
    const struct {
        const char* in;
        const char* lower;
        const char* upper;
    } cases[] = {
        {"INDIGO", "indigo", "INDIGO"},
        {"file", "file", "FILE"},
        {"Mixed 09_!", "mixed 09_!", "MIXED 09_!"},
        {"stra\xC3\x9F\x65 \xC3\x84", "stra\xC3\x9F\x65 \xC3\x84", "STRA\xC3\x9F\x45 \xC3\x84"},
        {"\xC4\xB0\xC4\xB1", "\xC4\xB0\xC4\xB1", "\xC4\xB0\xC4\xB1"},  // dotted/dotless i kept
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToLowerInvariant(c.in), c.lower);
        EXPECT_EQ(ToUpperInvariant(c.in), c.upper);
    }
}

// A decimal comma or a grouping space from a locale falls outside this set and fails the check.
bool OnlyInvariantChars(const std::string& s) {
    if (s == "NaN" || s == "Infinity" || s == "-Infinity") return true;
    return s.find_first_not_of("0123456789.-+E") == std::string::npos;
}

TEST(Format, FloatTextReadsBackWithinSevenDigits) {
    std::mt19937 rng(12345);
    int checked = 0;
    for (int n = 0; n < 5000; ++n) {
        const std::uint32_t bits = rng();
        float x;
        // Random bits reinterpreted as a float cover the whole range of exponents, including
        // denormals, which a uniform distribution would hardly reach.
        std::memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x)) continue;
        const std::string text = Float(x);
        ASSERT_TRUE(OnlyInvariantChars(text)) << text;
        const auto back = ParseFloat(text);
        ASSERT_TRUE(back.has_value()) << text;
        if (x == 0.0f) {
            EXPECT_EQ(*back, 0.0f);
        } else {
            // Seven digits allow a relative error of up to about 5e-7, reached when the leading
            // digits are near 1, so 1e-6 leaves room for the rounding back to float. Zero is
            // handled above because it cannot be a divisor.
            EXPECT_LT(std::fabs((static_cast<double>(*back) - x) / x), 1e-6) << text;
        }
        ++checked;
    }
    // Guards against passing by skipping: only about one bit pattern in 256 is infinite or NaN.
    EXPECT_GT(checked, 4000);
}

TEST(Format, IgnoresProcessLocale) {
    // The same locale goes by different names on different systems, and setlocale returns null for
    // a name that is not installed.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE"};
    const char* set = nullptr;
    for (const char* name : names) {
        if ((set = std::setlocale(LC_ALL, name)) != nullptr) break;
    }
    if (set == nullptr) GTEST_SKIP() << "no German locale installed";

    // Copied into a string now, because the buffer behind localeconv may change when the locale is
    // set back.
    const std::string decimal_point = std::localeconv()->decimal_point;
    EXPECT_EQ(Float(1.5f), "1.5");
    EXPECT_EQ(Float(12345678.0f), "1.234568E+07");
    EXPECT_EQ(Double(0.25), "0.25");
    EXPECT_EQ(F2(1234.5f), "1234.50");
    EXPECT_EQ(ParseFloat("1,234.5"), 1234.5f);
    EXPECT_EQ(ToUpperInvariant("file"), "FILE");
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1e6f, 1e6f);
    for (int n = 0; n < 1000; ++n) {
        const float x = dist(rng);
        EXPECT_TRUE(OnlyInvariantChars(Float(x))) << Float(x);
        EXPECT_TRUE(OnlyInvariantChars(F2(x))) << F2(x);
    }
    // The locale belongs to the whole process, so it is restored for the tests that follow. The
    // checks above are EXPECT and not ASSERT, so a failure among them still reaches this line.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(decimal_point, ",");  // proves the locale really was active
}

}  // namespace
}  // namespace vorx::fmt
