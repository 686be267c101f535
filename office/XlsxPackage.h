// SPDX-License-Identifier: GPL-3.0-or-later
// The Open Packaging Conventions layer of an .xlsx file: relationship parts,
// part names and opening a part for scanning.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "office/OfficeStatus.h"
#include "office/XmlScanner.h"
#include "office/ZipArchive.h"

namespace corrivo::office {

struct XlsxLimits;

struct Relationship {
    std::string id;
    std::string type;    // the type's last path segment ("worksheet", "styles", …)
    std::string target;  // resolved part name (no leading "/"); raw target when external
    bool external = false;
};

// The relationship part of a part: "xl/workbook.xml" → "xl/_rels/workbook.xml.rels";
// "" (the package) → "_rels/.rels".
std::string relationshipsPartOf(std::string_view part);

// Resolves a relationship target against the part that holds the
// relationship: relative targets from that part's folder, absolute ones
// ("/xl/…") from the package root; "." and ".." segments are resolved,
// %XX escapes decoded. Returns "" for a target that leaves the package.
std::string resolvePartName(std::string_view sourcePart, std::string_view target);

// A part opened for scanning: the inflating source (read ahead on a worker
// thread for large parts) and the scanner over it.
class XlsxPart {
public:
    OfficeStatus open(ZipArchive& zip, std::string_view part, const XlsxLimits& limits);
    XmlScanner& xml() { return *scanner_; }
    const std::string& name() const { return name_; }
    // Declared uncompressed size.
    uint64_t size() const { return size_; }

    // Reads up to the root element; Damaged unless it is `rootName` in `ns`.
    OfficeStatus expectRoot(std::string_view rootName, XmlNs ns = XmlNs::Main);

private:
    std::string name_;
    uint64_t size_ = 0;
    std::unique_ptr<ByteSource> source_;
    std::unique_ptr<XmlScanner> scanner_;
};

// Reads the relationships of `sourcePart` ("" for the package). A missing
// relationship part gives an empty list.
OfficeStatus readRelationships(ZipArchive& zip, std::string_view sourcePart, const XlsxLimits& limits,
                               std::vector<Relationship>& out);

// Opens a regular file read-only for a zip package: its descriptor and size,
// or the reason (missing, no permission, not a regular file).
OfficeStatus openPackageFile(const std::string& path, int& fd, uint64_t& size);

}  // namespace corrivo::office
