// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/Options.h"

#include <optional>

namespace corrivo::cli {

namespace {

// The column at which an option's help begins on a terminal.
constexpr size_t kHelpColumn = 26;

// The columns a text takes on a terminal: two for a wide (CJK) character,
// one for any other.
size_t columns(std::string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, below 0xF0
        // three, otherwise four.
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // This keeps the payload bits of the lead byte. For length 2 the mask 0x7F >> 2 = 0x1F
        // keeps five bits, for 3 it is 0x0F, for 4 it is 0x07.
        char32_t code = length == 1 ? c : c & (0x7F >> length);
        // Each following byte adds six bits. "中" (E4 B8 AD) gives 0x04, then 0x138, then 0x4E2D,
        // which falls in 0x2E80–0xA4CF and so is two columns. A sequence cut short by the end of
        // the text uses the bits read so far.
        for (int k = 1; k < length && i + k < text.size(); ++k) code = (code << 6) | (text[i + k] & 0x3F);
        const bool wide = (code >= 0x2E80 && code <= 0xA4CF) || (code >= 0xAC00 && code <= 0xD7A3) ||
                          (code >= 0xF900 && code <= 0xFAFF) || (code >= 0xFE30 && code <= 0xFE4F) ||
                          (code >= 0xFF00 && code <= 0xFF60) || (code >= 0xFFE0 && code <= 0xFFE6) ||
                          code >= 0x20000;
        n += wide ? 2 : 1;
        // i steps past the whole sequence even beyond the end. The loop test i < size then ends
        // the walk.
        i += length;
    }
    return n;
}

}  // namespace

// A lone "-" is not an option, so it goes to the operand handler like a file name.
bool looksLikeOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

const OptionParser::Bound* OptionParser::find(std::string_view name) const {
    // The empty check keeps an option declared without a short name from matching through its
    // empty shortName.
    for (const Bound& b : bound_)
        if (b.info->name == name || (!b.info->shortName.empty() && b.info->shortName == name)) return &b;
    return nullptr;
}

OptionParser::Outcome OptionParser::parse(const std::vector<std::string>& args, size_t first,
                                          std::string& error) const {
    // With an operand handler, the text it returns is the error, and "" accepts the argument.
    // Without one, every non-option is reported as an unknown option. The lambda is true when the
    // argument was accepted.
    auto operand = [&](const std::string& arg) {
        error = operands_ ? operands_(arg) : "未知选项 (unknown option): " + arg;
        return error.empty();
    };
    for (size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "--" ends the options only when the command takes operands. Otherwise it falls through,
        // is looked up as an option name and fails as an unknown option.
        if (arg == "--" && operands_) {
            while (++i < args.size())
                if (!operand(args[i])) return Outcome::UsageError;
            break;
        }
        if (!looksLikeOption(arg)) {
            if (!operand(arg)) return Outcome::UsageError;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        // Only long names are split at '='. "-q=x" is looked up whole and is refused as an unknown
        // option.
        if (name.starts_with("--")) {
            if (const size_t eq = name.find('='); eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                name.resize(eq);
            }
        }
        // Help is checked before the option lookup, so "--help=x" also asks for help. An argument
        // before it that fails has already returned a usage error.
        if (name == "-h" || name == "--help") return Outcome::Help;
        const Bound* option = find(name);
        if (!option) {
            error = "未知选项 (unknown option): " + name;
            return Outcome::UsageError;
        }
        switch (option->info->takes) {
            case Takes::Nothing:
                if (inlineValue) {
                    error = "选项不带值 (option takes no value): " + name;
                    return Outcome::UsageError;
                }
                // A switch's store is called with an empty value, as the Option contract in the
                // header says.
                error = option->store({});
                break;
            case Takes::Value:
                // The next argument is taken as the value whatever it looks like, even "-x" or
                // "--".
                if (!inlineValue && i + 1 >= args.size()) {
                    error = "选项缺少值 (option needs a value): " + name;
                    return Outcome::UsageError;
                }
                // The index moves past the consumed value, so the loop does not parse it again as
                // an argument.
                error = option->store(inlineValue ? *inlineValue : args[++i]);
                break;
            case Takes::Values: {
                int taken = 0;
                // "--queries=a.xlsx b.xlsx -o r" stores a.xlsx from the '=' and b.xlsx from the
                // loop, then stops at -o, which looks like an option, with taken = 2.
                if (inlineValue) error = option->store(*inlineValue), ++taken;
                while (error.empty() && i + 1 < args.size() && !looksLikeOption(args[i + 1]))
                    error = option->store(args[++i]), ++taken;
                // taken stays 0 only when there was no inline value and the next argument is an
                // option or there is none.
                if (error.empty() && taken == 0) error = "选项缺少值 (option needs a value): " + name;
                break;
            }
        }
        // The first refused value ends the parse, leaving the store's message in `error`.
        if (!error.empty()) return Outcome::UsageError;
    }
    return Outcome::Parsed;
}

std::string optionHelp(const OptionInfo& option, bool chinese, std::string_view help) {
    std::string head = "  ";
    if (!option.shortName.empty()) head += std::string(option.shortName) + ", ";
    head += option.name;
    if (option.takes != Takes::Nothing) head += " " + std::string(chinese ? option.valueName.zh : option.valueName.en);
    // Width is counted in terminal columns, not bytes, so Chinese value names pad correctly.
    const size_t width = columns(head);
    // "  -q, --query 文档" is 18 columns (20 bytes), so it gets 26 - 18 = 8 spaces. A head of 25
    // columns or more gets two spaces and pushes its help past the column.
    head += std::string(width + 2 <= kHelpColumn ? kHelpColumn - width : 2, ' ');
    if (help.empty()) help = chinese ? option.help.zh : option.help.en;
    std::string text = head;
    // Each newline in the help is followed by 26 spaces, so further lines line up under the help
    // column.
    for (char c : help) {
        text += c;
        if (c == '\n') text += std::string(kHelpColumn, ' ');
    }
    return text + "\n";
}

}  // namespace corrivo::cli
