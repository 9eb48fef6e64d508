#pragma once
// The dialog in which the operator picks a file to open (a photo, a number list): Qt's own file
// dialog, the same on every desktop. Qt sizes its list's columns once, for sample texts such as
// "128.88 GB", and keeps the widths of the last dialog in its settings, so a size such as
// "10.29 KiB" or a date showed cut until the operator scrolled sideways. This dialog makes every
// column as wide as its header and the texts it lists when it opens and whenever it has read a
// folder, and widens itself (within the screen) so that the columns show without scrolling.
#include <QString>
#include <QStringList>

#include "RcuiExport.h"

class QFileDialog;
class QWidget;

// A dialog for one existing file, with the name filters in their order (the first chosen) and
// opening in the folder ("" for Qt's default: the last folder visited, else the working one).
// Owned by the parent; shown with exec().
RCUI_API QFileDialog* NewOpenFileDialog(QWidget* parent, const QString& objectName,
                                        const QStringList& nameFilters,
                                        const QString& folder = QString());
