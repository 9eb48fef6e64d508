#include "ProgramLocale.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace {

const int kModifiedColumn = 3;  // QFileSystemModel's "Date Modified"

// The file dialog's model with the modified dates in the default locale.
class LocaleDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && index.column() == kModifiedColumn && files)
            return QLocale().toString(files->lastModified(mapToSource(index)),
                                      QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

// Gives each file dialog the model above as it is first shown, unless it has a proxy of its own.
class FileDialogDates : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            if (auto* dialog = qobject_cast<QFileDialog*>(watched))
                adopt(dialog);
        return false;
    }

private:
    static void adopt(QFileDialog* dialog) {
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (dialog->proxyModel() || !view)
            return;  // Qt's own dialog is not in use, or the caller has its own model
        dialog->setProxyModel(new LocaleDates(dialog));
        // The date whole: the column as wide as the longest date (two-digit month and day) in
        // the view's font, with the margins the item delegate keeps on either side.
        const QString longest =
            QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(20, 28)), QLocale::ShortFormat);
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view);
        const int wanted = view->fontMetrics().horizontalAdvance(longest) + 2 * (margin + 1) + 4;
        QHeaderView* header = view->header();
        if (header->sectionSize(kModifiedColumn) < wanted)
            header->resizeSection(kModifiedColumn, wanted);
    }
};

}  // namespace

void UseChineseLocale() {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QCoreApplication* application = QCoreApplication::instance();
    const QString name = QStringLiteral("ChineseFileDialogDates");
    if (application && !application->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) {
        auto* filter = new FileDialogDates(application);
        filter->setObjectName(name);
        application->installEventFilter(filter);
    }
}
