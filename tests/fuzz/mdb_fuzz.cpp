// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness of the Access import: the input is a database file;
// listing and loading every table runs in the limited child, as in the
// program. The parent must survive whatever the child meets, and every
// outcome must be a table or a reason.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "import/AccessDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corrivo;
    // A file in memory the child can open by the same name.
    const int fd = memfd_create("fuzz.mdb", 0);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    AccessLimits limits;
    limits.memoryBytes = uint64_t(512) << 20;
    limits.cpuSeconds = 3;
    limits.wallSeconds = 5;
    std::vector<std::string> names;
    const AccessStatus listed = listAccessTables(path, names, limits);
    if (!listed && listed.reason.empty()) std::abort();
    for (const std::string& name : names) {
        Table t;
        const AccessStatus loaded = loadAccessTable(path, name, t, limits);
        if (!loaded && loaded.reason.empty()) std::abort();
        if (loaded && t.rowCount() < 1) std::abort();
    }
    close(fd);
    return 0;
}
