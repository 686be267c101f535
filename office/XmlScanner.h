// SPDX-License-Identifier: GPL-3.0-or-later
// XmlScanner: a strict, streaming pull scanner for the XML parts of a
// workbook package.
//
// It reads one document from a ByteSource in chunks and hands out its
// elements and character data one token at a time, holding only a bounded
// window of the input. It is a well-formedness checker as much as a scanner:
//   * tags must nest and match; attribute values must be quoted and unique
//     per element; markup must be complete;
//   * the only entity references are the five predefined ones and numeric
//     character references to legal XML characters;
//   * a document type declaration is refused (no DTD processing at all, so
//     no entity expansion);
//   * the input must be UTF-8 (a UTF-8 byte order mark is skipped); invalid
//     UTF-8 and characters XML forbids (control characters other than TAB,
//     LF and CR, U+FFFE, U+FFFF) make the document damaged: nothing is
//     silently replaced. A declared encoding other than UTF-8 or a UTF-16
//     byte order mark is refused as unsupported.
// Bounds: a tag or run of character data of at most maxTokenBytes, names of
// at most 1024 bytes, at most 1000 levels of nesting, 10,000 attributes per
// element and 10,000 namespace declarations in scope; beyond them the
// document is refused.
// Line ends are normalised (CR LF and lone CR become LF) as XML requires;
// attribute values get attribute-value normalisation (TAB, LF, CR → space).
//
// Namespaces are resolved to a small set of ids (see XmlNs), enough to tell
// SpreadsheetML elements (transitional or ISO 29500 strict, whatever prefix)
// from the extensions around them. An unbound prefix resolves to
// XmlNs::Other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "office/OfficeStatus.h"

namespace corrivo::office {

// Supplies the bytes of one document.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to `capacity` (> 0) bytes into `dst`. Returns the number of
    // bytes copied, 0 at the end of the document, or -1 on failure, after
    // which failure() tells why.
    virtual long long read(char* dst, size_t capacity) = 0;
    virtual OfficeStatus failure() const = 0;
};

// A ByteSource over bytes in memory (tests and small parts).
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    long long read(char* dst, size_t capacity) override;
    OfficeStatus failure() const override { return {}; }

private:
    std::string_view bytes_;
};

enum class XmlNs : uint8_t {
    None,           // no namespace (unprefixed attributes, elements without default namespace)
    Other,          // any namespace this reader does not interpret
    Main,           // SpreadsheetML main, transitional or strict
    Relationships,  // officeDocument relationships (r:id), transitional or strict
    Package,        // package relationships (.rels parts)
    Xml,            // the xml: prefix
    OdfOffice,      // OpenDocument office: (document, body, spreadsheet, annotation)
    OdfTable,       // OpenDocument table: (tables, rows, cells)
    OdfText,        // OpenDocument text: (paragraphs and their runs)
};

enum class XmlToken { StartElement, EndElement, Text, EndOfDocument, Error };

class XmlScanner {
public:
    // `partName` names the document in failure reasons.
    // `maxTokenBytes` bounds the window: a single tag or run of character data
    // longer than this makes the document refused as too large.
    // `sizeHint`, the document's size when known, keeps the window of a small
    // document small.
    XmlScanner(ByteSource& source, std::string partName,
               size_t maxTokenBytes = size_t{32} << 20, size_t sizeHint = 0);
    ~XmlScanner();
    XmlScanner(const XmlScanner&) = delete;
    XmlScanner& operator=(const XmlScanner&) = delete;

    // The next token. After EndOfDocument or Error, every call returns the same.
    // An empty-element tag gives a StartElement and then an EndElement.
    // Character data may come as several Text tokens (a CDATA section is one
    // of its own); whitespace-only data between tags is delivered too.
    XmlToken next();

    // StartElement / EndElement: the element's namespace and local name.
    XmlNs ns() const { return elementNs_; }
    std::string_view name() const { return elementName_; }
    // Depth of the current element: 1 for the root. After an EndElement, the
    // depth of the element just closed.
    int depth() const { return tokenDepth_; }

    // StartElement: attribute values (entity references resolved), or
    // `fallback` when absent. `attribute` looks at unprefixed attributes.
    std::string_view attribute(std::string_view localName, std::string_view fallback = {}) const;
    std::string_view attribute(XmlNs ns, std::string_view localName,
                               std::string_view fallback = {}) const;
    // All attributes in document order (namespace declarations included).
    int attributeCount() const { return int(attributes_.size()); }
    std::string_view attributeQName(int i) const { return qname(attributes_[size_t(i)]); }
    std::string_view attributeValue(int i) const { return value(attributes_[size_t(i)]); }
    bool attributePrefixed(int i) const { return attributes_[size_t(i)].prefixLength != 0; }

    // Text: the character data (valid until the next call).
    std::string_view text() const { return text_; }

    // After a StartElement: consumes everything up to and including the
    // matching EndElement, still checking well-formedness. False on error.
    bool skipElement();

    // After a StartElement: when the element holds nothing but plain
    // character data (no markup, references or CR), consumes the data and the
    // end tag in one step and returns true, with text() the data and the
    // state as after that EndElement. Otherwise consumes nothing and returns
    // false; next() goes on as usual. A fast path for <v>123</v>.
    bool takeSimpleContent();

    // Line (1-based) of the scanner's position, for messages.
    long long line() const;
    // Why the scan stopped with Error.
    const OfficeStatus& status() const { return status_; }

private:
    struct Attribute {
        uint32_t nameBegin, nameLength, prefixLength;  // into buf_ (qualified name)
        uint32_t valueBegin, valueLength;              // into buf_ or decoded_
        bool decoded;
        XmlNs ns;
    };
    struct Binding {
        std::string prefix;
        XmlNs ns;
        int depth;
    };
    enum class Step { Done, NeedMore, Failed };

    [[gnu::cold, gnu::noinline]] XmlToken fail(std::string what);
    [[gnu::cold, gnu::noinline]] XmlToken failAt(const char* at, std::initializer_list<std::string_view> what);
    XmlToken failSource();
    bool refill(const char* keepFrom);
    Step scanStartTag(const char* p);
    Step scanEndTag(const char* p);
    Step scanText(const char* p);
    Step scanMarkupDeclaration(const char* p);
    Step scanProcessingInstruction(const char* p);
    Step scanXmlDeclaration(const char* p, const char* end);
    Step scanAttributeValue(const char*& p, char quote, Attribute& a);
    Step scanAttributeValueSlow(const char*& p, char quote, Attribute& a);
    Step scanName(const char*& p, uint32_t& prefixLength);
    Step scanNameSlow(const char*& p, uint32_t& prefixLength);
    Step checkChars(const char* p, const char* end);
    void closeElement();
    bool decodeReference(const char*& p, const char* end, std::string& out, Step& step);
    XmlNs resolve(std::string_view prefix) const;
    std::string_view qname(const Attribute& a) const {
        return {buf_.get() + a.nameBegin, a.nameLength};
    }
    std::string_view value(const Attribute& a) const;

    ByteSource& source_;
    std::string part_;
    size_t maxToken_;

    std::unique_ptr<char[]> buf_;  // capacity_ bytes and a NUL sentinel after the data
    size_t capacity_ = 0;
    const char* pos_ = nullptr;   // next unread byte
    const char* end_ = nullptr;   // end of valid data
    bool sourceDone_ = false;
    bool sourceFailed_ = false;
    long long linesBefore_ = 0;   // line ends in data already dropped from the window
    const char* errorAt_ = nullptr;

    // Current token.
    XmlToken token_ = XmlToken::Text;
    XmlNs elementNs_ = XmlNs::None;
    std::string_view elementName_;
    std::string_view text_;
    std::string decoded_;          // decoded text or attribute values
    std::vector<Attribute> attributes_;
    int depth_ = 0;                // open elements
    int tokenDepth_ = 0;
    bool pendingEnd_ = false;      // an empty-element tag still owes its EndElement
    bool started_ = false;         // the start of the document (BOM) was read
    bool atDocumentStart_ = false; // nothing but a BOM read yet: an XML declaration may come
    bool seenRoot_ = false;
    bool rootClosed_ = false;

    // Open elements: qualified names back to back, and each one's length.
    std::unique_ptr<char[]> openNames_;
    size_t namesUsed_ = 0, namesCapacity_ = 0;
    std::vector<uint32_t> openLengths_;
    std::vector<uint16_t> openPrefixes_;  // prefix length of each (names are at most 1024 bytes)
    std::string_view openName() const {
        return {openNames_.get() + namesUsed_ - openLengths_.back(), openLengths_.back()};
    }
    std::vector<Binding> bindings_;
    XmlNs defaultNs_ = XmlNs::None;

    OfficeStatus status_;
};

// Decodes the _xHHHH_ escapes of an ECMA-376 string (ST_Xstring): each
// becomes the UTF-16 code unit it names (surrogate pairs combined, a lone
// surrogate kept as written). "_x005F_" is the escaped underscore, so
// "_x005F_x000D_" reads as the literal text "_x000D_". Appends to `out`.
void appendUnescapedXstring(std::string& out, std::string_view text);

// Maps a namespace URI to its id.
XmlNs classifyNamespace(std::string_view uri);

}  // namespace corrivo::office
