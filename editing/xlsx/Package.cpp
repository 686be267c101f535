// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the parts and relationships of an .xlsx package.
#include "editing/xlsx/Package.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "editing/XmlEdit.h"
#include "engine/TextRules.h"
#include "office/OleFile.h"
#include "office/XmlScanner.h"

namespace corrivo::editing::xlsx {

using office::OfficeError;
using office::OfficeStatus;

namespace {

// 2 << 30 bytes, that is 2 GiB, the largest part read.
constexpr uint64_t kMaxPartBytes = uint64_t{2} << 30;

// The folder of a package part's name ("xl" for "xl/workbook.xml"), against
// which the part's relationship targets resolve; "" for a part at the root.
std::string partFolder(std::string_view part) {
    const size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash));
}

}  // namespace

// Keys ignore case, leading slashes and the separator: "/XL\Workbook.xml" becomes
// "xl/workbook.xml", so lookups in index match however the zip directory spells a name.
std::string partKey(std::string_view name) {
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    std::string s = asciiLower(name);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string_view lastSegment(std::string_view type) {
    const size_t slash = type.rfind('/');
    return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and a root part "a.xml" gives
// "_rels/a.xml.rels".
std::string relsOf(std::string_view part) {
    const size_t slash = part.rfind('/');
    if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
    return std::string(part.substr(0, slash)) + "/_rels/" + std::string(part.substr(slash + 1)) + ".rels";
}

std::string resolve(std::string_view sourcePart, std::string_view target) {
    std::string t = xml::unescape(target);
    std::vector<std::string> segments;
    // A target starting with '/' counts from the package root; any other is joined to the source
    // part's folder.
    std::string base = t.size() && t[0] == '/' ? std::string() : partFolder(sourcePart);
    std::string whole = base.empty() ? t : base + "/" + t;
    size_t i = 0;
    // Running to i == size lets the last segment be seen. ".." drops one segment but never goes
    // above the root, and "." and empty segments vanish: source "xl/worksheets/sheet1.xml" with
    // "../media/a.png" gives "xl/media/a.png".
    while (i <= whole.size()) {
        size_t j = whole.find('/', i);
        if (j == std::string::npos) j = whole.size();
        const std::string seg = whole.substr(i, j - i);
        if (seg == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& s : segments) out += (out.empty() ? "" : "/") + s;
    return out;
}

ZipPtr Package::open(const std::string& path, Package& pkg, std::string& reason) {
    {
        // Only the first 8 bytes are read, to turn away a file with the OLE signature; the
        // descriptor is closed before libzip opens the path itself.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            reason = std::string("无法打开文件：") + std::strerror(errno);
            return nullptr;
        }
        char head[8] = {};
        const ssize_t n = ::read(fd, head, sizeof head);
        ::close(fd);
        if (n == 8 && office::hasOleSignature(std::string_view(head, 8))) {
            reason = "工作簿有密码保护，或不是 .xlsx 格式的文件";
            return nullptr;
        }
    }
    int zipError = 0;
    ZipPtr zip(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &zipError));
    if (!zip) {
        reason = "不是有效的 .xlsx 工作簿（无法作为 zip 包打开）";
        return nullptr;
    }
    // pkg.zip borrows the archive owned by the returned ZipPtr, which must stay alive as long as
    // pkg is used.
    pkg.zip = zip.get();
    const zip_int64_t entries = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* name = zip_get_name(zip.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!name) {
            reason = "文件已损坏（zip 目录无法读取）";
            return nullptr;
        }
        pkg.names.emplace_back(name);
        // When two entries give the same key, emplace keeps the first; names holds every entry's
        // raw name.
        pkg.index.emplace(partKey(name), zip_uint64_t(i));
    }
    return zip;
}

OfficeStatus Package::read(std::string_view part, std::string& out) const {
    const auto it = index.find(partKey(part));
    if (it == index.end())
        return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏（缺少 " + std::string(part) + "）");
    zip_stat_t st;
    if (zip_stat_index(zip, it->second, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏（" + std::string(part) + "）");
    // Besides the 2 GiB cap, a part over 1 MiB that expands more than 1000 times is refused: 10
    // MiB from 5 KiB gives 10485760 / 1000 = 10485 > 5120.
    if (st.size > kMaxPartBytes ||
        ((st.valid & ZIP_STAT_COMP_SIZE) && st.size > (uint64_t{1} << 20) && st.size / 1000 > st.comp_size))
        return OfficeStatus::failure(OfficeError::TooLarge, "文件过大或已损坏（" + std::string(part) + "）");
    zip_file_t* f = zip_fopen_index(zip, it->second, 0);
    if (!f)
        return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏（无法解压 " + std::string(part) + "）");
    out.resize(st.size);
    zip_int64_t got = 0;
    while (uint64_t(got) < st.size) {
        const zip_int64_t n = zip_fread(f, out.data() + got, st.size - uint64_t(got));
        if (n <= 0) break;
        got += n;
    }
    char extra;
    // A further byte after the declared size, a short read, or an error from zip_fclose each count
    // as damage, so the part must have exactly the size its entry states.
    const bool more = zip_fread(f, &extra, 1) > 0;
    const bool failed = zip_fclose(f) != 0;
    if (uint64_t(got) != st.size || more || failed)
        return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏（无法解压 " + std::string(part) + "）");
    return OfficeStatus::success();
}

OfficeStatus Package::readXml(std::string_view part, std::string& out) const {
    if (OfficeStatus s = read(part, out); !s) return s;
    office::MemorySource source(out);
    // The part is scanned only to check it as XML: out keeps the bytes read, and the first scanner
    // error is returned.
    office::XmlScanner scanner(source, std::string(part), size_t{64} << 20, out.size());
    while (true) {
        const office::XmlToken t = scanner.next();
        if (t == office::XmlToken::EndOfDocument) return OfficeStatus::success();
        if (t == office::XmlToken::Error) return scanner.status();
    }
}

OfficeStatus Package::rels(std::string_view sourcePart, std::vector<Rel>& out) const {
    out.clear();
    // An empty source part means the package's own relationships; a part without a .rels file has
    // none.
    const std::string relsPart = sourcePart.empty() ? "_rels/.rels" : relsOf(sourcePart);
    if (!has(relsPart)) return OfficeStatus::success();
    std::string doc;
    if (OfficeStatus s = readXml(relsPart, doc); !s) return s;
    size_t pos = 0;
    xml::Tag t;
    while (xml::nextTag(doc, pos, t)) {
        if (t.closing || t.local != "Relationship") continue;
        Rel r;
        r.id = xml::unescape(xml::attributeOr(t.text, "Id"));
        r.type = std::string(lastSegment(xml::unescape(xml::attributeOr(t.text, "Type"))));
        r.external = xml::attributeOr(t.text, "TargetMode") == "External";
        const std::string_view target = xml::attributeOr(t.text, "Target");
        // External targets are only unescaped, internal ones resolved against the source part; the
        // type keeps only its last path segment.
        r.target = r.external ? xml::unescape(target) : resolve(sourcePart, target);
        out.push_back(std::move(r));
    }
    return OfficeStatus::success();
}

}  // namespace corrivo::editing::xlsx
