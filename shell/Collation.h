// SPDX-License-Identifier: GPL-3.0-or-later
// The order of Chinese text for sorting tables: the collation of the zh_CN
// locale (pinyin), by Qt's QCollator.
#pragma once

#include "engine/TableSort.h"

namespace corrivo::shell {

// Puts distinct UTF-8 texts into pinyin order (Latin letters and digits
// before Chinese characters, as the locale orders them; ties broken by bytes).
TextCollation chineseCollation();

}  // namespace corrivo::shell
