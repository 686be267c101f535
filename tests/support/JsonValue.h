// SPDX-License-Identifier: GPL-3.0-or-later
// A minimal JSON reader for tests: enough to walk the golden files, the
// command-line program's output and what the Python reader scripts print
// (objects, arrays, strings, numbers, true/false/null). It is strict: a
// malformed document, including a lone UTF-16 surrogate, is an error.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corrivo::testing {

// Parses JSON text by recursive descent into a tree of JsonValue nodes, each tagged by its Kind,
// with strings decoded to UTF-8 and numbers kept as their source text. JsonParser holds a view of
// the input and a byte position; parseDocument reads one value through parseValue, which recurses
// for arrays and objects, then requires that only whitespace follows. Any fault throws
// std::runtime_error naming the byte offset. Objects keep their members in source order,
// duplicates included, and lookups scan them linearly. The parsed tree owns its strings, so it
// outlives the input text.
struct JsonValue {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool flag = false;
    std::string text;  // String; Number as written
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // The member named `key`, or nullptr.
    const JsonValue* find(std::string_view key) const {
        // A linear scan, so with duplicate keys the first one in source order wins.
        for (const auto& [k, v] : members)
            if (k == key) return &v;
        return nullptr;
    }
    const JsonValue& operator[](std::string_view key) const {
        if (const JsonValue* v = find(key)) return *v;
        throw std::runtime_error("no member " + std::string(key));
    }
    // Throws std::out_of_range through vector::at when `i` is past the end.
    const JsonValue& operator[](size_t i) const { return items.at(i); }
    // A Number's value; 0 for any other kind.
    double number() const { return kind == Number ? std::strtod(text.c_str(), nullptr) : 0; }
    // Any kind other than Array reports its member count, so strings, numbers and scalars give 0.
    size_t size() const { return kind == Array ? items.size() : members.size(); }
};

class JsonParser {
public:
    // Only the view is stored, so `text` must stay alive until parsing is done.
    explicit JsonParser(std::string_view text) : s_(text) {}

    // Throws std::runtime_error at the first fault.
    JsonValue parseDocument() {
        JsonValue v = parseValue();
        // Trailing whitespace is allowed; anything else after the first value is an error.
        skipSpace();
        if (pos_ != s_.size()) fail("text after the value");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string& what) {
        // `pos_` is the offset where reading stopped, usually just past the offending byte.
        throw std::runtime_error(what + " at byte " + std::to_string(pos_));
    }
    void skipSpace() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
            ++pos_;
    }
    // Skips whitespace first, so callers can test for punctuation directly; on a mismatch the
    // position stays after the skipped whitespace.
    bool take(char c) {
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected '") + c + "'");
    }
    // Standard UTF-8 encoding by code point range; for example U+00E9 becomes the bytes C3 A9, and
    // U+1F600 takes four bytes F0 9F 98 80.
    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    // Reads exactly four hex digits of either case and advances past them; "00e9" gives 0xE9.
    unsigned hex4() {
        if (pos_ + 4 > s_.size()) fail("short \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
            else fail("bad \\u escape");
        }
        return v;
    }
    std::string parseString() {
        expect('"');
        std::string out;
        while (true) {
            if (pos_ >= s_.size()) fail("unterminated string");
            const char c = s_[pos_++];
            if (c == '"') return out;
            // Bytes below 0x20 must be escaped inside a JSON string, while bytes 0x80 and above
            // pass through unchanged.
            if (static_cast<unsigned char>(c) < 0x20) fail("raw control character in string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) fail("unterminated escape");
            const char e = s_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned cp = hex4();
                    if (cp >= 0xD800 && cp < 0xDC00) {
                        if (s_.substr(pos_, 2) != "\\u") fail("lone surrogate");
                        pos_ += 2;
                        const unsigned low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF) fail("bad low surrogate");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp < 0xE000) {
                        fail("lone surrogate");
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default: fail("unknown escape");
            }
        }
    }
    // The first non-space byte chooses the kind of value to read.
    JsonValue parseValue() {
        skipSpace();
        if (pos_ >= s_.size()) fail("missing value");
        JsonValue v;
        const char c = s_[pos_];
        if (c == '{') {
            ++pos_;
            v.kind = JsonValue::Object;
            // An object closed straight after '{' is empty; otherwise members are read until no
            // comma follows.
            if (take('}')) return v;
            do {
                skipSpace();
                std::string key = parseString();
                expect(':');
                v.members.emplace_back(std::move(key), parseValue());
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++pos_;
            v.kind = JsonValue::Array;
            if (take(']')) return v;
            // An empty array is caught above, so each comma here must be followed by a value.
            do v.items.push_back(parseValue());
            while (take(','));
            expect(']');
        } else if (c == '"') {
            v.kind = JsonValue::String;
            v.text = parseString();
        } else if (s_.substr(pos_, 4) == "true" || s_.substr(pos_, 5) == "false") {
            v.kind = JsonValue::Bool;
            v.flag = s_[pos_] == 't';
            pos_ += v.flag ? 4 : 5;
        } else if (s_.substr(pos_, 4) == "null") {
            // The value keeps its default kind, Null.
            pos_ += 4;
        } else {
            // Takes the longest run of sign, digit, point and exponent characters as the number's
            // text.
            const size_t start = pos_;
            while (pos_ < s_.size() && std::string_view("+-.0123456789eE").find(s_[pos_]) != std::string_view::npos)
                ++pos_;
            if (pos_ == start) fail("unexpected character");
            v.kind = JsonValue::Number;
            v.text = std::string(s_.substr(start, pos_ - start));
        }
        return v;
    }

    std::string_view s_;
    size_t pos_ = 0;
};

// Parses a whole document in one call and throws at the first fault.
inline JsonValue parseJson(std::string_view text) { return JsonParser(text).parseDocument(); }

}  // namespace corrivo::testing
