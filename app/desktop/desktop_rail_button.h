#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>

// One button of the navigation rail: a glyph (or a view such as the avatar) with an optional label under
// it, a selected state, a count badge and a value for screen readers. Screen readers see it as one node
// (name, selected state, value); what lies inside it is not exposed separately.
class DesktopRailButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kLabelledWidth = 58;
    // The least height of a labelled button; a label enlarged by the font-size offset makes it taller.
    static constexpr int kLabelledHeight = 54;
    static constexpr int kPlainSide = 46;
    static constexpr int kIconSize = 23;
    static constexpr int kRadius = 12;

    // `showLabel`: the label is drawn under the icon (it is the tooltip either way).
    DesktopRailButton(const QString &label, bool showLabel, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);

    // An SVG glyph (a resource path) tinted with the button's foreground colour.
    void setGlyph(const QString &resourcePath);
    // A view shown in place of the glyph (the avatar). The button takes it; it receives no input.
    void setIconView(QWidget *view);
    QWidget *iconView() const { return m_iconView; }

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // No badge below 1. The badge is made anew only when the count changes.
    int badgeCount() const { return m_badgeCount; }
    void setBadgeCount(int count);
    QWidget *badge() const { return m_badge; }

    // What a screen reader speaks as the button's value; empty for none.
    QString spokenValue() const { return m_spokenValue; }
    void setSpokenValue(const QString &value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The colours of the two states (also used by tests and screenshots to tell them apart).
    static QColor selectedFill();
    static QColor selectedForeground();
    static QColor foreground();
    static QColor hoverFill();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRect iconRect() const;
    void placeChildren();

    QString m_label;
    bool m_showLabel;
    QString m_glyph;
    QPointer<QWidget> m_iconView;
    bool m_selected = false;
    int m_badgeCount = 0;
    QPointer<QWidget> m_badge;
    QString m_spokenValue;
};
