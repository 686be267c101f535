// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers the window's panels share: controls made with their object
// name and design geometry, and the workspace's mirrored fields (Label,
// CheckBox, EditBox) put onto a control without touching what is already so.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <string>

#include "engine/Workspace.h"
#include "shell/ClickLabel.h"

namespace corrivo::shell::controls {

inline QString q(const char* utf8) { return QString::fromUtf8(utf8); }
inline QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

template <class T>
T* place(T* widget, const char* name, int x, int y, int w, int h) {
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h);
ClickLabel* clickLabel(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h);
QGroupBox* group(QWidget* parent, const char* name, int x, int y, int w, int h);

void setColour(QLabel* l, Rgb c);
void setLabel(QLabel* l, const Label& model);
// The caption too when `withCaption` (and the model has one).
void setBox(QCheckBox* box, const CheckBox& model, bool withCaption);
void setEdit(QLineEdit* edit, const EditBox& model);

}  // namespace corrivo::shell::controls
