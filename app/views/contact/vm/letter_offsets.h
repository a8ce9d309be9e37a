#pragma once

#include <QMap>
#include <QString>

// Scroll offsets of the letter groups of a people list, built row by row in display order. A row that
// starts a group (the first row, or a letter other than the row before) carries a letter header and is
// kLetterRowHeight high; every other row is kRowHeight. The offset of a group is where its first row
// begins; in a list not sorted by letter a later group of the same letter overwrites the earlier one.
class LetterOffsets {
public:
    static constexpr double kLetterRowHeight = 80.0;
    static constexpr double kRowHeight = 50.0;

    // Appends one row; an absent letter is the key "".
    void add(const QString &letter)
    {
        if (m_rows == 0 || letter != m_lastLetter) {
            m_offsets.insert(letter, m_running);
            m_running += kLetterRowHeight;
        } else {
            m_running += kRowHeight;
        }
        m_lastLetter = letter;
        ++m_rows;
    }

    const QMap<QString, double> &offsets() const { return m_offsets; }
    QMap<QString, double> take() { return std::move(m_offsets); }

private:
    QMap<QString, double> m_offsets;
    QString m_lastLetter;
    double m_running = 0.0;
    int m_rows = 0;
};
