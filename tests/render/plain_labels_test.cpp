// Labels show their text as typed: a label left to guess the format is made plain before it is first
// sized or drawn; a label that asks for rich text keeps it.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "app/components/elided_label.h"
#include "app/components/plain_labels.h"

namespace plain_labels_test {

const QString kHostile = QStringLiteral(R"(<b>x</b><img src="file:///etc/passwd">)");

// Whether `label` draws its text as typed: plain once polished, and drawn otherwise than the same text read
// as rich text would be.
::testing::AssertionResult showsAsTyped(QLabel *label)
{
    label->ensurePolished();
    if (label->textFormat() != Qt::PlainText)
        return ::testing::AssertionFailure() << "format " << int(label->textFormat());
    const QImage plain = label->grab().toImage();
    label->setTextFormat(Qt::RichText);
    const QImage rich = label->grab().toImage();
    label->setTextFormat(Qt::PlainText);
    if (plain == rich)
        return ::testing::AssertionFailure() << "drawn as rich text";
    return ::testing::AssertionSuccess();
}

TEST(PlainLabels, ALabelOfAnyKindShowsAPeersMarkupAsTyped)
{
    ASSERT_TRUE(plain_labels::installed());
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    auto *constructed = new QLabel(kHostile, &page);
    auto *setLater = new QLabel(&page);
    setLater->setText(kHostile);
    auto *wrapped = new QLabel(kHostile, &page);
    wrapped->setWordWrap(true);
    auto *elided = new ElidedLabel(kHostile, &page);
    auto *parentless = new QLabel(kHostile);
    for (QLabel *label : {constructed, setLater, wrapped, static_cast<QLabel *>(elided)})
        column->addWidget(label);
    page.resize(400, 300);
    page.show();
    for (QLabel *label : {constructed, setLater, wrapped, parentless}) {
        EXPECT_TRUE(showsAsTyped(label)) << label->text().toStdString();
        EXPECT_EQ(label->text(), kHostile);
    }
    elided->ensurePolished();
    EXPECT_EQ(elided->textFormat(), Qt::PlainText);
    // A text set after the label was first shown stays plain.
    constructed->setText(QStringLiteral("<i>y</i>"));
    EXPECT_TRUE(showsAsTyped(constructed));
    delete parentless;
}

TEST(PlainLabels, ALabelThatAsksForRichTextKeepsIt)
{
    QLabel link;
    link.setTextFormat(Qt::RichText);
    link.setText(QStringLiteral("<a href=\"go\">去</a>"));
    link.ensurePolished();
    link.show();
    EXPECT_EQ(link.textFormat(), Qt::RichText);
}

} // namespace plain_labels_test
