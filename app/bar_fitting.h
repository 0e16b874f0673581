// The bar's texts in any language, fitted into the places the design gives
// them. The design measured its places for its own Chinese words in a
// 12-pixel font; a translation that is longer is set a little smaller
// rather than spilling under the next control.
#pragma once

#include <QFont>
#include <QString>

#include <initializer_list>

#include <optional>

class QWidget;

// 透明标签1's places in 外形框1: the percent boxes (with their arrows right
// of them) are fixed controls, and the label's blanks set its two percent
// signs just right of the arrows.
struct PercentLabelPlaces {
    int earliestLeft = 171;   // right of the height box
    int designedLeft = 181;
    int right = 477;          // the label's designed right edge
    int qualityBox = 217;     // 编辑框1's left edge
    int qualitySign = 261;    // first pixel right of its arrows
    int smoothingBox = 326;   // 编辑框2's left edge
    int smoothingSign = 370;  // first pixel right of its arrows
};

struct PercentLabelLayout {
    QString text;
    int left = 0;
};

// The quality word, blanks up to the first percent sign, the smoothing word
// as far right as it fits before its box, blanks up to the second sign. In
// the bar's font with the design's words this gives the design's own text
// at the design's place. Nothing when the words do not fit in `font`.
std::optional<PercentLabelLayout> layoutPercentLabel(const QString& quality,
                                                     const QString& smoothing, const QFont& font,
                                                     const PercentLabelPlaces& places = {});

// The smallest font size a fitted text may take.
inline constexpr int kSmallestBarPixelSize = 9;

// `font` at the largest pixel size, from its own down to
// kSmallestBarPixelSize, at which `fits` accepts it; the smallest when none
// does.
template <typename Fits>
QFont fittedFont(QFont font, Fits fits)
{
    for (int size = font.pixelSize(); size >= kSmallestBarPixelSize; --size) {
        font.setPixelSize(size);
        if (fits(font))
            return font;
    }
    return font;
}

// How wide `widget`'s text is in its font: the widest line of a label, the
// size hint of other controls.
int textWidth(const QWidget* widget);

// Sets the font of `widgets`, which stand together, to the bar's font made
// small enough that the text of each is no wider than its widget.
void fitWidgetTexts(std::initializer_list<QWidget*> widgets, const QFont& barFont);
