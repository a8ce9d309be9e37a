#include "app/views/auth/widgets/dialog_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/theme/theme_manager.h"
#include "app/views/auth/widgets/pill_button.h"

namespace {

constexpr int kRadius = 12;

QPushButton *halfButton(const QString &text, const QColor &color, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setFixedHeight(DialogCard::kButtonHeight);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;color:%1;font-size:16px;}"
                       "QPushButton:pressed{background:rgba(0,0,0,0.06);}")
            .arg(color.name(QColor::HexRgb)));
    return button;
}

class Divider : public QWidget {
public:
    Divider(Qt::Orientation o, QWidget *parent) : QWidget(parent)
    {
        if (o == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(0x80, 0x80, 0x80, 0x40));
    }
};

} // namespace

DialogCard::DialogCard(const QString &title, const QString &cancelText, const QString &confirmText,
                       QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_column = new QVBoxLayout;
    m_column->setContentsMargins(20, 20, 20, 18);
    m_column->setSpacing(12);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    QFont f = m_title->font();
    f.setPixelSize(17);
    f.setBold(true);
    m_title->setFont(f);
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, ThemeManager::currentTextColor());
    m_title->setPalette(pal);
    m_column->addWidget(m_title);
    outer->addLayout(m_column, 1);

    outer->addWidget(new Divider(Qt::Horizontal, this));
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    m_cancel = halfButton(cancelText, QColor(0x99, 0x99, 0x99), QStringLiteral("dialogCancel"), this);
    m_confirm = halfButton(confirmText, PillButton::kPrimary, QStringLiteral("dialogConfirm"), this);
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(new Divider(Qt::Vertical, this));
    buttons->addWidget(m_confirm, 1);
    outer->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &DialogCard::cancelClicked);
    connect(m_confirm, &QPushButton::clicked, this, &DialogCard::confirmClicked);
}

void DialogCard::setContent(QWidget *content)
{
    m_column->addWidget(content, 1);
}

QSize DialogCard::sizeHint() const
{
    // As wide as the card is, as tall as its content needs at that width.
    const int h =
        layout()->hasHeightForWidth() ? layout()->heightForWidth(kWidth) : layout()->sizeHint().height();
    return QSize(kWidth, std::max(h, 150));
}

void DialogCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.fillPath(path, ThemeManager::currentCardColor());
}
