#pragma once

#include <QColor>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

class AuthedInfo;

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The pieces the contact pages share: rounded cards, rows with a chevron, texts, and reading a page's user
// argument.
namespace contact_page_kit {

inline constexpr int kCardRadius = 10;
inline constexpr int kRowHeight = 52;
inline const QColor kGrey = QColor(0x99, 0x99, 0x99);

// The record a page argument carries: the FriendRecord itself (a cached friend stays that object), or a
// new record for an AuthedInfo value; null for anything else.
std::shared_ptr<AuthedInfo> recordOf(const std::optional<QVariant> &argument);
// The same, but a friend the friend cache holds is the cache's own record, so a page's changes show
// everywhere.
std::shared_ptr<AuthedInfo> cachedRecordOf(const std::optional<QVariant> &argument);

// The remark, else the nickname field, else "".
QString displayName(const AuthedInfo &user);

// A label of plain text at `pixelSize` in the theme's text colour (or `color`).
QLabel *text(const QString &text, int pixelSize, QWidget *parent, std::optional<QColor> color = std::nullopt);

// A whole-width row of a card showing `text` and a chevron; the row is one button.
QPushButton *chevronRow(const QString &text, const QString &name, QWidget *parent);

// The thin line between two rows of a card.
QWidget *divider(QWidget *parent);

// A scrolling page body: the content column in a scroll area, transparent over the page.
QScrollArea *scrollBody(QWidget *content, QWidget *parent);

} // namespace contact_page_kit

// A rounded card in the theme's card colour holding a column of rows.
class ContactCard : public QWidget {
public:
    explicit ContactCard(QWidget *parent = nullptr, int radius = contact_page_kit::kCardRadius);
    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column = nullptr;
    int m_radius;
};
