// 图片框1's kind: keeps the bytes it is given, whatever they are, and shows
// them decoded, centred and shrunk to fit when they are larger than the box.
// While the left button is held on it, it shows the source picture instead.
//
// Around that: a hint while it never had a picture, a notice of what went
// wrong, a zoom chosen with the
// wheel or + and − (the source held at the same zoom and place), and a thin
// bar along its bottom edge while a long conversion runs.
#pragma once

#include "picture_preview.h"
#include "picture_zoom.h"

#include <QByteArray>
#include <QFrame>
#include <QImage>
#include <QRect>
#include <QSize>

class PictureBox : public QFrame {
    Q_OBJECT

public:
    explicit PictureBox(QWidget* parent = nullptr);

    // The result: its bytes, kept and measured whatever they are, and what
    // they decoded to (nothing when they did not decode). A result of
    // another size than the last one is shown fitted again.
    void setPicture(const QByteArray& bytes, const DecodedPreview& decoded);
    const QByteArray& picture() const { return bytes_; }
    qint64 pictureSize() const { return bytes_.size(); }

    // The source the result was made from; an empty preview shows nothing
    // while it is held.
    void setSourcePreview(const DecodedPreview& source);
    // Shows the source instead of the result, or the result again.
    void setShowingSource(bool showing);
    bool isShowingSource() const { return showingSource_; }

    // What is painted now at the centre rule's size, and the size of the
    // picture it stands for; null and empty when the box shows nothing.
    const QImage& shownImage() const;
    QSize shownPictureSize() const;

    // Box pixels per picture pixel: the centre rule's until zoomed.
    double zoomScale() const;
    bool isZoomed() const { return !zoom_.isFitted(); }
    // Where the shown picture lies in the box, in box coordinates.
    QRect picturePlace() const;
    void zoomBy(int steps, QPoint anchor);
    void panBy(QPoint delta);

    // How far the conversion under way is, 0 to 100; -1 shows no bar.
    void setProgress(int percent);
    int progress() const { return progress_; }
    // Whether the box still invites a drop: it never held a picture and
    // has no notice to show.
    bool showsHint() const { return !everHeldPicture_ && notice_.isEmpty(); }
    // Words about the result where the eye is: in place of the picture (and
    // of the hint) when there is none, along the top over it when there is.
    // Empty shows none.
    void setNotice(const QString& notice);
    QString notice() const { return notice_; }

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const DecodedPreview& shown() const { return showingSource_ ? source_ : result_; }
    // The result at its own size, decoded from its bytes the first time a
    // zoom needs more pixels than the preview has.
    void decodeResultDetail();
    // The face of the hint and the notice.
    QFont messageFont() const;
    QString readableFormatLines() const;
    void paintHint(QPainter& painter);
    void paintNotice(QPainter& painter, bool overPicture);

    QByteArray bytes_;
    QString notice_;
    DecodedPreview result_;
    DecodedPreview source_;
    PictureZoom zoom_;
    bool showingSource_ = false;
    bool everHeldPicture_ = false;
    int progress_ = -1;
    int wheelRemainder_ = 0;
};
