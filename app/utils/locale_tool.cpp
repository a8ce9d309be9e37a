/*
 * Maps three language codes to locales and keeps the stored preference apart from the live one:
 * setLanguage only starts a save through SpUtil, setLocale only changes memory and emits, and
 * applyStoredLanguage joins the two by awaiting the stored code before it sets the locale.
 */
#include "app/utils/locale_tool.h"

#include "app/utils/detached_task.h"
#include "app/utils/sp_util.h"
#include "engine/process_state.h"

LocaleTool::LocaleTool(QObject *parent)
    : QObject(parent), m_locale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}
{
}

LocaleTool &LocaleTool::instance()
{
    // Being static, the pointer can be used by the captureless reset lambda below.
    static LocaleTool *tool = new LocaleTool();
    // Back to zh_CN, without telling anyone: the listeners of a test are gone with it.
    static const bool reset = process_state::registerReset("LocaleTool", [] {
        tool->m_locale = ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")};
    });
    (void)reset;
    return *tool;
}

void LocaleTool::setLocale(const QString &code)
{
    if (code == u"zh") {
        m_locale = ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")};
    }
    if (code == u"zh_TW") {
        m_locale = ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")};
    }
    if (code == u"en") {
        m_locale = ToolkitLocale{QStringLiteral("en"), std::nullopt, QStringLiteral("US")};
    }
    emit changed();
}

void LocaleTool::setLanguage(const QString &code)
{
    // This method is no coroutine, so its caller can neither await the save nor learn whether it
    // succeeded.
    startDetached(SpUtil::saveLanguageType(code), "LocaleTool::setLanguage");
}

QCoro::Task<QString> LocaleTool::storedLanguage()
{
    co_return co_await SpUtil::getLanguageType();
}

QCoro::Task<void> LocaleTool::applyStoredLanguage()
{
    const QString code = co_await storedLanguage();
    setLocale(code);
}
