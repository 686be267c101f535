// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace corrivo::shell {

QString installQtTranslations(QCoreApplication& app, const QLocale& locale, const QString& folder) {
    const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto* translator = new QTranslator(&app);
    // Qt's source texts are English: an English locale gets the program's
    // language like any locale Qt does not translate to.
    const bool english = locale.language() == QLocale::English || locale.language() == QLocale::C;
    bool loaded = !english && translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), dir);
    if (!loaded) loaded = translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                                           QStringLiteral("_"), dir);
    if (!loaded || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return {};
    }
    return translator->filePath();
}

}  // namespace corrivo::shell
