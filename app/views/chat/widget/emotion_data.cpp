/*
 * Holds the emoji catalogue as one constant list, built in memory on the first call and shared by
 * every caller after that. The first category carries its characters directly as text, while the
 * other three carry only paths to pictures, generated from a folder name by two small helpers. A
 * reader has to look at a category's type before using its nodes, since both kinds are plain
 * strings. Nothing here opens the picture files or checks that they exist.
 */
#include "app/views/chat/widget/emotion_data.h"

namespace {

// Lists the paths of one picture set in numeric order, which is also the order of the category's
// nodes. For the folder "face02" the result runs from "assets/images/emotion/face02/0.gif" to
// "assets/images/emotion/face02/15.gif". The paths carry no ":/" prefix, unlike the icon paths
// made by chatPlusOptions().
QStringList pictures(const QString &folder)
{
    QStringList out;
    // Numbering starts at 0, so the 16 files end at 15 and a set must provide every number
    // between. The folder is filled in first and the number second; a folder name containing a
    // place marker such as "%2" would therefore be altered by the second step.
    for (int i = 0; i < 16; ++i)
        out << QStringLiteral("assets/images/emotion/%1/%2.gif").arg(folder).arg(i);
    return out;
}

// Wraps one folder as a category of type "gif". Its label is itself a picture path, the file
// "face-lbl.gif" in the same folder, whereas the label of the character category is an emoji. That
// label file is not among the nodes.
EmotionCategory pictureSet(int index, const QString &folder)
{
    // The values are matched to the fields of EmotionCategory by position, so reordering the
    // struct's fields means reordering them here and in the list below. `selected` is false for
    // each picture set; only the character category starts out selected.
    return EmotionCategory{index, QStringLiteral("gif"),
                           QStringLiteral("assets/images/emotion/%1/face-lbl.gif").arg(folder), false,
                           pictures(folder)};
}

} // namespace

// Returns a reference to a function-local static, which C++ initialises once even when several
// threads make the first call together. The list is const and lives until the program ends, so
// callers may keep the reference but cannot mark another category as selected in it. The
// categories stand at the position given by their index, 0 to 3, and a new one should keep to
// that. Every base character lies above U+FFFF and takes two QChars, so an entry is two or three
// QChars long and must be handled as a string, never as a single QChar.
const QList<EmotionCategory> &emotionData()
{
    // Three entries are two code points (a joiner or a variation selector after the base), and U+1F634
    // stands twice: the list is kept as it is.
    static const QList<EmotionCategory> data = {
        EmotionCategory{0, QStringLiteral("emoj"), QStringLiteral("\U0001F60E"), true,
                        QStringList{
                            QStringLiteral("\U0001F632"),       // U+1F632
                            QStringLiteral("\U0001F601"),       // U+1F601
                            QStringLiteral("\U0001F60B"),       // U+1F60B
                            QStringLiteral("\U0001F60E"),       // U+1F60E
                            QStringLiteral("\U0001F60D"),       // U+1F60D
                            QStringLiteral("\U0001F618"),       // U+1F618
                            QStringLiteral("\U0001F617"),       // U+1F617
                            QStringLiteral("\U0001F603"),       // U+1F603
                            QStringLiteral("\U0001F602"),       // U+1F602
                            QStringLiteral("\U0001F613"),       // U+1F613
                            QStringLiteral("\U0001F605"),       // U+1F605
                            QStringLiteral("\U0001F609"),       // U+1F609
                            QStringLiteral("\U0001F60A"),       // U+1F60A
                            QStringLiteral("\U0001F634"),       // U+1F634
                            QStringLiteral("\U0001F631"),       // U+1F631
                            QStringLiteral("\U0001F610"),       // U+1F610
                            QStringLiteral("\U0001F611"),       // U+1F611
                            QStringLiteral("\U0001F636"),       // U+1F636
                            QStringLiteral("\U0001F621"),       // U+1F621
                            QStringLiteral("\U0001F60F"),       // U+1F60F
                            QStringLiteral("\U0001F62E"),       // U+1F62E
                            QStringLiteral("\U0001F633"),       // U+1F633
                            QStringLiteral("\U0001F635"),       // U+1F635
                            QStringLiteral("\U0001F62A"),       // U+1F62A
                            QStringLiteral("\U0001F62B"),       // U+1F62B
                            QStringLiteral("\U0001F634"),       // U+1F634
                            QStringLiteral("\U0001F61B"),       // U+1F61B
                            QStringLiteral("\U0001F61C"),       // U+1F61C
                            QStringLiteral("\U0001F469"),       // U+1F469
                            QStringLiteral("\U0001F472\u200D"), // U+1F472 U+200D
                            QStringLiteral("\U0001F468\uFE0F"), // U+1F468 U+FE0F
                            QStringLiteral("\U0001F61F"),       // U+1F61F
                            QStringLiteral("\U0001F624"),       // U+1F624
                            QStringLiteral("\U0001F62D"),       // U+1F62D
                            QStringLiteral("\U0001F628"),       // U+1F628
                            QStringLiteral("\U0001F637"),       // U+1F637
                            QStringLiteral("\U0001F607"),       // U+1F607
                            QStringLiteral("\U0001F480"),       // U+1F480
                            QStringLiteral("\U0001F47B"),       // U+1F47B
                            QStringLiteral("\U0001F63A"),       // U+1F63A
                            QStringLiteral("\U0001F639"),       // U+1F639
                            QStringLiteral("\U0001F63B"),       // U+1F63B
                            QStringLiteral("\U0001F640"),       // U+1F640
                            QStringLiteral("\U0001F63F"),       // U+1F63F
                            QStringLiteral("\U0001F46C"),       // U+1F46C
                            QStringLiteral("\U0001F442"),       // U+1F442
                            QStringLiteral("\U0001F463"),       // U+1F463
                            QStringLiteral("\U0001F440"),       // U+1F440
                            QStringLiteral("\U0001F64F"),       // U+1F64F
                            QStringLiteral("\U0001F453"),       // U+1F453
                            QStringLiteral("\U0001F444"),       // U+1F444
                            QStringLiteral("\U0001F48B"),       // U+1F48B
                            QStringLiteral("\U0001F455"),       // U+1F455
                            QStringLiteral("\U0001F459"),       // U+1F459
                            QStringLiteral("\U0001F45C"),       // U+1F45C
                            QStringLiteral("\U0001F460"),       // U+1F460
                            QStringLiteral("\U0001F451"),       // U+1F451
                            QStringLiteral("\U0001F393"),       // U+1F393
                            QStringLiteral("\U0001F484"),       // U+1F484
                            QStringLiteral("\U0001F48D"),       // U+1F48D
                            QStringLiteral("\U0001F302"),       // U+1F302
                            QStringLiteral("\U0001F467"),       // U+1F467
                            QStringLiteral("\U0001F64D\u200D"), // U+1F64D U+200D
                            QStringLiteral("\U0001F4AA"),       // U+1F4AA
                            QStringLiteral("\U0001F448"),       // U+1F448
                            QStringLiteral("\U0001F449"),       // U+1F449
                            QStringLiteral("\U0001F44C"),       // U+1F44C
                            QStringLiteral("\U0001F447"),       // U+1F447
                            QStringLiteral("\U0001F44D"),       // U+1F44D
                            QStringLiteral("\U0001F44E"),       // U+1F44E
                            QStringLiteral("\U0001F648"),       // U+1F648
                            QStringLiteral("\U0001F4A6"),       // U+1F4A6
                            QStringLiteral("\U0001F436"),       // U+1F436
                            QStringLiteral("\U0001F349"),       // U+1F349
                            QStringLiteral("\U0001F34C"),       // U+1F34C
                        }},
        pictureSet(1, QStringLiteral("face02")),
        pictureSet(2, QStringLiteral("face03")),
        pictureSet(3, QStringLiteral("face04")),
    };
    // Hands out the shared list itself; nothing is copied unless the caller stores it by value.
    return data;
}
