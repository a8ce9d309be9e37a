#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class DesktopLoginLayout;
class Navigator;
class PillButton;
class QLabel;
class QVBoxLayout;

// What every login-area form starts with, for the pages that lay out their own column.
namespace auth_form_parts {

// The back button at the column's top: hidden until the page can go back, keeping its room meanwhile so
// the form does not move.
QWidget *backButton(const QString &objectName, QWidget *parent);
// The bold 28-pixel title and the grey 14-pixel subtitle under it.
QLabel *title(const QString &text, const QString &objectName, QWidget *parent);
QLabel *subtitle(const QString &text, const QString &objectName, QWidget *parent);
// A blue text that acts on a click, with the hand pointer (the "use password login" link and the like).
QLabel *linkLabel(const QString &text, const QString &objectName, QWidget *parent);
// From a show of `page`: keeps `watched` on the navigator holding the page now (a page can move between
// panes) and runs `update` at once and on every change of that navigator's stack.
void followNavigator(QWidget *page, QPointer<Navigator> &watched, const std::function<void()> &update);

} // namespace auth_form_parts

// The page of a login-area form: a scrolling column on the theme's card colour with, top to bottom, a back
// button (while the navigator has a page below this one to go back to), a bold title, a smaller grey
// subtitle, the page's input rows and its main button (46 high). Pages that belong to the sign-in screens sit
// in the desktop login frame; the others fill their navigator.
class AuthFormPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtonHeight = 46;
    static constexpr int kColumnMaxWidth = 456;

    struct Options {
        bool loginFrame = false; // inside DesktopLoginLayout
        bool backButton = true;  // offered at all (the registration's SMS step has none)
    };

    AuthFormPage(const QString &title, const QString &subtitle, Options options, QWidget *parent = nullptr);

    QString title() const;
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QWidget *backButton() const { return m_back; }
    // The login frame around the form; nullptr for pages outside it.
    DesktopLoginLayout *frame() const { return m_frame; }

protected:
    // Adds `widget` to the column below what is there; `spacingBefore` pixels above it.
    void addToColumn(QWidget *widget, int spacingBefore = 0, Qt::Alignment alignment = {});
    // The main button: full width, 46 high.
    void addMainButton(PillButton *button, int spacingBefore = 28);
    QWidget *columnWidget() const { return m_content; }
    // A blue text that acts on a click, with the hand pointer (the "use password login" link and the like).
    static QLabel *linkLabel(const QString &text, const QString &objectName, QWidget *parent);

    void showEvent(QShowEvent *event) override;

private:
    void updateBackButton();

    Options m_options;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_back = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    DesktopLoginLayout *m_frame = nullptr;
    QPointer<Navigator> m_watched;
};
