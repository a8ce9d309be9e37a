#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// A network picture shown through the image cache: a placeholder while it loads, the picture fading in
// once decoded (at the decode size, not the box size), and an error picture when it cannot be loaded.
// Only http and https addresses are fetched; anything else shows the error picture at once.
class CachedNetworkImage : public QWidget {
    Q_OBJECT
public:
    enum class Fit { cover, contain };
    enum class State { empty, loading, loaded, failed };
    Q_ENUM(State)

    // Paints the placeholder or the error picture into the given box.
    using Painter = std::function<void(QPainter &painter, const QRect &box)>;

    explicit CachedNetworkImage(QWidget *parent = nullptr);

    // Fade of the picture and the placeholder; tests set 0.
    static inline int fadeDurationMs = 120;

    void setUrl(const QString &url);
    QString url() const { return m_url; }
    // Width and height to decode at; 0 for a side that follows the picture's aspect ratio.
    void setDecodeSize(QSize size);
    QSize decodeSize() const { return m_decodeSize; }
    void setFit(Fit fit);
    void setCornerRadius(qreal radius);
    // Scale of the painted picture about the box's centre (frames reach beyond their box).
    void setPaintScale(qreal scale);
    void setPlaceholder(Painter painter);
    void setErrorWidget(Painter painter);

    State state() const { return m_state; }
    QImage image() const { return m_image; }

    // A light grey box; a broken-picture glyph (a picture torn in two), at most 24 px, centred.
    static Painter greyBox();
    // The colour of a picture not there yet, in the current theme (pale grey, dark grey in the dark theme).
    static QColor placeholderColor();
    static Painter brokenImageIcon();
    static QColor brokenImageColor() { return QColor(0x9E, 0x9E, 0x9E); }

signals:
    void stateChanged(CachedNetworkImage::State state);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void reload();
    void setState(State state);

    QString m_url;
    QSize m_decodeSize;
    Fit m_fit = Fit::cover;
    qreal m_radius = 0;
    qreal m_paintScale = 1;
    Painter m_placeholder;
    Painter m_error;
    State m_state = State::empty;
    QImage m_image;
    qreal m_opacity = 1;
    quint64 m_generation = 0;
    QVariantAnimation *m_fade = nullptr;
};
