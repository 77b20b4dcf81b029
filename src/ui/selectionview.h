#pragma once

#include <QSize>
#include <QStringList>
#include <QWidget>

class QScrollBar;

namespace ui {

class Look;
class Shared;

// The text strip under the bars: one line per step of the pattern on show,
// each the key of the leaf the step names. A pattern longer than the strip
// scrolls (the wheel, or the bar that shows then); a key wider than the
// strip is elided, whole in its tooltip. Mouse presses, moves and releases
// stop here.
class SelectionView : public QWidget
{
    Q_OBJECT

public:
    SelectionView(const Look* look, Shared* shared, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(190, 0); }
    QSize minimumSizeHint() const override { return QSize(20, 0); }

    // The whole key of the line at point when the line shows it cut short;
    // empty elsewhere.
    QString toolTipAt(const QPoint& point) const;

public slots:
    void selectionChanged(quint64 mask);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The keys of the pattern on show, first to last; empty without one.
    QStringList lines() const;
    // The top of line i, before scrolling.
    float lineTop(int i) const;
    // Sets the scroll bar's range to the lines and shows it when they
    // overflow the strip.
    void updateScrollRange(int lineCount);
    // Room for a line's text.
    qreal textWidth() const;

    const Look* mLook; // not owned
    Shared* mShared; // not owned
    float mTextTop; // top of the text column
    QScrollBar* mScroll; // a child, shown while the lines overflow
};

} // namespace ui
