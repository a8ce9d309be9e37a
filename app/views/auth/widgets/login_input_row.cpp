/*
 * Builds a row from an icon, a frameless line edit and optional controls appended at the right,
 * and tints the SVG icons it shows. The marks only emit signals: clearing the text or switching
 * its visibility is left to the page, which answers an eye tap through setTextHidden. The clear
 * mark follows the field's textChanged, while the eye icon is redrawn from m_hidden.
 */
#include "app/views/auth/widgets/login_input_row.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSvgRenderer>
#include <QToolButton>

// Registers the compiled-in icons once, before the first read. It stands outside the anonymous
// namespace because Q_INIT_RESOURCE cannot be used inside a namespace.
static void initLoginIcons()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Q_INIT_RESOURCE(login_icons);
}

namespace {

const QColor kMarkColor(0x99, 0x99, 0x99);
const QColor kUnderline(0xE6, 0xE8, 0xEC);

} // namespace

// Works by replacing text in the SVG source, so only parts written exactly as "#000000" take the
// colour. A file that cannot be opened gives a null pixmap.
QPixmap LoginInputRow::tintedIcon(const QString &path, const QColor &color, int side, qreal dpr)
{
    initLoginIcons();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    svg.replace("#000000", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    // The pixmap is sized in device pixels: side 22 at a ratio of 2 gives 44 x 44.
    QPixmap pixmap(QSize(side, side) * dpr);
    // A new pixmap's content is undefined, so it is cleared before the drawing.
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
    }
    // Set only after the painting: the renderer then fills all device pixels, and the result is
    // still laid out at `side` logical pixels.
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

LoginInputRow::LoginInputRow(const QString &iconPath, const QColor &iconColor, const QString &hint,
                             QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(kRowHeight);
    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the pixel line where paintEvent draws the
    // underline.
    row->setContentsMargins(2, 0, 2, 1);
    row->setSpacing(12);

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("loginRowIcon"));
    m_icon->setFixedSize(kIconSide, kIconSide);
    m_icon->setPixmap(tintedIcon(iconPath, iconColor, kIconSide, devicePixelRatioF()));
    row->addWidget(m_icon);

    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(hint);
    m_field->setFrame(false);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QFont f = m_field->font();
    f.setPixelSize(16);
    m_field->setFont(f);
    // Hidden text shows as "•" on every platform style.
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit{background:transparent;border:none;lineedit-password-character:8226;}"));
    row->addWidget(m_field, 1);
}

QToolButton *LoginInputRow::makeMark(const QString &name)
{
    auto *mark = new QToolButton(this);
    mark->setObjectName(name);
    mark->setAutoRaise(true);
    mark->setCursor(Qt::PointingHandCursor);
    // A tap on a mark leaves the keyboard focus in the field.
    mark->setFocusPolicy(Qt::NoFocus);
    mark->setIconSize(QSize(kMarkSide, kMarkSide));
    // Four pixels around the icon on each side make a 28 x 28 tap area.
    mark->setFixedSize(kMarkSide + 8, kMarkSide + 8);
    mark->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    // The cast relies on the constructor having installed a QHBoxLayout; marks land behind the
    // field in the order they are added.
    static_cast<QHBoxLayout *>(layout())->addWidget(mark);
    return mark;
}

QToolButton *LoginInputRow::addClearMark()
{
    if (m_clear)
        return m_clear;
    m_clear = makeMark(QStringLiteral("loginRowClear"));
    m_clear->setIcon(QIcon(tintedIcon(QStringLiteral(":/assets/images/login/clear.svg"), kMarkColor,
                                      kMarkSide, devicePixelRatioF())));
    connect(m_clear, &QToolButton::clicked, this, &LoginInputRow::clearRequested);
    connect(m_field, &QLineEdit::textChanged, this, &LoginInputRow::updateClearMark);
    // Sets the first state, since textChanged reports later edits only.
    updateClearMark();
    return m_clear;
}

void LoginInputRow::updateClearMark()
{
    // Hidden but keeping its room, so the field does not jump sideways when the first digit arrives.
    QSizePolicy policy = m_clear->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_clear->setSizePolicy(policy);
    m_clear->setVisible(!m_field->text().isEmpty());
}

void LoginInputRow::addTrailing(QWidget *widget)
{
    widget->setParent(this);
    static_cast<QHBoxLayout *>(layout())->addWidget(widget, 0, Qt::AlignVCenter);
}

QToolButton *LoginInputRow::addEyeMark()
{
    if (m_eye)
        return m_eye;
    m_eye = makeMark(QStringLiteral("loginRowEye"));
    connect(m_eye, &QToolButton::clicked, this, &LoginInputRow::eyeToggled);
    updateEyeIcon();
    return m_eye;
}

// May be called before addEyeMark: the state is kept, and the mark takes its icon from it when it
// is made.
void LoginInputRow::setTextHidden(bool hidden)
{
    m_hidden = hidden;
    m_field->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    updateEyeIcon();
}

void LoginInputRow::updateEyeIcon()
{
    if (!m_eye)
        return;
    const QString path = m_hidden ? QStringLiteral(":/assets/images/login/eye_closed.svg")
                                  : QStringLiteral(":/assets/images/login/eye_open.svg");
    m_eye->setIcon(QIcon(tintedIcon(path, kMarkColor, kMarkSide, devicePixelRatioF())));
    // Exposes the drawn state as a dynamic property, which can be read without comparing pixmaps.
    m_eye->setProperty("crossed", m_hidden);
}

void LoginInputRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), kUnderline);
}
