// SPDX-License-Identifier: GPL-3.0-or-later
#include "editing/XmlEdit.h"

#include <cstdint>
#include <cstring>

#include "office/Codepage.h"

namespace corrivo::editing::xml {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Finds attribute `qname` in a tag: offsets of its value (inside the quotes)
// and of the whole " name=…" run.
bool findAttribute(std::string_view tag, std::string_view qname, size_t& valueBegin, size_t& valueEnd,
                   size_t& runBegin) {
    // Starting at 1 skips the '<', and the first loop passes the element name so it is never taken
    // for an attribute.
    size_t i = 1;
    while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '>' && tag[i] != '/') ++i;  // element name
    // Each pass reads one name=value pair. A missing '=', an unquoted value or an unclosed quote
    // ends the search with false.
    while (i < tag.size()) {
        // The run begins at the whitespace before the name, so cutting from runBegin to just past
        // the closing quote also drops the separating space.
        const size_t spaceBegin = i;
        while (i < tag.size() && isSpace(tag[i])) ++i;
        const size_t nameBegin = i;
        while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '=' && tag[i] != '>' && tag[i] != '/') ++i;
        // Reaching '>' or '/' here leaves the name empty, which is how the search ends on a
        // well-formed tag without the attribute.
        if (i == nameBegin) return false;
        const std::string_view name = tag.substr(nameBegin, i - nameBegin);
        while (i < tag.size() && isSpace(tag[i])) ++i;
        if (i >= tag.size() || tag[i] != '=') return false;
        ++i;
        while (i < tag.size() && isSpace(tag[i])) ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return false;
        // The value ends only at the same kind of quote it opened with, so a double-quoted value
        // may hold single quotes and the other way round.
        const char quote = tag[i++];
        const size_t vb = i;
        while (i < tag.size() && tag[i] != quote) ++i;
        if (i >= tag.size()) return false;
        const size_t ve = i++;
        // Names are compared as written, prefix included: "r:id" and "id" are different
        // attributes.
        if (name == qname) {
            valueBegin = vb;
            valueEnd = ve;
            runBegin = spaceBegin;
            return true;
        }
    }
    return false;
}

}  // namespace

bool nextTag(std::string_view doc, size_t& pos, Tag& tag) {
    while (true) {
        const size_t lt = doc.find('<', pos);
        // A '<' as the last byte cannot start a tag.
        if (lt == std::string_view::npos || lt + 1 >= doc.size()) return false;
        const char c = doc[lt + 1];
        if (c == '!' || c == '?') {
            size_t end;
            // Comments and CDATA are tested before the generic "<!" case so that a '>' inside
            // their bodies does not end the skip early.
            if (doc.compare(lt, 4, "<!--") == 0) {
                end = doc.find("-->", lt + 4);
                if (end != std::string_view::npos) end += 3;
            } else if (doc.compare(lt, 9, "<![CDATA[") == 0) {
                end = doc.find("]]>", lt + 9);
                if (end != std::string_view::npos) end += 3;
            } else if (c == '?') {
                end = doc.find("?>", lt + 2);
                if (end != std::string_view::npos) end += 2;
            } else {
                end = doc.find('>', lt + 2);
                if (end != std::string_view::npos) end += 1;
            }
            // An unterminated comment, CDATA section, instruction or declaration ends the scan
            // instead of exposing its body as tags.
            if (end == std::string_view::npos) return false;
            pos = end;
            continue;
        }
        // Attribute values may hold '>' only escaped in well-formed XML
        // written by spreadsheet programs, but a literal '>' is legal there:
        // skip quoted runs.
        size_t i = lt + 1;
        char quote = 0;
        // Quoted runs are tracked so a literal '>' in an attribute value does not end the tag;
        // e.g. <c a="x>y"> ends at the final '>'.
        for (; i < doc.size(); ++i) {
            const char d = doc[i];
            if (quote) {
                if (d == quote) quote = 0;
            } else if (d == '"' || d == '\'') {
                quote = d;
            } else if (d == '>') {
                break;
            }
        }
        // No '>' outside quotes before the end of the document: no tag.
        if (i >= doc.size()) return false;
        tag.begin = lt;
        tag.end = i + 1;
        tag.text = doc.substr(lt, tag.end - lt);
        tag.closing = c == '/';
        // The '/' just before '>' marks an empty element, e.g. <br/>. A closing tag like </a> is
        // never also empty.
        tag.empty = !tag.closing && doc[i - 1] == '/';
        // For a closing tag the name starts after "</", otherwise after "<".
        size_t nb = lt + (tag.closing ? 2 : 1);
        size_t ne = nb;
        while (ne < i && !isSpace(doc[ne]) && doc[ne] != '/' && doc[ne] != '>') ++ne;
        tag.qname = doc.substr(nb, ne - nb);
        const size_t colon = tag.qname.find(':');
        // The local name is the text after the first colon: "x:row" gives "row", while "row" stays
        // "row".
        tag.local = colon == std::string_view::npos ? tag.qname : tag.qname.substr(colon + 1);
        pos = tag.end;
        return true;
    }
}

// Only tags with exactly the same qname are counted, so nested elements with that name are matched
// by depth and all others are ignored. For example, in <a><a/></a>, the empty inner <a/> leaves
// depth at 1, and the </a> brings it to 0 and returns its end.
size_t elementEnd(std::string_view doc, const Tag& start) {
    if (start.empty) return start.end;
    size_t pos = start.end;
    int depth = 1;
    Tag t;
    while (nextTag(doc, pos, t)) {
        if (t.qname != start.qname) continue;
        if (t.closing) {
            if (--depth == 0) return t.end;
        } else if (!t.empty) {
            ++depth;
        }
    }
    return std::string_view::npos;
}

bool attribute(std::string_view tag, std::string_view qname, std::string_view& value) {
    size_t vb, ve, rb;
    if (!findAttribute(tag, qname, vb, ve, rb)) return false;
    value = tag.substr(vb, ve - vb);
    return true;
}

std::string_view attributeOr(std::string_view tag, std::string_view qname, std::string_view fallback) {
    std::string_view v;
    return attribute(tag, qname, v) ? v : fallback;
}

std::string setAttribute(std::string_view tag, std::string_view qname, std::string_view rawValue) {
    size_t vb, ve, rb;
    std::string out;
    if (findAttribute(tag, qname, vb, ve, rb)) {
        out.reserve(tag.size() + rawValue.size());
        // Only the bytes between the quotes are replaced. The quotes and the rest of the tag stay,
        // so the original quote style is kept.
        out.append(tag.substr(0, vb));
        out.append(rawValue);
        out.append(tag.substr(ve));
        return out;
    }
    // This expects the tag to end with '>'. For an empty tag the new attribute goes before "/>":
    // <c/> with t set to s gives <c t="s"/>.
    size_t end = tag.size() - 1;  // the '>'
    if (end > 0 && tag[end - 1] == '/') --end;
    out.append(tag.substr(0, end));
    out += ' ';
    out.append(qname);
    out.append("=\"");
    out.append(rawValue);
    out += '"';
    out.append(tag.substr(end));
    return out;
}

std::string removeAttribute(std::string_view tag, std::string_view qname) {
    size_t vb, ve, rb;
    if (!findAttribute(tag, qname, vb, ve, rb)) return std::string(tag);
    // The cut runs from the space before the name to just past the closing quote: removing t from
    // <c r="A1" t="s"/> gives <c r="A1"/>.
    std::string out(tag.substr(0, rb));
    out.append(tag.substr(ve + 1));
    return out;
}

std::string unescape(std::string_view text) {
    // Text with no '&' is returned unchanged without a character-by-character pass.
    if (text.find('&') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const size_t semi = text.find(';', i);
        // An '&' with no later ';' is kept literally.
        if (semi == std::string_view::npos) {
            out += text[i];
            continue;
        }
        const std::string_view ent = text.substr(i + 1, semi - i - 1);
        if (ent == "amp") out += '&';
        else if (ent == "lt") out += '<';
        else if (ent == "gt") out += '>';
        else if (ent == "quot") out += '"';
        else if (ent == "apos") out += '\'';
        else if (!ent.empty() && ent[0] == '#') {
            unsigned long cp = 0;
            const std::string digits(ent.substr(1));
            // A hexadecimal reference like &#x41; and a decimal one like &#65; both parse to 65,
            // which is passed to office::appendUtf8.
            cp = (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X'))
                     ? std::strtoul(digits.c_str() + 1, nullptr, 16)
                     : std::strtoul(digits.c_str(), nullptr, 10);
            office::appendUtf8(out, static_cast<uint32_t>(cp));
        } else {
            // An unknown entity name is copied through with its '&' and ';'.
            out.append(text.substr(i, semi - i + 1));
        }
        // Setting i to the ';' lets the loop's ++i resume just after it.
        i = semi;
    }
    return out;
}

// Apostrophes are left as they are, so text escaped here belongs in double quotes, which
// setAttribute writes.
std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace corrivo::editing::xml
