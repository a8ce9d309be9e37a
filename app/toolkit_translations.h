#pragma once

#include <QString>

#include <memory>

#include "app/generated/toolkit_locale.h"

class QTranslator;

// Qt's own texts (standard dialog buttons, the text fields' context menus) in the app's language: the
// catalogues Qt ships for simplified and traditional Chinese, installed while the owner lives. English
// needs none (Qt's source texts are English).
class ToolkitTranslations {
public:
    ToolkitTranslations();
    ~ToolkitTranslations();
    ToolkitTranslations(const ToolkitTranslations &) = delete;
    ToolkitTranslations &operator=(const ToolkitTranslations &) = delete;

    // The catalogue a locale uses: "qtbase_zh_TW" for Chinese of Taiwan (or in the traditional script),
    // "qtbase_zh_CN" for any other Chinese, empty for every other language.
    static QString catalogueFor(const ToolkitLocale &locale);

    // Installs the locale's catalogue in place of the one installed before (removes it for a language
    // without one). Answers whether Qt's texts changed. A catalogue that is not installed on the system
    // leaves Qt's texts in English and is reported on the console.
    bool apply(const ToolkitLocale &locale);

    // The catalogue installed now; empty when none is.
    QString installed() const { return m_installed; }

private:
    std::unique_ptr<QTranslator> m_translator;
    QString m_installed;
};
