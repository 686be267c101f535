// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/XlsxReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "office/OleFile.h"
#include "office/XlsxPackage.h"
#include "office/XlsxSharedStrings.h"
#include "office/XlsxSheetLoader.h"
#include "office/XlsxStyles.h"

namespace corrivo::office {

namespace {

const char kEncrypted[] = "工作簿设有密码保护，无法读取";

// A zip file begins with a local file header ("PK\3\4") or, when it has no entries, with the
// end-of-central-directory record ("PK\5\6"); fewer than four bytes never count as a zip.
bool hasZipSignature(std::string_view head) {
    return head.size() >= 4 && head.substr(0, 2) == "PK" &&
           ((head[2] == '\3' && head[3] == '\4') || (head[2] == '\5' && head[3] == '\6'));
}

// An OLE2 file handed to the .xlsx reader: a password-protected .xlsx
// (EncryptionInfo + EncryptedPackage streams) or an .xls workbook.
OfficeStatus classifyOle(const OleStreamData& info) {
    // Ok means the EncryptionInfo stream was found, which marks an encrypted .xlsx; Damaged means
    // the compound file itself could not be parsed; any other result is taken to be an .xls
    // workbook.
    switch (info.result) {
        case OleReadResult::Ok:
            return OfficeStatus::failure(OfficeError::Encrypted, kEncrypted);
        case OleReadResult::Damaged:
            return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：OLE2 复合文档结构无法解析");
        default:
            return OfficeStatus::failure(OfficeError::NotAWorkbook,
                                         "这是 .xls（Excel 97-2003）格式的文件，不是 .xlsx 工作簿");
    }
}

}  // namespace

// Only stores the limits; nothing is read until open or openMemory.
XlsxReader::XlsxReader(XlsxLimits limits) : limits_(limits) {}
XlsxReader::~XlsxReader() = default;

std::string XlsxReader::sheetName(int index) const {
    if (index < 0 || index >= sheetCount()) return {};
    return sheets_[size_t(index)].name;
}

OfficeStatus XlsxReader::open(const std::string& path, UserPort* port) {
    // Clearing the previous package first means a failed open leaves the reader closed rather than
    // holding an earlier workbook.
    zip_.reset();
    sheets_.clear();
    int fd = -1;
    uint64_t fileSize = 0;
    if (OfficeStatus s = openPackageFile(path, fd, fileSize); !s) return s;
    // Eight bytes are enough for both signature checks; a shorter file gives a shorter view, and
    // pread at offset 0 leaves the descriptor's file offset unchanged.
    char head[8] = {};
    const ssize_t got = pread(fd, head, sizeof head, 0);
    if (got < 0) {
        ::close(fd);
        return OfficeStatus::failure(OfficeError::NoPermission, "无法读取文件");
    }
    const std::string_view signature(head, size_t(got));
    if (hasOleSignature(signature)) {
        // fdopen hands the descriptor to the FILE, so fclose below closes it; only when fdopen
        // fails is it closed directly.
        FILE* file = fdopen(fd, "rb");
        if (!file) {
            ::close(fd);
            return OfficeStatus::failure(OfficeError::NoPermission, "无法读取文件");
        }
        const OleStreamData info = readOleStream(file, {"EncryptionInfo"});
        std::fclose(file);
        return classifyOle(info);
    }
    if (!hasZipSignature(signature)) {
        ::close(fd);
        // got is 0 only for an empty file, which gets its own message.
        if (got == 0) return OfficeStatus::failure(OfficeError::NotAWorkbook, "文件是空的，不是 Excel 工作簿");
        return OfficeStatus::failure(OfficeError::NotAWorkbook, "不是 Excel 工作簿（.xlsx）");
    }
    auto zip = std::make_unique<ZipArchive>();
    if (OfficeStatus s = zip->openDescriptor(fd, fileSize, limits_.zip); !s) return s;
    zip_ = std::move(zip);
    return openPackage(port);
}

// Classifies the image as open does, reading the OLE2 structure straight from the bytes; an empty
// view simply fails the zip signature check.
OfficeStatus XlsxReader::openMemory(std::string_view bytes, UserPort* port) {
    zip_.reset();
    sheets_.clear();
    if (hasOleSignature(bytes)) {
        return classifyOle(readOleStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                         {"EncryptionInfo"}));
    }
    if (!hasZipSignature(bytes))
        return OfficeStatus::failure(OfficeError::NotAWorkbook, "不是 Excel 工作簿（.xlsx）");
    auto zip = std::make_unique<ZipArchive>();
    if (OfficeStatus s = zip->openMemory(bytes, limits_.zip); !s) return s;
    zip_ = std::move(zip);
    return openPackage(port);
}

OfficeStatus XlsxReader::openPackage(UserPort* port) {
    // All steps run in one lambda so that every failure passes through the single reset below,
    // leaving zip_ null and no sheets; loadSheet then reports the workbook as not open.
    OfficeStatus status = [&]() -> OfficeStatus {
        // The workbook part: the package's officeDocument relationship.
        std::vector<Relationship> rels;
        if (OfficeStatus s = readRelationships(*zip_, "", limits_, rels); !s) return s;
        std::string workbookPart;
        for (const Relationship& r : rels)
            if (r.type == "officeDocument" && !r.external) {
                workbookPart = r.target;
                break;
            }
        if (workbookPart.empty()) {
            // Without an officeDocument relationship, the package is first checked for the
            // OpenDocument layout (a mimetype entry plus content.xml) before falling back to
            // xl/workbook.xml.
            if (zip_->contains("mimetype") && zip_->contains("content.xml"))
                return OfficeStatus::failure(OfficeError::NotAWorkbook,
                                             "这是 OpenDocument 格式（如 .ods）的文件，不是 Excel 工作簿");
            // Packages without package relationships: the usual place.
            if (!zip_->contains("xl/workbook.xml"))
                return OfficeStatus::failure(OfficeError::NotAWorkbook,
                                             "不是 Excel 工作簿：zip 包中没有工作簿");
            workbookPart = "xl/workbook.xml";
        }
        // A main document ending in ".bin" is a binary workbook, refused here rather than scanned
        // as XML.
        if (workbookPart.size() >= 4 && workbookPart.compare(workbookPart.size() - 4, 4, ".bin") == 0)
            return OfficeStatus::failure(OfficeError::Unsupported,
                                         "不支持 .xlsb（二进制）格式的工作簿，请另存为 .xlsx");
        if (!zip_->contains(workbookPart))
            return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：缺少 " + workbookPart);
        return readWorkbook(workbookPart, port);
    }();
    if (!status) {
        zip_.reset();
        sheets_.clear();
    }
    return status;
}

OfficeStatus XlsxReader::readWorkbook(const std::string& workbookPart, UserPort* port) {
    struct Entry {
        std::string name, relId;
    };
    std::vector<Entry> entries;
    date1904_ = false;
    {
        XlsxPart part;
        if (OfficeStatus s = part.open(*zip_, workbookPart, limits_); !s) return s;
        // expectRoot gives Damaged both for broken XML and for a well-formed part whose root is
        // not <workbook>; a scanner status that is still ok marks the second case, reported as not
        // a workbook.
        if (OfficeStatus s = part.expectRoot("workbook"); !s) {
            if (s.error == OfficeError::Damaged && part.xml().status().ok())
                return OfficeStatus::failure(OfficeError::NotAWorkbook,
                                             "不是 Excel 工作簿：包中的主文档不是工作簿");
            return s;
        }
        XmlScanner& xml = part.xml();
        while (true) {
            const XmlToken t = xml.next();
            if (t == XmlToken::Error) return xml.status();
            if (t == XmlToken::EndOfDocument) break;
            if (t != XmlToken::StartElement) continue;
            const bool main = xml.ns() == XmlNs::Main;
            if (main && xml.depth() == 2 && xml.name() == "workbookPr") {
                const std::string_view v = xml.attribute("date1904");
                // Both "1" and "true" select the 1904 system; any other value, or no attribute,
                // leaves the 1900 system.
                date1904_ = v == "1" || v == "true";
            } else if (main && xml.depth() == 3 && xml.name() == "sheet") {
                entries.push_back(
                    Entry{std::string(xml.attribute("name")), std::string(xml.attribute(XmlNs::Relationships, "id"))});
            } else if (main && xml.depth() == 2 && xml.name() == "sheets") {
                // Not skipping <sheets> lets the loop reach its <sheet> children at depth 3; every
                // other element, including each <sheet> once read, is skipped with its subtree.
                continue;  // its <sheet> children follow
            }
            if (!xml.skipElement()) return xml.status();
        }
    }

    std::vector<Relationship> rels;
    // Relationships are read only after the workbook part is scanned, since the <sheet> entries
    // refer to them by r:id.
    if (OfficeStatus s = readRelationships(*zip_, workbookPart, limits_, rels); !s) return s;
    auto byId = [&](std::string_view id) -> const Relationship* {
        for (const Relationship& r : rels)
            if (r.id == id) return &r;
        return nullptr;
    };
    auto byType = [&](std::string_view type) -> const Relationship* {
        for (const Relationship& r : rels)
            if (r.type == type && !r.external) return &r;
        return nullptr;
    };
    const std::string relsPart = relationshipsPartOf(workbookPart);

    // Sheets keep the workbook's order but only worksheets are kept, so indices count worksheets
    // alone: for Data, a chart sheet, then Summary, index 0 is Data and 1 is Summary.
    for (const Entry& e : entries) {
        const Relationship* r = byId(e.relId);
        if (!r)
            return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：工作表“" + e.name + "”在 " +
                                                                   relsPart + " 中没有对应的关系");
        // Chart sheets, dialog sheets and macro sheets are not worksheets.
        if (r->type != "worksheet") continue;
        // An empty target is what resolvePartName returns for a path that leaves the package.
        if (r->external || r->target.empty() || !zip_->contains(r->target))
            return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：缺少工作表“" + e.name +
                                                                   "”的部件 " + r->target);
        sheets_.push_back(Sheet{e.name, r->target});
    }

    // Both tables are created even when the workbook has no such part, because loadSheet
    // dereferences them without checking.
    styles_ = std::make_unique<XlsxStyles>();
    if (const Relationship* r = byType("styles"); r && zip_->contains(r->target)) {
        XlsxPart part;
        if (OfficeStatus s = part.open(*zip_, r->target, limits_); !s) return s;
        if (OfficeStatus s = styles_->read(part); !s) return s;
    }
    strings_ = std::make_unique<XlsxSharedStrings>();
    if (const Relationship* r = byType("sharedStrings"); r && zip_->contains(r->target)) {
        XlsxPart part;
        if (OfficeStatus s = part.open(*zip_, r->target, limits_); !s) return s;
        if (OfficeStatus s = strings_->read(part, port, limits_.maxTokenBytes); !s) return s;
    }
    return {};
}

OfficeStatus XlsxReader::loadSheet(int index, Worksheet& out, UserPort* port) {
    if (!zip_) return OfficeStatus::failure(OfficeError::NotAWorkbook, "工作簿没有打开");
    if (index < 0 || index >= sheetCount())
        return OfficeStatus::failure(OfficeError::Unsupported,
                                     "工作簿中没有第 " + std::to_string(index + 1) + " 张工作表");
    const Sheet& sheet = sheets_[size_t(index)];
    XlsxPart part;
    if (OfficeStatus s = part.open(*zip_, sheet.part, limits_); !s) return s;
    // The sheet loads into a local Worksheet and is moved into out only on success, so out is
    // untouched when loading fails.
    Worksheet loaded;
    loaded.name = sheet.name;
    const XlsxSheetContext context{*strings_, *styles_, date1904_, limits_.maxCells, limits_.maxTokenBytes};
    if (OfficeStatus s = loadWorksheetPart(part, context, loaded, port); !s) return s;
    out = std::move(loaded);
    return {};
}

std::unique_ptr<WorkbookReader> makeXlsxReader() { return std::make_unique<XlsxReader>(); }

}  // namespace corrivo::office
