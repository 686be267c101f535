// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the import, export and command-line tests: the fixture
// paths, with the golden sheet texts (support/FixtureTables.h) and the
// temporary folder and file helpers (support/TempDir.h).
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/FixtureTables.h"
#include "support/TableBuilder.h"
#include "support/TempDir.h"

namespace corrivo::testing {

namespace fs = std::filesystem;

inline const fs::path kFixtures = CORRIVO_FIXTURES;
inline const fs::path kCn = kFixtures / "cn";

}  // namespace corrivo::testing
