#pragma once

#include <QRect>
#include <QString>
#include <QVector>

// One row laid out into named rectangles ("avatar", "name", "bubble", "button:accept", ...), each with
// the text it shows, if any. Delegates build it on demand from the index and the row's rectangle, paint
// from it and hit-test against it; nothing of it is kept per row.
class RowLayout {
public:
    struct Region {
        QString name;
        QRect rect;
        QString text;
    };

    // Later regions lie above earlier ones: a point inside both belongs to the later one.
    void add(const QString &name, const QRect &rect, const QString &text = QString());

    bool contains(const QString &name) const { return find(name) != nullptr; }
    // Empty rectangle / empty text for an unknown name.
    QRect rect(const QString &name) const;
    QString text(const QString &name) const;
    // The topmost region containing `point`, or an empty name.
    QString regionAt(const QPoint &point) const;
    const QVector<Region> &regions() const { return m_regions; }
    QStringList names() const;

private:
    const Region *find(const QString &name) const;

    QVector<Region> m_regions;
};
