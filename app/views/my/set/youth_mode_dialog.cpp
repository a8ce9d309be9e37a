/*
 * Assembles a dialog card of fixed width from a title, a content column, an error line and a row
 * of buttons. The constructor lays out the frame, and the add methods then fill it in call order
 * while recording PIN fields and buttons for later lookup. Setting an error changes the height, so
 * the card recomputes its own geometry inside its parent. Closing goes through the navigator found
 * from this widget, which receives the result.
 */
#include "app/views/my/set/youth_mode_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/views/my/set/youth_mode_pin_field.h"

namespace {
constexpr qreal kYouthDialogCornerRadius = 12;
}

YouthModeDialog::YouthModeDialog(const QString &title, QWidget *parent) : QWidget(parent), m_titleText(title)
{
    setObjectName(QStringLiteral("youthModeDialog"));
    // Needed for the rounded corners: paintEvent() fills only the rounded shape, and what lies
    // beneath shows outside it.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(kWidth);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ThemeManager::currentTextColor());
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 16, 12);
    column->setSpacing(14);

    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("youthModeDialogTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    column->addWidget(titleLabel);

    m_content = new QVBoxLayout;
    // The extra 8 makes up for the narrower right margin of the card: 16 + 8 = 24, the same as at
    // the left. The action row goes without it and reaches 8 further right.
    m_content->setContentsMargins(0, 0, 8, 0);
    m_content->setSpacing(12);
    column->addLayout(m_content);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("youthModeDialogError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("color:#E53935;font-size:12px;"));
    m_error->hide();
    column->addWidget(m_error);

    m_actionRow = new QWidget(this);
    auto *row = new QHBoxLayout(m_actionRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The stretch stands before the buttons, which are appended after it and so gather at the
    // right.
    row->addStretch(1);
    column->addWidget(m_actionRow);
}

QLabel *YouthModeDialog::addText(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("youthModeDialogText"));
    // Plain text shows any markup in the string literally instead of rendering it.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(15);
    label->setFont(f);
    m_content->addWidget(label);
    return label;
}

YouthModePinField *YouthModeDialog::addPinField(const QString &hint)
{
    auto *field = new YouthModePinField(hint, this);
    m_content->addWidget(field);
    m_pinFields << field;
    // Giving the dialog the focus puts the cursor into its first PIN field; later fields leave
    // that unchanged.
    if (m_pinFields.size() == 1)
        setFocusProxy(field);
    return field;
}

QPushButton *YouthModeDialog::addAction(const QString &text)
{
    auto *button = new QPushButton(text, m_actionRow);
    button->setCursor(Qt::PointingHandCursor);
    // Enter in a PIN field must not press an action on its own.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;color:#0063FF;"
                                         "font-size:15px;padding:8px 14px;}"
                                         "QPushButton:pressed{background:rgba(0,99,255,0.12);}"
                                         "QPushButton:disabled{color:#9AA3AE;}"));
    m_actionRow->layout()->addWidget(button);
    m_actions << button;
    return button;
}

QPushButton *YouthModeDialog::action(const QString &text) const
{
    // Compares with the text each button has now, so a relabelled button is found under its new
    // text only. Of equal texts the one added first wins; without a match the result is null.
    for (QPushButton *button : m_actions) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

void YouthModeDialog::setError(const QString &error)
{
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    // The barrier lays its dialog out only when it is resized itself: grow or shrink in place, centred.
    if (QWidget *barrier = parentWidget()) {
        // In a barrier of 800 x 600 with a hinted height of 240 the card goes to x = (800 - 320) /
        // 2 = 240 and y = (600 - 240) / 2 = 180. The cap at the barrier's height keeps y from
        // going negative.
        const int h = std::min(sizeHint().height(), barrier->height());
        setGeometry((barrier->width() - width()) / 2, (barrier->height() - h) / 2, width(), h);
    }
}

QString YouthModeDialog::error() const
{
    return m_error->text();
}

void YouthModeDialog::dismiss(std::optional<QVariant> result)
{
    // Once removed from its navigator the dialog may find none here; the result is then dropped.
    if (Navigator *nav = Navigator::maybeOf(this))
        nav->removeRoute(this, std::move(result));
}

QSize YouthModeDialog::sizeHint() const
{
    // Word-wrapped labels make the height depend on the width, so the layout is asked for its
    // height at kWidth; its plain size hint could assume another line breaking.
    const int h =
        layout()->hasHeightForWidth() ? layout()->heightForWidth(kWidth) : layout()->sizeHint().height();
    return QSize(kWidth, h);
}

void YouthModeDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kYouthDialogCornerRadius, kYouthDialogCornerRadius);
    painter.fillPath(shape, ThemeManager::currentCardColor());
}
