#pragma once

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "app/components/wheel_picker.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/meeting/meeting_form.h"
#include "tests/meeting_lobby/meeting_lobby_fixture.h"

// Ann's lobby in the desktop detail pane, with the clock fixed at 2026-12-16 10:00; the meeting pages are
// opened from its entries, so a page that closes or is replaced leaves the lobby on top.
namespace meeting_pages_test {

inline const QString kOpenPath = QStringLiteral("io-live/api/voice/chat/room/open");

class MeetingPagesTest : public meeting_lobby_test::LobbyTest {
protected:
    void SetUp() override
    {
        LobbyTest::SetUp();
        as(ann);
        openLobby();
        QGuiApplication::clipboard()->clear();
    }

    // Taps the lobby entry `entry` (1 quick, 2 scheduled, 3 history) and answers the page it opened.
    template <class Page> Page *openEntry(int entry)
    {
        QTest::mouseClick(lobby->entries().at(entry), Qt::LeftButton);
        EXPECT_TRUE(test_wait::until([&] { return topOf<Page>(pane) != nullptr; }));
        test_wait::drain(2);
        return topOf<Page>(pane);
    }
    template <class Sheet> Sheet *sheetOnPane()
    {
        EXPECT_TRUE(test_wait::until([&] { return topOf<Sheet>(pane) != nullptr; }));
        return topOf<Sheet>(pane);
    }
    static void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    static void key(QWidget *widget, Qt::Key k, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(widget, k);
    }
    // Switches the password on and types `text` into its field.
    static void typePassword(meeting_form::PasswordRow *row, const QString &text)
    {
        click(row->passwordSwitch());
        row->field()->insert(text);
    }
    Json openParams() const { return lastParams(kOpenPath); }
    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }
    static bool isStartTimeText(const Json &value)
    {
        static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
        return value.is_string() && form.match(QString::fromStdString(value.get<std::string>())).hasMatch();
    }
};

} // namespace meeting_pages_test
