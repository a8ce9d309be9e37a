#pragma once

#include <QWidget>

class FNavBar;
class QPushButton;
class SpecialTextField;

// The page under "/publish": a still form with a field for a thought, the place and who is reminded. None of
// its controls stores or sends anything; leaving it drops the text. The working editors are PublishNotes
// and PublishNotesFriend.
class PublishUzone : public QWidget {
    Q_OBJECT
public:
    explicit PublishUzone(QWidget *parent = nullptr);

    FNavBar *navBar() const { return m_navBar; }
    QPushButton *publishButton() const { return m_publish; }
    SpecialTextField *field() const { return m_field; }
    QPushButton *locationRow() const { return m_location; }
    QPushButton *remindRow() const { return m_remind; }

private:
    FNavBar *m_navBar = nullptr;
    QPushButton *m_publish = nullptr;
    SpecialTextField *m_field = nullptr;
    QPushButton *m_location = nullptr;
    QPushButton *m_remind = nullptr;
};
