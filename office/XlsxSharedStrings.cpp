// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/XlsxSharedStrings.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "office/XlsxPackage.h"

namespace corrivo::office {

namespace {

// The limit is shown in whole MiB, 32 for the default of 32 MiB, next to the line where the
// scanner stands.
OfficeStatus tooLong(const XmlScanner& xml, size_t maxBytes) {
    return OfficeStatus::failure(OfficeError::TooLarge,
                                 "第 " + std::to_string(xml.line()) + " 行的文本超过 " +
                                     std::to_string(maxBytes >> 20) + " MiB，超出读取上限");
}

void appendXstring(std::string& out, std::string_view raw) {
    // Text without "_x" cannot hold an _xHHHH_ escape, so it is appended as is, skipping the
    // unescaping pass.
    if (raw.find("_x") == std::string_view::npos)
        out.append(raw);
    else
        appendUnescapedXstring(out, raw);
}

}  // namespace

OfficeStatus readElementText(XmlScanner& xml, std::string& out, size_t maxBytes) {
    // An element holding only text is taken in one step. The bound counts what out already holds,
    // so several calls into one string share it.
    if (xml.takeSimpleContent()) {
        if (out.size() + xml.text().size() > maxBytes) return tooLong(xml, maxBytes);
        out.append(xml.text());
        return {};
    }
    // Otherwise text is gathered until the end tag at the element's own depth; child elements are
    // skipped with their text, so "a<b>x</b>c" gives "ac".
    const int depth = xml.depth();
    while (true) {
        switch (xml.next()) {
            case XmlToken::Text:
                if (out.size() + xml.text().size() > maxBytes) return tooLong(xml, maxBytes);
                out.append(xml.text());
                break;
            case XmlToken::StartElement:
                if (!xml.skipElement()) return xml.status();
                break;
            case XmlToken::EndElement:
                if (xml.depth() == depth) return {};
                break;
            default:
                return xml.status();
        }
    }
}

OfficeStatus readStringItem(XmlScanner& xml, std::string& out, size_t maxBytes) {
    const int item = xml.depth();
    // Text counts only in <t> directly under the item or inside a <r> run; <rPh> and any other
    // child are skipped whole, so <si><r><t>ab</t></r><rPh><t>x</t></rPh><r><t>c</t></r></si>
    // gives "abc".
    bool inRun = false;
    std::string raw;
    while (true) {
        switch (xml.next()) {
            case XmlToken::StartElement: {
                const int d = xml.depth();
                const bool main = xml.ns() == XmlNs::Main;
                if (main && xml.name() == "t" && (d == item + 1 || (inRun && d == item + 2))) {
                    // raw is cleared for each <t>, so readElementText bounds one escaped piece;
                    // the unescaped total in out is checked afterwards.
                    raw.clear();
                    if (OfficeStatus s = readElementText(xml, raw, maxBytes); !s) return s;
                    appendXstring(out, raw);
                    if (out.size() > maxBytes) return tooLong(xml, maxBytes);
                } else if (main && d == item + 1 && xml.name() == "r") {
                    inRun = true;
                } else if (!xml.skipElement()) {
                    return xml.status();
                }
                break;
            }
            case XmlToken::EndElement:
                if (xml.depth() == item) return {};
                if (xml.depth() == item + 1) inRun = false;
                break;
            case XmlToken::Text:
                break;
            default:
                return xml.status();
        }
    }
}

OfficeStatus XlsxSharedStrings::read(XlsxPart& part, UserPort* port, size_t maxStringBytes) {
    if (OfficeStatus s = part.expectRoot("sst"); !s) return s;
    XmlScanner& xml = part.xml();
    {
        // A hint only: never reserve more than the part could hold.
        const std::string_view count = xml.attribute("uniqueCount");
        // A missing or malformed uniqueCount leaves the hint at 0; a huge one is capped at 2^20,
        // so at most 2^20 + 1 entries are reserved.
        size_t hint = 0;
        std::from_chars(count.data(), count.data() + count.size(), hint);
        offsets_.reserve(std::min<size_t>(hint, size_t{1} << 20) + 1);
    }
    std::optional<YieldTicker> ticker;
    // Progress and cancellation are offered only when a port is given.
    if (port) ticker.emplace(*port, "正在读取共享字符串", 0, 4096);
    std::string text;
    while (true) {
        const XmlToken t = xml.next();
        if (t == XmlToken::Error) return xml.status();
        if (t == XmlToken::EndOfDocument) return {};
        if (t != XmlToken::StartElement) continue;
        if (xml.depth() == 2 && xml.ns() == XmlNs::Main && xml.name() == "si") {
            text.clear();
            if (OfficeStatus s = readStringItem(xml, text, maxStringBytes); !s) {
                // A too-large error gets the part's name in front, so the message says which part
                // held the long text.
                if (s.error == OfficeError::TooLarge) s.reason = part.name() + " " + s.reason;
                return s;
            }
            add(text);
            // A false tick after any string stops reading with a stopped status.
            if (ticker && !ticker->tick(static_cast<long long>(size()))) return OfficeStatus::stopped();
        } else if (!xml.skipElement()) {
            return xml.status();
        }
    }
}

}  // namespace corrivo::office
