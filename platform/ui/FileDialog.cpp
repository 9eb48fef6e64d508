#include "FileDialog.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

namespace {

// Every column as wide as its header and the texts it lists; the name column also takes the
// room the others leave, and the dialog widens, as far as its screen allows, for a name column
// that the room does not hold.
void fitColumns(QFileDialog* dialog) {
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || !view->model())
        return;
    QHeaderView* header = view->header();
    int others = 0;
    for (int c = 1; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        view->resizeColumnToContents(c);
        others += header->sectionSize(c);
    }
    view->resizeColumnToContents(0);
    const int name = header->sectionSize(0);
    int room = view->viewport()->width() - others;
    if (name > room) {
        const QScreen* screen = dialog->screen();
        const int most = screen ? screen->availableGeometry().width() : dialog->width();
        const int width = std::max(dialog->width(), std::min(most, dialog->width() + name - room));
        room += width - dialog->width();
        dialog->resize(width, dialog->height());
    }
    header->resizeSection(0, std::max(name, room));
}

// Fits the columns once the dialog shows and after each folder its model has read: the model
// reads a folder on a thread of its own, so the texts come after the dialog opens.
class ColumnFitter : public QObject {
public:
    explicit ColumnFitter(QFileDialog* dialog) : QObject(dialog), dialog_(dialog) {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == dialog_ && event->type() == QEvent::Show) {
            // Qt makes the dialog's widgets and model when it first shows.
            if (auto* files = dialog_->findChild<QFileSystemModel*>(); files && files != model_) {
                model_ = files;
                connect(files, &QFileSystemModel::directoryLoaded, this, [this] { later(); });
            }
            later();
        }
        return false;
    }

private:
    // After the events already queued: the rows the model inserts and the view's layout.
    void later() {
        QTimer::singleShot(0, this, [this] {
            if (dialog_ && dialog_->isVisible())
                fitColumns(dialog_);
        });
    }

    QPointer<QFileDialog> dialog_;
    QPointer<QFileSystemModel> model_;
};

}  // namespace

QFileDialog* NewOpenFileDialog(QWidget* parent, const QString& objectName,
                               const QStringList& nameFilters, const QString& folder) {
    auto* dialog = new QFileDialog(parent, QString(), folder);
    dialog->setObjectName(objectName);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(nameFilters);
    new ColumnFitter(dialog);
    return dialog;
}
