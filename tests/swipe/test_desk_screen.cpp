// What the operator sees at a desk of 10,000 attendees, the form at its design width of 800
// pixels: the status line, the five-digit counts and the captions of every list style show in
// full. With ROLLCALL_SCREENSHOT_DIR set, each style is also saved there as a PNG to look at.
#include <QAbstractButton>
#include <QDir>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QtTest>

#include "CheckinDeskUnderTest.h"
#include "HostFixture.h"
#include "MessageBoxRecorder.h"
#include "SoundPlayer.h"

namespace {

// Whether the label shows its text on one line, uncut, inside the form.
QString cut(const QLabel* label, const QWidget* form) {
    const int needed = label->fontMetrics().horizontalAdvance(label->text());
    const QPoint right = label->mapTo(form, QPoint(label->width(), label->height()));
    if (label->width() < needed || label->wordWrap() || right.x() > form->width() ||
        right.y() > form->height())
        return QStringLiteral("%1 \"%2\": %3 px wide, needs %4, ends at %5 of %6")
            .arg(label->objectName(), label->text())
            .arg(label->width())
            .arg(needed)
            .arg(right.x())
            .arg(form->width());
    return {};
}

// Stands in front of a view's delegate and counts what the view asks of it.
class CountingDelegate : public QStyledItemDelegate {
public:
    explicit CountingDelegate(QAbstractItemDelegate* real) : real_(real) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++sized;
        return real_->sizeHint(option, index);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        ++painted;
        real_->paint(painter, option, index);
    }
    mutable int sized = 0;
    mutable int painted = 0;

private:
    QAbstractItemDelegate* real_;
};

}  // namespace

class TestDeskScreen : public QObject, private HostFixture {
    Q_OBJECT

    std::unique_ptr<desk::Desk> d;
    std::unique_ptr<MessageBoxRecorder> boxes;
    std::unique_ptr<RecordingSoundPlayer> sounds;

    void shoot(const QString& name) {
        const QString folder = qEnvironmentVariable("ROLLCALL_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        d->Host()->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

private slots:
    void initTestCase() {
        QVERIFY2(StartHost(), qPrintable(HostError()));
        const QString seq = QStringLiteral(
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<12000) ");
        const QString future =
            QDateTime::currentDateTime().addDays(2).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QVERIFY(server.Exec(
            QStringLiteral("insert into Department(ID,DepName,DepId) values(1,'特邀嘉宾','01')")));
        QVERIFY(server.Exec(QStringLiteral("insert into Meeting(ID,Title,BeginTime,EndTime) "
                                           "values(1,'年度总结大会','2020-01-01',?1)"),
                            {future}));
        // Numbers and names as long as a register of this size has them; the checked-in rows
        // come first in the list, with their times.
        QVERIFY(server.Exec(
            seq +
            QStringLiteral("insert into Employee(CardId,DepId,Name,Mobile,Job,Company) "
                           "select printf('A%05d',i),1,'欧阳'||char(0x6625+i%20)||char(0x82b1+i%7),"
                           "printf('138%08d',i),'职员','澄屿科技有限公司' from k")));
        QVERIFY(server.Exec(
            seq + QStringLiteral("insert into CHRY(CardId,MeetingId,ISCH,IsQd,QdTime) "
                                 "select printf('A%05d',i),1,1,i<=10500,case when i<=10500 then "
                                 "datetime('2026-12-17 08:00:00','+'||i||' seconds') end from k")));
        boxes = std::make_unique<MessageBoxRecorder>();
        sounds = std::make_unique<RecordingSoundPlayer>();
        d = std::make_unique<desk::Desk>(QStringLiteral("Swipe"), connection.get());
        QVERIFY2(d->Dock(QSize(800, 526)), qPrintable(d->Error()));
        d->Start(1);
    }

    void cleanupTestCase() {
        d.reset();
        StopHost();
    }

    void statusLineAndCountsInFull() {
        QCOMPARE(d->Form()->width(), 800);
        QCOMPARE(d->Counts(), QStringLiteral("12000/10500/1500"));
        d->Enter(QStringLiteral("A11000"));
        QCOMPARE(d->Station(), QStringLiteral("签到成功！"));
        QCOMPARE(d->Counts(), QStringLiteral("12000/10501/1499"));
        QCoreApplication::processEvents();
        for (const char* name :
             {"lblStation", "lbl1", "lblTotal", "lbl2", "lblIsSign", "lbl3", "lblNoSign"})
            QVERIFY2(cut(d->Find<QLabel>(name), d->Form()).isEmpty(),
                     qPrintable(cut(d->Find<QLabel>(name), d->Form())));
        d->Enter(QStringLiteral("A11000"));
        QCOMPARE(d->Station(), QStringLiteral("已经签到，不要重复签到！"));
        QCoreApplication::processEvents();
        QVERIFY2(cut(d->Find<QLabel>("lblStation"), d->Form()).isEmpty(),
                 qPrintable(cut(d->Find<QLabel>("lblStation"), d->Form())));
        shoot(QStringLiteral("desk-status"));
    }

    // Every button and radio item shows its caption whole, inside the form.
    void buttonCaptionsInFull() {
        QCoreApplication::processEvents();
        const QList<QAbstractButton*> buttons = d->Form()->findChildren<QAbstractButton*>();
        QVERIFY(buttons.size() >= 10);
        for (const QAbstractButton* button : buttons) {
            if (!button->isVisible())
                continue;
            // A radio item needs its indicator as well; a push button its caption and a margin.
            const int needed = qobject_cast<const QRadioButton*>(button)
                                   ? button->sizeHint().width()
                                   : button->fontMetrics().horizontalAdvance(button->text()) + 8;
            const QPoint right = button->mapTo(d->Form(), QPoint(button->width(), 0));
            QVERIFY2(button->width() >= needed && right.x() <= d->Form()->width(),
                     qPrintable(QStringLiteral("\"%1\": %2 px wide, needs %3, ends at %4")
                                    .arg(button->text())
                                    .arg(button->width())
                                    .arg(needed)
                                    .arg(right.x())));
        }
    }

    // A check-in tells the view which rows came and went, and the view lays out and draws
    // only what it shows, not the 12,000 rows of the meeting. The operator sees the list from
    // its top, the new check-in first, with nothing selected.
    void checkinChangesOnlyItsRows_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("number");
        QTest::newRow("report") << "详细信息"
                                << "A11001";
        QTest::newRow("list") << "列表样式"
                              << "A11002";
        QTest::newRow("large icons") << "大图标"
                                     << "A11003";
        QTest::newRow("small icons") << "小图标"
                                     << "A11004";
    }
    void checkinChangesOnlyItsRows() {
        QFETCH(QString, style);
        QFETCH(QString, number);
        d->ChooseItem("rg1", style);
        QCoreApplication::processEvents();
        QAbstractItemView* view = d->View();
        QAbstractItemModel* rows = d->Rows();
        // The operator has scrolled away from the top and chosen a row.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
        d->Select({500});
        QCoreApplication::processEvents();
        int resets = 0, inserted = 0, removed = 0;
        const QList<QMetaObject::Connection> counted = {
            connect(rows, &QAbstractItemModel::modelReset, this, [&] { ++resets; }),
            connect(rows, &QAbstractItemModel::rowsInserted, this,
                    [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; }),
            connect(rows, &QAbstractItemModel::rowsRemoved, this,
                    [&](const QModelIndex&, int first, int last) { removed += last - first + 1; })};
        QAbstractItemDelegate* real = view->itemDelegate();
        CountingDelegate counting(real);
        view->setItemDelegate(&counting);
        d->Enter(number);
        QCOMPARE(d->Station(), QStringLiteral("签到成功！"));
        QTest::qWait(50);
        view->setItemDelegate(real);
        for (const QMetaObject::Connection& c : counted) disconnect(c);
        // What one screen of cells holds, not the meeting.
        QVERIFY2(counting.sized < 50, qPrintable(QString::number(counting.sized)));
        QVERIFY2(counting.painted > 0 && counting.painted < 1000,
                 qPrintable(QString::number(counting.painted)));
        QCOMPARE(resets, 0);
        QCOMPARE(inserted, 1);
        QCOMPARE(removed, 1);
        QCOMPARE(rows->rowCount(), 12000);
        // At the top: A11000 and the cases before may have checked in within the same second,
        // and rows of one second stand in the order they were added.
        QVERIFY(d->Caption(0).contains(QLatin1String("A1100")));
        QVERIFY2(d->RowOf(number) >= 0 && d->RowOf(number) < 5,
                 qPrintable(QString::number(d->RowOf(number))));
        QCOMPARE(view->verticalScrollBar()->value(), 0);
        if (view->objectName() == QLatin1String("lv1Icons"))
            QCOMPARE(view->horizontalScrollBar()->value(), 0);
        QVERIFY(view->selectionModel()->selectedIndexes().isEmpty());
        QVERIFY(!view->currentIndex().isValid());
        QCOMPARE(view->indexAt(QPoint(2, 2)).row(), 0);
    }

    void captionsInFull_data() {
        QTest::addColumn<QString>("style");
        for (const char* style : {"详细信息", "列表样式", "大图标", "小图标"})
            QTest::newRow(style) << QString::fromUtf8(style);
    }
    void captionsInFull() {
        QFETCH(QString, style);
        d->ChooseItem("rg1", style);
        QCoreApplication::processEvents();
        QAbstractItemView* view = d->View();
        const QFontMetrics metrics(view->font());
        int seen = 0;
        for (int row = 0; row < d->Rows()->rowCount() && seen < 200; ++row) {
            const QModelIndex index = d->Rows()->index(row, 0);
            const QRect cell = view->visualRect(index);
            if (!cell.intersects(view->viewport()->rect()))
                continue;
            ++seen;
            QString caption = index.data().toString();
            if (style == QStringLiteral("大图标")) {
                for (const QString& line : caption.split(QChar(13)))
                    QVERIFY2(metrics.horizontalAdvance(line) <= cell.width() - 4,
                             qPrintable(QStringLiteral("row %1 \"%2\" in %3 px")
                                            .arg(row)
                                            .arg(line)
                                            .arg(cell.width())));
                continue;
            }
            caption.remove(QChar(13));
            const int needed = metrics.horizontalAdvance(caption);
            QVERIFY2(needed <= cell.width(),
                     qPrintable(QStringLiteral("row %1 \"%2\" needs %3 px, has %4")
                                    .arg(row)
                                    .arg(caption)
                                    .arg(needed)
                                    .arg(cell.width())));
            if (style == QStringLiteral("详细信息")) {
                const QString time = d->Cell(row, 5);
                QVERIFY(metrics.horizontalAdvance(time) <=
                        view->visualRect(d->Rows()->index(row, 5)).width());
            }
        }
        QVERIFY(seen > 0);
        shoot(QStringLiteral("desk-") +
              QString::number(d->Find<QWidget>("rg1")->findChildren<QRadioButton*>().indexOf([&] {
                  for (QRadioButton* b : d->Find<QWidget>("rg1")->findChildren<QRadioButton*>())
                      if (b->text() == style)
                          return b;
                  return static_cast<QRadioButton*>(nullptr);
              }())));
    }
};

QTEST_MAIN(TestDeskScreen)
#include "test_desk_screen.moc"
