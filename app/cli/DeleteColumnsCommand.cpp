// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/DeleteColumnsCommand.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "app/cli/Cli.h"
#include "app/cli/ConsolePort.h"
#include "app/cli/Json.h"
#include "editing/KeywordColumnDeletion.h"

namespace corrivo::cli {

namespace {

const char* kUsage = R"(用法：
  corrivo-cli delete-columns -k 关键字[，关键字…] 文件… | --folder 文件夹 [--json]

在每个工作簿（.xls、.xlsx、.xlsm）的每个工作表中，删除第 1 行表头（去掉空格后）
含有任一关键字的列，并保存回原文件。没有要删除的列的文件不会被改写。
  -k, --keywords 文本     关键字，用“，”或“,”分隔
  --folder 文件夹         处理文件夹（含子文件夹）中的所有工作簿
  --json                  在标准输出上输出 JSON
退出状态：0 所有文件都已处理，2 用法错误，3 有文件未作修改（原因输出到标准错误）。

Usage:
  corrivo-cli delete-columns -k KEYWORD[,KEYWORD…] FILE… | --folder DIR [--json]

Deletes, on every sheet of every workbook, the columns whose row-1 header
(spaces removed) contains a keyword, and saves the workbook in place. Files
without such a column are not written.
Exit status: 0 every file was handled, 2 usage error, 3 some file was left
untouched (named on stderr with the reason).
)";

bool isWorkbookName(const std::string& name) {
    if (name.rfind("~$", 0) == 0 || name.rfind(".~lock.", 0) == 0) return false;  // lock files
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".xls" || ext == ".xlsx" || ext == ".xlsm";
}

// The workbooks in a folder and its subfolders, in name order; symbolic
// links to folders are not followed.
void collectWorkbooks(const std::string& folder, std::vector<std::string>& out) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) collectWorkbooks(path, out);
        else if (isWorkbookName(name)) out.push_back(path);
    }
}

const char* outcomeName(editing::FileReport::Outcome o) {
    switch (o) {
        case editing::FileReport::Outcome::Changed: return "changed";
        case editing::FileReport::Outcome::Unchanged: return "unchanged";
        case editing::FileReport::Outcome::Refused: return "refused";
        case editing::FileReport::Outcome::Failed: return "failed";
    }
    return "";
}

int usage(std::ostream& err, const std::string& problem) {
    err << "corrivo-cli: " << problem << "\n\n" << kUsage;
    return kExitUsage;
}

}  // namespace

int runDeleteColumns(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     bool showProgress) {
    std::string keywordText;
    bool haveKeywords = false, json = false;
    std::vector<std::string> files, folders;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (a == "-h" || a == "--help") {
            out << kUsage;
            return kExitOk;
        } else if (a == "-k" || a == "--keywords") {
            if (!value(keywordText)) return usage(err, "缺少关键字 (missing keywords after " + a + ")");
            haveKeywords = true;
        } else if (a.rfind("--keywords=", 0) == 0) {
            keywordText = a.substr(11);
            haveKeywords = true;
        } else if (a == "--folder") {
            std::string f;
            if (!value(f)) return usage(err, "缺少文件夹 (missing folder after --folder)");
            folders.push_back(f);
        } else if (a == "--json") {
            json = true;
        } else if (a == "--") {
            files.insert(files.end(), args.begin() + long(i) + 1, args.end());
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage(err, "未知选项 (unknown option): " + a);
        } else {
            files.push_back(a);
        }
    }
    if (!haveKeywords) return usage(err, "缺少关键字 (missing -k KEYWORDS)");
    for (const std::string& f : folders) {
        struct stat st {};
        if (stat(f.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return usage(err, "文件夹不存在 (no such folder): " + f);
        collectWorkbooks(f, files);
    }
    if (files.empty() && folders.empty()) return usage(err, "缺少文件 (no files given)");
    if (editing::normaliseKeywordText(keywordText).empty())
        return usage(err, "处理表头关键字为空或未添加需要处理的表");
    const std::vector<std::string> keywords = editing::splitKeywords(editing::normaliseKeywordText(keywordText));
    if (keywords.empty()) return usage(err, "处理表头关键字添加错误");

    ConsolePort port(err, showProgress);
    const editing::DeletionReport report = editing::deleteKeywordColumns(files, keywords, port);
    port.endProgress();

    // One line per file (with --json only those left untouched), then how
    // many went which way.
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
    if (!json) {
        const int untouched = report.filesUntouchedWithReason();
        err << "共 " << report.files.size() << " 个文件：" << changed << " 个已删除列，" << unchanged
            << " 个没有含关键字的列，" << untouched << " 个未作修改 (" << report.files.size() << " files: " << changed
            << " changed, " << unchanged << " without a matching column, " << untouched << " untouched)\n";
    }
    if (json) {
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
        out << w.text() << '\n';
    }
    return report.filesUntouchedWithReason() == 0 ? kExitOk : kExitFile;
}

}  // namespace corrivo::cli
