// SPDX-License-Identifier: GPL-3.0-or-later
// A small JSON writer for the command-line program's --json output.
//
// Strings are written as valid JSON whatever bytes a cell holds: quotes,
// backslashes and control characters (CR, LF, TAB …) escaped, UTF-8 text kept
// as it is, and any byte sequence that is not valid UTF-8 replaced by \ufffd
// so the output always parses.
//
// Layout: containers are written one item per line, indented, unless opened
// as one-line containers ("[1, 2]", {"a": 1}); everything inside a one-line
// container stays on that line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corrivo::cli {

// `text` as a quoted, escaped JSON string.
std::string jsonString(std::string_view text);

class JsonWriter {
public:
    explicit JsonWriter(int indent = 2) : indent_(indent) {}

    void beginObject(bool oneLine = false) { open('{', oneLine, true); }
    void endObject() { close('}'); }
    void beginArray(bool oneLine = false) { open('[', oneLine, false); }
    void endArray() { close(']'); }

    // The key of the next member of the current object.
    void key(std::string_view name);

    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(const std::string& text) { value(std::string_view(text)); }
    void value(long long number);
    void value(int number) { value(static_cast<long long>(number)); }
    void value(bool flag);

    // The text written so far (complete once every container is closed).
    const std::string& text() const { return out_; }

private:
    struct Level {
        bool object;
        bool oneLine;
        int items = 0;
    };

    void open(char bracket, bool oneLine, bool object);
    void close(char bracket);
    void beforeValue();
    void newline(size_t depth);
    bool inOneLine() const { return !levels_.empty() && levels_.back().oneLine; }

    int indent_;
    std::string out_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

}  // namespace corrivo::cli
