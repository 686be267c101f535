// SPDX-License-Identifier: GPL-3.0-or-later
// One option of a command line as the subcommands read it: "--name=value"
// is split into the name and an inline value; "--name value" takes the next
// argument as the value.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corrivo::cli {

class Argument {
public:
    // Reads args[i]; value() may advance `i` past the value it consumes.
    Argument(const std::vector<std::string>& args, size_t& i, std::string& error)
        : args_(args), i_(i), error_(error), name_(args[i]) {
        if (name_.rfind("--", 0) == 0) {
            if (const size_t eq = name_.find('='); eq != std::string::npos) {
                inlineValue_ = name_.substr(eq + 1);
                name_ = name_.substr(0, eq);
            }
        }
    }

    const std::string& name() const { return name_; }
    const std::optional<std::string>& inlineValue() const { return inlineValue_; }

    // The option's value, inline or the next argument; false with the usage
    // error set when there is none.
    bool value(std::string& into) {
        if (inlineValue_) {
            into = *inlineValue_;
            return true;
        }
        if (i_ + 1 >= args_.size()) {
            error_ = "选项缺少值 (option needs a value): " + name_;
            return false;
        }
        into = args_[++i_];
        return true;
    }

    // A switch: sets `into`; false with the usage error set when a value was
    // given inline.
    bool flag(bool& into) {
        if (inlineValue_) {
            error_ = "选项不带值 (option takes no value): " + name_;
            return false;
        }
        into = true;
        return true;
    }

private:
    const std::vector<std::string>& args_;
    size_t& i_;
    std::string& error_;
    std::string name_;
    std::optional<std::string> inlineValue_;
};

}  // namespace corrivo::cli
