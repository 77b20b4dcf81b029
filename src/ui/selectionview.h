#pragma once

#include <QSize>
#include <QWidget>

namespace ui {

class Look;
class Shared;

// The text strip under the bars: one line per step of the pattern on show,
// each the key of the leaf the step names. It only draws; mouse presses,
// moves and releases stop here.
class SelectionView : public QWidget
{
    Q_OBJECT

public:
    SelectionView(const Look* look, Shared* shared, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(190, 0); }
    QSize minimumSizeHint() const override { return QSize(20, 0); }

public slots:
    void selectionChanged(quint64 mask);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const Look* mLook; // not owned
    Shared* mShared; // not owned
    float mTextTop; // top of the text column
};

} // namespace ui
