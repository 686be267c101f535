// SPDX-License-Identifier: GPL-3.0-or-later
// The shared string table of an .xlsx workbook (xl/sharedStrings.xml), and
// the rich-text reading it shares with inline strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UserPort.h"
#include "office/OfficeStatus.h"
#include "office/XmlScanner.h"

namespace corrivo::office {

class XlsxPart;

// Reads the string item whose start tag (<si>, <is>) was just scanned, up to
// its end tag: the text of its <t> and of the <t> of its runs <r>,
// concatenated and with _xHHHH_ escapes decoded. Phonetic runs (<rPh>) and
// run properties are not text. Appends to `out`; a string growing past
// `maxBytes` is refused as too large.
OfficeStatus readStringItem(XmlScanner& xml, std::string& out, size_t maxBytes);

// Appends the character data up to the end of the element just started
// (the text of <v>, <t>); child elements are skipped. Refuses more than
// `maxBytes` in all.
OfficeStatus readElementText(XmlScanner& xml, std::string& out, size_t maxBytes);

class XlsxSharedStrings {
public:
    // Reads the part (already opened; its root not yet read), yielding to
    // `port` (may be null) every few thousand strings. No string may pass
    // `maxStringBytes`.
    OfficeStatus read(XlsxPart& part, UserPort* port, size_t maxStringBytes);

    size_t size() const { return offsets_.size() - 1; }
    std::string_view at(size_t i) const {
        return std::string_view(data_).substr(offsets_[i], offsets_[i + 1] - offsets_[i]);
    }
    void add(std::string_view text) {
        data_.append(text);
        offsets_.push_back(data_.size());
    }

private:
    std::string data_;                    // all strings back to back
    std::vector<uint64_t> offsets_{0};    // string i is [offsets_[i], offsets_[i + 1])
};

}  // namespace corrivo::office
