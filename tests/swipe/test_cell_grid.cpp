// The cell grid of the desk's list and icon styles on its own: a second setModel keeps it
// following the model.
#include <QScrollBar>
#include <QStringListModel>
#include <QtTest>
#include <memory>

#include "AccessibleEvents.h"
#include "CheckinCellGrid.h"

using Checkin::TCellGrid;

namespace {

QStringList numbered(int count, const QString& prefix = QStringLiteral("row ")) {
    QStringList rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) rows << prefix + QString::number(i);
    return rows;
}

}  // namespace

class TestCellGrid : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(a11y::SwitchOn()); }

    // The base view connects itself to the model; a second setModel must leave that alone, or
    // the grid stops following rows that come in.
    void setModelAgain_data() {
        QTest::addColumn<QString>("sequence");
        QTest::newRow("once") << "model";
        QTest::newRow("same model twice") << "model model";
        QTest::newRow("another model between") << "model other model";
        QTest::newRow("none between") << "model none model";
    }

    void setModelAgain() {
        QFETCH(QString, sequence);
        QStringListModel model, other(numbered(3));
        TCellGrid grid;
        grid.resize(200, 100);
        grid.SetLayout(TCellGrid::Flow::Across, QSize(200, 18));
        for (const QString& step : sequence.split(QLatin1Char(' ')))
            grid.setModel(step == QLatin1String("model")   ? &model
                          : step == QLatin1String("other") ? &other
                                                           : nullptr);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        a11y::EventRecorder events(&grid);
        model.insertRows(0, 200);
        QVERIFY(grid.verticalScrollBar()->maximum() > 0);
        const int full = grid.verticalScrollBar()->maximum();
        model.removeRows(0, 100);
        QVERIFY(grid.verticalScrollBar()->maximum() < full);
        // The base view tells assistive tools of the rows; that goes with its connections too.
        QCOMPARE(events.Take(), (QStringList{QStringLiteral("RowsInserted 0-199"),
                                             QStringLiteral("RowsRemoved 0-99")}));
    }
};

QTEST_MAIN(TestCellGrid)
#include "test_cell_grid.moc"
