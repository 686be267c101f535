// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/Json.h"

namespace corrivo::cli {

namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0 when the bytes
// there are not one (overlong forms, surrogates and values past U+10FFFF
// included).
size_t validSequence(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    size_t length;
    // The second-byte range is narrowed to reject invalid forms: E0 with A0 rejects overlong
    // three-byte forms, ED with 9F rejects surrogates, F0 with 90 rejects overlong four-byte
    // forms, and F4 with 8F stops at U+10FFFF. Lead bytes C0, C1, F5 and above, and continuation
    // bytes, return 0.
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

}  // namespace

std::string jsonString(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20) {
                        out += "\\u00";
                        out += hex[c >> 4];
                        out += hex[c & 15];
                    } else {
                        out += char(c);
                    }
            }
            ++i;
            continue;
        }
        const size_t n = validSequence(text, i);
        if (n == 0) {
            out += "\\ufffd";
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    out += '"';
    return out;
}

void JsonWriter::newline(size_t depth) {
    out_ += '\n';
    out_.append(depth * size_t(indent_), ' ');
}

void JsonWriter::beforeValue() {
    // A value that follows a key takes no separator; the key has already counted the item.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // A value at top level, outside any container, gets no separator.
    if (levels_.empty()) return;
    Level& level = levels_.back();
    // One-line levels separate items with ", ", while multi-line levels put a comma and then a
    // newline indented to the depth.
    if (level.items++ > 0) out_ += level.oneLine ? ", " : ",";
    if (!level.oneLine) newline(levels_.size());
}

void JsonWriter::key(std::string_view name) {
    // This requires an open level; calling it at top level reads the back of an empty stack.
    Level& level = levels_.back();
    if (level.items++ > 0) out_ += level.oneLine ? ", " : ",";
    if (!level.oneLine) newline(levels_.size());
    out_ += jsonString(name);
    out_ += ": ";
    afterKey_ = true;
}

void JsonWriter::open(char bracket, bool oneLine, bool object) {
    beforeValue();
    out_ += bracket;
    // The new level is one-line when asked to be or when inOneLine() is true.
    levels_.push_back(Level{object, oneLine || inOneLine()});
}

void JsonWriter::close(char bracket) {
    const Level level = levels_.back();
    levels_.pop_back();
    // An empty multi-line container closes on the same line, for example as "[]".
    if (!level.oneLine && level.items > 0) newline(levels_.size());
    out_ += bracket;
}

void JsonWriter::value(std::string_view text) {
    beforeValue();
    out_ += jsonString(text);
}

void JsonWriter::value(long long number) {
    beforeValue();
    out_ += std::to_string(number);
}

void JsonWriter::value(bool flag) {
    beforeValue();
    out_ += flag ? "true" : "false";
}

}  // namespace corrivo::cli
