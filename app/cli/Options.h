// SPDX-License-Identifier: GPL-3.0-or-later
// The option layer of corrivo-cli. Every command declares each of its
// options once — long name, short name, whether it takes a value, the
// value's name and the help in both languages, and where the value is
// stored — and that one declaration drives the parsing, the option lines of
// --help and so the man page, which is made from --help when building.
//
// The same rule holds for every command:
//   * "--name VALUE" and "--name=VALUE" are the same; a short name takes its
//     value from the next argument ("-q FILE");
//   * an option that takes no value refuses "--name=VALUE" (a usage error,
//     never a silent "yes");
//   * an option taking several values takes the arguments up to the next
//     option ("--queries a.xlsx b.xlsx"; "--queries=a.xlsx b.xlsx" too);
//   * -h and --help anywhere ask for the command's help; "--" ends the
//     options, the arguments after it are the command's own (files).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corrivo::cli {

// A text of the help in both of its languages.
struct Text {
    std::string_view zh, en;
};

enum class Takes {
    Nothing,  // a switch
    Value,    // one value
    Values,   // one or more, up to the next option
};

// What an option is, whatever it stores into.
struct OptionInfo {
    std::string_view name;       // "--query"
    std::string_view shortName;  // "-q"; "" when there is none
    Takes takes = Takes::Nothing;
    Text valueName;              // "文档" / "DOC"; unused for a switch
    Text help;                   // lines after the first start with "\n"
};

// One option of a command: what it is and where its value goes. `store`
// returns "" or the usage error for a value it refuses; a switch is stored
// with the value "".
template <class T>
struct Option {
    OptionInfo info;
    std::string (*store)(T& into, const std::string& value);
};

// Stores for the usual members: text, switch, one more list item.
template <class M>
struct MemberOf;
template <class C, class V>
struct MemberOf<V C::*> {
    using Class = C;
};
template <auto member>
using OwnerOf = typename MemberOf<decltype(member)>::Class;

template <auto member>
std::string storeText(OwnerOf<member>& into, const std::string& value) {
    into.*member = value;
    return {};
}
template <auto member>
std::string storeSwitch(OwnerOf<member>& into, const std::string&) {
    into.*member = true;
    return {};
}
template <auto member>
std::string storeItem(OwnerOf<member>& into, const std::string& value) {
    (into.*member).push_back(value);
    return {};
}

// Parses a command's arguments against the option tables it is given, each
// bound to the object its options store into.
class OptionParser {
public:
    template <class Table, class T>
    OptionParser& add(const Table& options, T& into) {
        for (const auto& o : options)
            bound_.push_back({&o.info, [&into, store = o.store](const std::string& v) { return store(into, v); }});
        return *this;
    }
    // The arguments that are no option (and all after "--") go to `take`;
    // without it they are refused as unknown options.
    OptionParser& operands(std::function<std::string(const std::string&)> take) {
        operands_ = std::move(take);
        return *this;
    }

    enum class Outcome { Parsed, Help, UsageError };
    // Parses args[first…]; `error` is set for a usage error.
    Outcome parse(const std::vector<std::string>& args, size_t first, std::string& error) const;

private:
    struct Bound {
        const OptionInfo* info;
        std::function<std::string(const std::string&)> store;
    };
    const Bound* find(std::string_view name) const;

    std::vector<Bound> bound_;
    std::function<std::string(const std::string&)> operands_;
};

// Whether an argument is written as an option: "-x…" or "--…", not "-".
bool looksLikeOption(std::string_view arg);

// The help lines of one option, in Chinese or English: "  -q, --query 文档"
// padded to the help column, the help, and its further lines under it.
// `help` replaces the declared help when not empty.
std::string optionHelp(const OptionInfo& option, bool chinese, std::string_view help = {});

// The help lines of every option of a table, in its order.
template <class Table>
std::string optionsHelp(const Table& options, bool chinese) {
    std::string text;
    for (const auto& o : options) text += optionHelp(o.info, chinese);
    return text;
}

// The names of a table's options as one word: "-1/-2/--op1/…" (the short
// name where there is one), leaving out `except`.
template <class Table>
std::string optionNames(const Table& options, std::string_view except = {}) {
    std::string text;
    for (const auto& o : options) {
        if (o.info.name == except) continue;
        if (!text.empty()) text += "/";
        text += o.info.shortName.empty() ? o.info.name : o.info.shortName;
    }
    return text;
}

}  // namespace corrivo::cli
