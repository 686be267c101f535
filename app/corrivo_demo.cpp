// A small demonstration of the extraction engine on tables held in memory:
// a query list of names against a register, first with "等同", then with
// "包含" (all matches), printing the result tables and the status line.
#include <cstdio>
#include <string>

#include "engine/ConditionPanel.h"
#include "engine/Extraction.h"

using namespace corrivo;

namespace {

class ConsolePort : public UserPort {
public:
    Answer showMessage(const Message& m) override {
        std::fprintf(stderr, "[%s] %s\n", m.title.c_str(), m.text.c_str());
        return Answer::Ok;
    }
    std::optional<std::string> askOpenFile(const FileDialogRequest&) override { return {}; }
    std::optional<std::string> askSaveFile(const FileDialogRequest&) override { return {}; }
    std::optional<std::string> askFolder(const FileDialogRequest&) override { return {}; }
    void yield(const Progress&) override {}
    int textWidth(std::string_view text) override { return 7 * int(text.size()); }
    DateTime now() override { return {}; }
    bool openWithDesktop(const std::string&) override { return false; }
};

void fill(Table& t, std::initializer_list<std::initializer_list<const char*>> rows) {
    int columns = 0;
    for (auto& r : rows) columns = std::max(columns, int(r.size()));
    t.reset(int(rows.size()), columns);
    int r = 0;
    for (auto& row : rows) {
        int c = 0;
        for (const char* cell : row) t.setCell(r, c++, cell);
        ++r;
    }
}

void print(const Workspace& ws) {
    const Table& t = ws.result.table(1);
    std::printf("结果表 “%s”（%d 行 × %d 列）\n", ws.result.tabName(1).c_str(), t.rowCount(), t.columnCount());
    for (int r = 0; r < t.rowCount(); ++r) {
        for (int c = 0; c < t.columnCount(); ++c) std::printf("%s%s", c ? "\t" : "  ", std::string(t.cell(r, c)).c_str());
        if (auto colour = t.textColour(r, 0); colour && r > 0) std::printf("\t(%s)", toHex(*colour).c_str());
        std::printf("\n");
    }
    std::printf("%s\n\n", ws.status.text.c_str());
}

}  // namespace

int main() {
    Workspace ws;
    ConsolePort port;
    fill(ws.query.table(1), {{"姓名"}, {"张三"}, {"李 四"}, {"赵六"}});
    ws.query.tabName(1) = "名单";
    fill(ws.source.table(1), {{"编号", "姓名", "城市"}, {"001", "张三", "北京"}, {"002", "李四", "上海"},
                              {"003", "张三丰", "武当"}, {"004", "王五", "广州"}});
    ws.query.box(1).checked = ws.source.box(1).checked = true;
    setHeader1Text(ws, "姓名");

    std::printf("== 等同（第一个匹配）\n");
    requestRun(ws, port);
    print(ws);

    std::printf("== 包含（所有匹配）\n");
    cycleOperator1(ws);
    requestRun(ws, port);
    print(ws);
    return 0;
}
