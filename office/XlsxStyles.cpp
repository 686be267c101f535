// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/XlsxStyles.h"

#include <charconv>

#include "office/XlsxPackage.h"

namespace corrivo::office {

namespace {
// Any text that is not a plain non-negative integer gives id 0.
int parseId(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return 0;
    return value;
}
}  // namespace

OfficeStatus XlsxStyles::read(XlsxPart& part) {
    if (OfficeStatus s = part.expectRoot("styleSheet"); !s) return s;
    XmlScanner& xml = part.xml();
    while (true) {
        const XmlToken t = xml.next();
        if (t == XmlToken::Error) return xml.status();
        if (t == XmlToken::EndOfDocument) return {};
        if (t != XmlToken::StartElement) continue;
        if (xml.ns() != XmlNs::Main) {
            if (!xml.skipElement()) return xml.status();
            continue;
        }
        const std::string_view name = xml.name();
        // Each xf appends in document order, so the index of an entry in cellXfs is the value a
        // cell's s attribute names.
        if (xml.depth() == 2 && (name == "numFmts" || name == "cellXfs")) {
            const std::string_view child = name == "numFmts" ? "numFmt" : "xf";
            while (true) {
                const XmlToken u = xml.next();
                if (u == XmlToken::Error) return xml.status();
                if (u == XmlToken::EndElement && xml.depth() == 2) break;
                if (u != XmlToken::StartElement) continue;
                if (xml.depth() == 3 && xml.ns() == XmlNs::Main && xml.name() == child) {
                    if (child == "xf")
                        addCellStyle(parseId(xml.attribute("numFmtId")));
                    else
                        addNumberFormat(parseId(xml.attribute("numFmtId")),
                                        std::string(xml.attribute("formatCode")));
                }
                // The list entry's attributes are read before this call; skipElement then passes
                // over its children, as it does for any other child of the list.
                if (!xml.skipElement()) return xml.status();
            }
        } else if (xml.depth() > 1) {
            if (!xml.skipElement()) return xml.status();
        }
    }
}

const XlsxStyles::Format& XlsxStyles::formatForId(int numFmtId) {
    // operator[] makes an empty slot for a new id; it is filled once below and reused afterwards.
    std::unique_ptr<Format>& slot = formats_[numFmtId];
    if (!slot) {
        slot = std::make_unique<Format>();
        const auto custom = customCodes_.find(numFmtId);
        const std::string_view code =
            custom != customCodes_.end() ? std::string_view(custom->second) : builtinFormatCode(numFmtId);
        slot->format = NumberFormat::parse(code);
        slot->textAsIs = slot->format.isGeneral() || code == "@";
    }
    return *slot;
}

const XlsxStyles::Format& XlsxStyles::format(size_t style) {
    if (style >= styleFormatIds_.size()) return general_;
    // If styles were added after an earlier call, the cache is rebuilt and every cached pointer is
    // dropped. Cached pointers stay valid while formats_ grows, because each Format is owned
    // through its own unique_ptr.
    if (styleCache_.size() != styleFormatIds_.size()) styleCache_.assign(styleFormatIds_.size(), nullptr);
    const Format*& cached = styleCache_[style];
    if (!cached) cached = &formatForId(styleFormatIds_[style]);
    return *cached;
}

}  // namespace corrivo::office
