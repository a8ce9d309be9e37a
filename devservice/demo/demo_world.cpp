/*
 * Fills a running service with demo content: painted pictures, circles, posts, past meetings,
 * numbers for sale and one short drama. seed() is the entry and calls the seed functions one after
 * another; each builds its records here and hands them to an endpoint object got through of().
 * Records name pictures by bucket key joined to the origin, so a key used in a record needs an
 * entry in pictures(), from which seed() paints and stores the images. The drama comes last
 * because it is the only step that reports a failure, and by then the other content is in place.
 */
#include "devservice/demo/demo_world.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include "devservice/circle_endpoints.h"
#include "devservice/circle_square_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/good_number_endpoints.h"
#include "devservice/meeting_endpoints.h"
#include "devservice/message_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "devservice/oss_bucket.h"
#include "devservice/short_play_endpoints.h"
#include "tests/support/video_clips.h"

namespace demo_world {

namespace {

// The demo accounts (AccountEndpoints::demoAccounts): 林晓雨 and 陈思远.
const QString kLin = QStringLiteral("20001");
const QString kChen = QStringLiteral("20002");
// Ids of the demo's own records, far from what users make in a trial.
constexpr std::int64_t kFirstPostId = 900001;
// Episode ids derive from this as kDramaId * 10 + n, here 90011 to 90013. A tenth episode would
// get 90020 and enter the range a drama 9002 would use.
constexpr std::int64_t kDramaId = 9001;
constexpr int kEpisodes = 3;

// One entry drives everything about an image: the key is its address in the bucket, its prefix
// picks the size in seed(), and its length varies the hills in paintPicture().
struct Picture {
    QString key;   // the bucket object
    QString title; // what it shows, for whoever reads this list
    QColor from;
    QColor to;
};

// A picture for a post: a diagonal gradient with a sun and hills, PNG.
QByteArray paintPicture(const Picture &p, QSize size)
{
    // A new QImage holds undefined pixels, so the gradient has to cover the whole rectangle before
    // the translucent shapes are blended over it.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(QPointF(0, 0), QPointF(size.width(), size.height()));
    fill.setColorAt(0, p.from);
    fill.setColorAt(1, p.to);
    painter.fillRect(image.rect(), fill);
    painter.setPen(QColor(255, 255, 255, 60));
    painter.setBrush(QColor(255, 255, 255, 40));
    // Both radii come from the width, which keeps the sun round whatever the aspect ratio. At
    // 720x540 the centre is (540, 162) and the radius 129.6.
    painter.drawEllipse(QPointF(size.width() * 0.75, size.height() * 0.3), size.width() * 0.18,
                        size.width() * 0.18);
    // Hills along the bottom (the service has no fonts: it runs without a display).
    QPainterPath hills(QPointF(0, size.height()));
    hills.lineTo(0, size.height() * 0.8);
    // The key's length modulo 4 moves the left hill's control point, so pictures differ a little
    // yet come out the same at every start. "demo/posts/hike1.png" has 20 characters and gives
    // 0.62; "demo/posts/coffee1.png" has 22 and gives 0.72.
    hills.quadTo(size.width() * 0.25, size.height() * (0.62 + 0.05 * (p.key.size() % 4)), size.width() * 0.5,
                 size.height() * 0.78);
    hills.quadTo(size.width() * 0.75, size.height() * 0.9, size.width(), size.height() * 0.7);
    hills.lineTo(size.width(), size.height());
    hills.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 70));
    painter.drawPath(hills);
    // Painting has to be finished before the image is read for encoding.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Puts one object in the service's bucket. The access and storage class texts are the same for all
// demo objects, so callers choose only key, type and content.
void putObject(DevService &dev, const QString &key, const QByteArray &type, const QByteArray &content)
{
    OssBucket::of(dev).putObject(key, OssBucket::Object{type, content, "public-read", "Standard"});
}

// Local time as text without a zone, shifted by offsetMs. A negative offset lies in the past:
// seedPosts passes -2 * hour for a post made two hours ago.
QString now(qint64 offsetMs = 0)
{
    return QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() + offsetMs)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Starts from an explicit array so that an empty list becomes [] and not null.
Json stringList(const QStringList &items)
{
    Json list = Json::array();
    for (const QString &item : items)
        list.push_back(item.toStdString());
    return list;
}

// Three circles in two categories of the square; 陈思远 leads the first.
void seedCircles(DevService &dev, const QString &origin)
{
    // The ids 31 and 32 are what the circles below name as parentId, so a category changed here
    // has to be changed there too.
    CircleSquareEndpoints::of(dev).setCategories(
        {Json{{"id", 31}, {"name", "生活"}}, Json{{"id", 32}, {"name", "兴趣"}}});
    // Builds one circle record. Every circle gets kChen as its master, and img is a bucket key
    // that becomes a full address by putting the origin in front.
    const auto circle = [&](int id, const char *name, int parent, const char *intro, const QString &img,
                            int subscribes, int posts) {
        return Json{{"id", id},
                    {"name", name},
                    {"parentId", parent},
                    {"introduction", intro},
                    {"img", (origin + QStringLiteral("/") + img).toStdString()},
                    {"subscribes", subscribes},
                    {"postCount", posts},
                    {"circleMasterId", kChen.toStdString()},
                    {"auditStatus", 1}};
    };
    // The last number of each circle is its post count, typed by hand to agree with seedPosts: 801
    // and 802 have two posts each, 803 has one. Adding or removing a post there means changing it
    // here.
    CircleEndpoints::of(dev).setCircles({
        circle(801, "城市咖啡地图", 31, "一起找城市里好喝的咖啡", QStringLiteral("demo/circles/coffee.png"),
               128, 2),
        circle(802, "周末徒步", 32, "每周末的山野路线与装备", QStringLiteral("demo/circles/hiking.png"), 86,
               2),
        circle(803, "胶片摄影", 32, "分享胶片的颗粒与色彩", QStringLiteral("demo/circles/film.png"), 57, 1),
    });
}

// Posts with pictures: two circles' worth by each demo user, and two moments outside any circle.
void seedPosts(DevService &dev, const QString &origin)
{
    const auto url = [&](const QString &key) { return origin + QLatin1Char('/') + key; };
    struct Post {
        QString author;
        QString nickname;
        int circle; // 0: a moment
        const char *circleName;
        const char *content;
        QStringList pictures;
        qint64 ageMs;
    };
    // The 64-bit type carries over to the ages computed from it, such as 50 * hour.
    const qint64 hour = 3600 * 1000;
    const QList<Post> posts{
        {kLin,
         QStringLiteral("林晓雨"),
         801,
         "城市咖啡地图",
         "巷子里的新店，手冲很稳",
         {QStringLiteral("demo/posts/coffee1.png"), QStringLiteral("demo/posts/coffee2.png")},
         2 * hour},
        {kChen,
         QStringLiteral("陈思远"),
         801,
         "城市咖啡地图",
         "周末的拿铁拉花练习",
         {QStringLiteral("demo/posts/coffee3.png")},
         5 * hour},
        {kChen,
         QStringLiteral("陈思远"),
         802,
         "周末徒步",
         "山脊线上的日出，出发前记得看天气",
         {QStringLiteral("demo/posts/hike1.png"), QStringLiteral("demo/posts/hike2.png"),
          QStringLiteral("demo/posts/hike3.png")},
         26 * hour},
        {kLin,
         QStringLiteral("林晓雨"),
         802,
         "周末徒步",
         "第一次走完十公里",
         {QStringLiteral("demo/posts/hike4.png")},
         30 * hour},
        {kLin,
         QStringLiteral("林晓雨"),
         803,
         "胶片摄影",
         "过期胶卷拍出来的颜色",
         {QStringLiteral("demo/posts/film1.png")},
         50 * hour},
        {kLin,
         QStringLiteral("林晓雨"),
         0,
         "",
         "今天的晚霞",
         {QStringLiteral("demo/posts/sunset.png")},
         1 * hour},
        {kChen,
         QStringLiteral("陈思远"),
         0,
         "",
         "新书到了，周末读完",
         {QStringLiteral("demo/posts/book.png")},
         8 * hour},
    };
    // putPosts takes an owner and that owner's posts, so the posts are gathered per author first
    // and handed over in one call each.
    QHash<QString, QList<Json>> byAuthor;
    std::int64_t id = kFirstPostId;
    for (const Post &p : posts) {
        QStringList urls;
        for (const QString &key : p.pictures)
            urls << url(key);
        // Ids follow the order of the list and not the age: the first post gets 900001 and the
        // sunset moment, the newest by createTime, gets 900006. They are given out before the hash
        // is walked, so its unspecified order cannot change them. The size is JSON inside a text
        // and repeats the 720x540 that seed() paints for post pictures.
        Json post{{"id", id++},
                  {"type", 1},
                  {"content", p.content},
                  {"fileUrls", stringList(urls)},
                  {"size", "{\"width\":720,\"height\":540}"},
                  {"createTime", now(-p.ageMs).toStdString()},
                  {"userNickName", p.nickname.toStdString()},
                  {"showType", 1},
                  {"isOpenComment", 1},
                  {"auditStatus", 1},
                  {"likeTotal", 3},
                  {"commentTotal", 0},
                  {"collectTotal", 1},
                  {"postType", "2"}};
        // A moment goes without the three circle keys altogether instead of carrying empty ones.
        // Note that circleId is text here ("801") while the circle's own id is a number.
        if (p.circle != 0) {
            post["circleId"] = QString::number(p.circle).toStdString();
            post["circleName"] = p.circleName;
            post["circleLevel"] = 2;
        }
        byAuthor[p.author] << post;
    }
    for (auto it = byAuthor.constBegin(); it != byAuthor.constEnd(); ++it)
        NotesEndpoints::of(dev).putPosts(it.key(), it.value());
}

// Built on the first call and kept for the life of the process, so the reference stays valid. A
// picture named by a post, circle or drama but absent from this list would leave an address with
// no object behind it.
const QList<Picture> &pictures()
{
    static const QList<Picture> all{
        {QStringLiteral("demo/circles/coffee.png"), QStringLiteral("咖啡"), QColor(0x8D, 0x5B, 0x3E),
         QColor(0xE0, 0xB0, 0x7A)},
        {QStringLiteral("demo/circles/hiking.png"), QStringLiteral("徒步"), QColor(0x2E, 0x7D, 0x32),
         QColor(0xA5, 0xD6, 0xA7)},
        {QStringLiteral("demo/circles/film.png"), QStringLiteral("胶片"), QColor(0x37, 0x47, 0x4F),
         QColor(0xFF, 0xB7, 0x4D)},
        {QStringLiteral("demo/posts/coffee1.png"), QStringLiteral("手冲"), QColor(0x6D, 0x4C, 0x41),
         QColor(0xD7, 0xCC, 0xC8)},
        {QStringLiteral("demo/posts/coffee2.png"), QStringLiteral("豆子"), QColor(0x4E, 0x34, 0x2E),
         QColor(0xBC, 0xAA, 0xA4)},
        {QStringLiteral("demo/posts/coffee3.png"), QStringLiteral("拉花"), QColor(0xA1, 0x88, 0x7F),
         QColor(0xEF, 0xEB, 0xE9)},
        {QStringLiteral("demo/posts/hike1.png"), QStringLiteral("日出"), QColor(0xFF, 0x70, 0x43),
         QColor(0xFF, 0xE0, 0x82)},
        {QStringLiteral("demo/posts/hike2.png"), QStringLiteral("山脊"), QColor(0x1B, 0x5E, 0x20),
         QColor(0x81, 0xC7, 0x84)},
        {QStringLiteral("demo/posts/hike3.png"), QStringLiteral("营地"), QColor(0x01, 0x57, 0x9B),
         QColor(0x81, 0xD4, 0xFA)},
        {QStringLiteral("demo/posts/hike4.png"), QStringLiteral("十公里"), QColor(0x33, 0x69, 0x1E),
         QColor(0xDC, 0xED, 0xC8)},
        {QStringLiteral("demo/posts/film1.png"), QStringLiteral("颗粒"), QColor(0x4A, 0x14, 0x8C),
         QColor(0xF4, 0x8F, 0xB1)},
        {QStringLiteral("demo/posts/sunset.png"), QStringLiteral("晚霞"), QColor(0xE6, 0x51, 0x00),
         QColor(0x7B, 0x1F, 0xA2)},
        {QStringLiteral("demo/posts/book.png"), QStringLiteral("读书"), QColor(0x00, 0x60, 0x64),
         QColor(0x80, 0xCB, 0xC4)},
        {QStringLiteral("demo/drama/cover.png"), QStringLiteral("星河来信"), QColor(0x1A, 0x23, 0x7E),
         QColor(0x7C, 0x4D, 0xFF)},
    };
    return all;
}

// The drama "星河来信": kEpisodes generated clips (a moving pattern with a tone), its cover, and the card
// 林晓雨 shared with 陈思远 (once: the message stays in their history).
QString seedDrama(DevService &dev, const QString &origin)
{
    // The folder and the clips in it are removed when this function returns, on the early returns
    // too. That is fine because each clip is read into the bucket before then.
    QTemporaryDir folder;
    if (!folder.isValid())
        return QStringLiteral("no folder for the drama's clips");
    Json episodes = Json::array();
    for (int n = 1; n <= kEpisodes; ++n) {
        const QString path = folder.filePath(QStringLiteral("e%1.mp4").arg(n));
        video_clips::Spec spec;
        spec.width = 360;
        spec.height = 640;
        // The clips last 4, 5 and 6 seconds, and the episode's duration below is taken from the
        // same value, as the texts "4", "5" and "6".
        spec.seconds = 3.0 + n;
        spec.indexFirst = true;
        // The answer is an error text, empty on success. A failure leaves the function before the
        // drama is registered or its card shared; clips stored by earlier rounds stay in the
        // bucket.
        const QString failed = video_clips::write(path, spec);
        QFile clip(path);
        if (!failed.isEmpty() || !clip.open(QIODevice::ReadOnly))
            return QStringLiteral("the drama's clip %1: %2").arg(n).arg(failed);
        const QString key = QStringLiteral("demo/drama/e%1.mp4").arg(n);
        putObject(dev, key, "video/mp4", clip.readAll());
        // In an episode "episodes" is its own number, while in the drama record further down the
        // same key holds how many there are.
        episodes.push_back(
            Json{{"id", kDramaId * 10 + n},
                 {"shortId", QString::number(kDramaId).toStdString()},
                 {"episodesId", QStringLiteral("demo-e%1").arg(n).toStdString()},
                 {"userId", kChen.toStdString()},
                 {"title", QStringLiteral("第%1集").arg(n).toStdString()},
                 {"episodes", QString::number(n).toStdString()},
                 {"duration", QString::number(int(spec.seconds)).toStdString()},
                 {"coverUrl", (origin + QStringLiteral("/demo/drama/cover.png")).toStdString()},
                 {"fileUrls", (origin + QLatin1Char('/') + key).toStdString()}});
    }
    const Json drama{{"id", kDramaId},
                     {"name", "星河来信"},
                     {"intro", "一封来自未来的信，改变了两个人的夏天"},
                     {"coverUrl", (origin + QStringLiteral("/demo/drama/cover.png")).toStdString()},
                     {"authorUserId", kChen.toStdString()},
                     {"userNickName", "陈思远"},
                     {"tags", "青春 奇幻"},
                     {"episodes", QString::number(kEpisodes).toStdString()},
                     {"playedCount", "1024"},
                     {"collectTotal", "36"},
                     {"shareTotal", "12"},
                     {"status", 1}};
    // The drama is registered through the same handler an HTTP POST would reach. The request is
    // made by hand, so the fields that parsing would fill, the peer among them, are set here.
    DevService::Request request;
    request.method = "POST";
    request.path = QStringLiteral("devservice/shortplay");
    request.peer = QHostAddress(QHostAddress::LocalHost);
    request.json = Json{{"dramas", Json::array({drama})}, {"episodes", episodes}};
    ShortPlayEndpoints::of(dev).handle(request);

    // The card as the share sheet sends it, without the cover address (which names this run's port).
    Json card = drama;
    card.erase("coverUrl");
    MessageEndpoints &messages = MessageEndpoints::of(dev);
    MessageEndpoints::Message shared;
    // A fixed fp makes the sharing happen once: if the message store already knows it, from an
    // earlier start for instance, nothing is sent again. Changing this text would put a second
    // card into histories that hold the first.
    shared.fp = QStringLiteral("demo-drama-card");
    if (!messages.message(shared.fp)) {
        shared.chatType = 0;
        shared.senderId = kLin;
        shared.targetId = kChen;
        shared.senderDisplayName = QStringLiteral("林晓雨");
        shared.msgType = 18;
        shared.text = QString::fromStdString(card.dump());
        shared.date = QDateTime::currentMSecsSinceEpoch();
        // The conversations are touched only when exactly this one message was stored, so the list
        // does not announce a card that the history lacks.
        if (messages.storeMessages({shared}) == 1)
            messages.updateConversations(shared);
    }
    return {};
}

// Two meetings of 林晓雨 that 陈思远 attended, yesterday and the day before (kept from run to run).
void seedMeetings(DevService &dev)
{
    const qint64 day = 24LL * 3600 * 1000;
    // Ten o'clock local time today, from which whole days of 24 hours are taken off. The meetings
    // therefore move along with the day of the start, and land an hour off ten across a clock
    // change.
    const qint64 today = QDateTime(QDate::currentDate(), QTime(10, 0)).toMSecsSinceEpoch();
    MeetingEndpoints &meetings = MeetingEndpoints::of(dev);
    meetings.addPastMeeting(QStringLiteral("90020001"), kLin, QStringLiteral("周会"), today - day, 45,
                            {kChen}, QStringLiteral("确定了下周的徒步路线"));
    meetings.addPastMeeting(QStringLiteral("90020002"), kLin, QStringLiteral("摄影分享"), today - 2 * day, 30,
                            {kChen}, QStringLiteral("胶片与数码的对比"));
}

// Numbers for sale, personal and for groups.
void seedNumbers(DevService &dev)
{
    // Builds one class and numbers its entries upwards from firstId. The calls below give 1 to 4,
    // 11 to 13 and 21 to 22; a class that grows past its gap would repeat ids of the next one.
    const auto classWith = [](const char *classify, const QStringList &numbers, int firstId) {
        Json list = Json::array();
        int id = firstId;
        for (const QString &n : numbers)
            list.push_back(Json{{"id", id++}, {"number", n.toStdString()}});
        return Json{{"classify", classify}, {"goodNumberList", list}};
    };
    GoodNumberEndpoints &numbers = GoodNumberEndpoints::of(dev);
    numbers.setClasses(
        1,
        Json::array(
            {classWith("1.顺子号",
                       {QStringLiteral("123456"), QStringLiteral("234567"), QStringLiteral("345678"),
                        QStringLiteral("456789")},
                       1),
             classWith("2.豹子号",
                       {QStringLiteral("888888"), QStringLiteral("666666"), QStringLiteral("999999")}, 11)}));
    numbers.setClasses(
        2, Json::array({classWith("3.群号", {QStringLiteral("88123"), QStringLiteral("66688")}, 21)}));
}

} // namespace

// Pictures go in first so that the addresses in the records lead somewhere as soon as the records
// exist.
QString seed(DevService &dev, const QString &origin)
{
    for (const Picture &p : pictures()) {
        // The size follows from the key's prefix: drama covers have the 360x640 of the clips,
        // circle images are square, and the rest get the 720x540 that the posts state as their
        // size.
        const QSize size = p.key.startsWith(QLatin1String("demo/drama/"))     ? QSize(360, 640)
                           : p.key.startsWith(QLatin1String("demo/circles/")) ? QSize(240, 240)
                                                                              : QSize(720, 540);
        putObject(dev, p.key, "image/png", paintPicture(p, size));
    }
    seedCircles(dev, origin);
    seedPosts(dev, origin);
    seedMeetings(dev);
    seedNumbers(dev);
    // The drama's error text, empty on success, is the answer for the whole seeding.
    return seedDrama(dev, origin);
}

} // namespace demo_world
