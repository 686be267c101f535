// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/XlsxPackage.h"
#include <cstring>
#include <cerrno>
#include <unistd.h>
#include <sys/stat.h>
#include <fcntl.h>

#include <algorithm>

#include "office/XlsxReader.h"

namespace corrivo::office {

// Splits at the last slash: "xl/workbook.xml" gives folder "xl/" and file "workbook.xml", hence
// "xl/_rels/workbook.xml.rels"; a name without a slash has an empty folder, so "book.xml" gives
// "_rels/book.xml.rels".
std::string relationshipsPartOf(std::string_view part) {
    const size_t slash = part.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? "" : part.substr(0, slash + 1);
    const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

// Works in three steps: decode the target, prefix the source part's folder unless the target
// starts with "/", then rebuild the path from its segments. From "xl/workbook.xml",
// "../docProps/app.xml" becomes "xl/../docProps/app.xml" and then "docProps/app.xml";
// "/xl/styles.xml" loses its empty first segment and gives "xl/styles.xml".
std::string resolvePartName(std::string_view sourcePart, std::string_view target) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string decoded;
    for (size_t i = 0; i < target.size(); ++i) {
        char c = target[i];
        // A "%" is decoded only when two hex digits follow it; otherwise it stays a literal
        // character. Backslashes become slashes so that they split segments below.
        if (c == '%' && i + 2 < target.size() && hex(target[i + 1]) >= 0 && hex(target[i + 2]) >= 0) {
            c = char(hex(target[i + 1]) * 16 + hex(target[i + 2]));
            i += 2;
        } else if (c == '\\') {
            c = '/';
        } else if (c == '#') {
            break;  // a fragment does not name another part
        }
        decoded.push_back(c);
    }
    std::string path;
    if (decoded.empty() || decoded[0] != '/') {
        const size_t slash = sourcePart.rfind('/');
        if (slash != std::string_view::npos) path.assign(sourcePart.substr(0, slash + 1));
    }
    path += decoded;

    std::vector<std::string_view> segments;
    const std::string_view all(path);
    size_t start = 0;
    // The loop runs while start is at most the length so that the last segment is visited; empty
    // and "." segments, such as those from "//" or a leading "/", are dropped.
    while (start <= all.size()) {
        size_t end = all.find('/', start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view seg = all.substr(start, end - start);
        if (seg == "..") {
            // A ".." with nothing left to remove would climb above the package root, so the whole
            // name becomes empty: "../../x" from "xl/workbook.xml" pops "xl" and then fails.
            if (segments.empty()) return {};
            segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string_view seg : segments) {
        if (!out.empty()) out.push_back('/');
        out.append(seg);
    }
    return out;
}

OfficeStatus XlsxPart::open(ZipArchive& zip, std::string_view part, const XlsxLimits& limits) {
    name_.assign(part);
    OfficeStatus status;
    std::unique_ptr<ByteSource> source = zip.openPart(part, status);
    if (!source) return status;
    size_ = zip.partSize(part);
    // Parts below readAheadBytes keep the plain inflating source. Above it the chunk is a quarter
    // of the part, clamped to 4 KiB–256 KiB, so a 4 MiB part at the default threshold gives 1 MiB,
    // clamped to 256 KiB.
    if (size_ >= limits.readAheadBytes) {
        // Chunks of 256 KiB (a window's worth, small enough to stay in the
        // caches between the two threads), smaller for small parts.
        const size_t chunk = size_t(std::clamp<uint64_t>(size_ / 4, 4096, uint64_t{256} << 10));
        source = std::make_unique<ReadAheadSource>(std::move(source), chunk);
    }
    source_ = std::move(source);
    // The scanner reads through source_, which this object owns, so both live and die together;
    // name_ labels the scanner's errors.
    scanner_ = std::make_unique<XmlScanner>(*source_, name_, limits.maxTokenBytes, size_t(size_));
    return {};
}

OfficeStatus XlsxPart::expectRoot(std::string_view rootName, XmlNs ns) {
    while (true) {
        // Text before the root, such as whitespace, is passed over; the first start element
        // decides, and any other token before it reports the part as empty.
        switch (scanner_->next()) {
            case XmlToken::Error:
                return scanner_->status();
            case XmlToken::StartElement:
                if (scanner_->ns() == ns && scanner_->name() == rootName) return {};
                return OfficeStatus::failure(
                    OfficeError::Damaged, "文件已损坏：" + name_ + " 的根元素是 <" +
                                              std::string(scanner_->name()) + ">，应为 <" +
                                              std::string(rootName) + ">");
            case XmlToken::Text:
                continue;
            default:
                return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：" + name_ + " 是空的");
        }
    }
}

OfficeStatus readRelationships(ZipArchive& zip, std::string_view sourcePart, const XlsxLimits& limits,
                               std::vector<Relationship>& out) {
    out.clear();
    const std::string relsPart = sourcePart.empty() ? "_rels/.rels" : relationshipsPartOf(sourcePart);
    if (!zip.contains(relsPart)) return {};
    XlsxPart part;
    if (OfficeStatus s = part.open(zip, relsPart, limits); !s) return s;
    if (OfficeStatus s = part.expectRoot("Relationships", XmlNs::Package); !s) return s;
    XmlScanner& xml = part.xml();
    while (true) {
        const XmlToken t = xml.next();
        if (t == XmlToken::Error) return xml.status();
        if (t == XmlToken::EndOfDocument) return {};
        if (t != XmlToken::StartElement) continue;
        // Only Relationship elements directly under the root count; anything else is skipped with
        // its whole subtree.
        if (xml.depth() != 2 || xml.ns() != XmlNs::Package || xml.name() != "Relationship") {
            if (!xml.skipElement()) return xml.status();
            continue;
        }
        Relationship r;
        r.id = xml.attribute("Id");
        const std::string_view type = xml.attribute("Type");
        // When the type has no slash, rfind gives npos and npos + 1 wraps to 0, so the whole type
        // is kept.
        r.type = type.substr(type.rfind('/') + 1);
        r.external = xml.attribute("TargetMode") == "External";
        const std::string_view target = xml.attribute("Target");
        // External targets are URIs rather than part names, so they are kept unresolved.
        r.target = r.external ? std::string(target) : resolvePartName(sourcePart, target);
        out.push_back(std::move(r));
    }
}

OfficeStatus openPackageFile(const std::string& path, int& fd, uint64_t& size) {
    // On success the caller receives the open descriptor; O_CLOEXEC keeps it out of any child
    // process.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR) return OfficeStatus::failure(OfficeError::FileMissing, "文件不存在");
        if (e == EACCES || e == EPERM)
            return OfficeStatus::failure(OfficeError::NoPermission, "没有读取该文件的权限");
        return OfficeStatus::failure(OfficeError::NoPermission,
                                     std::string("无法打开文件（") + std::strerror(e) + "）");
    }
    struct stat st {};
    // Directories, pipes and devices fail S_ISREG; the descriptor is closed and fd reset to -1 so
    // the caller holds nothing to close.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return OfficeStatus::failure(OfficeError::NotAWorkbook, "这不是一个普通文件，不是工作簿");
    }
    size = uint64_t(st.st_size);
    return {};
}

}  // namespace corrivo::office
