#pragma once
// Driving a module's form in a test: answering the modal windows it opens, clicking and reading
// list views, and comparing a dialog with its design. The module itself is a ModuleUnderTest.
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <initializer_list>

#include "ModuleUnderTest.h"

// A copy of a text that owns its characters. A text a module made from a literal points into the
// module's file, which is gone once the module is unloaded.
inline QString Deep(const QString& text) {
    return QString(text.constData(), text.size());
}

// The child of that objectName and type of a window the test drives; nullptr when there is none.
template <class W = QWidget>
W* Child(const QWidget* window, const char* name) {
    return window ? window->findChild<W*>(QLatin1String(name)) : nullptr;
}

// Answers the modal windows that appear, one queued action per window, in order. A modal window
// that appears with no action queued is noted and rejected, so a test never hangs on it.
class ModalDriver : public QObject {
public:
    using Action = std::function<void(QWidget*)>;

    ModalDriver() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }
    void then(Action action) { actions_.append(std::move(action)); }
    int handled() const { return handled_; }
    int pending() const { return int(actions_.size()); }
    const QStringList& unexpected() const { return unexpected_; }

    static void close(QWidget* w) {
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
        else
            w->close();
    }

private:
    void poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w->property("driven").toBool())
            return;
        w->setProperty("driven", true);
        if (actions_.isEmpty()) {
            unexpected_ << w->objectName();
            close(w);
            return;
        }
        Action a = actions_.takeFirst();
        ++handled_;
        a(w);
    }
    QTimer timer_;
    QList<Action> actions_;
    QStringList unexpected_;
    int handled_ = 0;
};

// Clicks a row of a list view with the mouse, as the operator does.
inline void ClickRow(QTableWidget* view, int row, int column = 0) {
    const QRect r = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

// The texts of a list view's row, from the caption on.
inline QStringList RowTexts(const QTableWidget* view, int row) {
    QStringList texts;
    for (int c = 0; c < view->columnCount(); ++c) {
        const QTableWidgetItem* item = view->item(row, c);
        texts << (item ? item->text() : QString());
    }
    return texts;
}

inline QStringList ColumnTexts(const QTableWidget* view, int column) {
    QStringList texts;
    for (int r = 0; r < view->rowCount(); ++r) {
        const QTableWidgetItem* item = view->item(r, column);
        texts << (item ? item->text() : QString());
    }
    return texts;
}

// One control of a dialog as designed: its name, its caption ("" when it has none) and its place.
struct DesignedControl {
    const char* name;
    const char* caption;
    int x, y;
};

// How the dialog's controls differ from the design; empty when they all agree.
inline QStringList DesignDifferences(const QWidget* dialog,
                                     std::initializer_list<DesignedControl> controls) {
    QStringList differences;
    for (const DesignedControl& c : controls) {
        const auto* w = dialog->findChild<QWidget*>(QLatin1String(c.name));
        if (!w) {
            differences << QStringLiteral("%1 missing").arg(QLatin1String(c.name));
            continue;
        }
        if (w->pos() != QPoint(c.x, c.y))
            differences
                << QStringLiteral("%1 at %2,%3").arg(QLatin1String(c.name)).arg(w->x()).arg(w->y());
        const QString caption = w->property("text").toString();
        if (*c.caption && caption != QString::fromUtf8(c.caption))
            differences << QStringLiteral("%1 reads \"%2\"").arg(QLatin1String(c.name), caption);
    }
    return differences;
}

// The named controls in the order the Tab key reaches them, starting at the first name.
inline QStringList TabOrder(const QWidget* dialog, const QStringList& names) {
    QStringList order;
    QWidget* first = dialog->findChild<QWidget*>(names.first());
    QWidget* w = first;
    while (w) {
        const qsizetype i = names.indexOf(w->objectName());
        if (i >= 0 && !order.contains(names.at(i)))
            order << names.at(i);
        w = w->nextInFocusChain();
        if (w == first)
            break;
    }
    return order;
}
