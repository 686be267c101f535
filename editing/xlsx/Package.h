// SPDX-License-Identifier: GPL-3.0-or-later
// Package: the parts of an .xlsx/.xlsm zip package as the column deletion
// reads them (through libzip, with the entries' stored form kept for
// copying), part names, and relationships. Internal to editing/.
#pragma once

#include <zip.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "office/OfficeStatus.h"

namespace corrivo::editing::xlsx {

struct ZipCloser {
    void operator()(zip_t* z) const {
        if (z) zip_discard(z);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// The part name as the package index keys it: no leading "/", "/" between
// segments, ASCII letters lower-cased.
std::string partKey(std::string_view name);
// The last segment of a relationship type URI ("…/worksheet" → "worksheet").
std::string_view lastSegment(std::string_view type);
// The relationships part of a part ("xl/workbook.xml" → "xl/_rels/workbook.xml.rels").
std::string relsOf(std::string_view part);
// A relationship target resolved against the folder of its source part.
std::string resolve(std::string_view sourcePart, std::string_view target);

struct Rel {
    std::string id, type, target;  // type: last segment; target resolved (part name) unless external
    bool external = false;
};

struct Package {
    zip_t* zip = nullptr;
    std::unordered_map<std::string, zip_uint64_t> index;  // partKey → entry
    std::vector<std::string> names;                        // entry names in order

    // Opens `path` (an encrypted workbook is an OLE2 file, not a zip
    // package, and is named as such). `reason` says why not.
    static ZipPtr open(const std::string& path, Package& pkg, std::string& reason);

    bool has(std::string_view part) const { return index.count(partKey(part)) != 0; }
    // The part's bytes, bounded in size and ratio.
    office::OfficeStatus read(std::string_view part, std::string& out) const;
    // The part, checked to be well-formed XML.
    office::OfficeStatus readXml(std::string_view part, std::string& out) const;
    // The relationships of `sourcePart` ("" for the package's own).
    office::OfficeStatus rels(std::string_view sourcePart, std::vector<Rel>& out) const;
};

}  // namespace corrivo::editing::xlsx
