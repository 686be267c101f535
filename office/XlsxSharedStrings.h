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
// run properties are not text. Appends to `out`; false on a scan error.
bool readStringItem(XmlScanner& xml, std::string& out);

class XlsxSharedStrings {
public:
    // Reads the part (already opened; its root not yet read), yielding to
    // `port` (may be null) every few thousand strings.
    OfficeStatus read(XlsxPart& part, UserPort* port);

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
