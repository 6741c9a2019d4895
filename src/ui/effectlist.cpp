/*
 * Up and Down move the selection one row, within the list, after announcing the key; Return or
 * Enter, with an item current, emits returnPressed; other keys go to QListWidget.
 */
#include "ui/effectlist.h"

#include <QKeyEvent>

namespace vadrelon {

void EffectList::keyPressEvent(QKeyEvent *event)
{
    const int row = currentRow();
    if (event->key() == Qt::Key_Up) {
        emit arrowPressed(QStringLiteral("arrow up pressed"));
        if (row > 0)
            setCurrentRow(row - 1);
    } else if (event->key() == Qt::Key_Down) {
        emit arrowPressed(QStringLiteral("arrow down pressed"));
        // On an empty list the row is -1, so neither arrow moves anything.
        if (row < count() - 1)
            setCurrentRow(row + 1);
    } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        emit returnPressed();
    } else {
        QListWidget::keyPressEvent(event);
    }
}

} // namespace vadrelon
