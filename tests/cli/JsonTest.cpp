// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/Json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "import/ImportTestSupport.h"
#include "support/JsonValue.h"
#include "support/PythonReaders.h"

namespace corrivo::cli {
namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    std::string json;     // as written
    std::string decoded;  // what a JSON reader gets back
};

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

const EscapeCase kCases[] = {
    {"plain", "abc", "\"abc\"", "abc"},
    {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\"", "a\"b\\c"},
    {"line breaks and tab", "1\r\n2\n3\t4", "\"1\\r\\n2\\n3\\t4\"", "1\r\n2\n3\t4"},
    {"other control characters", std::string("\x01\x1f\b\f", 4) + std::string(1, '\0'),
     "\"\\u0001\\u001f\\b\\f\\u0000\"", std::string("\x01\x1f\b\f", 4) + std::string(1, '\0')},
    {"DEL and slash need no escape", "\x7f/", "\"\x7f/\"", "\x7f/"},
    {"UTF-8 kept as it is", "张三 含,逗号 😀", "\"张三 含,逗号 😀\"", "张三 含,逗号 😀"},
    {"stray continuation byte", "a\x80z", "\"a\\ufffdz\"", "a" + kReplacement + "z"},
    {"truncated sequence", "\xE4\xB8", "\"\\ufffd\\ufffd\"", kReplacement + kReplacement},
    {"overlong form", "\xC0\xAF", "\"\\ufffd\\ufffd\"", kReplacement + kReplacement},
    {"encoded surrogate", "\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\"", kReplacement + kReplacement + kReplacement},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\"",
     kReplacement + kReplacement + kReplacement + kReplacement},
};

TEST(JsonString, EscapesWhatJsonRequiresAndKeepsUtf8) {
    for (const EscapeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jsonString(c.text), c.json);
        EXPECT_EQ(testing::parseJson(c.json).text, c.decoded);
    }
}

// An independent reader (Python's json module) gets every text back.
TEST(JsonString, PythonReadsEveryCaseBack) {
    const std::string python = testing::pythonWith({"json"});
    if (python.empty()) GTEST_SKIP() << "no python3";
    testing::TempDir dir;
    JsonWriter json;
    json.beginArray();
    for (const EscapeCase& c : kCases) json.value(c.text);
    json.endArray();
    testing::writeFile(dir / "cases.json", json.text());

    const std::string command = python +
                                " -c \"import json,sys; print('\\n'.join(s.encode('utf-8', 'surrogatepass').hex()"
                                " for s in json.load(open(sys.argv[1], encoding='utf-8'))))\" " +
                                (dir / "cases.json");
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
    std::string expected;
    for (const EscapeCase& c : kCases) {
        static const char hex[] = "0123456789abcdef";
        for (unsigned char b : c.decoded) {
            expected += hex[b >> 4];
            expected += hex[b & 15];
        }
        expected += '\n';
    }
    EXPECT_EQ(out, expected);
}

TEST(JsonWriter, LaysOutNestedAndOneLineContainers) {
    JsonWriter json;
    json.beginObject();
    json.key("status");
    json.value("完成");
    json.key("messages");
    json.beginArray();
    json.endArray();
    json.key("n");
    json.value(3);
    json.key("rows");
    json.beginArray();
    json.beginArray(true);
    json.value("a");
    json.value("");
    json.endArray();
    json.beginArray(true);
    json.endArray();
    json.endArray();
    json.key("colours");
    json.beginObject();
    json.endObject();
    json.key("flags");
    json.beginObject(true);
    json.key("checked");
    json.value(true);
    json.key("enabled");
    json.value(false);
    json.endObject();
    json.endObject();
    EXPECT_EQ(json.text(),
              "{\n"
              "  \"status\": \"完成\",\n"
              "  \"messages\": [],\n"
              "  \"n\": 3,\n"
              "  \"rows\": [\n"
              "    [\"a\", \"\"],\n"
              "    []\n"
              "  ],\n"
              "  \"colours\": {},\n"
              "  \"flags\": {\"checked\": true, \"enabled\": false}\n"
              "}");
}

}  // namespace
}  // namespace corrivo::cli
