// SPDX-License-Identifier: GPL-3.0-or-later
// The number formats of an .xlsx workbook's cell styles (xl/styles.xml):
// cellXfs → numFmtId → the workbook's own <numFmts> code or the built-in one.
// Each format is parsed once, on first use, and shared by every style that
// names it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "office/NumberFormat.h"
#include "office/OfficeStatus.h"

namespace corrivo::office {

class XlsxPart;

class XlsxStyles {
public:
    struct Format {
        NumberFormat format;
        // Text cells show their text unchanged (General or "@"), so the
        // text-section rendering can be skipped.
        bool textAsIs = true;
    };

    // Reads the styles part (already opened; its root not yet read).
    OfficeStatus read(XlsxPart& part);

    // The format of cell style `style` (the s attribute); General for an
    // index the workbook does not define.
    const Format& format(size_t style);

    void addNumberFormat(int id, std::string code) { customCodes_[id] = std::move(code); }
    void addCellStyle(int numFmtId) { styleFormatIds_.push_back(numFmtId); }

private:
    const Format& formatForId(int numFmtId);

    std::unordered_map<int, std::string> customCodes_;
    std::vector<int> styleFormatIds_;                  // per cellXfs entry
    std::vector<const Format*> styleCache_;            // per cellXfs entry, filled on use
    std::unordered_map<int, std::unique_ptr<Format>> formats_;  // per numFmtId
    Format general_;
};

}  // namespace corrivo::office
