// SPDX-License-Identifier: GPL-3.0-or-later
// BiffRecords: record identifiers of the BIFF5/7 and BIFF8 workbook streams
// (MS-XLS) and the little-endian building blocks both the reader and the
// writer use.
//
// A BIFF stream is a sequence of records: a 2-byte id, a 2-byte length and
// that many bytes of data. The workbook globals come first (from BOF to EOF),
// then one substream per sheet, each again from BOF to EOF.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace corrivo::office::biff {

enum RecordId : uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kFilePass = 0x002F,
    kCodepage = 0x0042,
    kDateMode = 0x0022,
    kFont = 0x0031,
    kWindow1 = 0x003D,
    kContinue = 0x003C,
    kBoundSheet = 0x0085,
    kStyle = 0x0293,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kExtSst = 0x00FF,
    kDimensions = 0x0200,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRow = 0x0208,
    kWindow2 = 0x023E,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
    // Older forms still met in BIFF5 files written by other programs.
    kFormatBiff4 = 0x001E,
    kXfBiff4 = 0x0443,
    kStringBiff2 = 0x0007,
    kLabelBiff2 = 0x0004,
    kNumberBiff2 = 0x0003,
    kIntegerBiff2 = 0x0002,
    kBoolErrBiff2 = 0x0005,
    kFormulaBiff3 = 0x0206,
    kFormulaBiff4 = 0x0406,
};

// BOF versions.
constexpr uint16_t kBiff8 = 0x0600;
constexpr uint16_t kBiff5 = 0x0500;
// BOF substream types.
constexpr uint16_t kBofGlobals = 0x0005;
constexpr uint16_t kBofWorksheet = 0x0010;

// The largest record data Excel writes or accepts in BIFF8; longer data goes
// on in CONTINUE records.
constexpr size_t kMaxRecordData = 8224;

constexpr size_t kMaxRowsBiff8 = 65536;
constexpr size_t kMaxColumnsBiff8 = 256;

// Little-endian values in place: read from and written into record data (and
// any other little-endian file structure: compound files, Access pages).
inline uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void put16(uint8_t* p, unsigned v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline double f64(const uint8_t* p) {
    uint64_t bits = static_cast<uint64_t>(u32(p)) | (static_cast<uint64_t>(u32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
// The text of an error value's code (BIFF8 BoolErr, .xlsb BrtCellError).
inline const char* errorText(uint8_t code) {
    switch (code) {
        case 0x00: return "#NULL!";
        case 0x07: return "#DIV/0!";
        case 0x0F: return "#VALUE!";
        case 0x17: return "#REF!";
        case 0x1D: return "#NAME?";
        case 0x24: return "#NUM!";
        case 0x2A: return "#N/A";
        case 0x2B: return "#GETTING_DATA";
        default: return "#N/A";
    }
}

// The number an RK value stands for (a 30-bit integer or the high 30 bits of
// a double, optionally divided by 100).
inline double rkValue(uint32_t rk) {
    double d;
    if (rk & 0x02) {
        d = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&d, &bits, sizeof d);
    }
    return (rk & 0x01) ? d / 100.0 : d;
}

// A growing byte buffer of records, little-endian.
class RecordBuffer {
public:
    void u8(uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void raw(std::string_view b) { bytes_.append(b); }
    void raw(const void* p, size_t n) { bytes_.append(static_cast<const char*>(p), n); }

    // Starts a record; returns where it starts. end() fills in its length.
    size_t begin(uint16_t id) {
        size_t at = bytes_.size();
        u16(id);
        u16(0);
        open_ = at;
        return at;
    }
    void end() {
        size_t len = bytes_.size() - open_ - 4;
        bytes_[open_ + 2] = static_cast<char>(len & 0xFF);
        bytes_[open_ + 3] = static_cast<char>((len >> 8) & 0xFF);
    }
    // Bytes written since the open record's header.
    size_t openLength() const { return bytes_.size() - open_ - 4; }
    size_t openStart() const { return open_; }

    void patchU32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }

    size_t size() const { return bytes_.size(); }
    const std::string& bytes() const { return bytes_; }
    std::string& bytes() { return bytes_; }
    void reserve(size_t n) { bytes_.reserve(n); }

private:
    std::string bytes_;
    size_t open_ = 0;
};

}  // namespace corrivo::office::biff
