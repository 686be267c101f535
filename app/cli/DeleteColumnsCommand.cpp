// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/DeleteColumnsCommand.h"

#include <sys/stat.h>

#include <optional>

#include "app/cli/Cli.h"
#include "app/cli/ConsolePort.h"
#include "app/cli/Json.h"
#include "app/cli/Options.h"
#include "batch/DocumentLists.h"
#include "editing/KeywordColumnDeletion.h"
#include "office/DocumentKinds.h"

namespace corrivo::cli {

namespace {

struct DeleteOptions {
    // keywords is optional so a missing -k can be told apart from an empty one.
    std::optional<std::string> keywords;
    std::vector<std::string> files, folders;
    bool json = false;
};

using D = DeleteOptions;

// Files are operands rather than options, so they are collected by the parser's operand callback.
const Option<D> kOptions[] = {
    {{"--keywords", "-k", Takes::Value, {"文本", "TEXT"},
      {"关键字，用“，”或“,”分隔", "the keywords, separated by \"，\" or \",\""}},
     storeText<&D::keywords>},
    {{"--folder", "", Takes::Value, {"文件夹", "DIR"},
      {"处理文件夹（含子文件夹）中的所有工作簿；\n不进入隐藏文件夹（名称以“.”开头），\n跳过锁定文件（~$…、.~lock.…#）",
       "every workbook in the folder and its subfolders;\nhidden folders (names beginning with \".\") are not\n"
       "entered, lock files (~$..., .~lock....#) are skipped"}},
     storeItem<&D::folders>},
    {{"--json", "", Takes::Nothing, {}, {"在标准输出上输出 JSON", "print one JSON object on stdout"}},
     storeSwitch<&D::json>},
};

// ".xls, .xlsx and .xlsm": the kinds the deletion rewrites, from the
// document-kinds table.
std::string rewritableKindsInEnglish() {
    // Only the rewritable kinds from the document-kinds table are listed, joined as "x", "x and y"
    // or "x, y and z". An empty table yields "".
    std::vector<std::string_view> kinds;
    for (const office::DocumentType& t : office::readableDocumentTypes())
        if (t.rewritable) kinds.push_back(t.extension);
    std::string text;
    for (size_t i = 0; i < kinds.size(); ++i)
        text += (i == 0 ? "" : i + 1 == kinds.size() ? " and " : ", ") + std::string(kinds[i]);
    return text;
}

std::string helpText(bool chinese) {
    if (chinese) {
        // The Chinese text takes the list of kinds from editing::rewritableKindsText; the English
        // text builds its own.
        const std::string kinds = editing::rewritableKindsText();
        return "用法：\n  corrivo-cli delete-columns -k 关键字[，关键字…] 文件… | --folder 文件夹 [--json]\n\n"
               "在每个工作簿（" + kinds + "）的每个工作表中，删除第 1 行表头（去掉空格后）\n"
               "含有任一关键字的列，并保存回原文件。没有要删除的列的文件不会被改写。\n" +
               optionsHelp(kOptions, true) +
               "退出状态：0 所有文件都已处理，2 用法错误，3 有文件未作修改（原因输出到标准错误）。\n";
    }
    const std::string kinds = rewritableKindsInEnglish();
    return "Usage:\n  corrivo-cli delete-columns -k KEYWORD[,KEYWORD…] FILE… | --folder DIR [--json]\n\n"
           "Deletes, on every sheet of every workbook (" + kinds + "), the columns\n"
           "whose row-1 header (spaces removed) contains a keyword, and saves the workbook\n"
           "in place. Files without such a column are not written.\n" +
           optionsHelp(kOptions, false) +
           "Exit status: 0 every file was handled, 2 usage error, 3 some file was left\n"
           "untouched (named on stderr with the reason).\n";
}

const std::string& deleteColumnsUsage() {
    // Both help texts are built once, on first use, and joined by a blank line.
    static const std::string text = helpText(true) + "\n" + helpText(false);
    return text;
}

const char* outcomeName(editing::FileReport::Outcome o) {
    switch (o) {
        case editing::FileReport::Outcome::Changed: return "changed";
        case editing::FileReport::Outcome::Unchanged: return "unchanged";
        case editing::FileReport::Outcome::Refused: return "refused";
        case editing::FileReport::Outcome::Failed: return "failed";
    }
    // This is reached only for a value outside the four outcomes, which gets an empty name.
    return "";
}

int usage(std::ostream& err, const std::string& problem) {
    err << "corrivo-cli: " << problem << "\n\n" << deleteColumnsUsage();
    return kExitUsage;
}

// The files to handle: those named, then each folder's workbooks, collected
// by the same rule as the window's "添加文件夹" (collectKeywordWorkbooks).
// nullopt with `error` for a usage error; `help` set when help was asked.
std::optional<DeleteOptions> parseDeleteColumns(const std::vector<std::string>& args, bool& help,
                                                std::string& error) {
    DeleteOptions o;
    OptionParser parser;
    parser.add(kOptions, o).operands([&o](const std::string& file) {
        o.files.push_back(file);
        return std::string();
    });
    // Parsing starts at index 1, past the command's name.
    switch (parser.parse(args, 1, error)) {
        case OptionParser::Outcome::UsageError: return std::nullopt;
        // Asking for help returns at once, before any of the checks below.
        case OptionParser::Outcome::Help: help = true; return o;
        case OptionParser::Outcome::Parsed: break;
    }
    // The checks run in order, and each later check runs only while error is still empty, so the
    // first problem found is the one reported.
    if (!o.keywords) error = "缺少关键字 (missing -k KEYWORDS)";
    for (const std::string& f : o.folders) {
        if (!error.empty()) break;
        struct stat st {};
        // A folder must exist and be a directory according to stat.
        if (stat(f.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) error = "文件夹不存在 (no such folder): " + f;
    }
    if (error.empty() && o.files.empty() && o.folders.empty()) error = "缺少文件 (no files given)";
    // This is reached only when -k was given, since a missing -k has already set error.
    if (error.empty() && editing::normaliseKeywordText(*o.keywords).empty())
        error = "处理表头关键字为空或未添加需要处理的表";
    if (!error.empty()) return std::nullopt;
    // Folders are expanded only after every check has passed. Named files come first, followed by
    // each folder's workbooks in order; duplicates are not removed here.
    for (const std::string& f : o.folders) {
        const std::vector<std::string> found = collectKeywordWorkbooks(f);
        o.files.insert(o.files.end(), found.begin(), found.end());
    }
    return o;
}

// One line per file on `err` (with --json only those left untouched), then
// how many went which way.
void reportFiles(const editing::DeletionReport& report, bool json, std::ostream& err) {
    // Refused and failed files are printed even with --json, because stderr always names the
    // untouched files.
    int changed = 0, unchanged = 0;
    for (const editing::FileReport& f : report.files) {
        switch (f.outcome) {
            case editing::FileReport::Outcome::Refused:
            case editing::FileReport::Outcome::Failed:
                err << "未作修改 (untouched): " << f.path << "：" << f.reason << '\n';
                break;
            case editing::FileReport::Outcome::Changed:
                ++changed;
                if (!json) err << "已删除 " << f.columnsDeleted() << " 列 (deleted): " << f.path << '\n';
                break;
            case editing::FileReport::Outcome::Unchanged:
                ++unchanged;
                if (!json) err << "没有含关键字的列，未改动 (no matching column): " << f.path << '\n';
                break;
        }
    }
    if (json) return;
    // The untouched count comes from the report, not from the cases counted above.
    const int untouched = report.filesUntouchedWithReason();
    err << "共 " << report.files.size() << " 个文件：" << changed << " 个已删除列，" << unchanged
        << " 个没有含关键字的列，" << untouched << " 个未作修改 (" << report.files.size() << " files: " << changed
        << " changed, " << unchanged << " without a matching column, " << untouched << " untouched)\n";
}

// The report holds the keywords on one line, then one object per file with its outcome, reason,
// total deleted columns and a per-sheet breakdown.
std::string reportJson(const editing::DeletionReport& report, const std::vector<std::string>& keywords) {
    JsonWriter w;
    w.beginObject();
    w.key("keywords");
    w.beginArray(true);
    for (const std::string& k : keywords) w.value(k);
    w.endArray();
    w.key("files");
    w.beginArray();
    for (const editing::FileReport& f : report.files) {
        w.beginObject();
        w.key("path");
        w.value(f.path);
        w.key("outcome");
        w.value(outcomeName(f.outcome));
        w.key("reason");
        w.value(f.reason);
        w.key("columnsDeleted");
        w.value(f.columnsDeleted());
        w.key("sheets");
        w.beginArray(true);
        for (const editing::SheetDeletion& s : f.sheets) {
            w.beginObject(true);
            w.key("sheet");
            w.value(s.sheet);
            w.key("columnsDeleted");
            w.value(s.columnsDeleted);
            w.endObject();
        }
        w.endArray();
        w.endObject();
    }
    w.endArray();
    w.endObject();
    return w.text();
}

}  // namespace

int runDeleteColumns(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     bool showProgress) {
    std::string error;
    bool help = false;
    const std::optional<DeleteOptions> o = parseDeleteColumns(args, help, error);
    if (!o) return usage(err, error);
    if (help) {
        out << deleteColumnsUsage();
        return kExitOk;
    }
    // Normalising can leave text that splits into no keywords, so this check runs again after
    // parsing.
    const std::vector<std::string> keywords = editing::splitKeywords(editing::normaliseKeywordText(*o->keywords));
    if (keywords.empty()) return usage(err, "处理表头关键字添加错误");

    ConsolePort port(err, showProgress);
    const editing::DeletionReport report = editing::deleteKeywordColumns(o->files, keywords, port);
    // The progress line is cleared before the per-file lines are written to the same stream.
    port.endProgress();
    reportFiles(report, o->json, err);
    if (o->json) out << reportJson(report, keywords) << '\n';
    // Files without a matching column count as handled. Only a refused or failed file changes the
    // status to kExitFile.
    return report.filesUntouchedWithReason() == 0 ? kExitOk : kExitFile;
}

}  // namespace corrivo::cli
