/*
 * Tests the wheel picker alone, by setting its index in code and by sending it real key, wheel and
 * mouse events. The fixture shows a wheel of ten rows that starts at row 4, and its row height of
 * 36 pixels is the measure for the pointer positions. The chosen row has to stay between the first
 * and the last one and in the middle of the widget.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "app/components/wheel_picker.h"

namespace meeting_pages_test {
namespace {

// The text of a row equals its index, so currentText() also tells which row is chosen.
QStringList numbered(int count)
{
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows << QString::number(i);
    return rows;
}

class WheelPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The second argument is the row chosen at the start, which is why setting 4 later is no
        // change.
        wheel.setItems(numbered(10), 4);
        wheel.resize(120, wheel.sizeHint().height());
        wheel.show();
    }
    // The angle is in Qt's units, where 120 is one notch. A negative angle moves on to later rows,
    // a positive one back.
    void turn(int angle)
    {
        const QPointF at(60, 90);
        QWheelEvent event(at, wheel.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&wheel, &event);
    }
    WheelPicker wheel{36};
};

TEST_F(WheelPickerTest, ChoosingIsClampedAndSignalledOnlyOnChange)
{
    EXPECT_EQ(wheel.sizeHint().height(), 36 * WheelPicker::kVisibleRows);
    QSignalSpy changed(&wheel, &WheelPicker::currentIndexChanged);
    wheel.setCurrentIndex(4);
    EXPECT_EQ(changed.count(), 0);
    wheel.setCurrentIndex(99);
    EXPECT_EQ(wheel.currentIndex(), 9);
    wheel.setCurrentIndex(-3);
    EXPECT_EQ(wheel.currentIndex(), 0);
    wheel.setCurrentIndexSilently(6);
    EXPECT_EQ(wheel.currentText(), QStringLiteral("6"));
    // The two changes are 99, cut to 9, and -3, cut to 0. The silent choice of 6 took effect but
    // is not counted.
    EXPECT_EQ(changed.count(), 2);
    WheelPicker empty;
    EXPECT_EQ(empty.currentIndex(), -1);
    empty.setCurrentIndex(2);
    EXPECT_EQ(empty.currentIndex(), -1);
    EXPECT_EQ(empty.currentText(), QString());
}

TEST_F(WheelPickerTest, KeysWheelNotchesDragsAndClicksMoveByWholeRows)
{
    // Each step starts at the row where the one before ended, from row 4 on, so a step cannot be
    // moved or dropped alone.
    const struct {
        const char *what;
        std::function<void()> act;
        int expected;
    } steps[] = {
        {"down", [&] { QTest::keyClick(&wheel, Qt::Key_Down); }, 5},
        {"up", [&] { QTest::keyClick(&wheel, Qt::Key_Up); }, 4},
        {"page down", [&] { QTest::keyClick(&wheel, Qt::Key_PageDown); }, 8},
        {"end", [&] { QTest::keyClick(&wheel, Qt::Key_End); }, 9},
        {"down at the end", [&] { QTest::keyClick(&wheel, Qt::Key_Down); }, 9},
        {"home", [&] { QTest::keyClick(&wheel, Qt::Key_Home); }, 0},
        {"a notch away", [&] { turn(-120); }, 1},
        {"half a notch twice", [&] { turn(-60), turn(-60); }, 2},
        {"two notches back", [&] { turn(240); }, 0},
        // Dragging up by 2.4 rows settles on the nearest row, 2 further.
        {"a drag",
         [&] {
             QTest::mousePress(&wheel, Qt::LeftButton, Qt::NoModifier, QPoint(60, 100));
             // 86 pixels at 36 a row are about 2.4 rows.
             QTest::mouseMove(&wheel, QPoint(60, 100 - 86));
             QTest::mouseRelease(&wheel, Qt::LeftButton, Qt::NoModifier, QPoint(60, 100 - 86));
         },
         2},
        // The row drawn below the middle one is the next row.
        {"a click below the middle",
         [&] {
             QTest::mouseClick(&wheel, Qt::LeftButton, Qt::NoModifier, QPoint(60, wheel.height() / 2 + 36));
         },
         3},
    };
    for (const auto &s : steps) {
        s.act();
        EXPECT_EQ(wheel.currentIndex(), s.expected) << s.what;
        // The chosen row must be drawn exactly in the middle, not merely be the right number. This
        // would fail if a drag stopped between two rows.
        EXPECT_EQ(wheel.rowRect(wheel.currentIndex()).center().y(), wheel.rect().center().y()) << s.what;
    }
    // The last step left row 3 in the middle, so the point one row height above it belongs to row
    // 2.
    EXPECT_EQ(wheel.rowAt(QPoint(60, wheel.height() / 2)), 3);
    EXPECT_EQ(wheel.rowAt(QPoint(60, wheel.height() / 2 - 36)), 2);
}

} // namespace
} // namespace meeting_pages_test
