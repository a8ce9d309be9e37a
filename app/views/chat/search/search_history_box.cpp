/*
 * Builds the search field as a row of search icon, frameless line edit and clear button, and
 * splits the line edit's change signals between two jobs. textChanged fires for every change,
 * typed or set by code, and keeps the clear button's visibility in step with the text. textEdited
 * fires for the user's edits alone and goes out as edited(). The clear button empties the field
 * and then emits cleared(), so listeners already find text() empty.
 */
#include "app/views/chat/search/search_history_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

#include "app/styles/f_style.h"
#include "app/styles/painted_icon.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/views/message/index_icons.h"
#include "l10n/s.h"

namespace {

const QColor kBoxHint(0x99, 0x99, 0x99);

// Falls back to the light theme when there is no ThemeManager instance.
const AppTheme &boxTheme()
{
    const ThemeManager *manager = ThemeManager::instance();
    return manager ? manager->currentTheme() : theme_constants::lightTheme();
}

// A grey disc with a white cross: the clear icon.
QIcon clearIcon(int side)
{
    return paintedIcon(side, [](QPainter &p, qreal s) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xB8, 0xB8, 0xB8));
        p.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        // The cross spans the middle 36% of the icon: at s = 18 it runs from 5.76 to 12.24 on both
        // axes.
        const qreal a = s * 0.32;
        const qreal b = s * 0.68;
        p.drawLine(QPointF(a, a), QPointF(b, b));
        p.drawLine(QPointF(a, b), QPointF(b, a));
    });
}

} // namespace

SearchHistoryBox::SearchHistoryBox(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("searchBox"));
    setFixedHeight(kHeight);
    const AppTheme &theme = boxTheme();
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The radius is half of kHeight, which makes the ends semicircles, so the two must change
    // together. The id selector keeps the rule off the child widgets.
    setStyleSheet(QStringLiteral("#searchBox { background: %1; border-radius: 20px; }")
                      .arg(theme.scaffoldBackground.name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(6);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("searchIcon"));
    icon->setPixmap(index_icons::pixmap(index_icons::Glyph::search, 18, kBoxHint, devicePixelRatioF()));
    row->addWidget(icon);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(S::current()->contact_search_content());

    QFont font = m_field->font();
    font.setPixelSize(qRound(FStyle::fontSize14()));
    m_field->setFont(font);
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; color: %1; }").arg(theme.onSurface.name()));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, kBoxHint);
    m_field->setPalette(palette);
    row->addWidget(m_field, 1);

    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("clear"));
    m_clear->setAutoRaise(true);
    m_clear->setIcon(clearIcon(18));
    m_clear->setIconSize(QSize(18, 18));
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    row->addWidget(m_clear);

    connect(m_field, &QLineEdit::textChanged, this, &SearchHistoryBox::syncClear);
    connect(m_field, &QLineEdit::textEdited, this, &SearchHistoryBox::edited);
    // clear() fires textChanged but not textEdited: the button hides through syncClear(), and a
    // click is reported as cleared() without an edited().
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_field->clear();
        emit cleared();
    });
    // No signal has fired yet, so without this call the clear button would show in an empty box.
    syncClear();
}

QString SearchHistoryBox::text() const
{
    return m_field->text();
}

void SearchHistoryBox::setText(const QString &text)
{
    m_field->setText(text);
}

void SearchHistoryBox::syncClear()
{
    m_clear->setVisible(!m_field->text().isEmpty());
}
