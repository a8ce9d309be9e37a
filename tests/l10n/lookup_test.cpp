// Loading a locale, the lookup with its fallback, and the accessors of S.
#include "l10n_test_support.h"

#include "app/generated/app_localization_delegate.h"
#include "app/generated/catalogue_tables.h"
#include "app/generated/message_lookup.h"
#include "app/generated/messages_all.h"

#include <QWidget>

#include <string>
#include <vector>

namespace lookup_test {

// With no lookup service each accessor answers with the default it carries itself. These defaults
// are in mixed languages, some English and some Chinese, so the language of a text does not tell
// which locale is loaded.
TEST_F(L10nLookup, LookupBeforeAnyLoadGivesTheDefault)
{
    S s;
    EXPECT_FALSE(Intl::initialized());
    EXPECT_EQ(s.cancel(), QStringLiteral("Cancel"));
    // This default differs from the zh catalogue, which has 请选择聊天, so the two texts tell the
    // default path from the catalogue path.
    EXPECT_EQ(s.contact_select_chat_tip(), QStringLiteral("请选择选择聊天"));
    EXPECT_EQ(s.permissions_location_scan_tip(),
              QStringLiteral("定位权限申请:用于获取用户位置信息或查找附近"));
    EXPECT_EQ(s.set_font_tip_1(), QStringLiteral("Font Preview Size "));
    // Defaults with arguments are filled in as well, so callers need not wait for a load.
    EXPECT_EQ(s.circle_desc_cont(QStringLiteral("12"), QStringLiteral("34")),
              QStringLiteral("关注12  帖子34"));
    EXPECT_EQ(s.contact_group_operate_admin_limit(2), QStringLiteral("还可以设置2名管理员"));
    EXPECT_EQ(Intl::message(QStringLiteral("d"), QStringLiteral("cancel"), {}), QStringLiteral("d"));
}

TEST_F(L10nLookup, EachLocaleLoadsItsCatalogue)
{
    struct Case {
        ToolkitLocale locale;
        const char *currentName;
        const char *registered;
        const char *cancel;
        const char *setName;
    };
    // The registered name is that of the catalogue, not of the locale: zh_CN is served by "zh" and
    // en_US by "en", while zh_TW has a catalogue under its full name.
    const Case cases[] = {
        {locale("zh", QStringLiteral("CN")), "zh_CN", "zh", "取消", "设置"},
        {locale("zh", QStringLiteral("TW")), "zh_TW", "zh_TW", "取消", "設定"},
        {locale("en", QStringLiteral("US")), "en_US", "en", "Cancel", "setting"},
    };
    for (const Case &c : cases) {
        // Without the reset, a registration left by an earlier row could satisfy the isRegistered
        // check below.
        Intl::resetForTesting();
        S *s = S::load(c.locale);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(S::current(), s);
        EXPECT_EQ(Intl::currentLocale(), QString::fromLatin1(c.currentName));
        EXPECT_TRUE(Intl::isRegistered(QString::fromLatin1(c.registered))) << c.currentName;
        EXPECT_EQ(s->cancel(), QString::fromUtf8(c.cancel)) << c.currentName;
        EXPECT_EQ(s->set_name(), QString::fromUtf8(c.setName)) << c.currentName;
    }
}

TEST_F(L10nLookup, TheKeyZhLacksFallsBackToTheCallersDefault)
{
    const QString key = QStringLiteral("my_info_account");
    loadZh();
    // The zh catalogue lacks this key, and the lookup does not try another catalogue: the caller's
    // text comes back although zh_TW and en both have the key.
    EXPECT_EQ(Intl::message(QStringLiteral("fallback"), key, {}), QStringLiteral("fallback"));
    loadTw();
    EXPECT_EQ(Intl::message(QStringLiteral("fallback"), key, {}), QStringLiteral("賬號"));
    loadEn();
    // The en catalogue holds Chinese text for this key, so a Chinese answer under en_US is its own
    // entry and not a fallback to zh.
    EXPECT_EQ(Intl::message(QStringLiteral("fallback"), key, {}), QStringLiteral("账号"));
    EXPECT_EQ(Intl::message(QStringLiteral("fallback"), QStringLiteral("no_such_key"), {}),
              QStringLiteral("fallback"));
}

TEST_F(L10nLookup, AccessorsWithArgumentsInEveryLocale)
{
    // The same S is used through the loads of zh_TW and en below. Accessors answer for the current
    // locale, not for the one their S was loaded with.
    S *s = loadZh();
    EXPECT_EQ(s->circle_desc_cont(QStringLiteral("12"), QStringLiteral("34")),
              QStringLiteral("关注12  帖子34"));
    EXPECT_EQ(s->long_click_msg_forward_title(QStringLiteral("A"), QStringLiteral("B")),
              QStringLiteral("A和B的聊天记录"));
    EXPECT_EQ(s->live_people(0), QStringLiteral("0人"));
    EXPECT_EQ(s->live_people(-3), QStringLiteral("-3人"));
    // This number is 2^53 + 1, which a double cannot hold; it would come out ending in 992. The
    // value must therefore stay an integer all the way, and it is written without group
    // separators.
    EXPECT_EQ(s->live_end_live_tip_9(9007199254740993LL), QStringLiteral("本场累计观看人数9007199254740993"));
    EXPECT_EQ(s->contact_select_chat_tip(), QStringLiteral("请选择聊天"));
    // A null string is inserted as nothing and the text around it stays.
    EXPECT_EQ(s->general_apply_group(QString()), QStringLiteral("[条进群申请]"));

    loadTw();
    EXPECT_EQ(s->contact_group_operate_admin_limit(2), QStringLiteral("還可以設置2名管理員"));
    EXPECT_EQ(s->long_click_msg_forward_title(QStringLiteral("A"), QStringLiteral("B")),
              QStringLiteral("A和B的聊天記錄"));
    // This text is in simplified characters under zh_TW too, unlike its neighbours, so it cannot
    // serve to tell the two locales apart.
    EXPECT_EQ(s->circle_desc_cont(QStringLiteral("3"), QStringLiteral("5")), QStringLiteral("关注3  帖子5"));
    EXPECT_EQ(s->dynamics_note_comment_count(10), QStringLiteral("共10條評論"));

    loadEn();
    EXPECT_EQ(s->circle_desc_cont(QStringLiteral("12"), QStringLiteral("34")),
              QStringLiteral("关注12  帖子34"));
    // Some texts are Chinese under en_US as well; changing them to English would break these
    // expectations.
    EXPECT_EQ(s->contact_group_operate_admin_limit(2), QStringLiteral("还可以设置2名管理员"));
    EXPECT_EQ(s->z_send_red_tip_16(QStringLiteral("小明")), QStringLiteral("小明发出的红包"));
}

TEST_F(L10nLookup, ArgumentsAreInsertedVerbatim)
{
    // Names that look like placeholders or format directives must not be substituted again.
    const QString first = QStringLiteral("{2}%1");
    const QString second = QStringLiteral("%2{1}\n{x}");
    // Joined by hand, without any formatting call. Inserting the arguments one after the other
    // would go wrong: the {2} inside the first would be replaced by the second.
    const QString expected = first + QStringLiteral("和") + second + QStringLiteral("的聊天记录");
    // This has to run before loadZh, since after a load the catalogue would answer and the default
    // path would go untested.
    EXPECT_EQ(S().long_click_msg_forward_title(first, second), expected); // default path
    S *s = loadZh();
    EXPECT_EQ(s->long_click_msg_forward_title(first, second), expected); // catalogue path
    EXPECT_EQ(s->contact_add_black_tip(QStringLiteral("%1")), QStringLiteral("确定拉黑%1吗？"));
    EXPECT_EQ(s->voice_live_tip_1(QStringLiteral("{1}")), QStringLiteral("{1}的聊天室"));
}

// A catalogue of its own: keys in ascending order, texts with placeholders where they may
// and may not be.
TEST(L10nMessageLookup, FindsEveryKeyAndJoinsTextsAndArguments)
{
    struct Row {
        const char *key;
        const char16_t *text;
        int arguments;
    };
    // The argument count is the highest placeholder number, not the number of placeholders: {1}
    // twice counts as 1. The braces in d_braces count as 0, because {3}, {x} and the unclosed {1
    // are plain text.
    const Row rows[] = {
        {"a_fixed", u"固定文字", 0}, {"b_one", u"你好{1}！", 1},   {"b_one_twice", u"{1}和{1}", 1},
        {"c_two", u"{2}给{1}", 2},   {"d_braces", u"{3}{x}{1", 0}, {"e_empty", u"", 0},
        {"f_only", u"{1}", 1},       {"z_last", u"结尾{", 0},
    };
    // Laid out as the build lays out a catalogue: the keys in one array and the texts in another,
    // each ending in a zero.
    std::string keys;
    std::u16string texts;
    std::vector<CatalogueEntry> entries;
    for (const Row &row : rows) {
        // The size before appending is the offset of this row's key. "a_fixed" takes 7 characters
        // and a zero, so "b_one" starts at 8; the texts work the same way, so the second text
        // starts at 5 after four characters and a zero.
        const int key = int(keys.size());
        keys.append(row.key).push_back('\0');
        const int text = int(texts.size());
        texts.append(row.text).push_back(u'\0');
        // The length is in UTF-16 units and leaves out the closing zero.
        entries.push_back({key, text, int(std::char_traits<char16_t>::length(row.text)), row.arguments});
    }
    // Holds bare pointers into the three containers, so it is built only after the loop, as
    // appending may move their storage. The containers must stay unchanged for as long as the
    // lookup is used.
    const CatalogueData data{keys.data(), texts.data(), entries.data(), int(entries.size())};
    const MessageLookup lookup(QStringLiteral("fixture"), data);
    EXPECT_EQ(lookup.size(), 8);
    EXPECT_EQ(lookup.keys().size(), 8);
    EXPECT_EQ(lookup.keys().front(), QStringLiteral("a_fixed"));
    EXPECT_EQ(lookup.keys().back(), QStringLiteral("z_last"));

    // The second argument looks like a placeholder itself. In c_two, "{2}给{1}" must become
    // "{2}给甲", with the inserted {2} left alone.
    const QStringList ab{QStringLiteral("甲"), QStringLiteral("{2}")};
    struct Case {
        const char *key;
        int arguments;
        QStringList args;
        QString expected;
    };
    // Arguments that are missing count as empty and surplus ones are ignored: "你好{1}！" without
    // arguments gives "你好！", and "{2}给{1}" with only the first gives "给甲".
    const Case cases[] = {
        {"a_fixed", 0, ab, QStringLiteral("固定文字")},
        {"b_one", 1, ab, QStringLiteral("你好甲！")},
        {"b_one", 1, {}, QStringLiteral("你好！")},
        {"b_one_twice", 1, ab, QStringLiteral("甲和甲")},
        {"c_two", 2, ab, QStringLiteral("{2}给甲")},
        {"c_two", 2, {QStringLiteral("甲")}, QStringLiteral("给甲")},
        {"d_braces", 0, ab, QStringLiteral("{3}{x}{1")},
        {"e_empty", 0, ab, QString()},
        {"f_only", 1, ab, QStringLiteral("甲")},
        {"z_last", 0, ab, QStringLiteral("结尾{")},
    };
    for (const Case &c : cases) {
        const MessageLookup::Message *m = lookup.find(QString::fromLatin1(c.key));
        ASSERT_NE(m, nullptr) << c.key;
        EXPECT_EQ(m->argumentCount(), c.arguments) << c.key;
        EXPECT_EQ(m->apply(c.args), c.expected) << c.key;
    }
    // Near misses on purpose: a null key, a prefix of a key, a key with one character too many,
    // one differing in its last letter, one sorting after the last key, one outside Latin-1 and
    // one in the wrong case.
    for (const QString &absent :
         {QString(), QStringLiteral("a"), QStringLiteral("a_fixed_"), QStringLiteral("b_onf"),
          QStringLiteral("zz"), QStringLiteral("固定文字"), QStringLiteral("A_FIXED")}) {
        EXPECT_EQ(lookup.find(absent), nullptr) << absent.toStdString();
    }
}

// The build writes each text's length and the placeholders it holds next to it; they must
// be what the text says, by the lookup's rule (only {1} and {2} insert an argument).
TEST(L10nMessageLookup, TheTablesRecordEachTextsLengthAndArguments)
{
    // Counts the texts that take arguments over all three tables. The check after the loop fails
    // if there are none, so empty tables or counts that are all zero cannot pass unnoticed.
    int functions = 0;
    for (const CatalogueData *data :
         {&catalogue_tables::zh, &catalogue_tables::zh_TW, &catalogue_tables::en}) {
        for (int i = 0; i < data->count; ++i) {
            const CatalogueEntry &e = data->entries[i];
            // Given no length, fromUtf16 reads up to the closing zero, so the size compared below
            // does not depend on the recorded length it is meant to confirm.
            const QString text = QString::fromUtf16(data->text(i));
            EXPECT_EQ(e.length, text.size()) << i;
            // {2} is tested first because a text holding both placeholders needs two arguments;
            // testing {1} first would count it as one.
            const int arguments = text.contains(QLatin1String("{2}"))   ? 2
                                  : text.contains(QLatin1String("{1}")) ? 1
                                                                        : 0;
            EXPECT_EQ(e.arguments, arguments) << data->key(i);
            functions += e.arguments > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(functions, 0);
}

TEST(L10nMessageLookup, EveryKeyOfTheBuiltInCataloguesIsFound)
{
    for (const MessageLookup *c : {&MessageLookup::zh(), &MessageLookup::zh_TW(), &MessageLookup::en()}) {
        const QStringList keys = c->keys();
        ASSERT_EQ(keys.size(), c->size());
        for (const QString &key : keys) {
            // A copy of the key, so that nothing can match by its address.
            const QString copy(key.constData(), key.size());
            const MessageLookup::Message *m = c->find(copy);
            ASSERT_NE(m, nullptr) << key.toStdString();
            // Both calls must give the very same object, so a message keeps its identity between
            // lookups.
            EXPECT_EQ(m, c->find(key));
        }
    }
}

TEST_F(L10nLookup, AnEarlierSFollowsTheNewLocale)
{
    // An S holds no texts of one language: after the switch to zh_TW the earlier object answers in
    // traditional characters too. Code may keep its pointer, but S::current() is then the newer
    // object.
    S *kept = loadZh();
    EXPECT_EQ(kept->set_name(), QStringLiteral("设置"));
    S *fresh = loadTw();
    EXPECT_NE(kept, fresh);
    EXPECT_EQ(kept->set_name(), QStringLiteral("設定"));
    EXPECT_EQ(S::current(), fresh);
}

TEST_F(L10nLookup, SwitchingBackAndForthBuildsEachCatalogueOnceAndKeepsRegistrations)
{
    loadTw();
    loadZh();
    loadTw();
    // Three loads involve two catalogues, and the second load of zh_TW must reuse the one already
    // built.
    EXPECT_EQ(MessageLookup::timesBuilt(QStringLiteral("zh")), 1);
    EXPECT_EQ(MessageLookup::timesBuilt(QStringLiteral("zh_TW")), 1);
    // Loading zh_TW last does not remove zh; both stay registered, and the current locale decides
    // which one answers.
    EXPECT_TRUE(Intl::isRegistered(QStringLiteral("zh")));
    EXPECT_TRUE(Intl::isRegistered(QStringLiteral("zh_TW")));
    EXPECT_EQ(S::current()->set_name(), QStringLiteral("設定"));
    loadZh();
    EXPECT_EQ(S::current()->set_name(), QStringLiteral("设置"));
}

TEST_F(L10nLookup, NamesAnsweredThroughTheirShortOrCanonicalForm)
{
    struct Case {
        ToolkitLocale locale;
        const char *name;
        const char *setName;
    };
    // A name is first put into canonical form, then looked up whole, then by its language. "zh-tw"
    // becomes zh_TW and finds that catalogue. zh_HK and zh_Hant_TW have none under their full
    // names and get zh, so the latter shows simplified text despite its script.
    const Case cases[] = {
        {locale("zh", QStringLiteral("HK")), "zh_HK", "设置"},
        {locale("zh", QStringLiteral("TW"), QStringLiteral("Hant")), "zh_Hant_TW", "设置"},
        {locale("zh-tw"), "zh_TW", "設定"},
        {locale("en", QString()), "en", "setting"}, // an empty country gives the language alone
        {locale("en"), "en", "setting"},
    };
    for (const Case &c : cases) {
        Intl::resetForTesting();
        S::load(c.locale);
        EXPECT_EQ(Intl::currentLocale(), QString::fromLatin1(c.name));
        EXPECT_EQ(S::current()->set_name(), QString::fromUtf8(c.setName)) << c.name;
    }
}

TEST_F(L10nLookup, NoFittingCatalogueLeavesTheDefaults)
{
    // With no catalogue for fr_FR or fr the call reports false and does not set up the lookup
    // service either.
    EXPECT_FALSE(messages_all::initializeMessages(QStringLiteral("fr_FR")));
    EXPECT_FALSE(Intl::initialized());
    loadZh();
    // S::load switches the current locale even when no catalogue fits. The zh catalogue loaded
    // just before must not answer for it: cancel gives its default "Cancel" and not 取消.
    S *s = S::load(locale("fr", QStringLiteral("FR")));
    EXPECT_EQ(Intl::currentLocale(), QStringLiteral("fr_FR"));
    EXPECT_EQ(s->cancel(), QStringLiteral("Cancel"));
    EXPECT_EQ(s->set_name(), QStringLiteral("setting"));
    EXPECT_EQ(s->live_people(4), QStringLiteral("4人"));
}

TEST_F(L10nLookup, RegisteringANameForgetsAnEarlierMiss)
{
    // Sets up the service with no catalogue registered, a state S::load does not leave for zh_TW,
    // so that the first lookup misses.
    Intl::initialize();
    Intl::setCurrentLocale(QStringLiteral("zh_TW"));
    EXPECT_EQ(S().set_name(), QStringLiteral("setting")); // nothing registered yet: cached as a miss
    ASSERT_TRUE(messages_all::initializeMessages(QStringLiteral("zh_TW")));
    // Each check uses a new S, so the remembered miss lies outside it. If registering did not
    // clear that miss, this would still give "setting".
    EXPECT_EQ(S().set_name(), QStringLiteral("設定"));
}

TEST_F(L10nLookup, LocaleNameVerification)
{
    struct Case {
        const char *in;
        const char *canonical;
        const char *shortName;
    };
    // The canonical form turns hyphens into underscores and the country into capitals but leaves
    // the language's case alone, so "ZH_tw" becomes "ZH_TW". The short form does lower the
    // language, giving "zh".
    const Case cases[] = {
        {"zh-tw", "zh_TW", "zh"},           {"zh_CN", "zh_CN", "zh"},    {"en_US", "en_US", "en"},
        {"zh_Hant_TW", "zh_Hant_TW", "zh"}, {"fil-ph", "fil_PH", "fil"}, {"zh", "zh", "zh"},
        {"ZH_tw", "ZH_TW", "zh"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Intl::canonicalizedLocale(QString::fromLatin1(c.in)), QString::fromLatin1(c.canonical))
            << c.in;
        EXPECT_EQ(Intl::shortLocale(QString::fromLatin1(c.in)), QString::fromLatin1(c.shortName)) << c.in;
    }
    // The exact search minds the case, so a name must be in canonical form before it gets here.
    EXPECT_EQ(messages_all::_findExact(QStringLiteral("zh_tw")), nullptr);
    EXPECT_EQ(messages_all::_findExact(QStringLiteral("zh_TW")), &MessageLookup::zh_TW());
    EXPECT_FALSE(messages_all::_messagesExistFor(QStringLiteral("ja")));
    // Here the language alone is tried after the full name: zh_HK ends at the zh catalogue, while
    // ja_JP finds nothing under either.
    EXPECT_EQ(messages_all::_findGeneratedMessagesFor(QStringLiteral("zh_HK")), &MessageLookup::zh());
    EXPECT_EQ(messages_all::_findGeneratedMessagesFor(QStringLiteral("ja_JP")), nullptr);
}

TEST_F(L10nLookup, DelegateSupportsByLanguageAndLoadsOnlyOnChange)
{
    AppLocalizationDelegate delegate;
    // Only the language counts for support: en_GB and zh_HK are accepted though neither has a
    // catalogue of its own.
    EXPECT_TRUE(delegate.isSupported(locale("en", QStringLiteral("GB"))));
    EXPECT_TRUE(delegate.isSupported(locale("zh", QStringLiteral("HK"))));
    EXPECT_FALSE(delegate.isSupported(locale("ja")));
    EXPECT_FALSE(delegate.shouldReload(AppLocalizationDelegate()));

    S *first = delegate.ensureLoaded(locale("zh", QStringLiteral("CN")));
    // Each real load makes a new S, so getting the same pointer back proves that no load took
    // place.
    EXPECT_EQ(delegate.ensureLoaded(locale("zh", QStringLiteral("CN"))), first); // same locale: no reload
    S *tw = delegate.ensureLoaded(locale("zh", QStringLiteral("TW")));
    EXPECT_NE(tw, first);
    // Unlike a direct S::load, the delegate leaves the current locale alone when the language is
    // not supported and returns the S it already had.
    EXPECT_EQ(delegate.ensureLoaded(locale("ja", QStringLiteral("JP"))), tw); // unsupported: nothing loads
    EXPECT_EQ(Intl::currentLocale(), QStringLiteral("zh_TW"));
}

TEST_F(L10nLookup, ScopeLookupWalksUpTheWidgetTree)
{
    S *s = loadZh();
    QWidget root;
    auto *child = new QWidget(&root);
    auto *grandChild = new QWidget(child);
    // A loaded S is not enough: without a scope on the widget or one of its parents, maybeOf gives
    // null and does not fall back to S::current().
    EXPECT_EQ(S::maybeOf(grandChild), nullptr);
    S::setScope(&root, s);
    // The scope is set on the root only, so the search has to climb two parents to find it.
    EXPECT_EQ(S::maybeOf(grandChild), s);
    EXPECT_EQ(S::of(child), s);
    // Setting null takes the scope away again, and the widgets below go back to finding none.
    S::setScope(&root, nullptr);
    EXPECT_EQ(S::maybeOf(grandChild), nullptr);
}

TEST_F(L10nLookup, CurrentBeforeTheFirstLoadGivesDefaults)
{
    // Other suites of this process may have loaded already; the fresh state here has no service.
    S *s = S::current();
    // Callers may use S::current() before any load: it gives an object and not null, and its
    // accessors answer with their defaults, arguments included.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->cancel(), QStringLiteral("Cancel"));
    EXPECT_EQ(s->live_people(2), QStringLiteral("2人"));
}

} // namespace lookup_test
