/*
 * Checks how JSON text is parsed and read: chained lookups need one check at the end, numbers
 * convert to int only without loss, and bad text yields an error message instead of a document.
 */
#include "engine/core/json.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace vorx {
namespace {

TEST(JsonTest, LookupsThroughMissingValuesEndInOneCheck) {
    auto doc = JsonDocument::Parse(R"({
        // comments are allowed
        "a": {"list": ["x", 2, null], "n": 1.5}, "t": "text"
    })");
    ASSERT_TRUE(doc);
    const JsonValue root = doc->root();
    EXPECT_TRUE(root.isObject());
    EXPECT_EQ(root["a"]["list"].size(), 3u);
    EXPECT_EQ(root["a"]["list"][0].asString(), "x");
    EXPECT_EQ(root["a"]["list"][2].type(), JsonValue::Type::Null);
    EXPECT_DOUBLE_EQ(root["a"]["n"].asNumber(), 1.5);
    EXPECT_EQ(root["t"].asString(), "text");
    // Wrong kinds and absent members read as missing, never throw.
    EXPECT_FALSE(root["nope"]["deeper"][7]);
    EXPECT_FALSE(root["t"]["member"]);
    EXPECT_FALSE(root["a"]["list"][3]);
    // A value of another kind reads as an empty string, so a caller that must tell the two apart
    // has to look at the type.
    EXPECT_EQ(root["a"]["list"][1].asString(), "");
    EXPECT_EQ(root["a"].Dump(), R"({"list":["x",2,null],"n":1.5})");
}

TEST(JsonTest, WholeNumbersOnlyWhenTheyFitAnInt) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // What counts is the value and not its spelling: 3.0 is whole and accepted, while 2147483648
    // is one past INT_MAX.
    const Case cases[] = {
        {"1", true, 1},
        {"-7", true, -7},
        {"3.0", true, 3},
        {"3.5", false, 0},
        {"2147483647", true, INT_MAX},
        {"2147483648", false, 0},
        {"1e300", false, 0},
        {"\"4\"", false, 0},
        {"true", false, 0},
    };
    for (const Case& c : cases) {
        auto doc = JsonDocument::Parse(c.text);
        ASSERT_TRUE(doc) << c.text;
        int v = 0;
        EXPECT_EQ(doc->root().asInt(v), c.ok) << c.text;
        // The output is compared only after success; its value after a failure is left open.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(JsonTest, MalformedTextGivesAReason) {
    // 1e999 exceeds the range of a double and fails to parse, unlike 1e300, which parses and only
    // fails as an int.
    for (const char* text : {"", "{", "{\"a\":}", "[1,2", "nul", "{\"a\":1} trailing", "1e999"}) {
        std::string error;
        EXPECT_FALSE(JsonDocument::Parse(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace
}  // namespace vorx
