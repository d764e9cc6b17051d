// SPDX-License-Identifier: GPL-3.0-or-later
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

// Loads one translator per catalogue, Qt's two before the application's; Qt searches the latest
// installed first, so the application's texts win.
Q_LOGGING_CATEGORY(lcTranslations, "vantory.translations")

namespace {

void install(QCoreApplication &application, const QString &name, const QString &folder)
{
    // Installing does not transfer ownership, so the application object is the parent and keeps
    // the translator alive.
    auto *translator = new QTranslator(&application);
    // For a German system this tries names such as qtbase_de_DE.qm, then qtbase_de.qm.
    if (translator->load(QLocale(), name, QStringLiteral("_"), folder)) {
        QCoreApplication::installTranslator(translator);
        qCDebug(lcTranslations) << "loaded" << translator->filePath();
    } else {
        delete translator;
    }
}

} // namespace

void installTranslations(QCoreApplication &application)
{
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Qt's standard dialogs and the player's messages.
    install(application, QStringLiteral("qtbase"), qtFolder);
    install(application, QStringLiteral("qtmultimedia"), qtFolder);
    // Unset and empty both read as empty here, and both select the built-in folder.
    const QString own = qEnvironmentVariable("VANTORY_TRANSLATIONS");
    install(application, QStringLiteral("vantory"), own.isEmpty() ? QStringLiteral(":/i18n") : own);
}
