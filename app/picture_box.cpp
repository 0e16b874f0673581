#include "picture_box.h"

#include "velmora/convert.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QWheelEvent>

namespace {

constexpr int kProgressBarHeight = 3;

} // namespace

PictureBox::PictureBox(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    // A click on the picture takes the focus from a size box, which locks it.
    setFocusPolicy(Qt::ClickFocus);
}

void PictureBox::setPicture(const QByteArray& bytes, const DecodedPreview& decoded)
{
    if (decoded.natural != result_.natural)
        zoom_.fit();
    bytes_ = bytes;
    result_ = decoded;
    everHeldPicture_ = everHeldPicture_ || !decoded.image.isNull();
    if (isZoomed())
        decodeResultDetail();
    update();
}

void PictureBox::setNotice(const QString& notice)
{
    if (notice == notice_)
        return;
    notice_ = notice;
    update();
}

void PictureBox::setSourcePreview(const DecodedPreview& source)
{
    source_ = source;
    if (showingSource_)
        update();
}

void PictureBox::setShowingSource(bool showing)
{
    if (showing == showingSource_)
        return;
    showingSource_ = showing;
    update();
}

const QImage& PictureBox::shownImage() const
{
    return shown().image;
}

QSize PictureBox::shownPictureSize() const
{
    return shown().image.isNull() ? QSize() : shown().natural;
}

double PictureBox::zoomScale() const
{
    return zoom_.scale(result_.natural, contentsRect());
}

QRect PictureBox::picturePlace() const
{
    // The source is held over the very place of the result, so that the two
    // compare point for point at any zoom.
    const QSize placed = result_.image.isNull() ? shown().natural : result_.natural;
    return zoom_.place(placed, contentsRect());
}

void PictureBox::zoomBy(int steps, QPoint anchor)
{
    if (result_.image.isNull())
        return;
    zoom_.zoomBy(steps, anchor, result_.natural, contentsRect());
    if (isZoomed())
        decodeResultDetail();
    update();
}

void PictureBox::panBy(QPoint delta)
{
    zoom_.panBy(delta, result_.natural, contentsRect());
    update();
}

void PictureBox::setProgress(int percent)
{
    if (percent == progress_)
        return;
    progress_ = percent;
    update();
}

void PictureBox::decodeResultDetail()
{
    if (result_.full.isNull() && result_.image.size() != result_.natural)
        result_.full = QImage::fromData(bytes_);
}

void PictureBox::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const DecodedPreview& picture = shown();
    if (showsHint())
        paintHint(painter);
    if (!picture.image.isNull()) {
        const QRect area = contentsRect();
        const QRect place = picturePlace();
        if (zoom_.isFitted()) {
            // The pixels were decoded for this place; they are stretched only
            // when the box changed size since.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(place, picture.image);
        } else {
            // Only the part in view is drawn, from the most detailed pixels
            // at hand; from 100 % on, pixels are copied, not blended.
            const QImage& pixels = picture.full.isNull() ? picture.image : picture.full;
            const QRectF visible = QRectF(place).intersected(QRectF(area));
            const double across = double(pixels.width()) / place.width();
            const double down = double(pixels.height()) / place.height();
            const QRectF from((visible.x() - place.x()) * across, (visible.y() - place.y()) * down,
                              visible.width() * across, visible.height() * down);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, across > 1.0);
            painter.drawImage(visible, pixels, from);
        }
    }
    if (!notice_.isEmpty())
        paintNotice(painter, !picture.image.isNull());
    if (progress_ >= 0) {
        const QRect area = contentsRect();
        const QRect bar(area.left(), area.bottom() + 1 - kProgressBarHeight,
                        area.width() * progress_ / 100, kProgressBarHeight);
        painter.fillRect(bar, palette().color(QPalette::Highlight));
    }
}

QFont PictureBox::messageFont() const
{
    // Larger than the bar's text and in a proportional face, but quieter
    // than a label.
    QFont font = this->font();
    font.setFamilies({QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(15);
    return font;
}

// The names of the formats the readers declare, in their order, on two
// lines, joined as the window's language lists things: a new reader's
// format shows here without a word changed.
QString PictureBox::readableFormatLines() const
{
    QStringList names;
    for (const PictureFormat& format : readableFormats())
        names << QString::fromUtf8(format.name.data(), qsizetype(format.name.size()));
    const QString separator = tr("、");
    const qsizetype firstLine = (names.size() + 1) / 2;
    return names.mid(0, firstLine).join(separator) + separator.trimmed() + QLatin1Char('\n') +
           names.mid(firstLine).join(separator);
}

void PictureBox::paintHint(QPainter& painter)
{
    painter.save();
    painter.setFont(messageFont());
    painter.setPen(QColor(0x60, 0x60, 0x60));
    // The empty window says what it takes and how else to open a picture.
    painter.drawText(contentsRect(), Qt::AlignCenter,
                     tr("把图片拖到这里\n\n%1\n\n或按 Ctrl+O 打开图片").arg(readableFormatLines()));
    painter.restore();
}

void PictureBox::paintNotice(QPainter& painter, bool overPicture)
{
    painter.save();
    painter.setFont(messageFont());
    const QRect area = contentsRect().adjusted(12, 8, -12, -8);
    constexpr int flags = Qt::AlignHCenter | Qt::TextWordWrap;
    if (overPicture) {
        // A band across the top, dark enough to read on any picture.
        const QRect text = painter.boundingRect(area, flags | Qt::AlignTop, notice_);
        painter.fillRect(QRect(contentsRect().left(), contentsRect().top(),
                               contentsRect().width(), text.bottom() + 8 - contentsRect().top()),
                         QColor(0, 0, 0, 170));
        painter.setPen(Qt::white);
        painter.drawText(area, flags | Qt::AlignTop, notice_);
    } else {
        painter.setPen(QColor(0xa0, 0x20, 0x20));
        painter.drawText(area, flags | Qt::AlignVCenter, notice_);
    }
    painter.restore();
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
        event->accept();
        return;
    }
    QFrame::mouseDoubleClickEvent(event);
}

void PictureBox::wheelEvent(QWheelEvent* event)
{
    // A notch is 120; touch pads send fractions of it.
    wheelRemainder_ += event->angleDelta().y();
    const int steps = wheelRemainder_ / 120;
    wheelRemainder_ -= steps * 120;
    zoomBy(steps, event->position().toPoint());
    event->accept();
}

void PictureBox::keyPressEvent(QKeyEvent* event)
{
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    const QPoint anchor = contentsRect().contains(pointer) ? pointer : contentsRect().center();
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomBy(1, anchor);
        break;
    case Qt::Key_Minus:
        zoomBy(-1, anchor);
        break;
    default:
        QFrame::keyPressEvent(event);
        return;
    }
    event->accept();
}
