// SPDX-License-Identifier: GPL-3.0-or-later
// A plain nested-scan implementation of the extraction run, written directly
// from the behaviour description with nothing but Table's accessors. The
// engine must produce exactly what this produces; randomised tests compare
// the two.
#pragma once

#include "engine/UserPort.h"
#include "engine/Workspace.h"

namespace corrivo::reference {

// The checks, the pass in the mode the panel selects, and the end of the run.
void beginPass(Workspace& ws, UserPort& port);
// The button's handler: batch flag cleared, controls locked, summary, pass.
void requestRun(Workspace& ws, UserPort& port);
// Deep extraction.
void deepExtract(Workspace& ws, UserPort& port);

}  // namespace corrivo::reference
