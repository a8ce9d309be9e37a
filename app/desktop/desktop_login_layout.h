#pragma once

#include <QWidget>

class DesktopDiagnosticsButton;

// The frame of the login pages. From 800 wide: the brand panel (4 parts of the width) and the form column
// (6 parts, "desktop-login-form"); narrower, the column alone. In the column the page's form is centred,
// at most 456 wide with 12 around it, and fills the height above the diagnostics button, which sits 10
// above the bottom. The form is the page's own scrollable view, so a short window scrolls the form while
// the button stays in place.
class DesktopLoginLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBrandMinWidth = 800;
    static constexpr int kFormMaxWidth = 456;
    static constexpr int kFormMargin = 12;
    static constexpr int kButtonBottom = 10;

    // Takes `form` over.
    explicit DesktopLoginLayout(QWidget *form, QWidget *parent = nullptr);

    // The usual form: `content` in a scroll view with desktop scrolling (DesktopScrollRegion), laid out at
    // the top and as wide as the view.
    static QWidget *scrollableForm(QWidget *content);

    QWidget *form() const { return m_form; }
    QWidget *brandPanel() const { return m_brand; }
    QWidget *formColumn() const { return m_column; }
    DesktopDiagnosticsButton *diagnosticsButton() const { return m_button; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutColumn();

    QWidget *m_form = nullptr;
    QWidget *m_brand = nullptr;
    QWidget *m_column = nullptr;
    DesktopDiagnosticsButton *m_button = nullptr;
};
