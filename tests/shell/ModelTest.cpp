// SPDX-License-Identifier: GPL-3.0-or-later
// The thin models over the engine's tables and document lists, the table
// views' mirroring of cursor and selection, and the file-dialog patterns.
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include "engine/DocumentList.h"
#include "engine/Table.h"
#include "import/WorkbookImport.h"
#include "shell/DocumentListModel.h"
#include "shell/QtPort.h"
#include "shell/TableModel.h"
#include "shell/TableSetWidget.h"

using namespace corrivo;
using namespace corrivo::shell;

namespace {
// Builds a Table from rows of literal texts. The size comes from the number of rows and the width
// of the first row, and each text is written at its (row, column) in the order given, so no row
// should be wider than the first.
Table literal(std::initializer_list<std::initializer_list<const char*>> rows) {
    Table t(static_cast<int>(rows.size()), static_cast<int>(rows.begin()->size()));
    int r = 0;
    for (auto row : rows) {
        int c = 0;
        for (const char* text : row) t.setCell(r, c++, text);
        ++r;
    }
    return t;
}
}  // namespace

class ModelTest : public QObject {
    Q_OBJECT
private slots:
    // The model reads straight from the table. A per-cell text colour wins (red at 1,0), and a
    // cell without one falls back to the table's default (blue at 0,0). A background shows only
    // where one was set, so (0,1) gives an invalid QVariant. Rgb{0x00FFFF} is read as 0xRRGGBB:
    // red 0, green 0xFF, blue 0xFF.
    void readsCellsAndColoursInPlace() {
        Table t = literal({{"姓名", "电话"}, {"张三", "1,234.50"}});
        t.setTextColour(1, 0, kRed);
        t.setBackgroundColour(1, 1, Rgb{0x00FFFF});
        t.setDefaultTextColour(kBlue);
        TableModel m(&t);
        QCOMPARE(m.rowCount(), 2);
        QCOMPARE(m.columnCount(), 2);
        QCOMPARE(m.data(m.index(1, 1)).toString(), QStringLiteral("1,234.50"));
        QCOMPARE(m.data(m.index(1, 0), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
        QCOMPARE(m.data(m.index(0, 0), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));
        QCOMPARE(m.data(m.index(1, 1), Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 0xFF, 0xFF));
        QVERIFY(!m.data(m.index(0, 1), Qt::BackgroundRole).isValid());
        // No copy: a change to the table shows at once.
        t.setCell(0, 0, "名字");
        QCOMPARE(m.data(m.index(0, 0)).toString(), QStringLiteral("名字"));
    }

    // Control characters show visibly, as pictures where the font has them;
    // editing gets, and keeps, the real characters.
    void controlCharactersShowVisiblyButStayInTheCell() {
        // Each case pairs raw cell bytes with two display forms. With control pictures, a C0
        // control shows as U+2400 plus its code (0x01 → U+2401, 0x1B → U+241B) and DEL shows as
        // U+2421; without them, it shows as <U+XXXX>. U+0085 shows as its code in both forms,
        // while CR, LF and TAB pass through. The first literal is split so "\x01" does not absorb
        // the following "AA", and the NUL case passes its length so the byte after the NUL is
        // kept.
        const struct {
            std::string cell;
            QString pictures, codes;
        } cases[] = {
            {"AA\x01" "AA", QStringLiteral("AA\u2401AA"), QStringLiteral("AA<U+0001>AA")},
            {std::string("a\0b", 3), QStringLiteral("a\u2400b"), QStringLiteral("a<U+0000>b")},
            {"\x1B[0m\x1F", QStringLiteral("\u241B[0m\u241F"), QStringLiteral("<U+001B>[0m<U+001F>")},
            {"del\x7F", QStringLiteral("del\u2421"), QStringLiteral("del<U+007F>")},
            {"x\u0085y", QStringLiteral("x<U+0085>y"), QStringLiteral("x<U+0085>y")},
            // line breaks and TAB as ever
            {"行一\r\n行二\t列", QStringLiteral("行一\r\n行二\t列"), QStringLiteral("行一\r\n行二\t列")},
            {"张三", QStringLiteral("张三"), QStringLiteral("张三")},
        };
        // Both forms of gridText are checked directly, then through a one-cell model. The display
        // role picks the form that controlPicturesDrawable() allows, and the edit role returns the
        // exact UTF-8 bytes. Writing that text back leaves the stored string unchanged, byte for
        // byte.
        for (const auto& c : cases) {
            QCOMPARE(gridText(c.cell, true), c.pictures);
            QCOMPARE(gridText(c.cell, false), c.codes);
            Table t(1, 1);
            t.setCell(0, 0, c.cell);
            TableModel m(&t);
            const QModelIndex at = m.index(0, 0);
            QCOMPARE(m.data(at, Qt::DisplayRole).toString(), controlPicturesDrawable() ? c.pictures : c.codes);
            const QString edited = m.data(at, Qt::EditRole).toString();
            QCOMPARE(edited.toUtf8(), QByteArray(c.cell.data(), qsizetype(c.cell.size())));
            QVERIFY(m.setData(at, edited, Qt::EditRole));  // an edit left as it was
            QCOMPARE(std::string(t.cell(0, 0)), c.cell);
        }
    }

    // With bulkWork answering true, the model does not follow the table's steps, so refresh()
    // compares against what it last saw. No change gives None. A cell edit gives Cells, with one
    // dataChanged and no reset. Inserting 3 rows into 2 gives Shape, one reset and 5 rows. A
    // refresh straight after that has nothing left to report.
    void refreshResetsOnShapeAndRepaintsOnCells() {
        Table t = literal({{"a", "b"}, {"c", "d"}});
        TableModel m(&t);
        // As while long work runs: the steps are caught up with at refresh
        // (outside long work the model follows them exactly, see
        // ModelSignalTest).
        m.bulkWork = [] { return true; };
        QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&m, &QAbstractItemModel::dataChanged);
        QCOMPARE(m.refresh(), TableModel::Change::None);
        t.setCell(1, 1, "x");
        QCOMPARE(m.refresh(), TableModel::Change::Cells);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(resets.count(), 0);
        t.insertRows(0, 3);
        QCOMPARE(m.refresh(), TableModel::Change::Shape);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(m.rowCount(), 5);
        QCOMPARE(m.refresh(), TableModel::Change::None);
    }

    // With one fixed row, cells in row 0 carry only ItemIsEnabled, so they can be neither selected
    // nor edited. setData on them returns false and keeps the old text, while row 1 stays
    // selectable and editable.
    void fixedRowIsNeitherSelectableNorEditable() {
        Table t = literal({{"h1", "h2"}, {"a", "b"}});
        t.setFixedRows(1);
        TableModel m(&t);
        QCOMPARE(m.flags(m.index(0, 0)), Qt::ItemIsEnabled);
        QVERIFY(m.flags(m.index(1, 0)) & Qt::ItemIsSelectable);
        QVERIFY(m.flags(m.index(1, 0)) & Qt::ItemIsEditable);
        QVERIFY(!m.setData(m.index(0, 0), QStringLiteral("x")));
        QCOMPARE(t.cellString(0, 0), std::string("h1"));
    }

    // editCommitted runs once for each accepted setData, even when the new text equals the old
    // one, so two writes of the same name count 2. Once editsRefused answers true, setData returns
    // false before touching either the cell or the counter.
    void committedEditsReachTheTableAndTheHandler() {
        Table t = literal({{"a"}, {""}});
        TableModel m(&t);
        int commits = 0;
        bool busy = false;
        m.editCommitted = [&] { ++commits; };
        m.editsRefused = [&] { return busy; };
        QVERIFY(m.setData(m.index(1, 0), QStringLiteral("张三")));
        QCOMPARE(t.cellString(1, 0), std::string("张三"));
        // An unchanged edit is still a committed edit.
        QVERIFY(m.setData(m.index(1, 0), QStringLiteral("张三")));
        QCOMPARE(commits, 2);
        busy = true;
        QVERIFY(!m.setData(m.index(1, 0), QStringLiteral("李四")));
        QCOMPARE(t.cellString(1, 0), std::string("张三"));
        QCOMPARE(commits, 2);
    }

    // Without fixed rows, both headers stay hidden and the view uses its defaults of 24 pixels per
    // row and 200 per column. A fixed row or a stored column width reaches the view only at the
    // next sync().
    void headersShowOnlyWithAFixedRow() {
        Table t = literal({{"a", "b"}, {"c", "d"}});
        GridView view(&t);
        QVERIFY(view.horizontalHeader()->isHidden());
        QVERIFY(view.verticalHeader()->isHidden());
        QCOMPARE(view.verticalHeader()->defaultSectionSize(), 24);
        QCOMPARE(view.columnWidth(1), 200);
        t.setFixedRows(1);
        t.setColumnWidth(1, 77);
        view.sync();
        QVERIFY(!view.horizontalHeader()->isHidden());
        QCOMPARE(view.columnWidth(1), 77);
    }

    // The view writes its cursor and selection into the table. Index (2,1) becomes currentCell,
    // and the block from (1,1) to (3,2) becomes CellRange{top 1, left 1, bottom 3, right 2}.
    // ContiguousSelection keeps the view to one block, the only shape a CellRange can hold.
    void viewAndTableShareOneRectangularSelection() {
        Table t(6, 4);
        GridView view(&t);
        auto* sm = view.selectionModel();
        sm->setCurrentIndex(view.model()->index(2, 1), QItemSelectionModel::NoUpdate);
        sm->select(QItemSelection(view.model()->index(1, 1), view.model()->index(3, 2)),
                   QItemSelectionModel::ClearAndSelect);
        QCOMPARE(t.currentCell(), (CellPos{2, 1}));
        QCOMPARE(t.selection(), (CellRange{1, 1, 3, 2}));
        QCOMPARE(view.selectionMode(), QAbstractItemView::ContiguousSelection);

        // The core moves the cursor and clears the selection: the view follows.
        t.clearSelection();
        t.setCurrentCell(4, 3);
        view.sync();
        QVERIFY(!sm->hasSelection());
        QCOMPARE(sm->currentIndex(), view.model()->index(4, 3));

        // A shape change resets the model; cursor and selection are put back.
        t.setSelection(CellRange{0, 0, 1, 1});
        // Inserting 2 rows at row 5 turns 6 rows into 8, which is a shape change. After the reset
        // that sync() brings, the selection set on the table just before the insert is laid back
        // on the view.
        t.insertRows(5, 2);
        view.sync();
        QCOMPARE(view.model()->rowCount(), 8);
        QCOMPARE(sm->selection(), QItemSelection(view.model()->index(0, 0), view.model()->index(1, 1)));
    }

    // Column 0 holds the check box under the fixed header 选定, and column 1 holds the path under
    // the caption given to the constructor; appended rows start checked. The model refuses every
    // write, so the list row stays checked. A removal in the list reaches the view as one
    // rowsRemoved with no reset.
    void documentListShowsBoxesAndPaths() {
        DocumentList list;
        list.append("/tmp/名单.xls");
        list.append("/tmp/户籍.xlsx");
        DocumentListModel m(&list, QStringLiteral("导入比对文件名"));
        QCOMPARE(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("选定"));
        QCOMPARE(m.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("导入比对文件名"));
        QCOMPARE(m.rowCount(), 2);
        QCOMPARE(m.data(m.index(1, 1)).toString(), QStringLiteral("/tmp/户籍.xlsx"));
        QCOMPARE(m.data(m.index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // The boxes cannot be toggled and the names cannot be typed over.
        QVERIFY(!(m.flags(m.index(0, 0)) & Qt::ItemIsUserCheckable));
        QVERIFY(!m.setData(m.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(!m.setData(m.index(0, 1), QStringLiteral("x")));
        QVERIFY(list.row(0).checked);
        QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
        QSignalSpy removals(&m, &QAbstractItemModel::rowsRemoved);
        list.remove(0);
        QVERIFY(m.refresh());
        QCOMPARE(resets.count(), 0);
        QCOMPARE(removals.count(), 1);
        QCOMPARE(m.rowCount(), 1);
    }

    // The open dialog as the port sets it up: captions as the core wrote
    // them, the first filter taking every readable kind, extensions matched
    // in any letter case.
    void fileDialogShowsCaptionsAndMatchesAnyCase() {
        // The files differ only in name and letter case, and 说明.doc must stay hidden because no
        // filter names .doc.
        QTemporaryDir dir;
        for (const char* name : {"名单.XLS", "户籍.XlsX", "宏.xlsm", "库.ACCDB", "库.mdb", "说明.doc"}) {
            QFile file(dir.filePath(QString::fromUtf8(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        FileDialogRequest request;
        request.filters = importFileFilters();
        request.initialName = dir.path().toStdString();
        QFileDialog dialog;
        configureFileDialog(dialog, FileDialogKind::OpenMany, request);
        // findChild looks inside Qt's own dialog widgets by object name and type, so these lookups
        // succeed only when the dialog is Qt's widget rather than a native one.
        auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(combo);
        QStringList captions;
        for (int i = 0; i < combo->count(); ++i) captions << combo->itemText(i);
        QCOMPARE(captions,
                 (QStringList{QStringLiteral("所有能读取的文档 (*.xls *.xlsx *.xlsm *.xlsb *.mdb *.accdb *.et *.ett *.ods "
                                             "*.fods *.csv *.tsv *.txt)"),
                              QStringLiteral("Excel 工作簿 (*.xls *.xlsx *.xlsm *.xlsb)"),
                              QStringLiteral("Access 数据库 (*.mdb *.accdb)"), QStringLiteral("WPS 表格 (*.et *.ett)"),
                              QStringLiteral("OpenDocument 表格 (*.ods *.fods)"),
                              QStringLiteral("文本名单 (*.csv *.tsv *.txt)")}));
        auto* model = dialog.findChild<QFileSystemModel*>();
        QVERIFY(model);
        // QFileSystemModel fills its rows in the background, so the listing is read afresh on each
        // try and QTRY_COMPARE retries until it matches or times out. The names are sorted so the
        // result does not depend on the model's row order.
        auto shown = [&] {
            const QModelIndex root = model->index(dir.path());
            QStringList names;
            for (int r = 0; r < model->rowCount(root); ++r) names << model->fileName(model->index(r, 0, root));
            names.sort();
            return names;
        };
        QStringList all = {QStringLiteral("名单.XLS"), QStringLiteral("户籍.XlsX"), QStringLiteral("宏.xlsm"),
                           QStringLiteral("库.ACCDB"), QStringLiteral("库.mdb")};
        all.sort();
        QTRY_COMPARE(shown(), all);
        // Filter 2 is the Access entry, third in the captions above. 库.ACCDB still shows under
        // *.accdb, so extensions match in any letter case.
        dialog.selectNameFilter(nameFilters(request.filters)[2]);
        QStringList access = {QStringLiteral("库.ACCDB"), QStringLiteral("库.mdb")};
        access.sort();
        QTRY_COMPARE(shown(), access);
    }

    // nameFilters appends each pattern in parentheses after its description and turns the ';'
    // separators into spaces. It does this even when the description already ends in a pattern of
    // its own.
    void nameFiltersKeepTheDescriptions() {
        const QStringList filters =
            nameFilters({{"*.xls (Excel文档)", "*.xls"}, {"Excel 工作簿 (*.xls *.xlsx)", "*.xls;*.xlsx"}});
        QCOMPARE(filters, (QStringList{QStringLiteral("*.xls (Excel文档) (*.xls)"),
                                       QStringLiteral("Excel 工作簿 (*.xls *.xlsx) (*.xls *.xlsx)")}));
    }
};

QTEST_MAIN(ModelTest)
#include "ModelTest.moc"
