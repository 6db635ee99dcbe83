#pragma once
// Checks the server tests share: an error answer of the agreed shape, the result of a script,
// the content files the server is built from, and the query-string encoding of a name.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/server/support/Api.h"

namespace valkyn::test {

inline std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The member as a string, or "" when it is absent or not a string.
inline std::string Text(const json& j, const std::string& key) {
    return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : "";
}

// An answer `{"error": code, "message": text}` with this status; the message names `field`
// (compared without case) when one is given.
inline ::testing::AssertionResult IsError(const Reply& r, int status, const std::string& code,
                                          const std::string& field = "") {
    if (r.status != status)
        return ::testing::AssertionFailure()
               << "expected " << status << " " << code << ", got " << r.Describe();
    const json& j = r.Json();
    if (Text(j, "error") != code || !j.contains("message") || !j["message"].is_string() ||
        Text(j, "message").empty())
        return ::testing::AssertionFailure()
               << "expected {\"error\": \"" << code << "\", \"message\": ...}, got " << r.Describe();
    if (!field.empty() && Lower(Text(j, "message")).find(Lower(field)) == std::string::npos)
        return ::testing::AssertionFailure()
               << "the message does not name \"" << field << "\": " << r.Describe();
    return ::testing::AssertionSuccess();
}

// A script's answer `{"functionName": name, "functionResult": result}`; answers the result.
inline json ScriptResult(const Reply& r, const std::string& name) {
    EXPECT_EQ(r.status, 200) << name << ": " << r.Describe();
    if (r.status != 200 || !r.Json().is_object()) return json();
    EXPECT_EQ(Text(r.Json(), "functionName"), name) << r.Describe();
    EXPECT_TRUE(r.Json().contains("functionResult")) << r.Describe();
    return r.Json().contains("functionResult") ? r.Json()["functionResult"] : json();
}

inline json GeneralData(Api& api, const std::string& token) {
    return ScriptResult(api.Script(token, "getGeneralData"), "getGeneralData");
}

// The record of an account nobody has touched, on a day with this quest count.
inline json NewRecord(int questAmount) {
    return {{"CompletedQuests", json::array()},
            {"CompletedTutorials", json::array()},
            {"DailyQuestStreak", 0},
            {"LastDailyId", 0},
            {"QuestAmount", questAmount},
            {"GoldCoins", 0},
            {"Characters", json::array()}};
}

inline json ContentFile(const std::string& name) {
    std::ifstream in(std::string(VALKYN_SOURCE_DIR) + "/server/content/" + name);
    json j = json::parse(in, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << name;
    return j;
}

inline std::string QueryEncode(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace valkyn::test
