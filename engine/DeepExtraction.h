// SPDX-License-Identifier: GPL-3.0-or-later
// Deep extraction: the results of the last run become the source tables of
// the next one, each with a fresh serial-number column in front of all the
// result's columns. The serial column is column 0 and read-only; the
// emptiness test of source tables passes over it. The serial columns of
// earlier deep extractions stay behind it as data, renamed "临时序号1",
// "临时序号2", … in the order they were made, so that every stage's rows
// can still be traced back.
#pragma once

#include "engine/UserPort.h"
#include "engine/Workspace.h"

namespace corrivo {

inline constexpr const char* kSerialHeader = "临时序号";
inline constexpr const char* kNothingToExtract = "没有可进一步提取的数据，程序已返回！";

// Handler of 按钮_深入提取.
void deepExtract(Workspace& ws, UserPort& port);

}  // namespace corrivo
