/*
 * Offers two languages as rows with a tick and applies the chosen one when the user saves. The
 * selected flags in m_options are the state: getLanguage sets them from storage, select sets them
 * from a tap, and showOptions copies them to the tick labels. Until save runs, a tap changes
 * nothing outside the page. Options, rows and ticks share one order, so a single index addresses
 * all three.
 */
#include "app/views/my/set/set_language_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/router/navigator.h"
#include "app/styles/font_scale.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/locale_tool.h"
#include "app/views/my/set/widgets/settings_card.h"
#include "l10n/s.h"

namespace {

// Renders the tick at 20 logical pixels, enlarged by the screen's ratio; at a ratio of 2 the
// pixmap is 40 pixels wide and still takes up 20.
QPixmap setLanguageTick(qreal dpr)
{
    QSvgRenderer renderer(QStringLiteral(":/assets/images/set/icon_select_language.svg"));
    const int px = qRound(20 * dpr);
    QPixmap pm(px, px);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    renderer.render(&p);
    p.end();
    pm.setDevicePixelRatio(dpr);
    return pm;
}

} // namespace

SetLanguageView::SetLanguageView(QWidget *parent)
    : SettingsScrollPage(S::current()->set_language(), QMargins(15, 10, 15, 15), parent)
{
    setObjectName(QStringLiteral("SetLanguageView"));
    const S &s = *S::current();
    // The values are the strings compared with the stored language and handed to LocaleTool, so
    // they must match what is stored, letter case included.
    m_options = {{s.set_zh(), QStringLiteral("zh"), false}, {s.set_zh_tw(), QStringLiteral("zh_TW"), false}};

    m_save = new QPushButton(s.save(), navBar());
    m_save->setObjectName(QStringLiteral("setLanguageSave"));
    m_save->setFlat(true);
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;color:%1;padding:0 12px;}")
            .arg(QColor(0x00, 0x63, 0xFF).name()));
    font_scale::tag(m_save, 16);
    navBar()->setActions({m_save});
    connect(m_save, &QPushButton::clicked, this, &SetLanguageView::save);

    auto *caption = new QLabel(s.set_language_select_language_tip(), content());
    caption->setObjectName(QStringLiteral("setLanguageCaption"));
    caption->setTextFormat(Qt::PlainText);
    QPalette grey = caption->palette();
    grey.setColor(QPalette::WindowText, QColor(0x99, 0x99, 0x99));
    caption->setPalette(grey);
    font_scale::tag(caption, 14);
    column()->addWidget(caption);
    column()->addSpacing(10);

    auto *card = new SettingsCard(content());
    // The tick is drawn once and the same pixmap is given to each row.
    const QPixmap tick = setLanguageTick(devicePixelRatioF());
    for (int i = 0; i < m_options.size(); ++i) {
        if (i > 0)
            card->addDivider();
        auto *row = new QPushButton(card);
        row->setObjectName(QStringLiteral("setLanguageOption_%1").arg(m_options[i].value));
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
        row->setMinimumHeight(24);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(m_options[i].label, row);
        label->setTextFormat(Qt::PlainText);
        // The label covers much of the button, so it must let mouse events through for a click on
        // the text to reach the row. The tick needs the same.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        font_scale::tag(label, 16);
        line->addWidget(label, 1);
        auto *mark = new QLabel(row);
        mark->setObjectName(QStringLiteral("setLanguageTick"));
        mark->setPixmap(tick);
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(mark);
        row->setText(QString()); // the label child shows the text
        // The button has no text of its own, so assistive tools need the name set explicitly.
        row->setAccessibleName(m_options[i].label);
        card->addRow(row);
        // Rows and ticks are appended together, once per option, which keeps their indexes equal
        // to those in m_options.
        m_rows.append(row);
        m_ticks.append(mark);
        // The index is captured by value, because the loop variable is gone by the time a click
        // arrives.
        connect(row, &QPushButton::clicked, this, [this, i] { select(i); });
    }
    column()->addWidget(card);
    column()->addStretch(1);
    // No option is selected yet, so this hides both ticks until the stored language has been read.
    showOptions();
    startDetached(getLanguage(), "SetLanguageView.getLanguage");
}

QCoro::Task<void> SetLanguageView::getLanguage()
{
    // The guard tells whether the page outlived the wait; without it, a page closed early would be
    // written to after its destruction.
    QPointer<SetLanguageView> self = this;
    const QString stored = co_await LocaleTool::storedLanguage();
    if (!self)
        co_return;
    // Sets each flag anew, so a stored value that matches neither option leaves both rows without
    // a tick.
    for (Option &option : m_options)
        option.selected = option.value == stored;
    showOptions();
}

// Keeps the choice exclusive by rewriting all flags. An index outside the list would clear them
// all.
void SetLanguageView::select(int index)
{
    for (int i = 0; i < m_options.size(); ++i)
        m_options[i].selected = i == index;
    showOptions();
}

void SetLanguageView::save()
{
    // Used when no option is selected, for example when save is pressed before the stored language
    // has arrived.
    QString chosen = QStringLiteral("zh");
    for (const Option &option : std::as_const(m_options))
        if (option.selected)
            chosen = option.value;
    // Two separate calls with the same value: one for the language, one for the locale. Both come
    // before the page removes its route.
    LocaleTool::instance().setLanguage(chosen);
    LocaleTool::instance().setLocale(chosen);
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}

void SetLanguageView::showOptions()
{
    // The second bound keeps the index inside m_ticks, should there be fewer ticks than options.
    for (int i = 0; i < m_options.size() && i < m_ticks.size(); ++i)
        m_ticks[i]->setVisible(m_options[i].selected);
}
