/*
 * Shows a query bar above the keyword history and starts searches through a DynamicSearchVm. Enter
 * in the field, the search label and a tapped chip all end in submit(), which reads the text from
 * the box. Deleting keywords and switching edit mode go to the view model, and its changed signal
 * brings sync() to redraw the chips and swap the bin for the edit row. The labels and the back
 * button are watched by one eventFilter(). The history is requested at the end of the constructor,
 * after the signal is connected.
 */
#include "app/dynamics/views/dynamics_search.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "app/components/f_nav_bar.h"
#include "app/dynamics/vm/dynamic_search_vm.h"
#include "app/dynamics/widgets/search_history_chips.h"
#include "app/styles/painted_icon.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/search/search_history_box.h"
#include "l10n/s.h"

namespace {

// A grey bin: the history's delete icon.
QIcon dynamicsSearchBinIcon(int side)
{
    // Positions are fractions of s, so the drawing scales with the icon: at s = 20 the lid runs
    // from x = 3.6 to 16.4 at y = 5.4. The pen width and the corner radius are fixed and do not
    // scale.
    return paintedIcon(side, [](QPainter &p, qreal s) {
        p.setPen(QPen(QColor(0x99, 0x99, 0x99), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(s * 0.18, s * 0.27), QPointF(s * 0.82, s * 0.27));
        p.drawLine(QPointF(s * 0.4, s * 0.15), QPointF(s * 0.6, s * 0.15));
        p.drawRoundedRect(QRectF(s * 0.26, s * 0.27, s * 0.48, s * 0.58), 2, 2);
        p.drawLine(QPointF(s * 0.42, s * 0.42), QPointF(s * 0.42, s * 0.72));
        p.drawLine(QPointF(s * 0.58, s * 0.42), QPointF(s * 0.58, s * 0.72));
    });
}

// Makes a label that only looks clickable; its clicks are handled in eventFilter(), so each caller
// must install the filter and eventFilter() must know the label.
QLabel *dynamicsSearchLink(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

DynamicsSearch::DynamicsSearch(int articleType, QString topicId, QWidget *parent)
    : QWidget(parent), m_articleType(articleType), m_topicId(std::move(topicId))
{
    setObjectName(QStringLiteral("DynamicsSearch"));
    qDebug().noquote() << QStringLiteral("Initializing search with articleType: %1, topicId: %2")
                              .arg(articleType)
                              .arg(m_topicId);
    // As a child of the page the view model is deleted with it.
    m_vm = new DynamicSearchVm(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(FNavBar::preferredHeight);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 5, 15, 5);
    barRow->setSpacing(8);
    QWidget *back = FNavBar::backButton(bar);
    // The filter on the back button serves the log only: eventFilter() does not consume its
    // events, so the button still does its own work.
    back->installEventFilter(this);
    barRow->addWidget(back);
    m_box = new SearchHistoryBox(bar);
    m_box->field()->setPlaceholderText(S::current()->dynamics_search_hit());
    barRow->addWidget(m_box, 1);
    m_search = dynamicsSearchLink(S::current()->search(), QStringLiteral("search"), bar);
    m_search->installEventFilter(this);
    barRow->addWidget(m_search);
    column->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the scroll area, so with the horizontal bar off the chips have
    // to fit that width.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(15, 10, 15, 15);
    bodyColumn->setSpacing(12);
    auto *head = new QHBoxLayout;
    auto *title = new QLabel(S::current()->dynamics_search_history(), body);
    title->setObjectName(QStringLiteral("historyTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    title->setFont(titleFont);
    head->addWidget(title, 1);
    m_bin = new QToolButton(body);
    m_bin->setObjectName(QStringLiteral("historyBin"));
    m_bin->setAutoRaise(true);
    m_bin->setIcon(dynamicsSearchBinIcon(20));
    m_bin->setIconSize(QSize(20, 20));
    m_bin->setCursor(Qt::PointingHandCursor);
    m_bin->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    head->addWidget(m_bin);
    // The edit row sits beside the bin in the same header; sync() shows one of them at a time.
    m_editRow = new QWidget(body);
    auto *editRow = new QHBoxLayout(m_editRow);
    editRow->setContentsMargins(0, 0, 0, 0);
    editRow->setSpacing(8);
    m_deleteAll = dynamicsSearchLink(S::current()->dynamics_search_history_del_all(),
                                     QStringLiteral("deleteAll"), m_editRow);
    m_deleteAll->installEventFilter(this);
    editRow->addWidget(m_deleteAll);
    auto *divider = new QLabel(QStringLiteral("|"), m_editRow);
    divider->setStyleSheet(QStringLiteral("color: #CCCCCC;"));
    editRow->addWidget(divider);
    m_done = dynamicsSearchLink(S::current()->complete(), QStringLiteral("done"), m_editRow);
    m_done->installEventFilter(this);
    editRow->addWidget(m_done);
    head->addWidget(m_editRow);
    bodyColumn->addLayout(head);
    m_chips = new SearchHistoryChips(body);
    bodyColumn->addWidget(m_chips);
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    QLineEdit *field = m_box->field();
    connect(field, &QLineEdit::textChanged, this, [this, field](const QString &text) {
        // A paste longer than the limit is cut to it, never inside a surrogate pair.
        const QString kept = DynamicSearchVm::limited(text);
        if (kept != text) {
            // setText() emits textChanged again, so this handler runs a second time, nested, with
            // the cut text and stores that. The return keeps the outer call from overwriting it
            // with the longer text. It relies on limited() leaving its own result unchanged;
            // otherwise the calls would not end.
            field->setText(kept);
            return;
        }
        m_vm->setCurrentText(text);
    });
    connect(field, &QLineEdit::returnPressed, this, [this] {
        qDebug().noquote() << QStringLiteral("Search submitted: ") + m_box->text();
        submit();
    });
    connect(m_box, &SearchHistoryBox::cleared, this,
            [] { qDebug().noquote() << QStringLiteral("Clearing text field"); });
    connect(m_bin, &QToolButton::clicked, this, [this] { m_vm->setEditMode(true); });
    connect(m_chips, &SearchHistoryChips::chipTapped, this, [this](const QString &keyword) {
        qDebug().noquote() << QStringLiteral("Search history clicked: ") + keyword;
        // The box must be filled first, because submit() takes the keyword from there and not from
        // an argument.
        m_box->setText(keyword);
        submit();
    });
    connect(m_chips, &SearchHistoryChips::deleteTapped, this, [this](const QString &keyword) {
        qDebug().noquote() << QStringLiteral("Deleting search history: ") + keyword;
        startDetached(m_vm->deleteSearchHistory(keyword), "delete a search keyword");
    });
    // Connected before onInit() starts, so a change that it reports while loading is not missed.
    // The direct sync() gives the header and the chips a valid state until then.
    connect(m_vm, &DynamicSearchVm::changed, this, &DynamicsSearch::sync);
    sync();
    startDetached(m_vm->onInit(articleType), "search history");
}

DynamicsSearch::~DynamicsSearch()
{
    qDebug().noquote() << QStringLiteral("Disposing search controller");
}

// Passes the box's text as it stands; nothing is trimmed or rejected here. The article type is not
// an argument because the view model received it in onInit().
void DynamicsSearch::submit()
{
    m_vm->search(this, m_box->text(), m_topicId);
}

// Brings the whole history area in line with the view model, so it can run after any change
// without knowing what changed.
void DynamicsSearch::sync()
{
    const bool edit = m_vm->editMode();
    m_bin->setVisible(!edit);
    m_editRow->setVisible(edit);
    for (const QString &keyword : m_vm->history())
        qDebug().noquote() << QStringLiteral("Displaying search history: ") + keyword;
    // The chips get the keywords and the mode together, as entering or leaving edit mode changes
    // them even when the history is the same.
    m_chips->setChips(m_vm->history(), edit);
}

// Focuses the field on the first show only. A page that is hidden and shown again, for example
// after a page above it closes, gets another show event, and m_focused keeps that from moving the
// focus.
void DynamicsSearch::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_focused) {
        m_focused = true;
        m_box->field()->setFocus();
    }
}

// Handles the three labels on release of the left button and consumes that event. Everything else
// goes to the base class, which lets the watched widget have it.
bool DynamicsSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == m_search) {
            qDebug().noquote() << QStringLiteral("Manual search triggered");
            submit();
            return true;
        }
        if (watched == m_deleteAll) {
            qDebug().noquote() << QStringLiteral("Clearing all search history");
            // The task runs detached; the chips disappear when the view model reports the change,
            // not here.
            startDetached(m_vm->clearSearchHistory(), "clear the search history");
            return true;
        }
        if (watched == m_done) {
            m_vm->setEditMode(false);
            return true;
        }
    }
    // Among the watched widgets only the back button is left once the three labels are excluded,
    // so a press that gets here belongs to it.
    if (event->type() == QEvent::MouseButtonPress && watched != m_search && watched != m_deleteAll &&
        watched != m_done)
        qDebug().noquote() << QStringLiteral("Back button pressed");
    return QWidget::eventFilter(watched, event);
}
