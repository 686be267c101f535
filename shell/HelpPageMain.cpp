// corrivo-help-page FOLDER: writes the help page into FOLDER (for the
// package, which installs it beside the other documentation).
#include <iostream>

#include "shell/HelpPage.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: corrivo-help-page FOLDER\n";
        return 2;
    }
    if (!corrivo::shell::writeHelpPage({argv[1]})) {
        std::cerr << "corrivo-help-page: cannot write into " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
