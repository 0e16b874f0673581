/*
 * Lays out the bar's percent label and shrinks fonts until their texts fit. layoutPercentLabel
 * pads the two words with blanks so that each percent sign lands on a fixed pixel place.
 * fitWidgetTexts gives a group of widgets one shared font size, the smallest that any of them
 * needs.
 */
#include "bar_fitting.h"

#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QWidget>

std::optional<PercentLabelLayout> layoutPercentLabel(const QString& quality,
                                                     const QString& smoothing, const QFont& font,
                                                     const PercentLabelPlaces& places)
{
    const QFontMetrics metrics(font);
    // Measured as whole strings, so that what is placed is what is painted.
    PercentLabelLayout layout;
    // Starts at the designed left, or earlier when the quality word would run into its box. For
    // example, a 50-pixel word gives min(181, 217 − 50) = 167, which is before 171 and so fails.
    layout.left = std::min(places.designedLeft,
                           places.qualityBox - metrics.horizontalAdvance(quality));
    if (layout.left < places.earliestLeft)
        return std::nullopt;
    const auto reach = [&](const QString& text) {
        return layout.left + metrics.horizontalAdvance(text);
    };
    QString text = quality;
    // Padded one blank at a time, so the sign lands just after the first blank that reaches
    // qualitySign.
    while (reach(text) < places.qualitySign)
        text += QLatin1Char(' ');
    text += QLatin1Char('%');
    QString gap = QStringLiteral(" ");
    if (reach(text + gap + smoothing) > places.smoothingBox)
        return std::nullopt;
    // Widens the gap as long as one more blank still keeps the smoothing word from passing
    // smoothingBox, so the word moves as far right as it fits.
    while (reach(text + gap + QLatin1Char(' ') + smoothing) <= places.smoothingBox)
        gap += QLatin1Char(' ');
    text += gap + smoothing;
    while (reach(text) < places.smoothingSign)
        text += QLatin1Char(' ');
    text += QStringLiteral("%  ");
    // Trailing blanks are not counted against the right edge.
    if (reach(text.trimmed()) > places.right)
        return std::nullopt;
    layout.text = text;
    return layout;
}

int textWidth(const QWidget* widget)
{
    // A label's size hint follows its word wrap, not its text.
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        const QFontMetrics metrics(label->font());
        int widest = 0;
        for (const QString& line : label->text().split(QRegularExpression(QStringLiteral("[\r\n]+"))))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        return widest;
    }
    return widget->sizeHint().width();
}

void fitWidgetTexts(std::initializer_list<QWidget*> widgets, const QFont& barFont)
{
    int pixelSize = barFont.pixelSize();
    for (QWidget* widget : widgets) {
        const QFont fitted = fittedFont(barFont, [widget](const QFont& font) {
            // The test sets the font on the widget itself, because textWidth measures the widget's
            // current font.
            widget->setFont(font);
            return textWidth(widget) <= widget->width();
        });
        pixelSize = std::min(pixelSize, fitted.pixelSize());
    }
    QFont common = barFont;
    common.setPixelSize(pixelSize);
    for (QWidget* widget : widgets)
        widget->setFont(common);
}
