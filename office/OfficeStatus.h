// SPDX-License-Identifier: GPL-3.0-or-later
// OfficeStatus: the outcome of an operation on a workbook file, with a reason
// a person can act on. Nothing in office/ throws or swallows a failure.
#pragma once

#include <string>
#include <utility>

namespace corrivo::office {

enum class OfficeError {
    None,
    FileMissing,     // the path does not exist
    NoPermission,    // the file or folder may not be read / written
    NotAWorkbook,    // not a spreadsheet file of a kind we read
    Encrypted,       // password-protected workbook
    Damaged,         // a part or record is broken; the reason names it
    TooLarge,        // a format limit (rows, columns, cell length) or a safety bound
    WriteFailed,     // the file could not be written
    Unsupported,     // a valid file using something we do not read
    Stopped,         // the user asked the operation to stop (nothing was written)
};

struct OfficeStatus {
    OfficeError error = OfficeError::None;
    // Simplified-Chinese reason shown to the user, e.g. "文件已损坏（xl/sharedStrings.xml）".
    std::string reason;

    bool ok() const { return error == OfficeError::None; }
    explicit operator bool() const { return ok(); }

    static OfficeStatus success() { return {}; }
    static OfficeStatus failure(OfficeError error, std::string reason) {
        return OfficeStatus{error, std::move(reason)};
    }
    // The operation ended at a pause because the port asked it to stop.
    static OfficeStatus stopped() { return failure(OfficeError::Stopped, "已停止"); }
};

}  // namespace corrivo::office
