/*
 * Paints the label's text cut at the right to its contents width with "…", and shows the whole
 * text as a tooltip only when the cut actually shortened it.
 */
#include "ElidedLabel.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace Badges {

QString ElidedLabel::ShownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                          ShownText(), foregroundRole());
}

bool ElidedLabel::event(QEvent* e) {
    // The whole text as a tooltip only where the label cuts it.
    if (e->type() == QEvent::ToolTip) {
        const QString shown = ShownText();
        // When nothing was cut, any tooltip still up is hidden and the event counts as handled, so
        // QLabel adds no tooltip of its own.
        if (shown == text()) {
            QToolTip::hideText();
            e->ignore();
            return true;
        }
        QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(e);
}

}  // namespace Badges
