#include "shell/HelpPage.h"

#include <filesystem>
#include <fstream>

#include "office/AtomicFile.h"

namespace corrivo::shell {

const std::string& helpPageHtml() {
    static const std::string html = R"(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>Corrivo 使用说明</title>
<style>
body { font-family: "WenQuanYi Micro Hei", "Noto Sans CJK SC", sans-serif; max-width: 52em; margin: 2em auto; line-height: 1.6; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.15em; margin-top: 1.6em; }
code { background: #f2f2f2; padding: 0 .25em; }
td, th { border: 1px solid #ccc; padding: .2em .6em; } table { border-collapse: collapse; }
</style>
</head>
<body>
<h1>Corrivo 使用说明</h1>
<p>Corrivo 比对两份表格文档：在“被提取的文档”中找出与“需提取的文档”相符（或不相符）的行，放入下方的十张结果表，并可导出为新的工作簿。无需安装 Office。</p>

<h2>一、导入文档</h2>
<p>在左上方的表格上点右键选“导入”，选择需提取的文档（Excel 工作簿 .xls、.xlsx，WPS 表格 .et，OpenDocument 表格 .ods，文本名单 .csv、.txt，或 Access 数据库 .mdb、.accdb）；右上方的表格同样导入被提取的文档。也可以把文件直接拖到表格上。每张工作表成为一张表（最多十张），标签显示工作表名，有内容的表自动勾选“参与比对的表”。</p>

<h2>二、设置条件</h2>
<p>在“提取条件1:列头”中填入两份文档共有的列头（如“身份证号”），需要时再填“提取条件2:列头”。点击条件旁的文字可切换比较方式：</p>
<table>
<tr><th>方式</th><th>含义</th></tr>
<tr><td>等同</td><td>两边的内容完全相同（忽略空格）</td></tr>
<tr><td>包含</td><td>被提取的内容包含需提取的内容</td></tr>
<tr><td>不等</td><td>提取与所有需提取内容都不相同的行</td></tr>
<tr><td>不含</td><td>提取不包含任何需提取内容的行（不区分英文大小写）</td></tr>
</table>
<p>两个条件之间点击 “and” / “or” 切换“并且”与“或者”。勾选“所有等同”时，每一项的所有相同行都会被提取。勾选“模糊条件”时，列头只需包含所填文字。</p>

<h2>三、提取与导出</h2>
<p>点击“比对提取”开始；状态行显示找到的项数。在结果表上点右键选“导出”或“导出并打开”，结果按表写入新的工作簿。“深入提取”把结果作为新的被提取文档，以便再次提取。</p>

<h2>四、编辑表格</h2>
<p>右键菜单提供粘贴、插入行、插入多行、插入列、整行删除、整列删除、复制等命令。“最大化”放大结果区域，“还原”恢复。</p>

<h2>五、提示</h2>
<ul>
<li>程序运行较长的工作（导入、提取、导出）时，按钮暂时变灰，窗口仍可移动；关闭窗口会在当前步骤结束后停止工作并退出，不会留下写了一半的文件。</li>
<li>批量列删除会直接改写所选工作簿，操作前请做好备份。</li>
</ul>
</body>
</html>
)";
    return html;
}

std::optional<std::string> writeHelpPage(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        const std::string target = folder + "/" + kHelpFileName;
        office::AtomicFile file(target);
        if (!file.create()) continue;
        {
            std::ofstream out(file.tempPath(), std::ios::binary | std::ios::trunc);
            out << helpPageHtml();
            out.flush();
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
