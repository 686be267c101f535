// SPDX-License-Identifier: GPL-3.0-or-later
// Folder helpers of automatically named exports, for "/" paths.
#pragma once

#include <string>
#include <string_view>

namespace corrivo {

// True when the folder exists: one trailing "/" is ignored, and the path must
// name a folder (or a link to one), not a file.
bool folderExists(std::string_view path);

// Creates an absolute folder path part by part, making every missing folder
// on the way. False for a relative path, for an empty part ("//"), "." or ".."
// anywhere (nothing is made then), or when a folder cannot be made (a file in
// the way, no permission); true when the last folder exists or was made. One
// trailing "/" is ignored.
bool createFolderPath(std::string_view path);

// Makes the folder of results when it is missing (createFolderPath) and
// tries it: a file is made, written and removed there. "" when it is ready;
// otherwise the reason in words followed by the system's own ("…：
// Permission denied"), for a message that names the folder.
std::string prepareResultFolder(std::string_view path);

// The user's home folder: $HOME, else the password database's entry; "/"
// when neither is known. No trailing "/" (except for "/" itself).
std::string homeFolder();

}  // namespace corrivo
