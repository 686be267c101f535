#include "office/XlsxSharedStrings.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "office/XlsxPackage.h"

namespace corrivo::office {

namespace {

// Appends the character data of the <t> just started, decoded.
bool readTextElement(XmlScanner& xml, std::string& raw) {
    raw.clear();
    const int depth = xml.depth();
    while (true) {
        switch (xml.next()) {
            case XmlToken::Text:
                raw.append(xml.text());
                break;
            case XmlToken::StartElement:
                if (!xml.skipElement()) return false;
                break;
            case XmlToken::EndElement:
                if (xml.depth() == depth) return true;
                break;
            default:
                return false;
        }
    }
}

void appendXstring(std::string& out, std::string_view raw) {
    if (raw.find("_x") == std::string_view::npos)
        out.append(raw);
    else
        appendUnescapedXstring(out, raw);
}

}  // namespace

bool readStringItem(XmlScanner& xml, std::string& out) {
    const int item = xml.depth();
    bool inRun = false;
    std::string raw;
    while (true) {
        switch (xml.next()) {
            case XmlToken::StartElement: {
                const int d = xml.depth();
                const bool main = xml.ns() == XmlNs::Main;
                if (main && xml.name() == "t" && (d == item + 1 || (inRun && d == item + 2))) {
                    if (!readTextElement(xml, raw)) return false;
                    appendXstring(out, raw);
                } else if (main && d == item + 1 && xml.name() == "r") {
                    inRun = true;
                } else if (!xml.skipElement()) {
                    return false;
                }
                break;
            }
            case XmlToken::EndElement:
                if (xml.depth() == item) return true;
                if (xml.depth() == item + 1) inRun = false;
                break;
            case XmlToken::Text:
                break;
            default:
                return false;
        }
    }
}

OfficeStatus XlsxSharedStrings::read(XlsxPart& part, UserPort* port) {
    if (OfficeStatus s = part.expectRoot("sst"); !s) return s;
    XmlScanner& xml = part.xml();
    {
        // A hint only: never reserve more than the part could hold.
        const std::string_view count = xml.attribute("uniqueCount");
        size_t hint = 0;
        std::from_chars(count.data(), count.data() + count.size(), hint);
        offsets_.reserve(std::min<size_t>(hint, size_t{1} << 20) + 1);
    }
    std::optional<YieldTicker> ticker;
    if (port) ticker.emplace(*port, "正在读取共享字符串", 0, 4096);
    std::string text;
    while (true) {
        const XmlToken t = xml.next();
        if (t == XmlToken::Error) return xml.status();
        if (t == XmlToken::EndOfDocument) return {};
        if (t != XmlToken::StartElement) continue;
        if (xml.depth() == 2 && xml.ns() == XmlNs::Main && xml.name() == "si") {
            text.clear();
            if (!readStringItem(xml, text)) return xml.status();
            add(text);
            if (ticker) ticker->tick(static_cast<long long>(size()));
        } else if (!xml.skipElement()) {
            return xml.status();
        }
    }
}

}  // namespace corrivo::office
