// SPDX-License-Identifier: GPL-3.0-or-later
// Test texts in the encodings users' lists come in.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace corrivo::testing {

// `utf8` in another encoding ("GB18030", "UTF-16LE", …), with `bom` first.
inline std::string encode(const std::string& utf8, const char* encoding, const std::string& bom = "") {
    iconv_t cd = iconv_open(encoding, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << encoding;
    std::string out(utf8.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    EXPECT_NE(iconv(cd, &in, &inLeft, &dst, &outLeft), size_t(-1)) << encoding;
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return bom + out;
}

}  // namespace corrivo::testing
