// SPDX-License-Identifier: GPL-3.0-or-later
// Codepage: 8-bit texts of old workbooks (BIFF5/7 strings, sheet names,
// format codes) turned into UTF-8.
//
// A workbook names its code page in its CODEPAGE record as a Windows code
// page number (936 = GBK, 1252 = Western, 10000 = Mac Roman, …). Conversion
// goes through iconv; bytes the code page does not map become U+FFFD, so a
// damaged text never stops a load.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corrivo::office {

// The iconv name of a Windows code page number, or "" when unknown.
std::string_view codepageName(int codepage);

// Converts from one code page; reuses its iconv descriptor between calls.
// Not thread-safe: one converter per reader.
class CodepageConverter {
public:
    explicit CodepageConverter(int codepage = 1252);
    ~CodepageConverter();
    CodepageConverter(const CodepageConverter&) = delete;
    CodepageConverter& operator=(const CodepageConverter&) = delete;

    void setCodepage(int codepage);
    int codepage() const { return codepage_; }

    // Appends the UTF-8 form of `bytes` to `out`.
    void appendUtf8(std::string& out, std::string_view bytes);
    std::string toUtf8(std::string_view bytes) {
        std::string out;
        appendUtf8(out, bytes);
        return out;
    }

private:
    void close();

    int codepage_ = 1252;
    void* cd_ = nullptr;  // iconv_t; null → Latin-1 fallback
};

// UTF-8 helpers shared by the BIFF reader and writer (appendUtf8 also by the
// XML scanner, the sheet-name rules and the XML editing of column deletion).
void appendUtf8(std::string& out, uint32_t codePoint);
// Latin-1 bytes (BIFF8 "compressed" strings) → UTF-8.
void appendLatin1(std::string& out, const uint8_t* bytes, size_t count);
// UTF-16 code units → UTF-8; unpaired surrogates become U+FFFD.
void appendUtf16(std::string& out, const char16_t* units, size_t count);
// UTF-8 → UTF-16 code units; malformed bytes become U+FFFD.
void utf8ToUtf16(std::u16string& out, std::string_view text);

}  // namespace corrivo::office
