/*
 * Checks ParseCrossPromote, which turns the JSON text of a cross-promotion configuration into a
 * list of video ids and a list of addresses for one platform. The parser is all or nothing: a
 * well-formed text gives both lists, and a fault in one entry rejects the whole text with a
 * message in the error string. The Config helper builds most of the texts, and the last test
 * loosens the address rule through CrossPromoteLimits.
 */
#include "game/services/cross_promote_config.h"

#include <gtest/gtest.h>

#include <string>

namespace vorx {
namespace {

// A configuration with the given id list (JSON) under "and" and the given address list.
std::string Config(const std::string& ids, const std::string& urls) {
    // Both arguments are pasted in unquoted, so a caller passes complete JSON arrays and can put
    // wrong types in them.
    return R"({"vids":{"ids":{"and":)" + ids + R"(},"urls":)" + urls + "}}";
}

// Two valid addresses: cases about a faulty id give two ids, so that the count is not what gets
// them rejected.
const std::string kTwoUrls = R"(["https://a.example/1.mp4","https://a.example/2.mp4"])";

TEST(CrossPromoteConfigTest, ReadsTheListsOfThePlatform) {
    std::string error;
    auto lists = ParseCrossPromote(
        R"({"other":1,"vids":{"ids":{"ios":["z"],"and":["abc!","Tank_2","extra"]},
            "urls":["https://a.example/1.mp4","https://a.example/2.mp4"]}})",
        "and", {}, &error);
    ASSERT_TRUE(lists) << error;
    EXPECT_EQ(lists->ids, (std::vector<std::string>{"abc!", "Tank_2"}));  // as many as addresses
    EXPECT_EQ(lists->urls.size(), 2u);

    // Empty lists are valid and differ from missing ones, which are rejected below.
    auto empty = ParseCrossPromote(Config("[]", "[]"), "and", {}, &error);
    ASSERT_TRUE(empty) << error;
    EXPECT_TRUE(empty->ids.empty());
    EXPECT_TRUE(empty->urls.empty());
}

TEST(CrossPromoteConfigTest, RejectsTheWholeTextOnAnyFault) {
    std::string many;
    // Seventeen addresses, one more than the limit of 16.
    for (int i = 0; i < 17; ++i)
        many += std::string(i ? "," : "") + "\"https://a.example/" + std::to_string(i) + "\"";
    const struct {
        std::string text;
        const char* why;
    } cases[] = {
        {"not json", "not JSON"},
        {R"({"vids":1})", "vids not an object"},
        {R"({"vids":{"urls":[]}})", "no ids"},
        {R"({"vids":{"ids":{"ios":[]},"urls":[]}})", "no list for the platform"},
        {R"({"vids":{"ids":{"and":[]}}})", "no urls"},
        {Config(R"(["a"])", kTwoUrls), "fewer ids than addresses"},
        {Config(R"(["a","b",3])", kTwoUrls), "a non-text id, even unused"},
        {Config(R"(["a","b"])", R"(["https://a.example/1",7])"), "a non-text address"},
        {Config(R"(["../x","b"])", kTwoUrls), "id leaving the folder"},
        {Config(R"(["a/b","b"])", kTwoUrls), "id with a separator"},
        {Config(R"(["a?b","b"])", kTwoUrls), "id with a query"},
        {Config(R"(["a&b","b"])", kTwoUrls), "id with an ampersand"},
        {Config(R"(["","b"])", kTwoUrls), "empty id"},
        {Config(R"(["!","b"])", kTwoUrls), "only the marker"},
        {Config(R"(["ab!!","b"])", kTwoUrls), "two markers"},
        {Config("[\"" + std::string(65, 'a') + "\",\"b\"]", kTwoUrls), "id too long"},
        {Config(R"(["a"])", R"(["http://a.example/1.mp4"])"), "plain http"},
        {Config(R"(["a"])", R"(["http://127.0.0.1:8/1.mp4"])"), "loopback http not allowed"},
        {Config(R"(["a"])", R"(["file:///etc/passwd"])"), "file address"},
        {Config(R"(["a"])", R"(["https://a.example/x y"])"), "space in address"},
        {Config(R"(["a"])", "[\"https://a.example/" + std::string(2100, 'x') + "\"]"),
         "address too long"},
        {Config(R"(["a"])", "[" + many + "]"), "more than 16 videos"},
        {Config(R"(["a"])", R"(["https://a.example/1"])") + std::string(70000, ' '),
         "text over 64 KiB"},
    };
    for (const auto& c : cases) {
        std::string error;
        // The label names the fault when a check fails; the wording of the error is left open, it
        // just must not be empty.
        EXPECT_FALSE(ParseCrossPromote(c.text, "and", {}, &error)) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
}

TEST(CrossPromoteConfigTest, LoopbackHttpOnlyWhenAllowed) {
    CrossPromoteLimits limits;
    limits.allowLoopbackHttp = true;
    std::string error;
    EXPECT_TRUE(ParseCrossPromote(Config(R"(["a"])", R"(["http://127.0.0.1:8/1.mp4"])"), "and",
                                  limits, &error))
        << error;
    // A private network address is not loopback, so the switch does not let it through.
    EXPECT_FALSE(ParseCrossPromote(Config(R"(["a"])", R"(["http://10.0.0.1/1.mp4"])"), "and",
                                   limits, &error));
}

}  // namespace
}  // namespace vorx
