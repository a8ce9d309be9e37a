/*
 * Turns a bubble id into compiled-in pictures and the colours that go with them. Both lookups
 * check the id's range and register the resources before they open a resource path; an id out of
 * range ends as the plain box or a null nine-patch.
 */
#include "app/views/bubble/bubble_style_helper.h"

#include <QFile>

#include "app/components/nine_patch.h"

// The pictures are compiled into the static library the tests link; without a reference their object
// would be left out of test programs.
static void initBubbleResources()
{
    // This macro may not be used inside a namespace, so the function stands outside the anonymous
    // one below.
    Q_INIT_RESOURCE(bubble);
}

namespace {

void ensureResources()
{
    // The initialiser of a function-local static runs once, so later calls cost only a check.
    static const bool done = [] {
        initBubbleResources();
        return true;
    }();
    Q_UNUSED(done);
}

bool inRange(int id)
{
    return id >= BubbleStyleHelper::kFirstId && id <= BubbleStyleHelper::kLastId;
}

} // namespace

QString BubbleStyleHelper::getBubbleBackgroundPath(int id)
{
    return QStringLiteral("assets/images/bubble/%1.png").arg(id);
}

QString BubbleStyleHelper::getBubbleImagePath(const QString &side, int id)
{
    return QStringLiteral("assets/images/bubble/qipao_%1_%2.9.png").arg(side).arg(id);
}

QString BubbleStyleHelper::resourceFor(const QString &assetPath)
{
    return QStringLiteral(":/") + assetPath;
}

BubbleStyleHelper::Decoration BubbleStyleHelper::getBubbleDecoration(int id, bool own, const QColor &card,
                                                                     const QColor &onSurface)
{
    Decoration d;
    d.alignRight = own;
    ensureResources();
    if (inRange(id)) {
        const QString picture = resourceFor(getBubbleBackgroundPath(id));
        // A missing file falls through to the plain box, so the dark picture text colour is
        // returned only together with a picture.
        if (QFile::exists(picture)) {
            d.picture = picture;
            d.textColor = pictureTextColor();
            d.color = own ? QColor::fromRgba(kOwnColor) : card;
            return d;
        }
    }
    d.color = own ? QColor::fromRgba(kOwnColor) : card;
    d.textColor = own ? QColor(Qt::white) : onSurface;
    return d;
}

std::shared_ptr<const NinePatch> BubbleStyleHelper::textBubble(int id, bool own)
{
    if (!inRange(id))
        return nullptr;
    ensureResources();
    return NinePatch::load(
        resourceFor(getBubbleImagePath(own ? QStringLiteral("right") : QStringLiteral("left"), id)));
}
