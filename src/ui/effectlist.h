#pragma once
// The effect list: the arrow keys move the selection without loading the effect, and say so
// in the console; a click, or Return for the keyboard, loads it.
#include <QListWidget>

namespace vadrelon {

class EffectList : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

signals:
    void arrowPressed(const QString &trace);
    void returnPressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace vadrelon
