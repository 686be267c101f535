// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/HelpPage.h"

#include <filesystem>
#include <fstream>

#include "office/AtomicFile.h"

namespace corrivo::shell {

// The string is built once, on the first call, from the expression the build generated; later
// calls return the same object.
const std::string& helpPageHtml() {
    // Made from the README at build time (corrivo-help-page).
    static const std::string html =
#include "shell/HelpPageHtml.inc"
        ;
    return html;
}

std::optional<std::string> writeHelpPage(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        std::error_code ec;
        // The error is ignored; the temporary file's creation below decides whether this folder is
        // used.
        std::filesystem::create_directories(folder, ec);
        const std::string target = folder + "/" + kHelpFileName;
        office::AtomicFile file(target);
        if (!file.create()) continue;
        {
            // The stream lives in its own block, so it is closed before commit.
            std::ofstream out(file.tempPath(), std::ios::binary | std::ios::trunc);
            out << helpPageHtml();
            out.flush();
            // A failed write discards the temporary file and tries the next folder; a failed
            // commit below also moves on to the next folder.
            if (!out) {
                file.discard();
                continue;
            }
        }
        if (file.commit()) return file.finalPath();
    }
    return std::nullopt;
}

}  // namespace corrivo::shell
