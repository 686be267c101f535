// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>

#include "app/Version.h"
#include "batch/DocumentLists.h"
#include "editing/GridCommands.h"
#include "editing/KeywordColumnDeletion.h"
#include "engine/ConditionPanel.h"
#include "engine/DeepExtraction.h"
#include "engine/Extraction.h"
#include "engine/ResultTables.h"
#include "export/ResultExport.h"
#include "import/ClearTables.h"
#include "import/WorkbookImport.h"
#include "shell/BatchProgressWindow.h"
#include "shell/ClickLabel.h"
#include "shell/DocumentListModel.h"
#include "shell/HelpPage.h"
#include "shell/InsertRowsDialog.h"
#include "shell/TableSetWidget.h"

namespace corrivo::shell {

GridCommandSet GridCommandSet::standard() {
    GridCommandSet c;
    c.paste = editing::paste;
    c.insertRow = editing::insertRow;
    c.insertRowsConfirmed = editing::insertRowsConfirmed;
    c.insertColumn = editing::insertColumn;
    c.deleteSelectedRows = editing::deleteSelectedRows;
    c.deleteSelectedColumns = editing::deleteSelectedColumns;
    c.deleteResultRows = editing::deleteResultRows;
    c.copySelection = [](const Workspace& ws, int k) { return editing::copySelection(ws, k); };
    c.queryEditCommitted = editing::queryEditCommitted;
    return c;
}

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }
QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

template <class T>
T* place(T* widget, const char* name, int x, int y, int w, int h) {
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h) {
    auto* l = place(new QLabel(QString::fromUtf8(text), parent), name, x, y, w, h);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

// A caption of several lines is shown whole: as tall and wide as its text
// needs, centred on its design place, kept between `top` and `bottom` (the
// box above it and its frame's lower edge).
void fitCaptionBelowBox(QLabel* caption, int top, int bottom) {
    const QSize need = caption->sizeHint();
    QRect r = caption->geometry();
    const int w = std::max(r.width(), need.width());
    const int h = std::max(r.height(), need.height());
    r = QRect(r.center().x() - w / 2, r.y(), w, h);
    if (r.bottom() > bottom) r.moveBottom(bottom);
    if (r.top() < top) r.moveTop(top);
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    caption->setGeometry(r);
}

ClickLabel* clickLabel(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h) {
    auto* l = place(new ClickLabel(QString::fromUtf8(text), parent), name, x, y, w, h);
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

QGroupBox* group(QWidget* parent, const char* name, int x, int y, int w, int h) {
    return place(new QGroupBox(parent), name, x, y, w, h);
}

void setColour(QLabel* l, Rgb c) {
    const QColor colour((c.value >> 16) & 0xFF, (c.value >> 8) & 0xFF, c.value & 0xFF);
    if (l->palette().color(QPalette::Active, QPalette::WindowText) == colour) return;
    QPalette p = l->palette();
    p.setColor(QPalette::Active, QPalette::WindowText, colour);
    p.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    l->setPalette(p);
}

void setLabel(QLabel* l, const Label& model) {
    const QString text = displayText(model.text);
    if (l->text() != text) l->setText(text);
    setColour(l, model.colour);
    l->setEnabled(model.enabled);
}

void setBox(QCheckBox* box, const CheckBox& model, bool withCaption) {
    if (withCaption) {
        const QString caption = q(model.caption);
        if (!model.caption.empty() && box->text() != caption) box->setText(caption);
    }
    if (box->isChecked() != model.checked) box->setChecked(model.checked);
    box->setEnabled(model.enabled);
}

void setEdit(QLineEdit* edit, const EditBox& model) {
    const QString text = q(model.text);
    if (edit->text() != text) edit->setText(text);
    edit->setEnabled(model.enabled);
    edit->setReadOnly(model.readOnly);
}

QTableView* documentListView(QWidget* parent, const char* name, DocumentListModel* model) {
    auto* view = new QTableView(parent);
    view->setObjectName(QString::fromUtf8(name));
    view->setModel(model);
    model->setParent(view);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(24);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->horizontalHeader()->setStretchLastSection(false);
    view->setColumnWidth(0, 40);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    return view;
}

}  // namespace

MainWindow::MainWindow(Workspace& ws, QtPort& port, QWidget* parent)
    : QWidget(parent, Qt::Window), ws_(ws), port_(port) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(q(kCaption));
    setMinimumSize(kMinWidth, kMinHeight);
    port_.setOwner(this);
    port_.syncStep = [this](const Progress& progress) {
        sync();
        showKeywordProgress(progress);
    };

    createControls();
    createMenus();
    attachTips();
    wire();

    askRowCount = [this]() -> std::optional<QString> {
        InsertRowsDialog dialog(this);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.text();
    };
    writeHelp = [] {
        // The installed program opens the page its package installed;
        // otherwise the page is written to the user's cache folder, never
        // beside the program (which may be shared by every user, or not
        // writable).
        if (QCoreApplication::applicationDirPath() == QStringLiteral(CORRIVO_INSTALL_BINDIR)) {
            const QString installed = QStringLiteral(CORRIVO_INSTALL_DOCDIR "/") + QString::fromUtf8(kHelpFileName);
            if (QFileInfo(installed).isReadable()) return std::optional<std::string>(installed.toStdString());
        }
        return writeHelpPage({helpFolder()});
    };

    setGeometry(50, 50, 765, 582);
    sync();
}

MainWindow::~MainWindow() {
    delete progress_;
    if (busyCursor_) QApplication::restoreOverrideCursor();
    port_.syncStep = nullptr;
    port_.setOwner(nullptr);
}

void MainWindow::createControls() {
    // Upper area: the two frames with their boxes.
    group2_ = group(this, "分组框2", 2, -5, 376, 53);
    queryHeading_ = label(group2_, "透明标签1", "选择框与工作表对应(右同)  需提取的文档", 70, 10, 235, 16);
    label(group2_, "透明标签6", "参与比对的表", 39, 31, 72, 16);
    static constexpr int queryLefts[10] = {128, 150, 172, 194, 214, 236, 258, 279, 301, 322};
    for (int k = 1; k <= 10; ++k) {
        auto* box = new QCheckBox(group2_);
        box->setObjectName(q(boxObjectName(SetRole::Query, k)));
        box->setGeometry(queryLefts[k - 1], 32, 14, 14);
        queryBoxes_[k - 1] = box;
    }
    group3_ = group(this, "分组框3", 379, -5, 376, 53);
    label(group3_, "透明标签8", "选择框与工作表对应(左同)", 64, 10, 153, 16);
    label(group3_, "透明标签2", "被提取的文档", 232, 10, 80, 16);
    label(group3_, "透明标签7", "参与比对的表", 37, 30, 72, 16);
    static constexpr int sourceLefts[10] = {129, 151, 173, 195, 217, 239, 261, 283, 305, 325};
    for (int k = 1; k <= 10; ++k) {
        auto* box = new QCheckBox(group3_);
        box->setObjectName(q(boxObjectName(SetRole::Source, k)));
        box->setGeometry(sourceLefts[k - 1], 31, 14, 14);
        sourceBoxes_[k - 1] = box;
    }
    queryFileLabel_ = label(this, "导入的需文件名", "", 10, 55, 368, 16);
    sourceFileLabel_ = label(this, "导入的被文件名", "", 379, 55, 368, 16);
    statusCopy_ = label(this, "透明标签16", "", 67, 55, 624, 16);
    statusCopy_->hide();
    status_ = label(this, "透明标签3", "文档提取结果", 68, 266, 624, 16);

    // The three table sets.
    query_ = new TableSetWidget(ws_, SetRole::Query, this);
    query_->setGeometry(8, 75, 376, 160);
    source_ = new TableSetWidget(ws_, SetRole::Source, this);
    source_->setGeometry(379, 75, 376, 160);
    result_ = new TableSetWidget(ws_, SetRole::Result, this);
    result_->setGeometry(8, 288, 744, 160);

    // The eleventh tab of the result pane: keyword-column deletion.
    keywordEdit_ = place(new QLineEdit(result_), "编辑框1", 8, 25, 620, 24);
    deleteButton_ = place(new QPushButton(q("批量删除关键字列"), result_), "按钮批量删除", 632, 25, 104, 24);
    listModels_[2] = new DocumentListModel(&ws_.keywordFiles, q("处理文件名"));
    keywordList_ = documentListView(result_, "高级表格删除指定列", listModels_[2]);
    keywordList_->setGeometry(8, 55, 728, 117);
    result_->addPage(q("批量列删除"), {keywordEdit_, deleteButton_, keywordList_});

    // Multi-document panel, hidden until the document lists are in use.
    group5_ = group(this, "分组框5", 8, 288, 744, 160);
    group5_->hide();
    group6_ = group(group5_, "分组框6", 113, 8, 144, 30);
    label(group6_, "透明标签9", "需提取多文档", 16, 10, 112, 16);
    group7_ = group(group5_, "分组框7", 487, 8, 144, 30);
    label(group7_, "透明标签10", "被提取多文档", 16, 9, 112, 16);
    listModels_[0] = new DocumentListModel(&ws_.queryDocuments, q("导入比对文件名"));
    queryDocs_ = documentListView(group5_, "高级表格多文档需提取", listModels_[0]);
    queryDocs_->setGeometry(2, 38, 366, 160);
    listModels_[1] = new DocumentListModel(&ws_.sourceDocuments, q("导入比对文件名"));
    sourceDocs_ = documentListView(group5_, "高级表格多文档被提取", listModels_[1]);
    sourceDocs_->setGeometry(376, 38, 366, 160);

    // Control panel.
    group4_ = group(this, "分组框4", 8, 454, 744, 73);
    group1_ = group(group4_, "分组框1", 8, 0, 730, 73);
    QWidget* p = group1_;
    fuzzyBox_ = place(new QCheckBox(p), "选择框模糊条件", 12, 8, 16, 16);
    fuzzyCaption_ = label(p, "透明标签14", "模糊\n\n条件", 6, 28, 24, 36);
    fitCaptionBelowBox(fuzzyCaption_, 8 + 16, group1_->height() - 2);
    label(p, "透明标签4", "提取条件1:列头", 45, 17, 88, 16);
    header1_ = place(new QLineEdit(p), "编辑框_比对列1", 40, 41, 98, 20);
    operator1_ = clickLabel(p, "透明标签12", "等同", 142, 43, 28, 16);
    allBox_ = place(new QCheckBox(q("所有等同"), p), "选择框所有", 149, 15, 70, 20);
    join_ = clickLabel(p, "透明标签11", "and", 174, 43, 20, 16);
    operator2_ = clickLabel(p, "透明标签13", "等同", 198, 43, 28, 16);
    label(p, "透明标签5", "提取条件2:列头", 237, 17, 88, 16);
    header2_ = place(new QLineEdit(p), "编辑框_比对列2", 232, 41, 98, 20);
    runButton_ = place(new QPushButton(q("比对提取"), p), "按钮_比对提取", 337, 15, 69, 20);
    deepButton_ = place(new QPushButton(q("深入提取"), p), "按钮_深入提取", 337, 41, 69, 20);
    auto* divider = place(new QFrame(p), "分隔条1", 415, 7, 3, 64);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    multiBox_ = place(new QCheckBox(q("开启多个文档"), p), "选择框开启多文档", 426, 17, 94, 15);
    summaryBox_ = place(new QCheckBox(q("开启1对N汇总"), p), "选择框1toN", 426, 43, 94, 16);
    listsButton_ = place(new QPushButton(q("添加多文档"), p), "按钮设置多文档", 526, 15, 69, 20);
    batchButton_ = place(new QPushButton(q("自动比对"), p), "按钮自动比对", 526, 41, 69, 20);
    autoNamingBox_ = place(new QCheckBox(q("开启自动命名功能"), p), "选择框自动命名", 607, 17, 116, 16);
    // Its caption is shown whole in any font: as wide as it needs, moved left
    // when the panel's edge would cut it (the buttons beside it end at 595).
    {
        const int need = std::max(autoNamingBox_->width(), autoNamingBox_->sizeHint().width());
        const int left = std::max(listsButton_->geometry().right() + 6,
                                  std::min(autoNamingBox_->x(), group1_->width() - 3 - need));
        autoNamingBox_->setGeometry(left, autoNamingBox_->y(), need, autoNamingBox_->height());
    }
    modeLabel_ = clickLabel(p, "透明标签最大化", "最大化", 607, 43, 43, 16);
    helpButton_ = place(new QPushButton(q("帮助更新"), p), "按钮_关于", 654, 41, 69, 20);
    // The panel's caption while any key fold is on: in the free strip at its
    // top left, beside the fuzzy box and its "模糊 条件" caption and above
    // "提取条件1", where a group box shows its title; no control moves.
    foldCaption_ = label(p, "条件规范化标记", "条件*", 30, 1, 40, 15);
    foldCaption_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    foldCaption_->hide();

    // Controls the user never sees.
    auto* scratch = place(new QLineEdit(this), "编辑框_暂存", 104, 108, 184, 120);
    auto* scratch2 = place(new QLineEdit(this), "编辑框_暂存2", 400, 120, 216, 72);
    auto* staging = place(new QLineEdit(this), "超级编辑框1", 8, 1264, 98, 20);
    auto* canvas = place(new QWidget(this), "画板1", 0, 0, 0, 0);
    for (QWidget* w : {static_cast<QWidget*>(scratch), static_cast<QWidget*>(scratch2),
                       static_cast<QWidget*>(staging), canvas})
        w->hide();

    port_.cellFont = query_->view(1)->font();
    port_.cellMargins = cellMargins(query_->view(1));

    // A window of its own, not a child: the main window hides during the run.
    progress_ = new BatchProgressWindow(ws_);
    progress_->hide();
}

void MainWindow::createMenus() {
    auto menu = [this](const char* name, const char* title) {
        auto* m = new QMenu(q(title), this);
        m->setObjectName(QString::fromUtf8(name));
        return m;
    };
    auto item = [](QMenu* m, const char* text, QList<QAction*>& group, auto&& slot) {
        QAction* a = m->addAction(q(text));
        QObject::connect(a, &QAction::triggered, m, slot);
        group.append(a);
        return a;
    };
    auto inert = [](QMenu* m, const char* text, QList<QAction*>& group) { group.append(m->addAction(q(text))); };

    queryMenu_ = menu("QueryMenu", "需要提取");
    item(queryMenu_, "导入", tableActions_, [this] { importDocument(SetRole::Query); });
    item(queryMenu_, "粘贴", tableActions_, [this] { pasteInto(menuTable_); });
    queryMenu_->addSeparator();
    item(queryMenu_, "插入行", tableActions_, [this] { handle([this] { commands.insertRow(ws_, menuTable_); }); });
    queryMenu_->addSeparator();
    item(queryMenu_, "插入多行", tableActions_, [this] {
        handle([this] {
            const int k = menuTable_;
            const std::optional<QString> text = askRowCount();
            if (!text) return;  // closed by the title bar: nothing inserted
            const QByteArray utf8 = text->toUtf8();
            commands.insertRowsConfirmed(ws_, k, std::string_view(utf8.constData(), utf8.size()), port_);
        });
    });
    queryMenu_->addSeparator();
    item(queryMenu_, "插入列", tableActions_, [this] { handle([this] { commands.insertColumn(ws_, menuTable_); }); });
    queryMenu_->addSeparator();
    item(queryMenu_, "整行删除", tableActions_, [this] {
        handle([this] { commands.deleteSelectedRows(ws_, SetRole::Query, menuTable_, port_); });
    });
    queryMenu_->addSeparator();
    item(queryMenu_, "整列删除", tableActions_, [this] {
        handle([this] { commands.deleteSelectedColumns(ws_, SetRole::Query, menuTable_, port_); });
    });
    queryMenu_->addSeparator();
    item(queryMenu_, "清除", tableActions_, [this] { runLong([this] { clearQueryTables(ws_, port_); }); });
    queryMenu_->addSeparator();
    inert(queryMenu_, "换肤", tableActions_);

    sourceMenu_ = menu("SourceMenu", "被提取");
    item(sourceMenu_, "导入", tableActions_, [this] { importDocument(SetRole::Source); });
    sourceMenu_->addSeparator();
    item(sourceMenu_, "整行删除", tableActions_, [this] {
        handle([this] { commands.deleteSelectedRows(ws_, SetRole::Source, menuTable_, port_); });
    });
    sourceMenu_->addSeparator();
    item(sourceMenu_, "整列删除", tableActions_, [this] {
        handle([this] { commands.deleteSelectedColumns(ws_, SetRole::Source, menuTable_, port_); });
    });
    sourceMenu_->addSeparator();
    item(sourceMenu_, "清除", tableActions_, [this] { runLong([this] { clearSourceTables(ws_, port_); }); });
    sourceMenu_->addSeparator();
    inert(sourceMenu_, "换肤", tableActions_);

    resultMenu_ = menu("ResultMenu", "提取结果");
    item(resultMenu_, "导出", tableActions_, [this] { runLong([this] { exportResults(ws_, port_); }); });
    item(resultMenu_, "导出并打开", tableActions_, [this] { runLong([this] { exportAndOpen(ws_, port_); }); });
    resultMenu_->addSeparator();
    item(resultMenu_, "删除选定行", tableActions_, [this] {
        handle([this] { commands.deleteResultRows(ws_, menuTable_, port_); });
    });
    item(resultMenu_, "删除选定列", tableActions_, [this] {
        handle([this] { commands.deleteSelectedColumns(ws_, SetRole::Result, menuTable_, port_); });
    });
    resultMenu_->addSeparator();
    item(resultMenu_, "复制", tableActions_, [this] { copyFrom(SetRole::Result, menuTable_); });
    resultMenu_->addSeparator();
    item(resultMenu_, "清除", tableActions_, [this] { runLong([this] { resetResultTables(ws_); }); });
    resultMenu_->addSeparator();
    inert(resultMenu_, "换肤", tableActions_);
    resultMenu_->addSeparator();
    resultMenu_->addSeparator();
    item(resultMenu_, "修复OpenClipboard失败", tableActions_, [this] { repairClipboard(); });

    // The document lists' menus: the query and source lists take documents
    // of every kind the import reads, the keyword list workbooks only. Each
    // command refuses to start while long work runs.
    for (int i = 0; i < 3; ++i) {
        QMenu* m = menu(i == 0 ? "DocumentMenu1" : i == 1 ? "DocumentMenu2" : "DocumentMenu3", "添加文档");
        DocumentList* list = i == 0 ? &ws_.queryDocuments : i == 1 ? &ws_.sourceDocuments : &ws_.keywordFiles;
        item(m, listText::kAddFolder, documentActions_, [this, i, list] {
            handle([this, i, list] {
                if (i == 2)
                    addFolderToKeywordList(ws_, port_);
                else
                    addFolderToList(ws_, *list, port_);
            });
        });
        m->addSeparator();
        item(m, listText::kAddFiles, documentActions_, [this, i, list] {
            handle([this, i, list] {
                if (i == 2)
                    addFilesToKeywordList(ws_, port_);
                else
                    addFilesToList(ws_, *list, port_);
            });
        });
        m->addSeparator();
        item(m, i == 2 ? "删除选定的文件" : listText::kDeleteSelected, documentActions_,
             [this, list] { handle([this, list] { deleteSelectedFile(ws_, *list); }); });
        m->addSeparator();
        item(m, listText::kClearList, documentActions_, [this, list] { handle([this, list] { clearList(ws_, *list); }); });
        documentMenus_[i] = m;
    }

    // 分组框1's own menu: the folds keys are compared under. They stay as
    // set for as long as the program runs.
    conditionMenu_ = menu("ConditionMenu", "条件");
    conditionMenu_->setToolTipsVisible(true);
    std::string variantProblem;
    const bool variantData = variantDataAvailable(&variantProblem);
    for (int i = 0; i < kNormalisationCount; ++i) {
        QAction* a = conditionMenu_->addAction(q(normalisationLabel(i)));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this,
                [this, i](bool on) { handle([this, i, on] { normalisationFlag(ws_.keyNormalisation, i) = on; }); });
        foldActions_[size_t(i)] = a;
    }
    if (!variantData) {
        foldActions_[3]->setEnabled(false);
        foldActions_[3]->setToolTip(q("繁简转换数据无法载入：") + q(variantProblem));
    }
    conditionMenu_->addSeparator();
    QAction* allOff = conditionMenu_->addAction(q("全部关闭"));
    connect(allOff, &QAction::triggered, this, [this] { handle([this] { ws_.keyNormalisation = {}; }); });
}

void MainWindow::attachTips() {
    auto tip = [](QWidget* w, const char* text) { w->setToolTip(displayText(text)); };
    tip(query_, "支持文件拖入");
    tip(source_, "支持文件拖入");
    tip(deepButton_, "将提取的结果复制到被提取文档表格中\r\n便于您进入深入提取！");
    tip(runButton_, "按选择的条件进行比对提取！");
    tip(allBox_, "查找被提取文档中等同于需提取文档的所有项！");
    tip(header2_, "等同内容查找的第2个条件！\r\n只在等同内容查找时有效，\r\n且与原表内容列的先后无关！");
    tip(header1_, "所有查找选项的必备条件项！");
    for (int k = 1; k <= 10; ++k) {
        queryBoxes_[k - 1]->setToolTip(q("对应需提取表") + QString::number(k));
        sourceBoxes_[k - 1]->setToolTip(q("对应被提取表") + QString::number(k));
    }
    tip(helpButton_, "程序简要说明！");
    tip(result_, "双击表格头进行排序");
    tip(keywordEdit_, "添加Excel表需要删除的列头关键字（标题）\r\n\r\n最好具有唯一性，多表头请用‘，’分隔");
    tip(deleteButton_, "谨慎操作：处理具有不可逆性，请操作前做好备份！");
}

void MainWindow::wire() {
    for (TableSetWidget* set : {query_, source_, result_}) {
        set->busy = [this] { return ws_.isBusy(); };
        set->runLong = [this](const std::function<void()>& work) { runLong(work); };
        set->port = &port_;
        const SetRole role = set->role();
        connect(set, &TableSetWidget::tableMenuRequested, this,
                [this, role](int k, const QPoint& pos) { openTableMenu(role, k, pos); });
        connect(set, &TableSetWidget::copyKeyPressed, this, [this, role](int k) { copyFrom(role, k); });
    }
    connect(query_, &TableSetWidget::pasteKeyPressed, this, [this](int k) { pasteInto(k); });
    query_->editCommitted = [this](int k) { handle([this, k] { commands.queryEditCommitted(ws_, k); }); };
    // The drop targets: files dropped on the query or source tab control.
    query_->setAcceptDrops(true);
    source_->setAcceptDrops(true);
    query_->dropsAccepted = [this] { return !ws_.isBusy(); };
    source_->dropsAccepted = [this] { return !ws_.isBusy(); };
    connect(query_, &TabControl::filesDropped, this, [this](const QStringList& paths) { dropFiles(SetRole::Query, paths); });
    connect(source_, &TabControl::filesDropped, this, [this](const QStringList& paths) { dropFiles(SetRole::Source, paths); });
    connect(result_, &TabControl::currentChanged, this, [this](int index) {
        if (index == TableSet::kTables) keywordTabShown();
    });

    group1_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(group1_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { conditionMenu_->popup(group1_->mapToGlobal(pos)); });

    QTableView* lists[3] = {queryDocs_, sourceDocs_, keywordList_};
    for (int i = 0; i < 3; ++i) {
        connect(lists[i], &QWidget::customContextMenuRequested, this,
                [this, i, view = lists[i]](const QPoint& pos) { openDocumentMenu(i, view, pos); });
        // The row the user moves to becomes the list's current row (the one
        // "删除选定文件" removes). A model reset leaves no current index; that
        // is not a move.
        DocumentList* list = listModels_[i]->list();
        connect(lists[i]->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [list](const QModelIndex& current) {
                    if (current.isValid() && current.row() != list->currentRow()) list->setCurrentRow(current.row());
                });
    }

    for (int k = 1; k <= 10; ++k) {
        connect(queryBoxes_[k - 1], &QCheckBox::clicked, this,
                [this, k](bool on) { handle([this, k, on] { ws_.query.box(k).checked = on; }); });
        connect(sourceBoxes_[k - 1], &QCheckBox::clicked, this,
                [this, k](bool on) { handle([this, k, on] { ws_.source.box(k).checked = on; }); });
    }
    connect(header1_, &QLineEdit::textEdited, this,
            [this](const QString& text) { handle([this, text] { setHeader1Text(ws_, text.toStdString()); }); });
    connect(header2_, &QLineEdit::textEdited, this,
            [this](const QString& text) { handle([this, text] { ws_.header2.text = text.toStdString(); }); });
    connect(keywordEdit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { handle([this, text] { ws_.keywordText.text = text.toStdString(); }); });
    connect(operator1_, &ClickLabel::pressed, this, [this] { handle([this] { cycleOperator1(ws_); }); });
    connect(operator2_, &ClickLabel::pressed, this, [this] { handle([this] { cycleOperator2(ws_); }); });
    connect(join_, &ClickLabel::pressed, this, [this] { handle([this] { toggleJoin(ws_); }); });
    connect(modeLabel_, &ClickLabel::released, this, [this] { handle([this] { switchViewMode(); }); });
    connect(allBox_, &QCheckBox::clicked, this, [this] { handle([this] { clickAllSwitch(ws_); }); });
    connect(fuzzyBox_, &QCheckBox::clicked, this, [this](bool on) { handle([this, on] { ws_.fuzzyHeader.checked = on; }); });
    connect(summaryBox_, &QCheckBox::clicked, this, [this](bool on) { handle([this, on] { ws_.summary1toN.checked = on; }); });
    connect(autoNamingBox_, &QCheckBox::clicked, this, [this](bool on) { handle([this, on] { ws_.autoNaming.checked = on; }); });
    connect(multiBox_, &QCheckBox::clicked, this, [this](bool on) {
        // Refused while long work runs: sync puts the box back.
        handle([this, on] {
            if (!ws_.isBusy()) setMultiDocumentMode(ws_, on);
        });
    });
    connect(listsButton_, &QPushButton::clicked, this, [this] {
        handle([this] {
            if (!ws_.isBusy() && ws_.multiDocButton.enabled) swapMultiDocumentPanel(ws_);
        });
    });
    connect(batchButton_, &QPushButton::clicked, this, [this] { startBatch(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { startKeywordDeletion(); });
    connect(runButton_, &QPushButton::clicked, this, [this] { startRun(); });
    connect(deepButton_, &QPushButton::clicked, this, [this] { startDeepExtraction(); });
    connect(helpButton_, &QPushButton::clicked, this, [this] { showHelp(); });
}

void MainWindow::handle(const std::function<void()>& handler) {
    handler();
    sync();
    if (closePending_ && !ws_.isBusy()) QTimer::singleShot(0, this, &QWidget::close);
}

void MainWindow::runLong(const std::function<void()>& operation) {
    if (ws_.isBusy() || closePending_) return;
    ws_.stopRequested = false;
    handle(operation);
}

void MainWindow::pasteInto(int k) {
    handle([this, k] {
        const QByteArray text = QGuiApplication::clipboard()->text().toUtf8();
        query_->view(k)->setFocus();
        commands.paste(ws_, k, std::string_view(text.constData(), text.size()), port_);
    });
}

void MainWindow::copyFrom(SetRole role, int k) {
    handle([this, role, k] {
        const std::optional<std::string> text = role == SetRole::Result ? commands.copySelection(ws_, k)
                                                                        : editing::copySelection(ws_, role, k);
        if (text) QGuiApplication::clipboard()->setText(q(*text));
    });
}

void MainWindow::openTableMenu(SetRole role, int k, const QPoint& globalPos) {
    // No table menu while anything long runs (the extraction yields to the
    // event loop, so right-clicks can arrive meanwhile).
    if (ws_.isBusy()) return;
    menuTable_ = k;
    QMenu* m = role == SetRole::Query ? queryMenu_ : role == SetRole::Source ? sourceMenu_ : resultMenu_;
    sync();
    m->popup(globalPos);
}

void MainWindow::openDocumentMenu(int which, QTableView* list, const QPoint& pos) {
    sync();
    documentMenus_[which]->popup(list->viewport()->mapToGlobal(pos));
}

void MainWindow::importDocument(SetRole role) {
    if (ws_.isBusy()) return;
    FileDialogRequest request;
    request.title = "打开";
    request.defaultSuffix = "xls";
    request.filters = importFileFilters();
    const std::optional<std::string> path = port_.askOpenFile(request);
    if (!path) return;
    runLong([this, role, &path] {
        ws_.documentPath = *path;
        if (role == SetRole::Query)
            importQueryDocument(ws_, port_);
        else
            importSourceDocument(ws_, port_);
    });
}

void MainWindow::dropFiles(SetRole role, const QStringList& paths) {
    if (ws_.isBusy() || paths.isEmpty()) return;
    // One document per set: the first file dropped is imported, and the
    // user learns which files were left out.
    const std::string path = paths.first().toStdString();
    runLong([this, role, path, paths] {
        ws_.documentPath = path;
        if (role == SetRole::Query)
            importQueryDocument(ws_, port_);
        else
            importSourceDocument(ws_, port_);
        if (paths.size() > 1) port_.message(kDropTitle, leftOutText(paths));
    });
}

void MainWindow::openFiles(const QStringList& paths) {
    if (ws_.isBusy() || paths.isEmpty()) return;
    std::vector<std::string> files;
    for (const QString& p : paths) files.push_back(QFileInfo(p).absoluteFilePath().toStdString());
    if (files.size() > 2) {
        handle([this, &files] {
            if (!ws_.multiDocument.checked) setMultiDocumentMode(ws_, true);
            AppendPaths(ws_.queryDocuments, {files.front()});
            AppendPaths(ws_.sourceDocuments, std::vector<std::string>(files.begin() + 1, files.end()));
            if (ws_.resultTabsVisible) swapMultiDocumentPanel(ws_);
        });
        return;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string path = files[i];
        runLong([this, i, path] {
            ws_.documentPath = path;
            if (i == 0)
                importQueryDocument(ws_, port_);
            else
                importSourceDocument(ws_, port_);
        });
    }
}

void MainWindow::startRun() {
    if (ws_.isBusy() || !ws_.runButton.enabled) return;
    runLong([this] { requestRun(ws_, port_); });
}

void MainWindow::startDeepExtraction() {
    if (ws_.isBusy() || !ws_.deepButton.enabled) return;
    runLong([this] { deepExtract(ws_, port_); });
}

void MainWindow::startBatch() {
    if (ws_.isBusy() || !ws_.batchButton.enabled) return;
    // runBatch hides this window and opens the progress window through the
    // workspace; sync() follows both at every pause and when it returns.
    runLong([this] { lastBatchReport = runBatch(ws_, port_); });
}

void MainWindow::startKeywordDeletion() {
    // A second click while a run goes on does nothing (runLong refuses).
    runLong([this] { editing::runKeywordDeletion(ws_, port_); });
}

void MainWindow::showHelp() {
    handle([this] {
        const std::optional<std::string> path = writeHelp();
        if (!path) {
            port_.message(kHelpTitle, std::string(kHelpNotWritten) + helpFolder());
            return;
        }
        // Without a browser the user can still open the page by hand.
        if (!port_.openWithDesktop(*path))
            port_.message(kHelpTitle, std::string(kHelpNotOpened) + *path, MessageKind::Notice,
                          MessageIcon::Information);
    });
}

std::string MainWindow::helpFolder() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return (cache.isEmpty() ? QDir::tempPath() : cache).toStdString();
}

std::string MainWindow::leftOutText(const QStringList& paths) {
    std::string text = kDropOnlyFirst + QFileInfo(paths.first()).fileName().toStdString() + kDropLeftOut;
    for (qsizetype i = 1; i < paths.size(); ++i) text += "\n" + QFileInfo(paths[i]).fileName().toStdString();
    return text;
}

void MainWindow::repairClipboard() {
    handle([this] {
        port_.showMessage(Message{"温馨提示",
                                  "本系统上无需此项修复：剪贴板由程序直接读写，不会出现“OpenClipboard失败”。\r\n"
                                  "没有更改任何设置，也不会重新启动计算机。",
                                  MessageIcon::Information, MessageButtons::Ok, MessageKind::Notice});
    });
}

void MainWindow::showKeywordProgress(const Progress& progress) {
    // The keyword-column deletion reports each file it starts; the status
    // line shows it until the run ends (then sync() puts the status back).
    if (!ws_.keywordDeletionRunning) {
        keywordProgress_.clear();
        return;
    }
    if (progress.what == editing::kKeywordDeletionProgress && progress.total > 0)
        keywordProgress_ = QStringLiteral("%1：%2/%3")
                               .arg(q(std::string(progress.what)))
                               .arg(progress.done + 1)
                               .arg(progress.total);
    if (!keywordProgress_.isEmpty() && status_->text() != keywordProgress_) status_->setText(keywordProgress_);
}

void MainWindow::keywordTabShown() {
    listModels_[2]->setNameHeader(q("处理文件名"));
    keywordList_->setColumnWidth(0, 40);
    keywordList_->setColumnWidth(1, keywordList_->width() - 60);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (ws_.isBusy()) {
        // Long work ends at its next pause; the window closes after it.
        ws_.stopRequested = true;
        closePending_ = true;
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::syncBusyState(bool busy) {
    if (busy != busyCursor_) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
        busyCursor_ = busy;
    }
    for (QAction* a : tableActions_) a->setEnabled(!busy);
    for (QAction* a : documentActions_) a->setEnabled(!busy);
    deleteButton_->setEnabled(!busy);
    keywordEdit_->setReadOnly(busy);
}

void MainWindow::prepareDocumentLists() {
    for (int i = 0; i < 2; ++i) {
        QTableView* view = i == 0 ? queryDocs_ : sourceDocs_;
        listModels_[i]->setNameHeader(q(listText::kPathHeader));
        view->setColumnWidth(0, listText::kSelectColumnWidth);
        view->setColumnWidth(1, listText::pathColumnWidth(view->width()));
    }
}

void MainWindow::syncMultiDocument(bool busy) {
    if (!ws_.multiDocButton.caption.empty() && listsButton_->text() != q(ws_.multiDocButton.caption))
        listsButton_->setText(q(ws_.multiDocButton.caption));
    listsButton_->setEnabled(ws_.multiDocButton.enabled && !busy);
    batchButton_->setEnabled(ws_.batchButton.enabled && !busy);
    // 选择夹3 and 分组框5 share one place; the workspace says which shows.
    // isHidden() rather than isVisible(), so that this also holds while the
    // window itself is hidden.
    if (result_->isHidden() == ws_.resultTabsVisible) result_->setVisible(ws_.resultTabsVisible);
    if (group5_->isHidden() == ws_.multiDocPanelVisible) {
        group5_->setVisible(ws_.multiDocPanelVisible);
        if (ws_.multiDocPanelVisible) prepareDocumentLists();
    }

    // The progress window shows while the run keeps it open; closing it by
    // hand clears `open`, so it stays closed for the rest of the run.
    if (ws_.batchProgress.open && progress_->isHidden()) {
        if (ws_.batchProgress.minimised)
            progress_->showMinimized();
        else
            progress_->show();
    }
    progress_->sync();

    // The main window steps aside during a batch run and comes back after.
    if (!ws_.mainWindowVisible && !isHidden()) {
        hiddenForBatch_ = true;
        hide();
    } else if (ws_.mainWindowVisible && hiddenForBatch_) {
        hiddenForBatch_ = false;
        show();
    }
}

void MainWindow::sync() {
    if (syncing_) return;
    syncing_ = true;
    const bool busy = ws_.isBusy();
    query_->sync();
    source_->sync();
    result_->sync();
    for (int k = 1; k <= 10; ++k) {
        setBox(queryBoxes_[k - 1], ws_.query.box(k), false);
        setBox(sourceBoxes_[k - 1], ws_.source.box(k), false);
    }
    setColour(queryHeading_, ws_.queryCaption.colour);
    setLabel(operator1_, ws_.operator1);
    setLabel(join_, ws_.join);
    setLabel(operator2_, ws_.operator2);
    setColour(fuzzyCaption_, ws_.fuzzyCaption.colour);
    setLabel(status_, ws_.status);
    setLabel(statusCopy_, ws_.statusCopy);
    setLabel(queryFileLabel_, ws_.queryFileLabel);
    setLabel(sourceFileLabel_, ws_.sourceFileLabel);
    const QString mode = q(viewModeCaption(ws_.viewMode));
    if (modeLabel_->text() != mode) modeLabel_->setText(mode);
    modeLabel_->setEnabled(ws_.maximiseLabel.enabled);
    setEdit(header1_, ws_.header1);
    setEdit(header2_, ws_.header2);
    setEdit(keywordEdit_, ws_.keywordText);
    setBox(allBox_, ws_.allSwitch, true);
    setBox(fuzzyBox_, ws_.fuzzyHeader, false);
    setBox(summaryBox_, ws_.summary1toN, true);
    setBox(multiBox_, ws_.multiDocument, true);
    if (busy) multiBox_->setEnabled(false);
    setBox(autoNamingBox_, ws_.autoNaming, true);
    runButton_->setEnabled(ws_.runButton.enabled && !busy);
    deepButton_->setEnabled(ws_.deepButton.enabled && !busy);
    for (DocumentListModel* list : listModels_) list->refresh();
    syncConditionFolds();
    syncMultiDocument(busy);
    syncBusyState(busy);
    syncing_ = false;
}

void MainWindow::syncConditionFolds() {
    const KeyNormalisation& rules = ws_.keyNormalisation;
    for (int i = 0; i < kNormalisationCount; ++i) foldActions_[size_t(i)]->setChecked(normalisationFlag(rules, i));
    foldCaption_->setVisible(rules.any());
    const QString tip = rules.any() ? q("规范化比对：") + q(normalisationLabels(rules)) : QString();
    if (group1_->toolTip() != tip) {
        group1_->setToolTip(tip);
        foldCaption_->setToolTip(tip);
    }
}

}  // namespace corrivo::shell
