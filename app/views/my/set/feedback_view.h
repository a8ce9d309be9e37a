#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

#include "app/views/my/set/widgets/settings_scroll_page.h"

class PictureStrip;
class PillButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

// The feedback form: a description (at most 500 characters, counted below it), one to four pictures and a
// contact. Submitting checks the three in that order, uploads every picture, then sends the record with
// their addresses; on success it says so and closes. A failed attempt keeps everything for the next one,
// which uploads all pictures again.
class FeedbackView : public SettingsScrollPage {
    Q_OBJECT
public:
    static constexpr int kDescriptionMax = 500;
    static constexpr int kContactMax = 30;
    static constexpr int kPicturesMax = 4;
    static constexpr int kTileSize = 80;

    explicit FeedbackView(QWidget *parent = nullptr);

    // The add tile's action: storage access, then the system's file dialog for images (several at once).
    // Of the chosen files, in the dialog's order, the readable ones are taken until four are held.
    QCoro::Task<void> addPictures();
    // The submit button's action. A press while an attempt runs does nothing.
    QCoro::Task<void> submit();
    void removePicture(int index);

    QPlainTextEdit *descriptionField() const { return m_description; }
    QLabel *counterLabel() const { return m_counter; }
    QLineEdit *contactField() const { return m_contact; }
    QToolButton *addTile() const;
    PillButton *submitButton() const { return m_submit; }
    const QStringList &pictures() const;
    // The remove mark of the picture at `index` (nullptr when there is none).
    QToolButton *removeMark(int index) const;
    bool isSubmitting() const { return m_submitting; }

signals:
    // An attempt ended: `sent` when the service took the feedback (the page is closing then).
    void submitFinished(bool sent);
    // The file dialog has answered and the pictures are updated.
    void picturesPicked();

private:
    void onDescriptionChanged();
    void closePage();

    QPlainTextEdit *m_description = nullptr;
    QLabel *m_counter = nullptr;
    QLineEdit *m_contact = nullptr;
    PictureStrip *m_strip = nullptr;
    PillButton *m_submit = nullptr;
    bool m_submitting = false;
};
