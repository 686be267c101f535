// SPDX-License-Identifier: GPL-3.0-or-later
// AtomicFile: replaces a file only once its new content is complete and on disk.
//
// The content goes to a temporary file in the target's own folder (so the
// final rename never crosses file systems); commit() flushes it to disk,
// renames it over the target and flushes the folder. Until commit() succeeds
// an existing target is never touched, and a temporary file left over from a
// failure is removed (by discard() or the destructor).
//
//   AtomicFile file(path);
//   if (auto s = file.create(); !s) return s;
//   … write everything to file.tempPath() …
//   return file.commit();
//
// An interrupted program leaves nothing behind either: while a temporary file
// exists, its path sits in a fixed table that a SIGINT or SIGTERM handler
// reads. The handler removes every file in the table, restores the signal's
// default action and raises the signal again, so the program still ends as
// the signal asks. The handler is put in place whenever a temporary file is
// made, for each of the two signals whose action is the default then (a
// program that handles or ignores one keeps its own arrangement).
//
// Failure reasons are Simplified-Chinese texts a person can act on (no
// permission, missing folder, disk full, the target is a folder …); they do
// not repeat the path, which the caller shows beside them.
#pragma once

#include <sys/types.h>

#include <string>

#include "office/OfficeStatus.h"

namespace corrivo::office {

class AtomicFile {
public:
    // The system calls the save makes once the content is written, in the
    // order of commit(): open the temporary file, fchmod, fsync, close,
    // rename it over the target, then open, fsync and close its folder;
    // unlink removes a temporary file that is not kept. Tests replace them
    // to watch the order of the calls or to make one of them fail.
    struct SystemCalls {
        int (*open)(const char* path, int flags);
        int (*fchmod)(int fd, mode_t mode);
        int (*fsync)(int fd);
        int (*close)(int fd);
        int (*rename)(const char* from, const char* to);
        int (*unlink)(const char* path);
    };
    // The real calls.
    static const SystemCalls& realSystemCalls();
    // Replaces the calls for every AtomicFile from now on; nullptr restores
    // the real ones. For tests.
    static void setSystemCalls(const SystemCalls* calls);

    explicit AtomicFile(std::string target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Checks the target (not a folder, not read-only, its folder exists and
    // may be written) and creates an empty temporary file beside it.
    OfficeStatus create();

    // Path of the temporary file; valid after a successful create().
    const std::string& tempPath() const { return temp_; }
    // The folder the target and the temporary file live in.
    const std::string& folder() const { return folder_; }
    // The file finally written: the target, or the file a symbolic link
    // target points to (the link itself is kept).
    const std::string& finalPath() const { return final_; }

    // Flushes the temporary file, renames it over the target and flushes the
    // folder. The new file gets the permissions of the file it replaces, or
    // the usual ones for a new file. On failure the temporary file is removed.
    OfficeStatus commit();

    // Removes the temporary file (nothing happens after a commit).
    void discard();

private:
    std::string target_;
    std::string final_;
    std::string folder_;
    std::string temp_;
    int slot_ = -1;  // this file's entry in the table the signal handler reads
    bool committed_ = false;
};

// The reason shown for a system error number met while writing, e.g. ENOSPC →
// "磁盘空间不足". `what` says what was being done, e.g. "无法写入文件".
OfficeStatus writeFailure(int error, const std::string& what);

}  // namespace corrivo::office
