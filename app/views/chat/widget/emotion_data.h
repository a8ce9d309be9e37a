#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One category of the emoji panel: characters ("emoj") or animated pictures ("gif", asset paths).
struct EmotionCategory {
    int index = 0;
    QString type;
    QString pathLabel;
    bool selected = false;
    QStringList nodes;
};

// The one emoji catalogue every emoji panel shows: the 75 characters (shown) and three picture sets of 16
// (kept, not shown). An entry is inserted into the text exactly as it stands.
const QList<EmotionCategory> &emotionData();
