// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/WindowActions.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include "batch/DocumentLists.h"
#include "editing/GridCommands.h"
#include "engine/ResultTables.h"
#include "export/ResultExport.h"
#include "import/ClearTables.h"
#include "shell/Controls.h"
#include "shell/MainWindow.h"
#include "shell/ReconcileOptionsDialog.h"
#include "shell/TableSetWidget.h"

namespace corrivo::shell {

using controls::q;

namespace {

// The connection uses the menu as its context, so it ends with the menu. The group lets apply()
// enable or disable the action together with the others.
QAction* item(QMenu* m, const char* text, QList<QAction*>& group, std::function<void()> slot) {
    QAction* a = m->addAction(q(text));
    QObject::connect(a, &QAction::triggered, m, std::move(slot));
    group.append(a);
    return a;
}

// An action with no slot; it is grouped anyway so that it greys out while busy like its
// neighbours.
void inert(QMenu* m, const char* text, QList<QAction*>& group) { group.append(m->addAction(q(text))); }

}  // namespace

WindowActions::WindowActions(MainWindow& window) : QObject(&window), w_(window), ws_(window.workspace()) {
    // This default asks through a modal dialog; closing it without accepting yields no options.
    // The member can be replaced.
    askReconcileOptions = [this](const ReconcileOptions& now) -> std::optional<ReconcileOptions> {
        ReconcileOptionsDialog dialog(now, &w_);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.options();
    };
    createQueryMenu();
    createSourceMenu();
    createResultMenu();
    createDocumentMenus();
    createConditionMenu();
}

// The menus belong to the window, not to this object.
QMenu* WindowActions::menu(const char* name, const char* title) {
    auto* m = new QMenu(q(title), &w_);
    m->setObjectName(QString::fromUtf8(name));
    return m;
}

void WindowActions::createQueryMenu() {
    MainWindow& w = w_;
    queryMenu_ = menu("QueryMenu", "需要提取");
    item(queryMenu_, "导入", tableActions_, [&w] { w.importDocument(SetRole::Query); });
    // menuTable_ is read when the action fires, so the paste goes to the table for which
    // openTableMenu last opened the menu.
    item(queryMenu_, "粘贴", tableActions_, [this] { pasteInto(menuTable_); });
    queryMenu_->addSeparator();
    item(queryMenu_, "插入行", tableActions_,
         [this, &w] { w.handle([this, &w] { w.commands.insertRow(ws_, menuTable_); }); });
    queryMenu_->addSeparator();
    item(queryMenu_, "插入多行", tableActions_, [this, &w] {
        w.handle([this, &w] {
            const int k = menuTable_;
            const std::optional<QString> text = w.askRowCount();
            // This is also reached when the title bar closes the prompt, and then no row is
            // inserted.
            if (!text) return;  // closed by the title bar: nothing inserted
            // The UTF-8 bytes live in utf8 for as long as the string_view built from them is in
            // use.
            const QByteArray utf8 = text->toUtf8();
            w.commands.insertRowsConfirmed(ws_, k, std::string_view(utf8.constData(), utf8.size()), w.port());
        });
    });
    queryMenu_->addSeparator();
    item(queryMenu_, "插入列", tableActions_,
         [this, &w] { w.handle([this, &w] { w.commands.insertColumn(ws_, menuTable_); }); });
    queryMenu_->addSeparator();
    item(queryMenu_, "整行删除", tableActions_, [this, &w] {
        w.handle([this, &w] { w.commands.deleteSelectedRows(ws_, SetRole::Query, menuTable_, w.port()); });
    });
    queryMenu_->addSeparator();
    item(queryMenu_, "整列删除", tableActions_, [this, &w] {
        w.handle([this, &w] { w.commands.deleteSelectedColumns(ws_, SetRole::Query, menuTable_, w.port()); });
    });
    queryMenu_->addSeparator();
    // Clearing goes through runLong, while row and column commands go through handle.
    item(queryMenu_, "清除", tableActions_, [this, &w] { w.runLong([this, &w] { clearQueryTables(ws_, w.port()); }); });
    queryMenu_->addSeparator();
    inert(queryMenu_, "换肤", tableActions_);
}

void WindowActions::createSourceMenu() {
    MainWindow& w = w_;
    sourceMenu_ = menu("SourceMenu", "被提取");
    item(sourceMenu_, "导入", tableActions_, [&w] { w.importDocument(SetRole::Source); });
    sourceMenu_->addSeparator();
    item(sourceMenu_, "整行删除", tableActions_, [this, &w] {
        w.handle([this, &w] { w.commands.deleteSelectedRows(ws_, SetRole::Source, menuTable_, w.port()); });
    });
    sourceMenu_->addSeparator();
    item(sourceMenu_, "整列删除", tableActions_, [this, &w] {
        w.handle([this, &w] { w.commands.deleteSelectedColumns(ws_, SetRole::Source, menuTable_, w.port()); });
    });
    sourceMenu_->addSeparator();
    item(sourceMenu_, "清除", tableActions_, [this, &w] { w.runLong([this, &w] { clearSourceTables(ws_, w.port()); }); });
    sourceMenu_->addSeparator();
    inert(sourceMenu_, "换肤", tableActions_);
}

void WindowActions::createResultMenu() {
    MainWindow& w = w_;
    resultMenu_ = menu("ResultMenu", "提取结果");
    item(resultMenu_, "导出", tableActions_, [this, &w] { w.runLong([this, &w] { exportResults(ws_, w.port()); }); });
    item(resultMenu_, "导出并打开", tableActions_,
         [this, &w] { w.runLong([this, &w] { exportAndOpen(ws_, w.port()); }); });
    resultMenu_->addSeparator();
    item(resultMenu_, "删除选定行", tableActions_,
         [this, &w] { w.handle([this, &w] { w.commands.deleteResultRows(ws_, menuTable_, w.port()); }); });
    item(resultMenu_, "删除选定列", tableActions_, [this, &w] {
        w.handle([this, &w] { w.commands.deleteSelectedColumns(ws_, SetRole::Result, menuTable_, w.port()); });
    });
    resultMenu_->addSeparator();
    item(resultMenu_, "复制", tableActions_, [this] { copyFrom(SetRole::Result, menuTable_); });
    resultMenu_->addSeparator();
    // The clearing lambda uses only the workspace, so only this is captured.
    item(resultMenu_, "清除", tableActions_, [this, &w] { w.runLong([this] { resetResultTables(ws_); }); });
    resultMenu_->addSeparator();
    inert(resultMenu_, "换肤", tableActions_);
    resultMenu_->addSeparator();
    resultMenu_->addSeparator();
    item(resultMenu_, "修复OpenClipboard失败", tableActions_, [&w] { w.repairClipboard(); });
}

void WindowActions::createDocumentMenus() {
    // The query and source lists take documents of every kind the import
    // reads, the keyword list workbooks only. Each command refuses to start
    // while long work runs.
    MainWindow& w = w_;
    // Index 0 is the query documents, 1 the source documents and 2 the keyword files;
    // openDocumentMenu uses the same index to pick the menu.
    for (int i = 0; i < 3; ++i) {
        QMenu* m = menu(i == 0 ? "DocumentMenu1" : i == 1 ? "DocumentMenu2" : "DocumentMenu3", "添加文档");
        DocumentList* list = i == 0 ? &ws_.queryDocuments : i == 1 ? &ws_.sourceDocuments : &ws_.keywordFiles;
        item(m, listText::kAddFolder, documentActions_, [this, &w, i, list] {
            w.handle([this, &w, i, list] {
                // The keyword list has functions of its own, which do not take list.
                if (i == 2)
                    addFolderToKeywordList(ws_, w.port());
                else
                    addFolderToList(ws_, *list, w.port());
            });
        });
        m->addSeparator();
        item(m, listText::kAddFiles, documentActions_, [this, &w, i, list] {
            w.handle([this, &w, i, list] {
                if (i == 2)
                    addFilesToKeywordList(ws_, w.port());
                else
                    addFilesToList(ws_, *list, w.port());
            });
        });
        m->addSeparator();
        // The keyword menu gets its own text for this action; the other two share
        // listText::kDeleteSelected.
        item(m, i == 2 ? "删除选定的文件" : listText::kDeleteSelected, documentActions_,
             [this, &w, list] { w.handle([this, list] { deleteSelectedFile(ws_, *list); }); });
        m->addSeparator();
        item(m, listText::kClearList, documentActions_,
             [this, &w, list] { w.handle([this, list] { clearList(ws_, *list); }); });
        documentMenus_[size_t(i)] = m;
    }
}

void WindowActions::createConditionMenu() {
    // The folds keys are compared under; they stay as set for as long as the
    // program runs. Then the reconciliation's settings.
    MainWindow& w = w_;
    conditionMenu_ = menu("ConditionMenu", "条件");
    conditionMenu_->setToolTipsVisible(true);
    std::string variantProblem;
    const bool variantData = variantDataAvailable(&variantProblem);
    // There is one checkable action per normalisation index, and the checked state it reports is
    // written into the workspace flag. The check marks are set back from the workspace in apply().
    for (int i = 0; i < kNormalisationCount; ++i) {
        QAction* a = conditionMenu_->addAction(q(normalisationLabel(i)));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this,
                [this, &w, i](bool on) { w.handle([this, i, on] { normalisationFlag(ws_.keyNormalisation, i) = on; }); });
        foldActions_[size_t(i)] = a;
    }
    // Index 3 is disabled when the variant data cannot be loaded. The problem shows as a tooltip,
    // which works because tooltips were made visible above.
    if (!variantData) {
        foldActions_[3]->setEnabled(false);
        foldActions_[3]->setToolTip(q("繁简转换数据无法载入：") + q(variantProblem));
    }
    conditionMenu_->addSeparator();
    QAction* allOff = conditionMenu_->addAction(q("全部关闭"));
    // Every flag is cleared at once; the check marks follow when apply() next sees the KeyFolds
    // part.
    connect(allOff, &QAction::triggered, this, [this, &w] { w.handle([this] { ws_.keyNormalisation = {}; }); });
    conditionMenu_->addSeparator();
    reconcileOptions_ = conditionMenu_->addAction(q("核对差异设置…"));
    reconcileOptions_->setObjectName(QStringLiteral("核对差异设置"));
    connect(reconcileOptions_, &QAction::triggered, this, [this] { editReconcileOptions(); });
}

void WindowActions::editReconcileOptions() {
    // The dialog is shown outside handle; only writing the chosen values goes through it.
    if (ws_.isBusy()) return;
    const std::optional<ReconcileOptions> chosen =
        askReconcileOptions(ReconcileOptions{ws_.reconcileIgnoreColumns, ws_.reconcileTolerance});
    if (!chosen) return;
    w_.handle([this, &chosen] {
        ws_.reconcileIgnoreColumns = chosen->ignoreColumns;
        ws_.reconcileTolerance = chosen->tolerance;
    });
}

void WindowActions::openTableMenu(SetRole role, int k, const QPoint& globalPos) {
    // No table menu while anything long runs (the extraction yields to the
    // event loop, so right-clicks can arrive meanwhile).
    if (ws_.isBusy()) return;
    // menuTable_ is set before the popup, and popup() does not wait, so the value stays until the
    // next table menu opens.
    menuTable_ = k;
    QMenu* m = role == SetRole::Query ? queryMenu_ : role == SetRole::Source ? sourceMenu_ : resultMenu_;
    // Pending changes are shown first, so the enabled states in the menu are current when it
    // appears.
    w_.showChanges();
    m->popup(globalPos);
}

void WindowActions::openDocumentMenu(int which, const QPoint& globalPos) {
    w_.showChanges();
    documentMenus_[size_t(which)]->popup(globalPos);
}

// This menu has no busy check. Fold actions are not in either group, so only the reconcile
// settings item greys out while busy.
void WindowActions::openConditionMenu(const QPoint& globalPos) { conditionMenu_->popup(globalPos); }

void WindowActions::pasteInto(int k) {
    w_.handle([this, k] {
        // The clipboard is read before the view takes focus, and the text is passed on as UTF-8
        // bytes.
        const QByteArray text = QGuiApplication::clipboard()->text().toUtf8();
        w_.tableSet(SetRole::Query)->view(k)->setFocus();
        w_.commands.paste(ws_, k, std::string_view(text.constData(), text.size()), w_.port());
    });
}

void WindowActions::copyFrom(SetRole role, int k) {
    w_.handle([this, role, k] {
        // Result tables are copied through the commands object, query and source tables through
        // editing::copySelection. When no text comes back, the clipboard is left as it was.
        const std::optional<std::string> text = role == SetRole::Result ? w_.commands.copySelection(ws_, k)
                                                                        : editing::copySelection(ws_, role, k);
        if (text) QGuiApplication::clipboard()->setText(q(*text));
    });
}

void WindowActions::apply(const ViewChanges& c, bool busy) {
    // Only the parts flagged in c are brought up to date; the rest of the actions are left
    // untouched.
    if (c.has(ViewPart::KeyFolds))
        for (int i = 0; i < kNormalisationCount; ++i)
            foldActions_[size_t(i)]->setChecked(normalisationFlag(ws_.keyNormalisation, i));
    if (c.has(ViewPart::Busy)) {
        for (QAction* a : tableActions_) a->setEnabled(!busy);
        for (QAction* a : documentActions_) a->setEnabled(!busy);
        reconcileOptions_->setEnabled(!busy);
    }
}

}  // namespace corrivo::shell
