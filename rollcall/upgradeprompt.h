#pragma once
#include <QDialog>

class QLabel;
class QProgressBar;

// The window shown while the program or the updater module is downloaded. At most one exists,
// held in ProgressForm; it is made without an owner, shown non-modally for one download and
// freed right after it.
class TProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Image1;
    QProgressBar* Progress;
};

extern TProgressForm* ProgressForm;

// Makes ProgressForm with the message, shows it and lets pending events be processed so that
// it paints before the download blocks.
void ShowProgressForm(const QString& message);
// Closes and frees ProgressForm, if there is one.
void FreeProgressForm();
