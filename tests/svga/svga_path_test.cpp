#include <gtest/gtest.h>

#include <QPainterPath>

#include <vector>

#include "app/components/svga/svga_path.h"

namespace {

// The path's elements as (type, x, y), for comparing with what a reader of SVG would draw.
std::vector<std::tuple<int, double, double>> elements(const QPainterPath &path)
{
    std::vector<std::tuple<int, double, double>> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        out.emplace_back(int(e.type), e.x, e.y);
    }
    return out;
}

} // namespace

TEST(SvgaPath, ReadsTheCommandsAbsoluteAndRelative)
{
    const auto build = [](const std::function<void(QPainterPath &)> &draw) {
        QPainterPath path;
        draw(path);
        return path;
    };
    struct Case {
        const char *data;
        QPainterPath expected;
    };
    const std::vector<Case> cases = {
        {"M10 10 L20 10 L20 20 Z", build([](QPainterPath &p) {
             p.moveTo(10, 10);
             p.lineTo(20, 10);
             p.lineTo(20, 20);
             p.closeSubpath();
         })},
        // Relative steps, H and V, and pairs after a move that are lines.
        {"m10,10 10,0 v10 h-10 V30 H0", build([](QPainterPath &p) {
             p.moveTo(10, 10);
             p.lineTo(20, 10);
             p.lineTo(20, 20);
             p.lineTo(10, 20);
             p.lineTo(10, 30);
             p.lineTo(0, 30);
         })},
        // Numbers run together: "1.5.5" is 1.5 and .5, "-1-2" is -1 and -2, exponents read.
        {"M1.5.5L-1-2l1e1,2E-1", build([](QPainterPath &p) {
             p.moveTo(1.5, 0.5);
             p.lineTo(-1, -2);
             p.lineTo(9, -1.8);
         })},
        // Curves; S mirrors the last control point, and relative S counts from the current point.
        {"M0 0 C0 10 10 10 10 0 S20 -10 20 0 s10 10 10 0 Q30 10 40 0 q5 5 10 0", build([](QPainterPath &p) {
             p.moveTo(0, 0);
             p.cubicTo(0, 10, 10, 10, 10, 0);
             p.cubicTo(10, -10, 20, -10, 20, 0);
             p.cubicTo(20, 10, 30, 10, 30, 0);
             p.quadTo(30, 10, 40, 0);
             p.quadTo(45, 5, 50, 0);
         })},
        // S after something that is not a cubic takes the current point as its first control point.
        {"M0 0 L10 0 S20 10 30 0", build([](QPainterPath &p) {
             p.moveTo(0, 0);
             p.lineTo(10, 0);
             p.cubicTo(10, 0, 20, 10, 30, 0);
         })},
        // After Z a relative move starts at the subpath's start.
        {"M5 5 L10 5 Z l0 5", build([](QPainterPath &p) {
             p.moveTo(5, 5);
             p.lineTo(10, 5);
             p.closeSubpath();
             p.lineTo(5, 10);
         })},
        // An arc is not read: the path ends before it.
        {"M0 0 L10 0 A5 5 0 0 1 20 0 L30 0", build([](QPainterPath &p) {
             p.moveTo(0, 0);
             p.lineTo(10, 0);
         })},
        // A number that does not read, or a pair cut in half, ends it too.
        {"M0 0 L10 x L20 20", build([](QPainterPath &p) { p.moveTo(0, 0); })},
        {"M0 0 L10", build([](QPainterPath &p) { p.moveTo(0, 0); })},
        {"", QPainterPath()},
        {"Z Z 1 2", build([](QPainterPath &p) { p.closeSubpath(); })},
    };
    for (const Case &c : cases)
        EXPECT_EQ(elements(svga_path::parse(QString::fromLatin1(c.data))), elements(c.expected)) << c.data;
}
