/*
 * Builds and holds the single download progress window in the shared ProgressForm pointer. The
 * constructor lays out a fixed white dialog with an information icon, a message label and a bar at
 * zero, centred on the primary screen. ShowProgressForm replaces any earlier window with a new one
 * carrying the message, and FreeProgressForm closes and deletes it.
 */
#include "upgradeprompt.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>

// Null whenever no progress window exists.
TProgressForm* ProgressForm = nullptr;

TProgressForm::TProgressForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(QStringLiteral("程序更新进度提示"));
    setFixedSize(446, 91);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(46, 23);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(21, 21, 16, 16);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setGeometry(21, 48, 404, 17);
    Progress->setTextVisible(false);
    Progress->setValue(0);

    // Moves the top-left corner so the dialog's centre meets the centre of the screen's available
    // area.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void ShowProgressForm(const QString& message) {
    // Frees an earlier window first, so at most one exists.
    FreeProgressForm();
    ProgressForm = new TProgressForm;
    ProgressForm->Label1->setText(message);
    // The label was given only a position, so it must be resized to fit the message.
    ProgressForm->Label1->adjustSize();
    ProgressForm->show();
    QApplication::processEvents();
}

void FreeProgressForm() {
    if (!ProgressForm)
        return;
    ProgressForm->close();
    delete ProgressForm;
    // Reset so a second call returns early.
    ProgressForm = nullptr;
}
