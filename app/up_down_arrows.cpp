/*
 * Provides the arrow pair beside a percent box and the text arithmetic behind it. Each click goes
 * through step, which rewrites the box with steppedPercentText, selects the text and focuses the
 * box. The arrows form a sibling widget of the box, and resizeEvent splits their height between
 * the two buttons.
 */
#include "up_down_arrows.h"

#include "compression_job.h"

#include <QLineEdit>
#include <QToolButton>

UpDownArrows::UpDownArrows(QLineEdit* box)
    : QWidget(box->parentWidget()), box_(box), up_(new QToolButton(this)),
      down_(new QToolButton(this))
{
    up_->setObjectName(QStringLiteral("up"));
    down_->setObjectName(QStringLiteral("down"));
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {up_, down_}) {
        // The box keeps the focus; the arrows only write into it.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(false);
    }
    connect(up_, &QToolButton::clicked, this, &UpDownArrows::stepUp);
    connect(down_, &QToolButton::clicked, this, &UpDownArrows::stepDown);
    setGeometry(box->x() + box->width(), box->y(), kWidth, box->height());
}

void UpDownArrows::stepUp()
{
    step(+1);
}

void UpDownArrows::stepDown()
{
    step(-1);
}

void UpDownArrows::resizeEvent(QResizeEvent*)
{
    const int upHeight = height() / 2;
    up_->setGeometry(0, 0, width(), upHeight);
    // The down arrow takes the odd pixel: a height of 21 gives 10 and 11.
    down_->setGeometry(0, upHeight, width(), height() - upHeight);
}

void UpDownArrows::step(int delta)
{
    box_->setText(steppedPercentText(box_->text(), delta));
    box_->selectAll();
    box_->setFocus();
}

QString steppedPercentText(const QString& text, int delta)
{
    // The value is widened before delta is added, so stepping the largest int cannot overflow. Any
    // result above 100 wraps to 0, either way: 250 − 1 gives "0".
    const qint64 stepped = qint64(readIntegerText(text)) + delta;
    if (stepped > 100)
        return QStringLiteral("0");
    if (stepped < 0)
        return QStringLiteral("100");
    return QString::number(stepped);
}
