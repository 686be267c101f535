// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts (file dialogs, standard buttons, the edit boxes' context
// menu) in the user's language: Qt's translation for the locale when Qt has
// one, else Simplified Chinese, the language of the program's own texts.
#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

namespace corrivo::shell {

// Installs qtbase's translation for `locale` into `app` — or, when Qt has
// none for it (English needs none and counts as none), qtbase_zh_CN — from
// `folder` (Qt's translations folder when empty). Returns the file installed,
// or an empty string when neither could be loaded.
QString installQtTranslations(QCoreApplication& app, const QLocale& locale, const QString& folder = {});

}  // namespace corrivo::shell
