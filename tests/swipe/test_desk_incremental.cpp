// After random check-ins at several desks and random changes from elsewhere (undos, edits of
// attendees and categories, rows added, removed, moved and taken out of the meeting), every desk
// that brought its list up to date from the change log shows exactly what a fresh whole read
// shows: the counts, and every row's texts and picture, in the same order. A desk that fell
// far behind still catches up from the log, and the rows of a list hold what their rows need,
// however often they changed.
#include <malloc.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer's runtime (its header is not installed here).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "Attendance/WorkFormUnit1.h"
#include "CheckinRowBlocks.h"
#include "CheckinRows.h"
#include "HostFixture.h"
#include "MessageBoxRecorder.h"
#include "QbnodeFixture.h"
#include "SoundPlayer.h"
#include "Swipe/WorkFormUnit1.h"
#include "TClientDataSet.h"
#include "TQBParcel.h"
#include "TUserConnection.h"

namespace {

// A desk form of one module, docked in a window of its own, with a connection of its own.
struct OpenDesk {
    std::unique_ptr<TUserConnection> connection;
    TQBParcel goods;
    QWidget host;
    Checkin::TCheckinForm* form = nullptr;

    OpenDesk(const QbnodeFixture& server, Checkin::TCheckinForm* made) : form(made) {
        connection = server.NewConnection();
        goods.PutStringGoods(QStringLiteral("DatabaseId"), QStringLiteral("kelt"));
        host.resize(1000, 700);
        auto* panel = new QWidget(&host);
        (new QVBoxLayout(&host))->addWidget(panel);
        form->Connection = connection.get();
        form->InParcel = &goods;
        form->DockInto(panel);
        host.show();
        form->FormShow();
    }
    ~OpenDesk() { delete form; }

    void choose(QGroupBox* group, int item) {
        group->findChildren<QRadioButton*>().at(item)->click();
    }
    void start(int meeting, int filter, int style) {
        form->cbbMeeting->setCurrentIndex(form->cbbMeeting->findData(meeting));
        form->btn1Click();
        choose(form->rg2, filter);
        choose(form->rg1, style);
    }
    void enter(const QString& number) {
        form->edtCardNo->setText(number);
        QTest::keyClick(form->edtCardNo, Qt::Key_Return);
    }
    // What the operator sees of the list and the counts.
    QStringList screen() const {
        const QAbstractItemModel* rows = form->lv1->Items();
        QStringList out{form->lblTotal->text() + u'/' + form->lblIsSign->text() + u'/' +
                        form->lblNoSign->text()};
        for (int r = 0; r < rows->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < rows->columnCount(); ++c)
                cells << rows->index(r, c).data().toString();
            cells << rows->index(r, 0).data(Qt::UserRole).toString();
            out << cells.join(u'|');
        }
        return out;
    }
};

// The bytes this process has taken from the heap and not given back.
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// A list read as the card desk's answers it, through the wire's form: rows of attendees
// "M0001".. not checked in, or one row checked in at a time.
struct ListAnswer {
    TClientDataSet rows;
    void add(int i, const QString& time) {
        if (!rows.Active()) {
            for (const char* text :
                 {"CardId", "Job", "Company", "Name", "DEPNAME", "Mobile", "QdTime"})
                rows.AddField(QLatin1String(text), TFieldType::ftString);
            for (const char* number : {"IsQd", "ChryId", "EmployeeId"})
                rows.AddField(QLatin1String(number), TFieldType::ftInteger);
            rows.CreateDataSet();
        }
        rows.AppendRow({QStringLiteral("M%1").arg(i, 4, 10, QLatin1Char('0')),
                        QStringLiteral("职务"), QStringLiteral("公司%1").arg(i % 40),
                        QStringLiteral("参会者%1").arg(i), QStringLiteral("嘉宾"),
                        QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')),
                        time.isEmpty() ? QVariant() : QVariant(time), qint64(!time.isEmpty()),
                        qint64(i), qint64(i)});
    }
    // As a read answers: decoded from its bytes when a field is read.
    std::unique_ptr<TClientDataSet> wire() const {
        auto out = std::make_unique<TClientDataSet>();
        out->Deserialize(rows.Serialize());
        return out;
    }
};

// Edits no view follows.
struct NoView : Checkin::TRowEdits {
    void Removing(int) override {}
    void Removed(int) override {}
    void Inserting(int) override {}
    void Inserted(int) override {}
    void Changed(int) override {}
};

// A desk of either module that reads the change log 150 entries and the changed rows 200 at a
// time, and merges up to 600 changed rows.
template <class Desk>
struct SmallPieces : Desk {
    Checkin::TChangeReadPieces ChangeReadPieces(int) const override { return {150, 200, 600}; }
};

// A desk under test and its twin, which reads everything whole each time it is compared.
struct DeskPair {
    const char* name;
    std::function<Checkin::TCheckinForm*()> make;
    int meeting;
    int filter;
    int style;
};

}  // namespace

class TestDeskIncremental : public QObject, private HostFixture {
    Q_OBJECT

    bool exec(const QString& sql) {
        const bool ok = server.Exec(sql);
        if (!ok)
            qWarning("failed: %s", qPrintable(sql));
        return ok;
    }

    // Two categories, meetings 1 and 2 running, 60 attendees with the customer columns.
    // Meeting 1 lists E001..E050 (every seventh not taking part) and E099, who is not in the
    // register; meeting 2 lists E040..E060. Four are checked in, two in the same second.
    void seed() {
        const QString end =
            QDateTime::currentDateTime().addDays(2).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        for (const char* column : {"ShopName", "CusName", "Address"})
            QVERIFY(exec(QStringLiteral("alter table Employee add %1 Varchar(50)")
                             .arg(QLatin1String(column))));
        QVERIFY(exec("insert into Department(ID,DepName) values(1,'教师'),(2,'记者')"));
        QVERIFY(exec(QStringLiteral("insert into Meeting(ID,Title,BeginTime,EndTime) values"
                                    "(1,'年会','2020-01-01 00:00:00','%1'),"
                                    "(2,'培训','2020-01-01 00:00:00','%1')")
                         .arg(end)));
        QVERIFY(
            exec("with recursive k(i) as (select 1 union all select i+1 from k where i<60) "
                 "insert into Employee(CardId,DepId,Name,Job,Company,Mobile,ShopName,CusName,"
                 "Address) select printf('E%03d',i),1+i%2,'姓名'||i,'职务'||(i%5),'公司'||i,"
                 "'1380000'||printf('%04d',i),'店'||i,'顾客'||i,'地址'||i from k"));
        QVERIFY(
            exec("with recursive k(i) as (select 1 union all select i+1 from k where i<50) "
                 "insert into CHRY(CardId,MeetingId,ISCH,IsQd) "
                 "select printf('E%03d',i),1,(i%7<>0),0 from k"));
        QVERIFY(exec("insert into CHRY(CardId,MeetingId,ISCH,IsQd) values('E099',1,1,0)"));
        QVERIFY(
            exec("with recursive k(i) as (select 40 union all select i+1 from k where i<60) "
                 "insert into CHRY(CardId,MeetingId,ISCH,IsQd) "
                 "select printf('E%03d',i),2,1,0 from k"));
        QVERIFY(
            exec("update CHRY set IsQd=1,QdTime='2024-01-02 03:04:05' where MeetingId=1 and "
                 "CardId in ('E003','E004')"));
        QVERIFY(exec("update CHRY set IsQd=1,QdTime='2024-01-01 08:00:00' where CardId='E045'"));
    }

    // One random change from elsewhere: another desk, the attendee editor, the meeting editor,
    // the category editor.
    void changeElsewhere(QRandomGenerator& random, QString* what) {
        const auto number = [&] {
            return QStringLiteral("E%1").arg(1 + random.bounded(62), 3, 10, QLatin1Char('0'));
        };
        const auto row = [&] {
            return QStringLiteral("(select ID from CHRY order by random() limit 1)");
        };
        const int meeting = 1 + random.bounded(2);
        QString sql;
        switch (random.bounded(12)) {
            case 0:  // an undo at another desk
                sql = QStringLiteral("update CHRY set IsQd=0,QdTime=NULL where ID=%1").arg(row());
                break;
            case 1:  // a check-in at another desk, now
                sql = QStringLiteral(
                          "update CHRY set IsQd=1,QdTime=convert(varchar(100),getdate(),"
                          "120) where CardId='%1' and MeetingId=%2 and ISCH=1")
                          .arg(number())
                          .arg(meeting);
                break;
            case 2:  // a check-in stored with an earlier time, between the others
                sql = QStringLiteral(
                          "update CHRY set IsQd=1,QdTime='2024-01-02 03:04:05' where "
                          "ID=%1")
                          .arg(row());
                break;
            case 3:
                sql = QStringLiteral(
                          "update Employee set Name=Name||'改',Company='新公司' where "
                          "CardId='%1'")
                          .arg(number());
                break;
            case 4:  // a number given to another attendee, or shared by two
                sql = QStringLiteral(
                          "update Employee set CardId='%1' where Id=(select Id from "
                          "Employee order by random() limit 1)")
                          .arg(number());
                break;
            case 5:
                sql = QStringLiteral("update Employee set DepId=3-DepId where CardId='%1'")
                          .arg(number());
                break;
            case 6:  // an attendee enrolled at the door: the register row and the meeting row
                sql = QStringLiteral(
                          "insert into Employee(CardId,DepId,Name) values('N%1',1,'新人');"
                          "insert into CHRY(CardId,MeetingId,ISCH,IsQd) "
                          "values('N%1',%2,1,0)")
                          .arg(random.bounded(1000))
                          .arg(meeting);
                break;
            case 7:
                sql = QStringLiteral("delete from Employee where CardId='%1'").arg(number());
                break;
            case 8:
                sql = QStringLiteral("delete from CHRY where ID=%1").arg(row());
                break;
            case 9:
                sql = QStringLiteral("update CHRY set ISCH=1-ISCH where ID=%1").arg(row());
                break;
            case 10:
                sql =
                    QStringLiteral("update CHRY set MeetingId=3-MeetingId where ID=%1").arg(row());
                break;
            case 11:  // rare: a category renamed reaches every row
                sql = random.bounded(4) == 0
                          ? QStringLiteral("update Department set DepName=DepName||'+' where ID=%1")
                                .arg(1 + random.bounded(2))
                          : QStringLiteral(
                                "update CHRY set IsQd=0,QdTime=NULL where IsQd=1 and "
                                "MeetingId=%1 and ID in (select ID from CHRY where "
                                "IsQd=1 order by random() limit 3)")
                                .arg(meeting);
                break;
        }
        *what = sql;
        QVERIFY(exec(sql));
    }

private slots:
    void initTestCase() {
        QVERIFY2(StartHost(), qPrintable(HostError()));
        seed();
    }
    void cleanupTestCase() { StopHost(); }

    // Each seed plays a different history on the register the seeds before it left behind.
    void incrementalEqualsWholeRead_data() {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {20261217u, 7u, 1234u}) QTest::addRow("seed %u", seed) << seed;
    }
    void incrementalEqualsWholeRead() {
        QFETCH(quint32, seed);
        MessageBoxRecorder boxes;
        RecordingSoundPlayer sounds;
        const auto swipe = [] { return static_cast<Checkin::TCheckinForm*>(new Swipe::TWorkForm); };
        const auto customers = [] {
            return static_cast<Checkin::TCheckinForm*>(new Attendance::TWorkForm);
        };
        // Every filter, every style, both modules, both meetings.
        const DeskPair pairs[] = {
            {"card desk, all, details", swipe, 1, 0, 0},
            {"card desk, checked in, large icons", swipe, 1, 1, 2},
            {"card desk, not checked in, list", swipe, 1, 2, 1},
            {"customer desk, all, small icons", customers, 1, 0, 3},
            {"card desk of meeting 2, all, details", swipe, 2, 0, 0},
        };
        std::vector<std::unique_ptr<OpenDesk>> desks, twins;
        for (const DeskPair& p : pairs) {
            desks.push_back(std::make_unique<OpenDesk>(server, p.make()));
            twins.push_back(std::make_unique<OpenDesk>(server, p.make()));
            desks.back()->start(p.meeting, p.filter, p.style);
            twins.back()->start(p.meeting, p.filter, p.style);
        }
        QRandomGenerator random(seed);
        QStringList history;
        int compared = 0;
        for (int step = 0; step < 400; ++step) {
            if (random.bounded(100) < 55) {
                QString what;
                changeElsewhere(random, &what);
                history << what;
                continue;
            }
            const int k = random.bounded(int(std::size(pairs)));
            const QString number =
                QStringLiteral("E%1").arg(1 + random.bounded(62), 3, 10, QLatin1Char('0'));
            history << QStringLiteral("desk %1 checks in %2").arg(k).arg(number);
            const auto refreshes = [&] {
                const Checkin::TCheckinTimings& t = desks[size_t(k)]->form->Timings();
                return t.changeReads + t.wholeReads;
            };
            const int before = refreshes();
            desks[size_t(k)]->enter(number);
            if (refreshes() == before)
                continue;  // refused before the list was read again: a number of no list
            twins[size_t(k)]->form->ShowIsSign();
            twins[size_t(k)]->form->CountSign();
            const QStringList seen = desks[size_t(k)]->screen();
            const QStringList whole = twins[size_t(k)]->screen();
            if (seen != whole)
                qWarning("step %d, %s; last steps:\n%s", step, pairs[k].name,
                         qPrintable(
                             history.mid(std::max<qsizetype>(0, history.size() - 8)).join(u'\n')));
            QCOMPARE(seen, whole);
            // The counts the server keeps are those of the meeting's rows.
            const QVariantList rows =
                server
                    .Query(
                        "select count(*),count(case when IsQd=1 then 1 end) from CHRY where "
                        "MeetingId=?1 and IsCH=1",
                        {pairs[k].meeting})
                    .first();
            const qint64 total = rows[0].toLongLong(), checkedIn = rows[1].toLongLong();
            QCOMPARE(seen.first(),
                     QStringLiteral("%1/%2/%3").arg(total).arg(checkedIn).arg(total - checkedIn));
            ++compared;
        }
        // The desks did bring their lists up to date from the log, and read whole after a
        // category changed.
        int changeReads = 0, wholeReads = 0;
        for (const auto& d : desks) {
            changeReads += d->form->Timings().changeReads;
            wholeReads += d->form->Timings().wholeReads;
        }
        QVERIFY2(changeReads > compared / 2,
                 qPrintable(QStringLiteral("%1 of %2").arg(changeReads).arg(compared)));
        QVERIFY(wholeReads > int(std::size(pairs)));
    }

    // One desk through more than 300 check-ins, with undos and edits from elsewhere between
    // them: it keeps bringing its list up to date from the log, never reading it whole again
    // on its own, and still shows what a whole read shows, in each style.
    void longHistory_data() {
        QTest::addColumn<bool>("customers");
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("style");
        QTest::newRow("card desk, all, details") << false << 0 << 0;
        QTest::newRow("customer desk, not checked in, list") << true << 2 << 1;
        QTest::newRow("card desk, all, large icons") << false << 0 << 2;
        QTest::newRow("card desk, checked in, small icons") << false << 1 << 3;
    }
    void longHistory() {
        QFETCH(bool, customers);
        QFETCH(int, filter);
        QFETCH(int, style);
        MessageBoxRecorder boxes;
        RecordingSoundPlayer sounds;
        const auto make = [&] {
            return customers ? static_cast<Checkin::TCheckinForm*>(new Attendance::TWorkForm)
                             : static_cast<Checkin::TCheckinForm*>(new Swipe::TWorkForm);
        };
        // A meeting of its own, 80 attendees, a fifth of them checked in.
        QVERIFY(exec("delete from CHRY where MeetingId=3"));
        QVERIFY(exec("delete from Employee where CardId like 'L%'"));
        QVERIFY(exec("delete from Meeting where ID=3"));
        QVERIFY(exec(QStringLiteral("insert into Meeting(ID,Title,BeginTime,EndTime) values"
                                    "(3,'长会','2020-01-01 00:00:00','%1')")
                         .arg(QDateTime::currentDateTime().addDays(2).toString(
                             QStringLiteral("yyyy-MM-dd hh:mm:ss")))));
        QVERIFY(
            exec("with recursive k(i) as (select 1 union all select i+1 from k where i<80) "
                 "insert into Employee(CardId,DepId,Name,Job,Company,Mobile,ShopName,CusName,"
                 "Address) select printf('L%03d',i),1+i%2,'长名'||i,'职务','公司'||i,"
                 "'1390000'||printf('%04d',i),'店'||i,'顾客'||i,'地址'||i from k"));
        QVERIFY(
            exec("with recursive k(i) as (select 1 union all select i+1 from k where i<80) "
                 "insert into CHRY(CardId,MeetingId,ISCH,IsQd,QdTime) select printf('L%03d',i),"
                 "3,1,i%5=0,case when i%5=0 then '2024-01-03 09:00:00' end from k"));
        OpenDesk desk(server, make()), twin(server, make());
        desk.start(3, filter, style);
        twin.start(3, filter, style);
        const int wholeReads = desk.form->Timings().wholeReads;
        QRandomGenerator random(quint32(2026 + style));
        const auto number = [&] {
            return QStringLiteral("L%1").arg(1 + random.bounded(80), 3, 10, QLatin1Char('0'));
        };
        QStringList history;
        for (int step = 0; desk.form->Timings().changeReads < 300; ++step) {
            QVERIFY2(step < 3000, "too few check-ins went through");
            QString sql;
            switch (random.bounded(4)) {
                case 0:  // an undo at another desk, so numbers can be checked in again
                case 1:
                    sql = QStringLiteral(
                        "update CHRY set IsQd=0,QdTime=NULL where ID=(select ID from CHRY where "
                        "MeetingId=3 and IsQd=1 order by random() limit 1)");
                    break;
                case 2:  // an attendee edited
                    sql = QStringLiteral("update Employee set Name=Name||'改' where CardId='%1'")
                              .arg(number());
                    break;
                case 3:  // a check-in at another desk
                    sql = QStringLiteral(
                              "update CHRY set IsQd=1,QdTime=convert(varchar(100),getdate(),120) "
                              "where CardId='%1' and MeetingId=3 and ISCH=1")
                              .arg(number());
                    break;
            }
            QVERIFY(exec(sql));
            history << sql;
            const QString card = number();
            history << QStringLiteral("the desk checks in ") + card;
            const int refreshes = desk.form->Timings().changeReads;
            desk.enter(card);
            if (desk.form->Timings().changeReads == refreshes)
                continue;  // already checked in: the list was not read again
            twin.form->ShowIsSign();
            twin.form->CountSign();
            const QStringList seen = desk.screen(), whole = twin.screen();
            if (seen != whole)
                qWarning("step %d; last steps:\n%s", step,
                         qPrintable(
                             history.mid(std::max<qsizetype>(0, history.size() - 8)).join(u'\n')));
            QCOMPARE(seen, whole);
        }
        QCOMPARE(desk.form->Timings().wholeReads, wholeReads);
    }

    // A desk that another desk left more than 500 changes behind brings its list up to date
    // from the log, read in several pieces, and shows what a whole read shows, in each style.
    // (At this size a whole read would cost less; the desk is told to merge up to 600 rows, as
    // it does by itself in a meeting of 3,000.)
    void catchUpFarBehind_data() {
        QTest::addColumn<bool>("customers");
        QTest::addColumn<int>("style");
        // The table, the cells of one size down and across, the pictures, and both orders.
        QTest::newRow("card desk, details") << false << 0;
        QTest::newRow("card desk, list") << false << 1;
        QTest::newRow("customer desk, large icons") << true << 2;
        QTest::newRow("card desk, small icons") << false << 3;
    }
    void catchUpFarBehind() {
        QFETCH(bool, customers);
        QFETCH(int, style);
        MessageBoxRecorder boxes;
        RecordingSoundPlayer sounds;
        // A meeting of its own, 700 attendees.
        constexpr int kAttendees = 700;
        if (server.Scalar("select count(*) from CHRY where MeetingId=4").toInt() != kAttendees) {
            QVERIFY(exec(QStringLiteral("insert into Meeting(ID,Title,BeginTime,EndTime) values"
                                        "(4,'大会','2020-01-01 00:00:00','%1')")
                             .arg(QDateTime::currentDateTime().addDays(2).toString(
                                 QStringLiteral("yyyy-MM-dd hh:mm:ss")))));
            QVERIFY(exec(
                QStringLiteral("with recursive k(i) as (select 1 union all select i+1 from k "
                               "where i<%1) insert into Employee(CardId,DepId,Name,Job,Company,"
                               "Mobile,ShopName,CusName,Address) select printf('G%04d',i),1+i%2,"
                               "'大会'||i,'职务','公司'||(i%40),'1370000'||printf('%04d',i),"
                               "'店'||i,'顾客'||i,'地址'||i from k")
                    .arg(kAttendees)));
            QVERIFY(exec(
                QStringLiteral("with recursive k(i) as (select 1 union all select i+1 from k "
                               "where i<%1) insert into CHRY(CardId,MeetingId,ISCH,IsQd) select "
                               "printf('G%04d',i),4,1,0 from k")
                    .arg(kAttendees)));
        }
        QVERIFY(exec("update CHRY set IsQd=0,QdTime=NULL where MeetingId=4"));
        QVERIFY(Checkin::TCheckinForm::MostChangedRows(3000) >= 600);
        const auto make = [&] {
            return customers ? static_cast<Checkin::TCheckinForm*>(new Attendance::TWorkForm)
                             : static_cast<Checkin::TCheckinForm*>(new Swipe::TWorkForm);
        };
        const auto makeSmall = [&] {
            return customers
                       ? static_cast<Checkin::TCheckinForm*>(new SmallPieces<Attendance::TWorkForm>)
                       : static_cast<Checkin::TCheckinForm*>(new SmallPieces<Swipe::TWorkForm>);
        };
        OpenDesk desk(server, makeSmall()), twin(server, make());
        desk.start(4, 0, style);
        twin.start(4, 0, style);
        const Checkin::TCheckinTimings before = desk.form->Timings();
        // Another desk checks in 550 attendees, several in one second; an attendee is renamed,
        // one undone, one taken out of the meeting.
        QVERIFY(
            exec("update CHRY set IsQd=1,QdTime=datetime('2026-03-01 09:00:00','+'||(ID%97)||' "
                 "seconds') where MeetingId=4 and CardId between 'G0011' and 'G0560'"));
        QVERIFY(exec("update Employee set Name=Name||'改' where CardId in ('G0014','G0600')"));
        QVERIFY(exec("update CHRY set IsQd=0,QdTime=NULL where MeetingId=4 and CardId='G0025'"));
        QVERIFY(exec("update CHRY set ISCH=0 where MeetingId=4 and CardId='G0036'"));
        QVERIFY(server.Scalar("select count(*) from CHRY where MeetingId=4 and IsQd=1").toInt() >
                500);
        desk.enter(QStringLiteral("G0650"));
        QCOMPARE(desk.form->lblStation->text(), QStringLiteral("签到成功！"));
        const Checkin::TCheckinTimings& after = desk.form->Timings();
        QCOMPARE(after.wholeReads, before.wholeReads);
        QCOMPARE(after.changeReads, before.changeReads + 1);
        QVERIFY2(after.mergedRows - before.mergedRows > 500,
                 qPrintable(QString::number(after.mergedRows - before.mergedRows)));
        twin.form->ShowIsSign();
        twin.form->CountSign();
        QCOMPARE(desk.screen(), twin.screen());
    }

    // A row that changes takes the place of the row it was: after a fifth of a list's rows
    // were checked in one by one, the list holds about what it held after the first.
    void changedRowsReplaceTheirRows() {
        constexpr int kRows = 3000;
        ListAnswer whole;
        for (int i = 1; i <= kRows; ++i) whole.add(i, QString());
        const size_t empty = heapInUse();
        Checkin::TListRows rows(whole.wire(),
                                {QStringLiteral("Name"),
                                 {QStringLiteral("DepName"), QStringLiteral("Name"),
                                  QStringLiteral("Mobile"), QStringLiteral("Company")}},
                                Checkin::TListOrder::NewestFirst);
        NoView view;
        const QDateTime start(QDate(2026, 3, 1), QTime(9, 0));
        const auto checkIn = [&](int i, int second) {
            ListAnswer answer;
            answer.add(i, start.addSecs(second).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            auto read = answer.wire();
            return rows.Merge({qint64(i)}, *read, view);
        };
        QVERIFY(checkIn(kRows / 2, 0));
        const size_t first = heapInUse();
        const size_t held = first - empty;
        // Spread over the list, a few in the same second.
        for (int k = 1; k < kRows / 5; ++k) QVERIFY(checkIn(1 + (k * 37) % kRows, k / 3));
        const size_t last = heapInUse();
        QCOMPARE(rows.Count(), kRows);
        QCOMPARE(
            rows.Format(0, Checkin::ViewStyle::Report).subItems.last(),
            start.addSecs((kRows / 5 - 1) / 3).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        QVERIFY2(last < first + held / 20,
                 qPrintable(QStringLiteral("%1 bytes held, %2 more after %3 check-ins")
                                .arg(held)
                                .arg(qint64(last) - qint64(first))
                                .arg(kRows / 5)));
    }

    // The storage of the rows follows their number: values taken out all over and put in at the
    // top, as check-ins move the rows of a list, three times over, leave it about as big as it
    // was, not bigger with every round.
    void rowStorageFollowsItsSize() {
        Checkin::TBlockList<int> list;
        constexpr int kSize = 10000;
        for (int i = 0; i < kSize; ++i) list.push_back(i);
        const size_t room = list.capacity();
        for (int k = 0; k < 3 * kSize; ++k) {
            list.erase(size_t((k * 7919) % kSize));
            list.insert(0, kSize + k);
        }
        QCOMPARE(list.size(), size_t(kSize));
        QCOMPARE(list.at(0), 4 * kSize - 1);
        QVERIFY2(list.capacity() <= room + room / 2,
                 qPrintable(QStringLiteral("%1 -> %2").arg(room).arg(list.capacity())));
    }

    // A desk whose last entry was pruned from the log reads its list whole, and still shows
    // the other desks' check-ins.
    void logThatNoLongerReachesBack() {
        MessageBoxRecorder boxes;
        RecordingSoundPlayer sounds;
        // Two attendees of their own: the random histories before may have changed any other.
        QVERIFY(
            exec("insert into Employee(CardId,DepId,Name) values('P001',1,'甲'),('P002',1,'乙')"));
        QVERIFY(
            exec("insert into CHRY(CardId,MeetingId,ISCH,IsQd) values('P001',1,1,0),"
                 "('P002',1,1,0)"));
        OpenDesk desk(server, new Swipe::TWorkForm), twin(server, new Swipe::TWorkForm);
        desk.start(1, 0, 0);
        twin.start(1, 0, 0);
        QVERIFY(exec("update CHRY set IsQd=0,QdTime=NULL where MeetingId=1"));
        QVERIFY(exec("update CHRY set IsQd=1,QdTime='2024-01-05 10:00:00' where CardId='P001'"));
        // The log is pruned at every 1024th entry: 102,000 entries pass one that prunes the
        // desk's entry, wherever the log stood.
        QVERIFY(
            exec("with recursive k(i) as (select 1 union all select i+1 from k where "
                 "i<102000) insert into ChryLog(ChryId,MeetingId) select i,999 from k"));
        const int wholeReads = desk.form->Timings().wholeReads;
        desk.enter(QStringLiteral("P002"));
        QCOMPARE(desk.form->lblStation->text(), QStringLiteral("签到成功！"));
        QCOMPARE(desk.form->Timings().wholeReads, wholeReads + 1);
        twin.form->ShowIsSign();
        twin.form->CountSign();
        QCOMPARE(desk.screen(), twin.screen());
        QVERIFY(desk.screen().join(u'\n').contains(QLatin1String("P001|")));
    }
};

QTEST_MAIN(TestDeskIncremental)
#include "test_desk_incremental.moc"
