/*
 * Keeps at most one Qt translator installed and swaps it when the language changes. apply gets the
 * wanted name from catalogueFor, loads the new catalogue first and only then takes the old one
 * out; the destructor removes the last.
 */
#include "app/toolkit_translations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QTranslator>

ToolkitTranslations::ToolkitTranslations() = default;

ToolkitTranslations::~ToolkitTranslations()
{
    // The owner can outlive the application, and then there is nothing to remove the translator
    // from.
    if (m_translator && QCoreApplication::instance())
        QCoreApplication::removeTranslator(m_translator.get());
}

QString ToolkitTranslations::catalogueFor(const ToolkitLocale &locale)
{
    if (locale.languageCode != QLatin1String("zh"))
        return {};
    // Either mark is enough: zh with script Hant and no country is traditional, while zh with
    // country HK and no script gets the simplified catalogue.
    const bool traditional = locale.countryCode.value_or(QString()) == QLatin1String("TW") ||
                             locale.scriptCode.value_or(QString()) == QLatin1String("Hant");
    return traditional ? QStringLiteral("qtbase_zh_TW") : QStringLiteral("qtbase_zh_CN");
}

bool ToolkitTranslations::apply(const ToolkitLocale &locale)
{
    const QString wanted = catalogueFor(locale);
    if (wanted == m_installed)
        return false;

    std::unique_ptr<QTranslator> next;
    if (!wanted.isEmpty()) {
        next = std::make_unique<QTranslator>();
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!next->load(wanted, folder)) {
            qWarning().noquote() << "Qt's own texts stay in English: no" << wanted << "catalogue in"
                                 << folder;
            next.reset();
        }
    }

    const bool hadOne = m_translator != nullptr;
    // Must come before the move below, which destroys the old translator.
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
    m_translator = std::move(next);
    // A failed load leaves the name empty, so the next call for the same locale tries again.
    m_installed = m_translator ? wanted : QString();
    if (m_translator)
        QCoreApplication::installTranslator(m_translator.get());
    return hadOne || m_translator;
}
