/*
 * Implements the form base. RunModal runs a nested event loop that a non-spontaneous hide or the
 * form's deletion ends. DockInto, together with the event filter, keeps a docked form sized to its
 * panel.
 */
#include "TWorkFormBase.h"

#include <QEvent>
#include <QEventLoop>
#include <QHideEvent>
#include <QPointer>

#include "QBException.h"
#include "TQBParcel.h"

TWorkFormBase::TWorkFormBase(QWidget* parent) : QWidget(parent) {}

TWorkFormBase::~TWorkFormBase() {
    // Quitting lets a RunModal whose form is deleted mid-display return. It then finds its
    // QPointer empty and touches nothing more.
    if (modalLoop_)
        modalLoop_->quit();
    delete OutParcel;
}

bool TWorkFormBase::IsSizeable() const {
    return minimumSize() != maximumSize();
}

void TWorkFormBase::RunModal() {
    if (!isHidden())
        throw EQBException(QStringLiteral("Cannot make a visible window modal"),
                           QStringLiteral("EInvalidOperation"));
    FormShow();
    QPointer<TWorkFormBase> self(this);
    QEventLoop loop;
    if (isWindow())
        setWindowModality(Qt::ApplicationModal);
    modalLoop_ = &loop;
    show();
    // show may run code that hides or deletes the form, and the loop would then never end. For
    // that reason it is entered only while the form lives and is still visible.
    if (self && !isHidden())
        loop.exec(QEventLoop::DialogExec);
    if (!self)
        return;
    // Reset only when the form still exists, because after deletion these writes would reach freed
    // memory.
    modalLoop_ = nullptr;
    setWindowModality(Qt::NonModal);
}

void TWorkFormBase::DockInto(QWidget* panel) {
    // Stops watching the previous parent, so a redock leaves no filter on the earlier panel.
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    setParent(panel);  // drops the window flags: the form becomes a child of the panel
    setGeometry(panel->rect());
    panel->installEventFilter(this);
}

void TWorkFormBase::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window is hidden spontaneously and stays in its display.
    if (modalLoop_ && !event->spontaneous())
        modalLoop_->quit();
}

bool TWorkFormBase::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of the current parent are followed. The event is then passed on rather than
    // consumed.
    if (event->type() == QEvent::Resize && watched == parentWidget())
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}
