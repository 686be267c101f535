// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/Controls.h"

#include <QPalette>

#include "shell/QtPort.h"

namespace corrivo::shell::controls {

// Labels made here draw no background of their own, so the group box or window behind them shows
// through around the text.
QLabel* label(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h) {
    auto* l = place(new QLabel(QString::fromUtf8(text), parent), name, x, y, w, h);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

// The pointing-hand cursor marks the label as clickable; what a click does is up to ClickLabel and
// whoever connects to it.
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
    // Rgb packs the colour as 0xRRGGBB: for 0x3366CC the shifts give red 0x33, green 0x66 and blue
    // 0xCC.
    const QColor colour((c.value >> 16) & 0xFF, (c.value >> 8) & 0xFF, c.value & 0xFF);
    // When the text already has this colour the palette is left alone, so an unchanged label is
    // not given a new palette.
    if (l->palette().color(QPalette::Active, QPalette::WindowText) == colour) return;
    QPalette p = l->palette();
    p.setColor(QPalette::Active, QPalette::WindowText, colour);
    // Both the Active and Inactive groups get the colour, so the text keeps it while the window is
    // not focused.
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
        // An empty caption in the model never clears the box's text; the caption it already shows
        // stays.
        if (!model.caption.empty() && box->text() != caption) box->setText(caption);
    }
    if (box->isChecked() != model.checked) box->setChecked(model.checked);
    box->setEnabled(model.enabled);
}

void setEdit(QLineEdit* edit, const EditBox& model) {
    const QString text = q(model.text);
    // The text is compared first because QLineEdit::setText moves the cursor to the end and drops
    // the undo history even when the text is the same.
    if (edit->text() != text) edit->setText(text);
    edit->setEnabled(model.enabled);
    edit->setReadOnly(model.readOnly);
}

}  // namespace corrivo::shell::controls
