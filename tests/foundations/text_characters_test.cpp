#include <gtest/gtest.h>

#include <QString>

#include "app/utils/text_characters.h"

namespace text_characters_test {

// A character is what the user sees as one: surrogate pairs, modifier sequences, flags and combining marks
// stay whole, for the count and for the cut alike.
TEST(TextCharacters, CountAndCutTakeWhatTheUserSeesAsOne)
{
    struct Case {
        const char *name;
        QString text;
        int count;
        int limit;
        QString cut;
    };
    const Case cases[] = {
        {"latin", QStringLiteral("abcd"), 4, 3, QStringLiteral("abc")},
        {"not longer", QStringLiteral("abc"), 3, 3, QStringLiteral("abc")},
        {"Han", QStringLiteral("小林同学"), 4, 2, QStringLiteral("小林")},
        {"face (a surrogate pair)", QStringLiteral("😀😀😀"), 3, 2, QStringLiteral("😀😀")},
        {"skin tone", QStringLiteral("👍🏽x"), 2, 1, QStringLiteral("👍🏽")},
        {"family joined by ZWJ", QStringLiteral("👨‍👩‍👧x"), 2, 1,
         QStringLiteral("👨‍👩‍👧")},
        {"flag", QStringLiteral("🇨🇳🇯🇵"), 2, 1, QStringLiteral("🇨🇳")},
        {"combining accent", QStringLiteral("e\u0301e\u0301"), 2, 1, QStringLiteral("e\u0301")},
        {"empty", QString(), 0, 0, QString()},
        {"limit zero", QStringLiteral("ab"), 2, 0, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_characters::count(c.text), c.count);
        EXPECT_EQ(text_characters::cut(c.text, c.limit), c.cut);
    }
    // Ten faces are twenty code units and ten characters.
    const QString ten = QStringLiteral("😀").repeated(10);
    ASSERT_EQ(ten.size(), 20);
    EXPECT_EQ(text_characters::count(ten), 10);
}

} // namespace text_characters_test
