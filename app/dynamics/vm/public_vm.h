#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/dynamics/entity/img_size.h"
#include "app/http/base_response.h"
#include "app/utils/bounded_download.h"

class QWidget;
struct GroupInfoEntity;
struct OrderMsgEntity;
using SelectGoodsEntity = OrderMsgEntity;
struct TopicEntity;

// The post one editor composes: its texts, pictures or video, place, visibility, category or circle, linked
// group and product. It prepares itself from picked files or from a post being edited, validates, re-encodes
// and uploads local media, sends the publish or edit request, and saves drafts. One per editor; the editor
// rebuilds on every changed().
//
// Every failure says what went wrong in a toast and keeps what was written: only a publish or a draft that
// succeeded closes the editor.
class PublicVm : public QObject {
    Q_OBJECT
public:
    // The editor type.
    static constexpr int kNote = 1;
    static constexpr int kCirclePost = 2;
    // The media kind (`type`).
    static constexpr int kTextOnly = 0;
    static constexpr int kImages = 1;
    static constexpr int kVideo = 2;

    static constexpr int kImageLongSide = 2048;
    static constexpr int kImageQuality = 85;
    static constexpr int kCoverLongSide = 1280;
    static constexpr int kCoverQuality = 80;
    static inline const char kObjectFolder[] = "circle_image";

    explicit PublicVm(QObject *parent = nullptr);
    ~PublicVm() override;

    // The visibility text of showType 1 to 5; empty for any other value.
    static QString showTypeText(int showType);
    // A local path or URL ending in one of the video extensions (case-insensitive).
    static bool isVideoFile(const QString &path);

    // State.
    int type() const { return m_type; }
    const QStringList &imageList() const { return m_imageList; }
    const QList<ImgSize> &mediaSizes() const { return m_mediaSizes; }
    const QString &video() const { return m_video; }
    const QString &cover() const { return m_cover; }
    const QString &durationLabel() const { return m_durationLabel; }
    const QString &title() const { return m_title; }
    const QString &content() const { return m_content; }
    const QString &locationName() const { return m_locationName; }
    double latitude() const { return m_latitude; }
    double longitude() const { return m_longitude; }
    const QString &categoryId() const { return m_categoryId; }
    const QString &categoryName() const { return m_categoryName; }
    const QStringList &categoryNames() const { return m_categoryNames; }
    const QList<std::int64_t> &categoryIds() const { return m_categoryIds; }
    const QString &circleId() const { return m_circleId; }
    const QString &circleName() const { return m_circleName; }
    int showType() const { return m_showType; }
    const QString &chosenNames() const { return m_chosenNames; }
    const QString &chosenIds() const { return m_chosenIds; }
    const QString &groupId() const { return m_groupId; }
    const QString &groupName() const { return m_groupName; }
    const QString &productId() const { return m_productId; }
    const QString &productName() const { return m_productName; }
    const QString &productImg() const { return m_productImg; }
    int editorType() const { return m_editorType; }
    const std::optional<DynamicsDetailEntity> &editedPost() const { return m_editedPost; }

    // The editors' changes; each notifies.
    void setTitle(const QString &title);
    void setContent(const QString &content);
    // An empty name clears the place.
    void setSelectedLocationName(const QString &name, double longitude, double latitude);
    void setSelectedGroupChat(const GroupInfoEntity &group);
    void setSelectedGoods(const SelectGoodsEntity &goods);
    void setSelectedCircleSort(const TopicEntity &circle);
    // The people lists belong to showType 2 and 3 only: any other value clears them.
    void setShowType(int showType, const QString &names = QString(), const QString &ids = QString());
    void setCategory(const QString &id, const QString &name);
    void setType(int type);
    void setImages(const QStringList &images, const QList<ImgSize> &sizes);
    void setVideo(const QString &video, const QString &cover);

    // Resets everything (media kind 0) and prepares the post, notifying after each stage. Picked files: one
    // video becomes a video post with its first frame as the cover and its probe started, anything else a
    // picture post (a video without a readable first frame stays text only and says so). An edited post:
    // its list record's fields, then the full post's circle and chosen names, then its pictures measured one
    // by one or its video and cover. A note then loads its categories.
    QCoro::Task<void> init(QStringList files, QList<ImgSize> sizes, int editorType,
                           std::optional<DynamicsDetailEntity> editedPost);

    // Validates, prepares and uploads the media, then publishes. `context` is a widget of the editor page,
    // which closes on success. A call while a publish runs does nothing: one press, one post.
    QCoro::Task<void> publish(QWidget *context);
    // A publish is under way (from the first check that passed to its end, whatever the end).
    bool isPublishing() const { return m_publishing; }
    // Sends the post with its final media URLs; answers the pipeline's response.
    QCoro::Task<BaseResponse> publication(QWidget *context, QStringList urls);
    // Stores the post as a draft; closes the editor only when the draft was kept.
    QCoro::Task<void> saveDraft(QWidget *context);

    // A circle post with a picture or a video may go out without text.
    bool canPublishWithoutText() const;
    // The body's "location": empty without a place name, else "latitude,longitude" in the shortest decimal
    // form that reads back as the same number, a whole number keeping ".0".
    QString publicationLocation() const;
    // The text of the first failing check, empty when the post may go out.
    QString validationError() const;

    // Width and height of a remote picture by a plain GET under the one download rule (imageSizeLimits);
    // {0, 0} for anything but a whole 200 within the limits that decodes.
    static QCoro::Task<ImgSize> getImageSize(QString url);
    // Tests shorten them.
    static inline bounded_download::Limits imageSizeLimits = bounded_download::kPictures;
    // Reads a local video's length and size into the duration label and the media sizes; a URL or an
    // unreadable file leaves both as they were.
    QCoro::Task<void> getVideoDuration(QString path);
    // Appends the service's categories; failures leave what was loaded.
    QCoro::Task<void> _loadCategories();

signals:
    void changed();
    // The loading indicator's line as the publish sets it ("上传中... 40%"); empty when it goes.
    void indicatorChanged(const QString &line);

private:
    // The final media URLs, or none after a failure that was told.
    QCoro::Task<std::optional<QStringList>> prepareAndUpload();
    void setIndicator(const QString &status, std::optional<int> percent = std::nullopt);
    void dismissIndicator();
    void closeEditor(QWidget *context);

    bool m_publishing = false;
    int m_type = kImages;
    QStringList m_imageList;
    QList<ImgSize> m_mediaSizes;
    QString m_video;
    QString m_cover;
    QString m_durationLabel;
    QString m_title;
    QString m_content;
    QString m_locationName;
    double m_latitude = 0;
    double m_longitude = 0;
    QString m_categoryId;
    QString m_categoryName;
    QStringList m_categoryNames;
    QList<std::int64_t> m_categoryIds;
    QString m_circleId;
    QString m_circleName;
    int m_showType = 1;
    QString m_chosenNames;
    QString m_chosenIds;
    QString m_groupId;
    QString m_groupName;
    QString m_productId;
    QString m_productName;
    QString m_productImg;
    int m_editorType = kNote;
    std::optional<DynamicsDetailEntity> m_editedPost;
    bool m_indicatorShown = false;
};
