// Ctrl+Enter sends the chat input; every other Enter is the input's, and so is Enter during a composition.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextEdit>

#include "app/views/chat/widget/chat_send_shortcut.h"

namespace chat_send_shortcut_test {

namespace {

struct KeyCase {
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool sends;
};

class ChatSendShortcutKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ChatSendShortcutKeys, SendOnlyOnCtrlEnterAndLeaveEverythingElseToTheInput)
{
    const KeyCase &c = GetParam();
    QTextEdit input;
    input.setPlainText(QStringLiteral("你好"));
    input.moveCursor(QTextCursor::End);
    int sent = 0;
    ChatSendShortcut shortcut(&input, [&] { ++sent; });
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
    QCoreApplication::sendEvent(&input, &press);
    EXPECT_EQ(sent, c.sends ? 1 : 0);
    // The text gets a line break exactly when the key was the input's and nothing modified it besides
    // (Enter, Shift+Enter); a sent message changes nothing in the field.
    const bool lineBreak = !c.sends && (c.modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
    EXPECT_EQ(input.toPlainText().contains(QLatin1Char('\n')), lineBreak)
        << input.toPlainText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChatSendShortcutKeys,
    ::testing::Values(
        KeyCase{"CtrlEnter", Qt::Key_Return, Qt::ControlModifier, true},
        KeyCase{"CtrlKeypadEnter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, true},
        KeyCase{"Enter", Qt::Key_Return, Qt::NoModifier, false},
        KeyCase{"ShiftEnter", Qt::Key_Return, Qt::ShiftModifier, false},
        KeyCase{"CtrlShiftEnter", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, false},
        KeyCase{"CtrlAltEnter", Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier, false},
        KeyCase{"CtrlMetaEnter", Qt::Key_Return, Qt::ControlModifier | Qt::MetaModifier, false},
        KeyCase{"CtrlA", Qt::Key_A, Qt::ControlModifier, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ChatSendShortcut, CtrlEnterDuringACompositionBelongsToTheInputMethod)
{
    QTextEdit input;
    int sent = 0;
    ChatSendShortcut shortcut(&input, [&] { ++sent; });
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QCoreApplication::sendEvent(&input, &composing);
    EXPECT_TRUE(shortcut.isComposing());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::sendEvent(&input, &press);
    EXPECT_EQ(sent, 0);
    // The composition is committed: Ctrl+Enter sends again.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QCoreApplication::sendEvent(&input, &commit);
    EXPECT_FALSE(shortcut.isComposing());
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::sendEvent(&input, &again);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(input.toPlainText(), QStringLiteral("你"));
}

} // namespace

} // namespace chat_send_shortcut_test
