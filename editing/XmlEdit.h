// SPDX-License-Identifier: GPL-3.0-or-later
// Small tools for editing XML parts in place as text: finding tags, reading
// and replacing attribute values, finding an element's end. Everything not
// edited is copied byte for byte, so a part keeps its namespaces, prefixes,
// unknown attributes and formatting. The part must be well-formed (checked
// beforehand with the office layer's strict scanner).
#pragma once

#include <string>
#include <string_view>

namespace corrivo::editing::xml {

struct Tag {
    size_t begin = 0, end = 0;  // [begin, end) covers "<…>"
    bool closing = false;       // </name>
    bool empty = false;         // <name …/>
    std::string_view qname;     // as written, prefix included
    std::string_view local;     // without prefix
    std::string_view text;      // the whole tag
};

// The next tag at or after `pos` (comments, processing instructions, CDATA
// and the document type are skipped). False at the end.
bool nextTag(std::string_view doc, size_t& pos, Tag& tag);

// The position just past the element that `start` opens (past "/>" for an
// empty one); npos when it is not closed.
size_t elementEnd(std::string_view doc, const Tag& start);

// The raw (still escaped) value of the attribute with this qualified name,
// and whether it is there.
bool attribute(std::string_view tag, std::string_view qname, std::string_view& value);
std::string_view attributeOr(std::string_view tag, std::string_view qname, std::string_view fallback = {});

// The tag with the attribute set to `rawValue` (already escaped), appended
// before the tag's end when missing.
std::string setAttribute(std::string_view tag, std::string_view qname, std::string_view rawValue);
std::string removeAttribute(std::string_view tag, std::string_view qname);

std::string unescape(std::string_view text);
std::string escape(std::string_view text);  // for both content and attribute values

}  // namespace corrivo::editing::xml
