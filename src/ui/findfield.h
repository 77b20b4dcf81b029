#pragma once

#include <QLineEdit>

namespace ui {

// The find field over the top of the leaf view. Escape closes it; the view
// hears of the rest through QLineEdit's own signals.
class FindField : public QLineEdit
{
    Q_OBJECT

public:
    explicit FindField(QWidget* parent = nullptr);

signals:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace ui
