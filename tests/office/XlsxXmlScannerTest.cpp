// SPDX-License-Identifier: GPL-3.0-or-later
// The streaming XML scanner: tokens, well-formedness, namespaces, bounds, and
// the same result whatever the size of the chunks the input arrives in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "office/XmlScanner.h"

namespace corrivo::office {
namespace {

// Hands out the input at most `chunk` bytes at a time.
class ChunkedSource : public ByteSource {
public:
    // Keeps a view of the bytes, not a copy, so the string passed in must outlive the source.
    ChunkedSource(std::string_view bytes, size_t chunk) : bytes_(bytes), chunk_(chunk) {}
    // Hands out min(capacity, chunk, remaining) bytes per call and returns 0 once every byte has
    // been handed out.
    long long read(char* dst, size_t capacity) override {
        const size_t n = std::min({capacity, chunk_, bytes_.size()});
        std::copy_n(bytes_.data(), n, dst);
        bytes_.remove_prefix(n);
        return static_cast<long long>(n);
    }
    // Never reports a failure, so any error the scanner raises comes from the XML itself.
    OfficeStatus failure() const override { return {}; }

private:
    std::string_view bytes_;
    size_t chunk_;
};

// Maps the resolved namespace to a fixed short prefix, whatever prefix the document used. Other
// becomes "?", so an element in an unknown namespace prints as "?name".
const char* nsTag(XmlNs ns) {
    switch (ns) {
        case XmlNs::None: return "";
        case XmlNs::Other: return "?";
        case XmlNs::Main: return "m:";
        case XmlNs::Relationships: return "r:";
        case XmlNs::Package: return "p:";
        case XmlNs::Xml: return "x:";
        case XmlNs::OdfOffice: return "office:";
        case XmlNs::OdfTable: return "table:";
        case XmlNs::OdfText: return "text:";
    }
    // A fallback after the switch, so the function returns on every path.
    return "";
}

// The token stream in a compact form: <m:name a=v>, text in [], </m:name>.
// Adjacent Text tokens are merged (their split is not part of the contract).
struct Scan {
    std::string events;
    OfficeStatus status;
    long long line = 0;
};

// Feeds `xml` through a ChunkedSource and appends each token to `events`. It stops at the first
// token that is neither text nor an element boundary, saving the status and line. The guard caps
// the loop at 100,000 tokens so that a scanner that never ends cannot hang the test. maxToken
// defaults to 32 MiB (32 << 20).
Scan scan(std::string_view xml, size_t chunk, size_t maxToken = size_t{32} << 20) {
    ChunkedSource source(xml, chunk);
    XmlScanner s(source, "xl/test.xml", maxToken);
    Scan out;
    bool inText = false;
    for (int guard = 0; guard < 100000; ++guard) {
        const XmlToken t = s.next();
        // Consecutive Text tokens share one pair of brackets, so text split at a chunk boundary
        // prints the same as text read whole.
        if (t == XmlToken::Text) {
            if (!inText) out.events += "[";
            out.events += s.text();
            inText = true;
            continue;
        }
        if (inText) out.events += "]";
        inText = false;
        if (t == XmlToken::StartElement) {
            out.events += "<" + std::string(nsTag(s.ns())) + std::string(s.name());
            for (int i = 0; i < s.attributeCount(); ++i)
                out.events += " " + std::string(s.attributeQName(i)) + "=" + std::string(s.attributeValue(i));
            out.events += ">";
        } else if (t == XmlToken::EndElement) {
            out.events += "</" + std::string(nsTag(s.ns())) + std::string(s.name()) + ">";
        } else {
            out.status = s.status();
            out.line = s.line();
            // An Error token with an ok status gets a visible reason, so the comparisons fail
            // instead of matching an empty reason.
            if (t == XmlToken::Error && out.status.ok()) out.status.reason = "error without a reason";
            break;
        }
    }
    return out;
}

// Every chunk size must give the same tokens as the whole input at once.
Scan scanAllChunkings(std::string_view xml) {
    const Scan whole = scan(xml, xml.size() + 1);
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}}) {
        const Scan part = scan(xml, chunk);
        EXPECT_EQ(part.events, whole.events) << "chunk " << chunk << " of " << xml;
        EXPECT_EQ(part.status.error, whole.status.error) << "chunk " << chunk << " of " << xml;
    }
    return whole;
}

// Each case runs under every chunking, so the expected events must not depend on where reads
// split.
TEST(XlsxXmlScanner, WellFormedDocumentsGiveTheirTokens) {
    struct Case {
        const char* xml;
        const char* events;
    } cases[] = {
        {"<a/>", "<a></a>"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<a>x</a>", "<a>[x]</a>"},
        {"\xEF\xBB\xBF<a>bom</a>", "<a>[bom]</a>"},
        {"<a x='1' y=\"2\" z = \"3\">t</a>", "<a x=1 y=2 z=3>[t]</a>"},
        {"<a v=\"&lt;&gt;&amp;&quot;&apos;&#65;&#x4e2d;\"/>", "<a v=<>&\"'A中></a>"},
        {"<a>&lt;b&gt; &amp; &#x1F600;</a>", "<a>[<b> & \xF0\x9F\x98\x80]</a>"},
        // Line ends: CR LF and CR become LF in text; TAB, LF, CR become spaces in attributes.
        {"<a v=\"1\t2\r\n3\n4\">x\r\ny\rz</a>", "<a v=1 2 3 4>[x\ny\nz]</a>"},
        {"<a v=\"&#13;&#10;\">&#13;</a>", "<a v=\r\n>[\r]</a>"},
        {"<a><![CDATA[<not> & markup]]></a>", "<a>[<not> & markup]</a>"},
        {"<a><!-- note --><?pi data?>x<!---->y</a>", "<a>[xy]</a>"},
        {"<!-- before --><a/><!-- after -->\n", "<a></a>"},
        {"<a>  <b> keep  spaces </b>\n</a>", "<a>[  ]<b>[ keep  spaces ]</b>[\n]</a>"},
        {"<a>\xE5\xA7\x93\xE5\x90\x8D</a>", "<a>[姓名]</a>"},
        {"<a>]]</a>", "<a>[]]]</a>"},
        {"<a:b xmlns:a=\"urn:x\"><c/></a:b>", "<?b xmlns:a=urn:x><c></c></?b>"},
    };
    for (const Case& c : cases) {
        const Scan s = scanAllChunkings(c.xml);
        EXPECT_TRUE(s.status.ok()) << c.xml << ": " << s.status.reason;
        EXPECT_EQ(s.events, c.events) << c.xml;
    }
}

// Each case expects Damaged and a reason naming the part "xl/test.xml". The reason must also
// contain the case's fragment and the line where the fault is found, written as "第 N 行". An empty
// fragment matches any reason.
TEST(XlsxXmlScanner, MalformedDocumentsAreDamagedWithTheirLine) {
    struct Case {
        const char* xml;
        long long line;
        const char* reasonPart;
    } cases[] = {
        {"<a><b></a></b>", 1, "不匹配"},
        {"<a>\n<b>\n</c></a>", 3, "不匹配"},
        {"<a>", 1, "结束之前中断"},
        {"<a><b x=\"1", 1, "意外结束"},
        {"<a x=1/>", 1, "没有加引号"},
        {"<a x=\"1\"y=\"2\"/>", 1, "缺少空白"},
        {"<a x=\"1\" x=\"2\"/>", 1, "重复"},
        {"<a x=\"<\"/>", 1, "<"},
        {"<a>&nbsp;</a>", 1, "未定义的实体"},
        {"<a>&#0;</a>", 1, "不是合法的字符"},
        {"<a>&#xD800;</a>", 1, "不是合法的字符"},
        {"<a>&#x110000;</a>", 1, "不是合法的字符"},
        {"<a>&amp</a>", 1, "分号"},
        {"<a>x ]]> y</a>", 1, "]]>"},
        {"<a>\x01</a>", 1, "控制字符"},
        {"<a>\n\n\xC3\x28</a>", 3, "UTF-8"},           // bad continuation byte
        {"<a>\xC0\xAF</a>", 1, "UTF-8"},               // overlong
        {"<a>\xED\xA0\x80</a>", 1, "UTF-8"},           // encoded surrogate
        {"<a>\xEF\xBF\xBE</a>", 1, "UTF-8"},           // U+FFFE
        {"<a>\xE4\xB8</a>", 1, "UTF-8"},               // truncated sequence
        {"<a v=\"\xFF\"/>", 1, "UTF-8"},
        {"<!DOCTYPE a [<!ENTITY e \"boom\">]><a>&e;</a>", 1, "DTD"},
        {"<a><!-- x -- y --></a>", 1, "--"},
        {"<a/><b/>", 1, "根元素之后"},
        {"<a/>text", 1, "根元素之后"},
        {"text<a/>", 1, "根元素之前"},
        {"", 1, "没有根元素"},
        {"<a></a></a>", 1, ""},
        {"<a><?xml version=\"1.0\"?></a>", 1, "XML 声明"},
        {"<a><![CDATA[x</a>", 1, "意外结束"},
        {"<1a/>", 1, "名称"},
        {"<a x=\"1\" / >", 1, "/"},
    };
    for (const Case& c : cases) {
        const Scan s = scanAllChunkings(c.xml);
        EXPECT_EQ(s.status.error, OfficeError::Damaged) << c.xml;
        EXPECT_NE(s.status.reason.find("xl/test.xml"), std::string::npos) << s.status.reason;
        EXPECT_NE(s.status.reason.find(c.reasonPart), std::string::npos) << c.xml << ": " << s.status.reason;
        EXPECT_NE(s.status.reason.find("第 " + std::to_string(c.line) + " 行"), std::string::npos)
            << c.xml << ": " << s.status.reason;
    }
}

// A declared encoding other than UTF-8, or input starting with a UTF-16 byte-order mark, is
// Unsupported rather than Damaged, and the reason mentions UTF-8.
TEST(XlsxXmlScanner, OtherEncodingsAreUnsupported) {
    for (const char* xml : {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>",
                            "<?xml version=\"1.0\" encoding='GBK'?><a/>", "\xFF\xFE<\0a\0/\0>\0"}) {
        // A chunk of 100 is larger than each input, so each one arrives in a single read.
        const Scan s = scan(xml, 100);
        EXPECT_EQ(s.status.error, OfficeError::Unsupported) << xml;
        EXPECT_NE(s.status.reason.find("UTF-8"), std::string::npos) << s.status.reason;
    }
}

// Namespaces are matched by URI, not by prefix. The x: prefix and a default namespace bound to a
// different spreadsheetml main URI both resolve to Main, and the rel: prefix resolves to
// Relationships. The urn:other default makes ext unknown, yet the x:c inside it still resolves to
// Main.
TEST(XlsxXmlScanner, NamespacesResolveWhateverThePrefix) {
    const std::string xml =
        "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
        " xmlns:rel=\"http://purl.oclc.org/ooxml/officeDocument/relationships\">"
        "<x:sheet rel:id=\"rId7\" id=\"plain\"/>"
        "<ext xmlns=\"urn:other\"><x:c/><c xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"/></ext>"
        "<c/>"
        "</x:worksheet>";
    MemorySource source(xml);
    XmlScanner s(source, "p");
    std::string seen;
    while (true) {
        const XmlToken t = s.next();
        if (t == XmlToken::EndOfDocument || t == XmlToken::Error) break;
        if (t != XmlToken::StartElement) continue;
        seen += nsTag(s.ns());
        seen += s.name();
        seen += " ";
        if (s.name() == "sheet") {
            // attribute(ns, name) matches the namespace and local name; attribute(name) finds the
            // unprefixed id rather than rel:id. The two-string form returns its second argument
            // when the attribute is missing.
            EXPECT_EQ(s.attribute(XmlNs::Relationships, "id"), "rId7");
            EXPECT_EQ(s.attribute("id"), "plain");
            EXPECT_EQ(s.attribute("missing", "fallback"), "fallback");
        }
    }
    EXPECT_TRUE(s.status().ok()) << s.status().reason;
    // The last <c/> has no prefix and no default namespace in scope.
    EXPECT_EQ(seen, "m:worksheet m:sheet ?ext m:c m:c c ");
}

// skipElement is called just after the <skip> start tag. It must consume the nested elements and
// text through the matching end tag, leaving next() to return <b/>.
TEST(XlsxXmlScanner, SkipElementConsumesTheSubtree) {
    const std::string xml = "<a><skip><x><y/></x>text</skip><b/></a>";
    MemorySource source(xml);
    XmlScanner s(source, "p");
    ASSERT_EQ(s.next(), XmlToken::StartElement);  // a
    ASSERT_EQ(s.next(), XmlToken::StartElement);  // skip
    ASSERT_TRUE(s.skipElement());
    ASSERT_EQ(s.next(), XmlToken::StartElement);
    EXPECT_EQ(s.name(), "b");
    // Depth 2 means b counts as a direct child of a, so the skipped subtree's end tags were all
    // accounted for.
    EXPECT_EQ(s.depth(), 2);
}

// Given 5,000 bytes of text read 512 at a time, a token limit of 8,192 passes and 4,096 fails with
// TooLarge. A text token longer than maxToken is refused rather than buffered without bound.
TEST(XlsxXmlScanner, OverlongTokensAreRefusedNotBuffered) {
    const std::string xml = "<a>" + std::string(5000, 'x') + "</a>";
    EXPECT_TRUE(scan(xml, 512, 8192).status.ok());
    const Scan s = scan(xml, 512, 4096);
    EXPECT_EQ(s.status.error, OfficeError::TooLarge);
    EXPECT_NE(s.status.reason.find("xl/test.xml"), std::string::npos);
}

// takeSimpleContent either takes an element's plain data with its end tag
// or leaves everything to next(): the values read are the same either way,
// wherever the chunk boundaries fall.
TEST(XlsxXmlScanner, SimpleContentIsTakenOrLeftWhole) {
    // The values cover digits, an entity, self-closing and empty elements, multi-byte UTF-8, and a
    // child element that takeSimpleContent must decline. They also include a CR LF normalised to
    // LF, and a last value followed by a newline before </r>.
    const std::string xml =
        "<r><v>12</v><v>a&amp;b</v><v/><v></v><v>\xE4\xB8\xAD\xE6\x96\x87</v><v><x/>y</v>"
        "<v>1\r\n2</v><v>tail</v>\n</r>";
    const std::vector<std::string> expected = {"12", "a&b", "", "", "中文", "y", "1\n2", "tail"};
    // Chunks of 1, 2, 3, 5 and 8 bytes split tags and values at different places; xml.size()
    // delivers the whole input in one read.
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{8}, xml.size()}) {
        ChunkedSource source(xml, chunk);
        XmlScanner s(source, "p");
        std::vector<std::string> values;
        while (true) {
            const XmlToken t = s.next();
            if (t == XmlToken::EndOfDocument || t == XmlToken::Error) break;
            if (t != XmlToken::StartElement || s.name() != "v") continue;
            // After a successful take, depth stays 2, the level the fallback loop sees at v's end
            // tag, so both paths leave the scanner in the same place.
            if (s.takeSimpleContent()) {
                values.emplace_back(s.text());
                EXPECT_EQ(s.depth(), 2);
                continue;
            }
            std::string value;
            // The fallback reads tokens up to the end tag at v's level, joining text and ignoring
            // child elements, so <v><x/>y</v> gives "y".
            while (true) {
                const XmlToken u = s.next();
                if (u == XmlToken::Text) value += s.text();
                if (u == XmlToken::EndElement && s.depth() == 2) break;
                if (u == XmlToken::Error) break;
            }
            values.push_back(value);
        }
        EXPECT_TRUE(s.status().ok()) << s.status().reason;
        EXPECT_EQ(values, expected) << "chunk " << chunk;
    }
}

// nested(n) opens n <a> elements and closes them. 1,000 levels are accepted, while 1,001 are
// Damaged with a nesting reason.
TEST(XlsxXmlScanner, HostileShapesAreBounded) {
    auto nested = [](int levels) {
        std::string xml;
        for (int i = 0; i < levels; ++i) xml += "<a>";
        for (int i = 0; i < levels; ++i) xml += "</a>";
        return xml;
    };
    EXPECT_TRUE(scan(nested(1000), 1 << 16).status.ok());
    Scan s = scan(nested(1001), 1 << 16);
    EXPECT_EQ(s.status.error, OfficeError::Damaged);
    EXPECT_NE(s.status.reason.find("嵌套"), std::string::npos) << s.status.reason;

    // Many attributes: duplicates are still found (by sorting), and there is
    // a ceiling on their number.
    auto attributes = [](int count, bool duplicate) {
        std::string xml = "<a";
        for (int i = 0; i < count; ++i) xml += " n" + std::to_string(i) + "=\"\"";
        if (duplicate) xml += " n7=\"again\"";
        return xml + "/>";
    };
    EXPECT_TRUE(scan(attributes(200, false), 1 << 16).status.ok());
    s = scan(attributes(200, true), 1 << 16);
    EXPECT_NE(s.status.reason.find("n7 重复"), std::string::npos) << s.status.reason;
    s = scan(attributes(10001, false), 1 << 20);
    EXPECT_NE(s.status.reason.find("属性超过"), std::string::npos) << s.status.reason;
}

TEST(XlsxXmlScanner, LineCountSurvivesWindowMoves) {
    std::string xml = "<a>";
    for (int i = 0; i < 2000; ++i) xml += "<r>" + std::to_string(i) + "</r>\n";
    xml += "<bad></a>";
    const Scan s = scan(xml, 1000, 4096);
    EXPECT_EQ(s.status.error, OfficeError::Damaged);
    EXPECT_NE(s.status.reason.find("第 2001 行"), std::string::npos) << s.status.reason;
}

// appendUnescapedXstring decodes _xHHHH_ with hex digits in either case, and _x005F_ yields an
// underscore whose following text stays literal. A surrogate pair joins into one character, while
// a lone surrogate or a short, unclosed or non-hex escape is kept as written. "__x0041_" shows
// that scanning resumes right after a plain underscore.
TEST(XlsxXmlScanner, XstringEscapes) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"ABC_x000D_\nDEF", "ABC\r\nDEF"},
        {"_x005F_x000D_", "_x000D_"},
        {"a_x0009_b_x000a_c", "a\tb\nc"},
        {"_x4E2D__x6587_", "中文"},
        {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
        {"_xD83D_ alone", "_xD83D_ alone"},
        {"_x12_ _xZZZZ_ _x0041", "_x12_ _xZZZZ_ _x0041"},
        {"no escapes", "no escapes"},
        {"__x0041_", "_A"},
    };
    for (const Case& c : cases) {
        std::string out;
        appendUnescapedXstring(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

}  // namespace
}  // namespace corrivo::office
