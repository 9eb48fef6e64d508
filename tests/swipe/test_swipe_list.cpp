// The attendee list of the card desk (module Swipe): counts, the four styles and their captions,
// the three filters, read failures, and the undo of a check-in chosen in the list.
#include "SwipeDeskTest.h"

using namespace swipe;

class TestSwipeList : public SwipeDeskTest {
    Q_OBJECT

private slots:
    // The counts read CHRY alone: the row of a deleted attendee counts, but the list joins
    // Employee and Department and leaves it out; a row not taking part is neither.
    void countsAndList() {
        d->Start(1);
        QCOMPARE(d->Counts(), QStringLiteral("5/1/4"));
        d->ChooseItem("rg1", QStringLiteral("详细信息"));
        QCOMPARE(d->View()->objectName(), QStringLiteral("lv1Report"));
        QCOMPARE(d->Rows()->rowCount(), 4);
        QCOMPARE(d->Caption(0), QStringLiteral("1003"));  // checked in first, the others after
        QStringList rest = d->Captions().mid(1);
        rest.sort();
        QCOMPARE(rest, (QStringList{QStringLiteral("1001"), QStringLiteral("1002"),
                                    QStringLiteral("7'7")}));
        QCOMPARE(d->Cell(0, 1), QStringLiteral("教师"));
        QCOMPARE(d->Cell(0, 2), QStringLiteral("王五"));
        QCOMPARE(d->Cell(0, 3), QStringLiteral("13800000003"));
        QCOMPARE(d->Cell(0, 4), QStringLiteral("丙公司"));
        QCOMPARE(d->Cell(0, 5), kCheckedInTime);
        const int row = d->RowOf(QStringLiteral("1001"));
        QCOMPARE(d->Cell(row, 5), QString());
        // A deleted category hides its attendees from the list, not from the counts.
        QVERIFY(server.Exec(QStringLiteral("update Employee set DepId=9 where CardId='1002'")));
        d->ChooseItem("rg2", QStringLiteral("只显示签到"));
        d->ChooseItem("rg2", QStringLiteral("显示全部"));
        QCOMPARE(d->Rows()->rowCount(), 3);
        QCOMPARE(d->RowOf(QStringLiteral("1002")), -1);
    }

    // The list is emptied and refilled with its updates held, so a check-in redraws it once.
    void refillDrawsOnce_data() {
        QTest::addColumn<QString>("style");
        QTest::newRow("report") << "详细信息";
        QTest::newRow("large icons") << "大图标";
    }

    void refillDrawsOnce() {
        QFETCH(QString, style);
        d->Start(1);
        d->ChooseItem("rg1", QStringLiteral("列表样式"));
        d->ChooseItem("rg1", style);
        QWidget* viewport = d->View()->viewport();
        struct Counter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    ++paints;
                return false;
            }
        } counter;
        QTest::qWait(50);
        viewport->installEventFilter(&counter);
        d->Enter(QStringLiteral("1001"));
        QCOMPARE(d->Station(), kSuccess);
        QCOMPARE(counter.paints, 0);  // nothing drawn while the rule ran
        QTRY_COMPARE(counter.paints, 1);
        QTest::qWait(100);
        QCOMPARE(counter.paints, 1);
        viewport->removeEventFilter(&counter);
    }

    void captions_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("checkedIn");  // the caption of 1003
        QTest::addColumn<QString>("waiting");    // the caption of 1001
        QTest::addColumn<int>("picture");        // picture index of 1003; 1001's follows
        const QString cr(QChar(13));
        const QString t = kCheckedInTime;
        QTest::newRow("report") << "详细信息"
                                << "lv1Report"
                                << "1003"
                                << "1001" << 0;
        // The number padded with carriage returns to 12 bytes, "(王五)" (6 bytes) with blanks to
        // 18, the time with blanks to 25.
        QTest::newRow("list") << "列表样式"
                              << "lv1Icons"
                              << cr.repeated(8) + "1003" + QString(12, ' ') + "(王五)" +
                                     QString(6, ' ') + t
                              << cr.repeated(8) + "1001" + QString(12, ' ') + "(张三)" +
                                     QString(25, ' ')
                              << 0;
        QTest::newRow("large icons") << "大图标"
                                     << "lv1Icons"
                                     << "1003(王五)" + cr + t << "1001(张三)" + cr << 1;
        QTest::newRow("small icons") << "小图标"
                                     << "lv1Icons"
                                     << "1003(王五)" + t << "1001(张三)" << 0;
    }

    void captions() {
        QFETCH(QString, style);
        QFETCH(QString, view);
        QFETCH(QString, checkedIn);
        QFETCH(QString, waiting);
        QFETCH(int, picture);
        d->Start(1);
        d->ChooseItem("rg1", style == QLatin1String("详细信息") ? QStringLiteral("小图标")
                                                                : QStringLiteral("详细信息"));
        d->ChooseItem("rg1", style);
        QCOMPARE(d->View()->objectName(), view);
        QCOMPARE(d->Caption(0), checkedIn);
        const int row = d->RowOf(QStringLiteral("1001"));
        QVERIFY(row > 0);
        QCOMPARE(d->Caption(row), waiting);
        QCOMPARE(d->Rows()->index(0, 0).data(Qt::UserRole).toInt(), picture);
        QCOMPARE(d->Rows()->index(row, 0).data(Qt::UserRole).toInt(), picture == 1 ? 2 : 0);
        // Pictures show in the large-icon style alone: 128 x 128 with a transparent corner.
        const QVariant decoration = d->Rows()->index(0, 0).data(Qt::DecorationRole);
        if (picture == 1) {
            const QImage image = decoration.value<QPixmap>().toImage();
            QCOMPARE(image.size(), QSize(128, 128));
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            QVERIFY(qAlpha(image.pixel(56, 30)) > 0);
            QVERIFY(image !=
                    d->Rows()->index(row, 0).data(Qt::DecorationRole).value<QPixmap>().toImage());
        } else {
            QVERIFY(!decoration.isValid());
        }
        // The sub-items are the same in every style.
        QCOMPARE(d->Cell(0, 2), QStringLiteral("王五"));
        QCOMPARE(d->Cell(0, 5), kCheckedInTime);
    }

    // A name, a number or a time longer than its width is kept whole.
    void listStyleLongTexts() {
        QVERIFY(server.Exec(
            QStringLiteral("update Employee set Name='欧阳修文忠公集八' where CardId='1003'")));
        QVERIFY(server.Exec(
            QStringLiteral("update Employee set CardId='1234567890123' where CardId='1001'")));
        QVERIFY(server.Exec(
            QStringLiteral("update CHRY set CardId='1234567890123' where CardId='1001'")));
        d->Start(1);
        d->ChooseItem("rg1", QStringLiteral("列表样式"));
        QCOMPARE(d->Caption(0), QString(QChar(13)).repeated(8) +
                                    QStringLiteral("1003(欧阳修文忠公集八)") +
                                    QString(6, QLatin1Char(' ')) + kCheckedInTime);
        const int row = d->RowOf(QStringLiteral("1234567890123"));
        QCOMPARE(d->Caption(row), QStringLiteral("1234567890123") + QString(12, QLatin1Char(' ')) +
                                      QStringLiteral("(张三)") + QString(25, QLatin1Char(' ')));
    }

    void filters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("all") << "显示全部" << QStringList{"1001", "1002", "1003", "1004", "7'7"};
        QTest::newRow("checked in") << "只显示签到" << QStringList{"1003", "1004"};
        QTest::newRow("not checked in") << "只显示未签到" << QStringList{"1001", "1002", "7'7"};
    }

    void filters() {
        QFETCH(QString, filter);
        QFETCH(QStringList, numbers);
        // 1004's attendee comes back for this case, checked in.
        QVERIFY(server.Exec(
            QStringLiteral("insert into Employee(CardId,DepId,Name) values('1004',1,'孙八')")));
        QVERIFY(server.Exec(QStringLiteral(
            "update CHRY set IsQd=1,QdTime='2024-01-01 00:00:00' where CardId='1004'")));
        d->Start(1);
        d->ChooseItem("rg1", QStringLiteral("详细信息"));
        d->ChooseItem("rg2", filter);
        QStringList shown = d->Captions();
        if (filter != QLatin1String("只显示签到"))
            shown.sort();
        QCOMPARE(shown, numbers);  // checked in: the latest first
        QCOMPARE(d->Counts(), QStringLiteral("5/2/3"));
    }

    void readFailures_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<int>("rows");
        QTest::newRow("meeting list") << "Meeting"
                                      << "读取会议资料失败，请稍候再试！"
                                      << "" << 0;
        // The counts are the server's, kept beside the meeting's rows: the list still reads.
        QTest::newRow("counts") << "MeetingCounts"
                                << "读取参会人员数据失败，请稍候再试！"
                                << "0/0/0" << 4;
        QTest::newRow("list") << "Department"
                              << "读取签到顾客数据失败，请稍候再试！"
                              << "5/1/4" << 0;
    }

    void readFailures() {
        QFETCH(QString, table);
        QFETCH(QString, box);
        QFETCH(QString, counts);
        const QString away = QStringLiteral("ALTER TABLE %1 RENAME TO %1Away").arg(table);
        const QString back = QStringLiteral("ALTER TABLE %1Away RENAME TO %1").arg(table);
        if (table == QLatin1String("Meeting")) {
            d->Close();
            QVERIFY(server.Exec(away));
            OpenDesk();
            QVERIFY(server.Exec(back));
            QCOMPARE(boxes->count(), 1);
            QCOMPARE(boxes->last().text, box);
            QCOMPARE(d->Find<QComboBox>("cbbMeeting")->count(), 0);
            return;
        }
        QVERIFY(server.Exec(away));
        d->Start(1);
        QVERIFY(server.Exec(back));
        QVERIFY(boxes->count() >= 1);
        QCOMPARE(boxes->boxes().first().text, box);
        QCOMPARE(boxes->boxes().first().caption, QStringLiteral("提示"));
        QCOMPARE(d->Counts(), counts);
        QTEST(d->Rows()->rowCount(), "rows");
    }

    // Undo from the first selected row, in every style.
    void undo_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QStringList>("select");  // numbers of the rows to select
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("undone");
        QTest::newRow("no selection")
            << "详细信息" << QStringList{} << "对不起，请先选择需要撤销签到的签到人员！"
            << "";
        QTest::newRow("not checked in")
            << "详细信息" << QStringList{"1001"} << "对不起，该参会人员还未签到不能撤销！"
            << "";
        QTest::newRow("report") << "详细信息" << QStringList{"1003"} << "撤销签到成功！"
                                << "1003";
        QTest::newRow("list") << "列表样式" << QStringList{"1003"} << "撤销签到成功！"
                              << "1003";
        QTest::newRow("large icons") << "大图标" << QStringList{"1003"} << "撤销签到成功！"
                                     << "1003";
        QTest::newRow("small icons") << "小图标" << QStringList{"1003"} << "撤销签到成功！"
                                     << "1003";
        QTest::newRow("quote, list") << "列表样式" << QStringList{"7'7"} << "撤销签到成功！"
                                     << "7'7";
        // 7'7 is checked in last, so it comes first in the list whatever the order of selection.
        QTest::newRow("several") << "详细信息" << QStringList{"1003", "7'7"} << "撤销签到成功！"
                                 << "7'7";
        QTest::newRow("several, icons")
            << "小图标" << QStringList{"1003", "7'7"} << "撤销签到成功！"
            << "7'7";
    }

    void undo() {
        QFETCH(QString, style);
        QFETCH(QStringList, select);
        QFETCH(QString, box);
        QFETCH(QString, undone);
        d->Start(1);
        d->Enter(QStringLiteral("7'7"));
        QCOMPARE(d->Station(), kSuccess);
        d->ChooseItem("rg1", QStringLiteral("详细信息"));
        d->ChooseItem("rg1", style);
        QList<int> rows;
        for (const QString& number : select) {
            rows << d->RowOf(number);
            QVERIFY(rows.last() >= 0);
        }
        d->Select(rows);
        const QString before = desk::ChryState(server);
        boxes->clear();
        QTest::mouseClick(d->Find<QPushButton>("btn4"), Qt::LeftButton);
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().text, box);
        QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
        QCOMPARE(boxes->last().icon, MsgIcon::Information);
        QCOMPARE(boxes->last().buttons, MsgButtons::OK);
        if (undone.isEmpty()) {
            QCOMPARE(desk::ChryState(server), before);
            QCOMPARE(d->Counts(), QStringLiteral("5/2/3"));
            return;
        }
        QCOMPARE(RowOf(undone), QStringLiteral("0|-"));
        for (const QString& number : {QStringLiteral("1003"), QStringLiteral("7'7")})
            if (number != undone)
                QVERIFY(RowOf(number).startsWith(QLatin1String("1|")));
        QCOMPARE(d->Counts(), QStringLiteral("5/1/4"));
        QVERIFY(d->RowOf(undone) > 0);  // refreshed: no longer first
    }

    // An undo whose statement runs but changes no row (the check-in was undone at another desk
    // after the test above): no success box; the list and the counts are read again.
    void undoThatChangesNoRow() {
        d->Start(1);
        d->ChooseItem("rg1", QStringLiteral("详细信息"));
        d->Select({d->RowOf(QStringLiteral("1003"))});
        // A check-in behind the desk's back shows only when the desk reads again.
        QVERIFY(server.Exec(QStringLiteral(
            "update CHRY set IsQd=1,QdTime='2024-01-03 00:00:00' where CardId='1001'")));
        QVERIFY(
            server.Exec(QStringLiteral("CREATE TRIGGER chryLocked BEFORE UPDATE ON CHRY "
                                       "BEGIN SELECT RAISE(IGNORE); END")));
        const QString before = desk::ChryState(server);
        boxes->clear();
        QTest::mouseClick(d->Find<QPushButton>("btn4"), Qt::LeftButton);
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().text, QStringLiteral("对不起，该参会人员还未签到不能撤销！"));
        QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
        QCOMPARE(desk::ChryState(server), before);
        QCOMPARE(d->Counts(), QStringLiteral("5/2/3"));
    }

    // Undo resets every row of the number in the meeting, whatever its attending flag.
    void undoEveryRow() {
        QVERIFY(
            server.Exec(QStringLiteral("insert into CHRY(CardId,MeetingId,ISCH,IsQd,QdTime) "
                                       "values('1003',1,0,1,'2024-01-01 00:00:00')")));
        d->Start(1);
        d->ChooseItem("rg1", QStringLiteral("详细信息"));
        d->Select({d->RowOf(QStringLiteral("1003"))});
        QTest::mouseClick(d->Find<QPushButton>("btn4"), Qt::LeftButton);
        QCOMPARE(boxes->last().text, QStringLiteral("撤销签到成功！"));
        QCOMPARE(
            server
                .Scalar(QStringLiteral(
                    "select count(*) from CHRY where CardId='1003' and IsQd=0 and QdTime is null"))
                .toInt(),
            2);
    }
};

QTEST_MAIN(TestSwipeList)
#include "test_swipe_list.moc"
