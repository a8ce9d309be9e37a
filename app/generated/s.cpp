// The hand-written part of S; the accessors are generated (l10n/s_accessors.cpp).
#include "l10n/s.h"

#include "app/generated/intl.h"
#include "app/generated/messages_all.h"
#include "app/generated/toolkit_locale.h"
#include "engine/process_state.h"

#include <QLocale>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

constexpr const char *kScopeProperty = "_telvi_l10n_scope";

S *&currentS()
{
    static S *s = nullptr;
    return s;
}

// Every S ever made stays valid: a screen may keep one from before a locale switch.
std::vector<std::unique_ptr<S>> &allS()
{
    static std::vector<std::unique_ptr<S>> list;
    return list;
}

// Nothing loaded and the system's number and date formats again. The S objects made so far stay valid
// (a widget may still hold one).
PROCESS_STATE_RESET("S", [] {
    currentS() = nullptr;
    QLocale::setDefault(QLocale::system());
});

QString localeNameOf(const ToolkitLocale &locale)
{
    if (locale.countryCode && locale.countryCode->isEmpty()) {
        return Intl::canonicalizedLocale(locale.languageCode);
    }
    return Intl::canonicalizedLocale(locale.toString());
}

} // namespace

S *S::load(const ToolkitLocale &locale)
{
    const QString name = localeNameOf(locale);
    messages_all::initializeMessages(name);
    // The name asked for, not the catalogue found, becomes current (zh_CN stays zh_CN).
    Intl::setCurrentLocale(name);
    // Date and number formatting that names no locale follows the same name.
    QLocale::setDefault(QLocale(name));
    allS().push_back(std::make_unique<S>());
    currentS() = allS().back().get();
    return currentS();
}

S *S::current()
{
    // Before the first load there is no catalogue to answer; an S then gives the accessors'
    // default texts rather than handing out a null object.
    static S beforeFirstLoad;
    return currentS() ? currentS() : &beforeFirstLoad;
}

S *S::maybeOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant held = w->property(kScopeProperty);
        if (held.isValid()) {
            return reinterpret_cast<S *>(held.value<quintptr>());
        }
    }
    return nullptr;
}

S *S::of(const QWidget *widget)
{
    S *s = maybeOf(widget);
    Q_ASSERT_X(s, "S::of", "no localisation scope above the widget");
    return s;
}

void S::setScope(QWidget *scope, S *s)
{
    if (!scope) {
        return;
    }
    scope->setProperty(kScopeProperty, s ? QVariant::fromValue(reinterpret_cast<quintptr>(s)) : QVariant());
}
