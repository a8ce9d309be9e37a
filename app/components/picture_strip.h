#pragma once

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class BaseResponse;
struct HttpFormFile;
class QHBoxLayout;
class QToolButton;

// A row of picture tiles to attach to a form (up to a limit), each with a remove mark, and an add tile
// while there is room. The add tile asks for storage access, then opens the system's file dialog for
// images; of the chosen files the readable ones are taken, in the dialog's order, until the row is full.
// A tap on a picture does nothing.
class PictureStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTileSize = 80;

    // `name` prefixes the object names of the tiles (for accessibility and screenshots).
    PictureStrip(int limit, const QString &name, QWidget *parent = nullptr);

    // The remove marks' background (a dark translucent disc unless told otherwise).
    void setRemoveMarkColor(const QColor &color);

    QCoro::Task<void> addPictures();
    void removePicture(int index);

    int limit() const { return m_limit; }
    const QStringList &pictures() const { return m_pictures; }
    QToolButton *addTile() const { return m_addTile; }
    // The remove mark of the picture at `index` (nullptr when there is none).
    QToolButton *removeMark(int index) const;

    // One upload part per picture, in order.
    std::vector<HttpFormFile> uploadParts() const;
    // The addresses an upload answered, in order: the data as sent (a list), or its deciphered form.
    static std::optional<QStringList> uploadedUrls(const BaseResponse &uploaded);

signals:
    // The file dialog has answered and the pictures are updated.
    void picturesPicked();

private:
    void rebuild();
    QCoro::Task<void> pickPictures();
    QPixmap thumbnail(const QString &path);

    int m_limit;
    QString m_name;
    QString m_markColor = QStringLiteral("rgba(0, 0, 0, 150)");
    QHBoxLayout *m_layout = nullptr;
    QToolButton *m_addTile = nullptr;
    QList<QToolButton *> m_removeMarks;
    QStringList m_pictures;
    QHash<QString, QPixmap> m_thumbnails;
};
