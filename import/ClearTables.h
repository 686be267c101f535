// SPDX-License-Identifier: GPL-3.0-or-later
// Clearing a set belongs to the engine, because deep extraction clears the
// source set too; importers include it from here as well.
#pragma once

#include "engine/ClearTables.h"
