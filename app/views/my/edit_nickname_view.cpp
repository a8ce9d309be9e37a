/*
 * Builds the nickname editor on the shared editor frame and decides what its save action sends.
 * Typing goes through onEdited, which cuts the text to the limit and keeps it in m_pending; the
 * clear icon goes through clearField, which empties the field but puts the opened nickname into
 * m_pending. save() reads m_pending and not the field, so a new way of changing the field must
 * keep m_pending in step.
 */
#include "app/views/my/edit_nickname_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/http/base_response.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/styles/f_style.h"
#include "app/styles/font_scale.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_characters.h"
#include "app/utils/text_toast.h"
#include "app/views/my/editor_page_frame.h"
#include "l10n/s.h"

namespace {

const QColor kEditNicknameGrey = QColor::fromRgb(0x99, 0x99, 0x99);

// A grey round cross.
QIcon editNicknameClearIcon()
{
    // 36 device pixels at ratio 2 give an 18 by 18 drawing area, the size the button sets for its
    // icon. The circle spans 1 to 17, so its centre is 9, and the strokes from 6 to 12 cross
    // there.
    QPixmap pixmap(36, 36);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(0xC0, 0xC0, 0xC0));
    p.drawEllipse(QRectF(1, 1, 16, 16));
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 6), QPointF(12, 12));
    p.drawLine(QPointF(12, 6), QPointF(6, 12));
    return QIcon(pixmap);
}

} // namespace

// m_nickname reads the member m_argument, since the parameter has been moved from by then; this
// relies on m_argument being declared first in the class. A missing route argument gives an empty
// nickname.
EditNicknameView::EditNicknameView(std::optional<QVariant> argument, QWidget *parent)
    : QWidget(parent), m_argument(std::move(argument)),
      m_nickname(m_argument ? m_argument->toString() : QString())
{
    setObjectName(QStringLiteral("EditNicknameView"));
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const S &s = *S::current();
    const EditorPageFrame frame =
        buildEditorPageFrame(this, s.my_info_edit_nickname(), QStringLiteral("saveNickname"));
    QVBoxLayout *page = frame.page;
    m_navBar = frame.navBar;
    m_save = frame.save;

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto *caption = new QLabel(s.my_info_edit_nickname_tip(), content);
    caption->setTextFormat(Qt::PlainText);
    font_scale::tag(caption, 14);
    QPalette captionPal = caption->palette();
    captionPal.setColor(QPalette::WindowText, kEditNicknameGrey);
    caption->setPalette(captionPal);
    caption->setStyleSheet(QStringLiteral("color:%1;").arg(kEditNicknameGrey.name()));
    column->addWidget(caption);

    auto *box = new QWidget(content);
    box->setObjectName(QStringLiteral("nicknameBox"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(
        QStringLiteral("#nicknameBox{background:%1;border-radius:8px;}").arg(theme.card.name()));
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(12, 4, 6, 4);
    m_field = new QLineEdit(box);
    m_field->setObjectName(QStringLiteral("nicknameField"));
    m_field->setPlaceholderText(s.my_info_edit_nickname_hit());
    m_field->setFrame(false);
    m_field->setFixedHeight(40);
    font_scale::tag(m_field, 16);
    m_field->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;color:%1;}")
                               .arg(theme.onSurface.name()));
    line->addWidget(m_field, 1);
    m_clear = new QToolButton(box);
    m_clear->setObjectName(QStringLiteral("clearNickname"));
    m_clear->setIcon(editNicknameClearIcon());
    m_clear->setIconSize(QSize(18, 18));
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    line->addWidget(m_clear);
    column->addWidget(box);

    m_counter = buildEditorCounter(QStringLiteral("nicknameCounter"), content);
    column->addWidget(m_counter);
    column->addStretch(1);
    page->addWidget(content, 1);

    m_counter->setText(QStringLiteral("0/%1").arg(kLimit));
    // textEdited fires for the user's edits only, so setText() and clear() called from code do not
    // reach onEdited.
    connect(m_field, &QLineEdit::textEdited, this, &EditNicknameView::onEdited);
    connect(m_clear, &QToolButton::clicked, this, &EditNicknameView::clearField);
    connect(m_save, &QPushButton::clicked, this, [this] { startDetached(save(), "EditNicknameView.save"); });
}

void EditNicknameView::onEdited(const QString &typed)
{
    // Characters beyond the limit are not taken (counted as the remark editor counts them).
    const QString text = text_characters::cut(typed, kLimit);
    // A smaller size means something was cut: an eleventh letter is taken out of the field again
    // and the counter reads 10/10.
    if (text.size() != typed.size()) {
        const QSignalBlocker blocker(m_field);
        m_field->setText(text);
    }
    m_pending = text;
    m_length = text_characters::count(text);
    m_counter->setText(QStringLiteral("%1/%2").arg(m_length).arg(kLimit));
}

// clear() does not emit textEdited, so m_pending is set here by hand. Deleting the text with the
// keyboard differs: that leaves m_pending empty, and a save then shows only the tip.
void EditNicknameView::clearField()
{
    m_field->clear();
    m_pending = m_nickname;
}

// Hands saveEditor a copy of m_pending, so typing during the request does not change what is sent.
// m_saving goes by address because it must outlast this call to block a second save.
QCoro::Task<void> EditNicknameView::save()
{
    return saveEditor(this, &m_saving, m_pending, S::current()->my_info_edit_nickname_hit(),
                      [](QString nickname) { return UserInfoVm::instance().updateUserInfoApi(nickname); });
}
