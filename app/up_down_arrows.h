// The up-down arrow pair beside a percent box: each click reads the box's
// leading integer, steps it by one with wrap-around inside 0..100, writes it
// back selected and gives the box the focus.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

class UpDownArrows : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 18;

    // Sits directly right of `box`, as tall as the box, inside `box`'s parent.
    explicit UpDownArrows(QLineEdit* box);

    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

public slots:
    void stepUp();
    void stepDown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(int delta);

    QLineEdit* box_;
    QToolButton* up_;
    QToolButton* down_;
};

// The box text after one click: the leading integer plus `delta`, a result
// above 100 wrapping to 0 and one below 0 wrapping to 100.
QString steppedPercentText(const QString& text, int delta);
