// SPDX-License-Identifier: GPL-3.0-or-later
// OleFile: the OLE2 compound-file container around .xls workbooks, through
// libgsf. Reading fetches one named stream; writing lays out named streams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace corrivo::office {

enum class OleReadResult {
    Ok,
    NotOle,     // no compound-file signature
    Damaged,    // the signature is there but the structure does not parse
    NoStream,   // a valid compound file without any of the wanted streams
};

struct OleStreamData {
    OleReadResult result = OleReadResult::NotOle;
    std::string name;  // the stream's name as stored (its case may differ)
    std::string data;
};

// True when `bytes` start with the compound-file signature D0 CF 11 E0 A1 B1 1A E1.
bool hasOleSignature(std::string_view bytes);

// Reads the first root stream whose name matches one of `names` ignoring
// ASCII case, trying the names in order. The input is either an open FILE
// (left open; read from its start) or a memory block.
OleStreamData readOleStream(FILE* file, std::initializer_list<std::string_view> names);
OleStreamData readOleStream(const uint8_t* bytes, size_t size,
                            std::initializer_list<std::string_view> names);

struct OleStream {
    std::string name;
    std::string_view data;
};

// Writes a compound file holding `streams` at the root into `file`, which
// stays open (the caller flushes and closes it). False with a reason on a
// write failure.
bool writeOleStreams(FILE* file, const std::vector<OleStream>& streams, std::string& error);

}  // namespace corrivo::office
