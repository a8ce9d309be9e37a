/*
 * Lets the user try out a font offset on sample chat bubbles before it is applied. Drags, keys and
 * the two letter buttons all work by changing the slider, whose valueChanged signal leads to
 * onSliderMoved; that snaps the position to a stop, derives m_value from it and has showValue
 * resize the bubbles. The stored offset arrives later through getFontSize, which raises m_placing
 * so that it may rest between two stops. Only complete hands m_value on to the rest of the app.
 */
#include "app/views/my/set/set_font_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <cmath>

#include "app/components/f_nav_bar.h"
#include "app/router/navigator.h"
#include "app/styles/f_style.h"
#include "app/styles/font_scale.h"
#include "app/styles/font_size_provider.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/sp_util.h"
#include "l10n/s.h"

namespace {

// The slider counts in sevenths of the offset, so every stop (-1 + 8k/7) and a stored 0 lie on a position.
constexpr int kFontUnitsPerOffset = 7;
// Stops lie 8/7 of an offset apart, which is 8 units at 7 units per offset. The seven steps
// therefore cover 56 units, from -7 to 49.
constexpr int kFontUnitsPerStop = 8;
const QColor kFontOwnBubble(0x48, 0x7B, 0xDF);
// The limit covers the whole bubble, its inner margins included; longer text wraps.
constexpr int kFontBubbleMaxWidth = 460;

// Draws the SVG into a pixmap of real device pixels, then marks it with the ratio so that it still
// measures 40 by 40 in the layout. At a ratio of 1.5 the pixmap is 60 pixels wide, which keeps the
// picture sharp.
QLabel *setFontAvatar(const QString &path, QWidget *parent)
{
    auto *avatar = new QLabel(parent);
    const qreal dpr = parent->devicePixelRatioF();
    QSvgRenderer renderer(path);
    QPixmap pm(qRound(40 * dpr), qRound(40 * dpr));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p);
    // The painter must let go of the pixmap before the pixmap is changed and handed to the label.
    p.end();
    pm.setDevicePixelRatio(dpr);
    avatar->setPixmap(pm);
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignTop);
    return avatar;
}

// The small and the large "A" at the ends of the scale; a tap on one moves the slider one stop that way.
QPushButton *setFontSample(double size, const QString &name, QWidget *parent)
{
    auto *letter = new QPushButton(QStringLiteral("A"), parent);
    letter->setObjectName(name);
    letter->setFlat(true);
    letter->setCursor(Qt::PointingHandCursor);
    letter->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;padding:0 2px;}"));
    QFont font = letter->font();
    font.setPixelSize(int(size)); // fixed: the two sample letters show the range, not the offset
    letter->setFont(font);
    return letter;
}

} // namespace

SetFontView::SetFontView(QWidget *parent)
    : SettingsScrollPage(S::current()->set_font(), QMargins(15, 15, 15, 15), parent)
{
    setObjectName(QStringLiteral("SetFontView"));
    const S &s = *S::current();
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();

    m_complete = new QPushButton(s.complete(), navBar());
    m_complete->setObjectName(QStringLiteral("setFontComplete"));
    m_complete->setFlat(true);
    m_complete->setCursor(Qt::PointingHandCursor);
    m_complete->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;color:%1;padding:0 12px;}")
            .arg(QColor(0x00, 0x63, 0xFF).name()));
    font_scale::tag(m_complete, 16);
    navBar()->setActions({m_complete});
    connect(m_complete, &QPushButton::clicked, this, &SetFontView::complete);

    // Adds one chat line and records its label in m_bubbles, which showValue walks later. The
    // stretch goes before the user's own bubble and after the others, so own lines sit at the
    // right edge. Colours come from the theme read when the page is built.
    const auto bubble = [&](const QString &text, bool own) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        auto *label = new QLabel(text, content());
        label->setObjectName(own ? QStringLiteral("setFontOwnBubble") : QStringLiteral("setFontBubble"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setMargin(10);
        label->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:6px;}")
                                 .arg(own ? kFontOwnBubble.name() : theme.card.name(),
                                      own ? QStringLiteral("#FFFFFF") : theme.onSurface.name()));
        m_bubbles.append(label);
        QLabel *avatar =
            setFontAvatar(own ? QStringLiteral(":/assets/images/set/icon_set_font_head_right.svg")
                              : QStringLiteral(":/assets/images/set/icon_set_font_head_left.svg"),
                          content());
        if (own) {
            row->addStretch(1);
            row->addWidget(label, 0, Qt::AlignTop);
            row->addWidget(avatar, 0, Qt::AlignTop);
        } else {
            row->addWidget(avatar, 0, Qt::AlignTop);
            row->addWidget(label, 0, Qt::AlignTop);
            row->addStretch(1);
        }
        column()->addLayout(row);
        column()->addSpacing(16);
    };
    bubble(s.set_font_tip_1(), true);
    bubble(s.set_font_tip_2(), false);
    bubble(s.set_font_tip_3(), false);
    column()->addStretch(1);

    auto *scale = new QHBoxLayout;
    QPushButton *smaller = setFontSample(15, QStringLiteral("setFontSmaller"), content());
    scale->addWidget(smaller, 0, Qt::AlignBottom);
    scale->addSpacing(8);
    auto *standard = new QLabel(s.set_font_standard(), content());
    standard->setObjectName(QStringLiteral("setFontStandard"));
    font_scale::tag(standard, 14);
    scale->addWidget(standard, 0, Qt::AlignBottom);
    scale->addStretch(1);
    QPushButton *larger = setFontSample(22, QStringLiteral("setFontLarger"), content());
    scale->addWidget(larger, 0, Qt::AlignBottom);
    column()->addLayout(scale);

    m_slider = new QSlider(Qt::Horizontal, content());
    m_slider->setObjectName(QStringLiteral("setFontSlider"));
    // The range is -7 to 49. The slider's initial 0 lies inside it and matches the initial
    // m_value.
    m_slider->setRange(int(kMin) * kFontUnitsPerOffset, int(kMax) * kFontUnitsPerOffset);
    // From a stop, one key or page step of 8 units lands exactly on the next stop.
    m_slider->setSingleStep(kFontUnitsPerStop);
    m_slider->setPageStep(kFontUnitsPerStop);
    m_slider->setTickInterval(kFontUnitsPerStop);
    m_slider->setTickPosition(QSlider::TicksBelow);
    column()->addWidget(m_slider);
    connect(m_slider, &QSlider::valueChanged, this, &SetFontView::onSliderMoved);
    connect(smaller, &QPushButton::clicked, this, [this] { step(-1); });
    connect(larger, &QPushButton::clicked, this, [this] { step(1); });

    // Sizes the bubbles for offset 0 at once, because the stored offset comes only when the
    // coroutine resumes.
    showValue();
    startDetached(getFontSize(), "SetFontView.getFontSize");
}

// The division is done in floating point, so stop 1 is -1 + 8/7, about 0.143. Here k is not
// clamped; callers keep it within 0 to kDivisions.
double SetFontView::stopValue(int k)
{
    return kMin + (kMax - kMin) * k / kDivisions;
}

// Sets only the slider; m_value and the bubbles follow through valueChanged. Stop 3 is position -7
// + 24 = 17, and a k outside the scale goes to the nearer end.
void SetFontView::moveToStop(int k)
{
    m_slider->setValue(int(kMin) * kFontUnitsPerOffset + std::clamp(k, 0, kDivisions) * kFontUnitsPerStop);
}

void SetFontView::step(int direction)
{
    // From a value between two stops, the first step lands on the neighbouring stop in that direction.
    const double k = (m_value - kMin) * kDivisions / (kMax - kMin);
    // An offset of 0 gives k = 0.875, so up goes to stop 1 and down to stop 0. The 1e-9 absorbs
    // rounding error: a stop computed as 1.9999999999 must count as 2, or a step up would stay
    // where it is.
    const int next = direction > 0 ? int(std::floor(k + 1e-9)) + 1 : int(std::ceil(k - 1e-9)) - 1;
    moveToStop(next);
}

void SetFontView::onSliderMoved(int position)
{
    // While getFontSize places the stored value, snapping would replace it: a stored 0 would
    // become stop 1.
    if (m_placing)
        return;
    // A drag ends on the nearest stop.
    const int from = int(kMin) * kFontUnitsPerOffset;
    // Position 5 is 12 units from the start, and 12 / 8 = 1.5 rounds to stop 2, which is position
    // 9.
    const int k = int(std::lround(double(position - from) / kFontUnitsPerStop));
    const int snapped = from + k * kFontUnitsPerStop;
    if (snapped != position) {
        // This emits valueChanged again and re-enters this method with a position on a stop. The
        // inner call updates m_value and the bubbles, so the outer one has nothing left to do.
        m_slider->setValue(snapped);
        return;
    }
    m_value = stopValue(k);
    showValue();
}

QCoro::Task<void> SetFontView::getFontSize()
{
    // The page may be closed during the wait, so the guarded pointer is checked before any member
    // is touched.
    QPointer<SetFontView> self = this;
    const double stored = co_await SpUtil::getChangeFontSize();
    if (!self)
        co_return;
    // m_value keeps the stored offset itself, limited to the scale, while the slider shows only
    // the nearest seventh.
    m_value = std::clamp(stored, kMin, kMax);
    m_placing = true;
    m_slider->setValue(int(std::lround(m_value * kFontUnitsPerOffset)));
    m_placing = false;
    showValue();
}

void SetFontView::showValue()
{
    for (QLabel *label : std::as_const(m_bubbles)) {
        QFont font = label->font();
        // Pixel sizes are whole, from 15 at offset -1 to 23 at offset 7, so neighbouring values
        // can look alike: offsets 0 and 1/7 both give 16.
        font.setPixelSize(std::max(1, int(std::lround(16 + m_value))));
        label->setFont(font);
        // A wrapping label asks for little width; a bubble is as wide as its text, up to the limit.
        const int textWidth = QFontMetrics(font).horizontalAdvance(label->text());
        // Adds the margin on both sides and 2 spare pixels to the text width. The font must be
        // chosen first, as the width is measured with it.
        label->setFixedWidth(std::min(textWidth + 2 * label->margin() + 2, kFontBubbleMaxWidth));
    }
}

void SetFontView::complete()
{
    // Passes on the exact offset, not the rounded pixel size of the preview.
    FontSizeProvider::instance().setFontSize(m_value);
    startDetached(FStyle::initFontSizeChange(), "SetFontView.initFontSizeChange");
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}
