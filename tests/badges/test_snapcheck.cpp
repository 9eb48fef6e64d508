// The photo-and-signature check-in (module SnapCheck) against a real qbnode: the module library
// loaded through TQBClientModule and shown modally as the check-in desks show it, strokes drawn
// with the mouse, and the stored check-in picture decoded back from CHRY.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

#include "FormDriving.h"
#include "HostFixture.h"
#include "MessageBoxRecorder.h"
#include "ModuleUnderTest.h"
#include "QbnodeFixture.h"
#include "TQBParcel.h"
#include "TUserConnection.h"
#include "TestPictures.h"
#include "UGlobalVar.h"
#include "VideoSource.h"

namespace {

// The program's folder of the running test: its own folder, so tests side by side never share
// Capture.bmp or 001.jpg.
QString programFile(const QString& name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

const QString kNoCamera = QStringLiteral("摄像头未连接！");
const QString kCheckedIn = QStringLiteral("已签到");
const QString kUpdateFailed = QStringLiteral("更新签到信息失败，请稍后再试！");
const QString kNotMember = QStringLiteral("对不起，不是本次会议的参会人员，不能签到！");
const QColor kStoredColour(200, 0, 200);

// Points of a stroke in pad coordinates, and the pixels between them.
QList<QPoint> alongLine(const QPoint& from, const QPoint& to, int steps) {
    QList<QPoint> points;
    for (int i = 0; i <= steps; ++i) points << from + (to - from) * i / steps;
    return points;
}

}  // namespace

class TestSnapCheck : public QObject, HostFixture {
    Q_OBJECT

    std::unique_ptr<MessageBoxRecorder> boxes;
    std::unique_ptr<ModuleUnderTest> module;
    QImage blankPad;

    bool show(const QString& number, const std::function<void(QWidget*)>& act) {
        module->Fill = [number](TQBParcel* goods) {
            goods->PutStringGoods(QStringLiteral("DatabaseId"), QStringLiteral("kelt"));
            goods->PutStringGoods(QStringLiteral("CardNo"), number);
        };
        return module->ShowModal(act);
    }
    TQBParcel* out() { return module->Loader().OutParcel(); }

    // "IsQd|QdTime|bytes of QdPhoto" of a number's row in a meeting.
    QString rowOf(const QString& number, int meeting) const {
        const QList<QVariantList> rows = server.Query(
            QStringLiteral("select IsQd, ifnull(QdTime,'-'), length(ifnull(QdPhoto,'')) from CHRY "
                           "where CardId=?1 and MeetingId=?2"),
            {number, meeting});
        return rows.isEmpty() ? QString()
                              : QVariant(rows.first()).toStringList().join(QLatin1Char('|'));
    }
    QImage storedPhoto(const QString& number, int meeting) const {
        QImage picture;
        picture.loadFromData(
            server
                .Scalar(QStringLiteral("select QdPhoto from CHRY where CardId=?1 and MeetingId=?2"),
                        {number, meeting})
                .toByteArray(),
            "JPEG");
        return picture;
    }

    // A stroke with the mouse over an image of the form, in that image's coordinates.
    static void stroke(QWidget* image, const QList<QPoint>& points) {
        QTest::mousePress(image, Qt::LeftButton, {}, points.first());
        for (const QPoint& p : points.mid(1)) QTest::mouseMove(image, p);
        QTest::mouseRelease(image, Qt::LeftButton, {}, points.last());
    }
    static void click(QWidget* form, const char* name) {
        QPushButton* button = Child<QPushButton>(form, name);
        QVERIFY2(button, name);
        QTest::mouseClick(button, Qt::LeftButton);
    }

private slots:
    void initTestCase() {
        QVERIFY2(StartHost(), qPrintable(HostError()));
        QVERIFY(
            blankPad.load(qEnvironmentVariable("ROLLCALL_BIN_DIR") + QStringLiteral("/001.jpg")));
        QCOMPARE(blankPad.size(), QSize(640, 480));
        // No camera unless a case chooses the synthetic one.
        SetVideoSourceChoice(QStringLiteral("none"));
    }

    void cleanupTestCase() {
        SetVideoSourceChoice(QString());
        StopHost();
    }

    void init() {
        const QString future =
            QDateTime::currentDateTime().addDays(2).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        for (const char* sql : {"delete from CHRY", "delete from Employee", "delete from Meeting"})
            QVERIFY(server.Exec(QLatin1String(sql)));
        QVERIFY(server.Exec(QStringLiteral("insert into Meeting(ID,Title,BeginTime,EndTime) "
                                           "values(1,'年会',?1,?1),(3,'新会',?1,?1)"),
                            {future}));
        QVERIFY(server.Exec(
            QStringLiteral("insert into Employee(CardId,DepId,Name,Mobile) values"
                           "('1001',1,'张三','13800000001'),('1003',1,'王五','13800000003'),"
                           "('1006',1,'孙八','13800000006'),('7''7',1,'欧阳','13800000007')")));
        QVERIFY(server.Exec(QStringLiteral(
            "insert into CHRY(CardId,MeetingId,ISCH,IsQd,QdTime) values"
            "('1001',1,1,0,NULL),('1001',3,1,0,NULL),('1006',1,1,1,'2024-02-03 04:05:06'),"
            "('7''7',1,1,0,NULL)")));
        QImage stored(640, 480, QImage::Format_RGB32);
        stored.fill(kStoredColour);
        QVERIFY(server.Exec(
            QStringLiteral("insert into CHRY(CardId,MeetingId,ISCH,IsQd,QdTime,QdPhoto) values"
                           "('1003',1,1,1,'2024-01-02 03:04:05',?1)"),
            {Jpeg(stored)}));
        SetGlobalString(&TGlobalVar::MeetingId, QStringLiteral("1"));
        QFile::remove(programFile(QStringLiteral("001.jpg")));
        QVERIFY(QFile::copy(qEnvironmentVariable("ROLLCALL_BIN_DIR") + QStringLiteral("/001.jpg"),
                            programFile(QStringLiteral("001.jpg"))));
        boxes = std::make_unique<MessageBoxRecorder>();
        module = std::make_unique<ModuleUnderTest>(QStringLiteral("SnapCheck"), connection.get());
        QVERIFY2(module->Mount(), qPrintable(module->Error()));
    }

    void cleanup() {
        SetVideoSourceChoice(QStringLiteral("none"));
        QVERIFY(!module || !module->LeftOpen());
        module.reset();
        boxes.reset();
    }

    // Strokes drawn with the mouse over the pad show in the stored picture along their path, in
    // the chosen colour and width; the row of the current meeting is checked in with the time
    // of the picker in whole seconds, and the same attendee's row in another meeting is not.
    void strokesStored_data() {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QColor>("ink");
        QTest::newRow("red, 10") << QStringLiteral("红色") << "10" << QColor(Qt::red);
        QTest::newRow("blue, 4") << QStringLiteral("蓝色") << "4" << QColor(Qt::blue);
    }

    void strokesStored() {
        QFETCH(QString, colour);
        QFETCH(QString, width);
        QFETCH(QColor, ink);
        const QList<QPoint> first = alongLine(QPoint(20, 400), QPoint(220, 440), 20);
        const QList<QPoint> second = alongLine(QPoint(30, 120), QPoint(200, 300), 20);
        QString name, mobile, cardNo, status;
        QDateTime time;
        bool photoButton = true;
        QVERIFY(show(QStringLiteral("1001"), [&](QWidget* form) {
            name = Child<QLineEdit>(form, "edtName")->text();
            mobile = Child<QLineEdit>(form, "edtMobile")->text();
            cardNo = Child<QLineEdit>(form, "edtCardNo")->text();
            status = Child<QLabel>(form, "lbl3")->text();
            photoButton = Child<QPushButton>(form, "btn1")->isEnabled();
            auto* colours = Child<QComboBox>(form, "cbb1");
            colours->setCurrentIndex(colours->findText(colour));
            Child<QLineEdit>(form, "edt1")->setText(width);
            auto* pad = Child<QLabel>(form, "img2");
            stroke(pad, first);
            stroke(pad, second);
            time = Child<QDateTimeEdit>(form, "dtp1")->dateTime();
            click(form, "BitBtn1");
        }));
        QCOMPARE(name, QStringLiteral("张三"));
        QCOMPARE(mobile, QStringLiteral("13800000001"));
        QCOMPARE(cardNo, QStringLiteral("1001"));
        QCOMPARE(status, QString());
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().text, kNoCamera);
        QCOMPARE(boxes->last().icon, MsgIcon::Information);
        QVERIFY(!photoButton);
        QVERIFY(out()->GetBooleanGoods(QStringLiteral("execute")));

        // The picker starts at the server's clock, in whole seconds, and that time is stored.
        QVERIFY(qAbs(time.secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(time.time().msec(), 0);
        QCOMPARE(rowOf(QStringLiteral("1001"), 1).section(QLatin1Char('|'), 0, 1),
                 QStringLiteral("1|") + time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        QCOMPARE(rowOf(QStringLiteral("1001"), 3), QStringLiteral("0|-|0"));
        QCOMPARE(rowOf(QStringLiteral("7'7"), 1), QStringLiteral("0|-|0"));

        const QImage picture = storedPhoto(QStringLiteral("1001"), 1);
        QCOMPARE(picture.size(), QSize(640, 480));
        // The pad's strokes lie in pad coordinates; img2 is the pad.
        for (const QPoint& p : first.mid(1, first.size() - 2) + second.mid(1, second.size() - 2))
            QVERIFY2(Near(picture.pixelColor(p), ink, 70),
                     qPrintable(QStringLiteral("(%1,%2) is %3")
                                    .arg(p.x())
                                    .arg(p.y())
                                    .arg(picture.pixelColor(p).name())));
        // Away from the strokes the blank pad shows.
        for (const QPoint& p : {QPoint(120, 20), QPoint(600, 455), QPoint(20, 300)})
            QVERIFY(Near(picture.pixelColor(p), blankPad.pixelColor(p), 30));
        // The pen's width: the ink across the first stroke where it passes x = 120.
        int across = 0;
        for (int y = 400; y < 440; ++y)
            if (Near(picture.pixelColor(120, y), ink, 70))
                ++across;
        const int wanted = width.toInt();
        QVERIFY2(across >= wanted - 2 && across <= wanted + 3, qPrintable(QString::number(across)));
    }

    // With a camera: the live preview covers the photo; "拍 照" writes the frame to Capture.bmp
    // beside the program and shows it as the photo; "重 拍" brings the preview back and a new
    // "拍 照" replaces the photo; the stored picture carries the photo at its place on the pad,
    // with a stroke drawn over it.
    void photoTaken() {
        SetVideoSourceChoice(QStringLiteral("synthetic"));
        QFile::remove(programFile(QStringLiteral("Capture.bmp")));
        bool previewAtStart = false, previewAfterPhoto = true, previewOnRetake = false;
        bool photoShown = false;
        QImage capture;
        QVERIFY(show(QStringLiteral("1001"), [&](QWidget* form) {
            auto* panel = Child<QWidget>(form, "pnl1");
            previewAtStart = panel->isVisible();
            QTest::qWait(300);
            click(form, "btn1");
            previewAfterPhoto = panel->isVisible();
            click(form, "btn2");
            previewOnRetake = panel->isVisible();
            QTest::qWait(150);
            click(form, "btn1");
            photoShown = !Child<QLabel>(form, "img1")->pixmap().isNull();
            capture.load(programFile(QStringLiteral("Capture.bmp")), "BMP");
            stroke(Child<QLabel>(form, "img1"), alongLine(QPoint(20, 150), QPoint(380, 150), 30));
            click(form, "BitBtn1");
        }));
        QCOMPARE(boxes->count(), 0);
        QVERIFY(previewAtStart);
        QVERIFY(!previewAfterPhoto);
        QVERIFY(previewOnRetake);
        QVERIFY(photoShown);
        QVERIFY(!capture.isNull());
        QVERIFY(out()->GetBooleanGoods(QStringLiteral("execute")));

        const QImage picture = storedPhoto(QStringLiteral("1001"), 1);
        const QImage expected =
            capture.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int alike = 0, samples = 0;
        for (int y = 10; y < 300; y += 40)
            for (int x = 10; x < 400; x += 40) {
                if (y == 130 || y == 170)
                    continue;
                ++samples;
                if (Near(picture.pixelColor(240 + x, 72 + y), expected.pixelColor(x, y), 60))
                    ++alike;
            }
        QVERIFY2(alike >= samples * 8 / 10,
                 qPrintable(QStringLiteral("%1 of %2").arg(alike).arg(samples)));
        // The stroke begun on the photo lies over it.
        QVERIFY(Near(picture.pixelColor(240 + 200, 72 + 150), Qt::red, 70));
    }

    // The frame cannot be written (a folder named Capture.bmp is in the way): the plain box,
    // and the photo stays as it was.
    void photoFails() {
        SetVideoSourceChoice(QStringLiteral("synthetic"));
        const QString capture = programFile(QStringLiteral("Capture.bmp"));
        QFile::remove(capture);
        QVERIFY(QDir().mkpath(capture));
        bool photoShown = true, previewStays = false;
        QVERIFY(show(QStringLiteral("1001"), [&](QWidget* form) {
            QTest::qWait(300);
            click(form, "btn1");
            photoShown = !Child<QLabel>(form, "img1")->pixmap().isNull();
            previewStays = Child<QWidget>(form, "pnl1")->isVisible();
            form->close();
        }));
        QVERIFY(QDir(capture).removeRecursively());
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().text, QStringLiteral("拍摄照片失败"));
        QCOMPARE(boxes->last().icon, MsgIcon::None);
        QVERIFY(!photoShown);
        QVERIFY(previewStays);
    }

    // "修改签名照片" without the blank pad beside the program: the error box, and the stored
    // picture stays on the pad.
    void padMissingOnTick() {
        QColor shown;
        QVERIFY(show(QStringLiteral("1003"), [&](QWidget* form) {
            QVERIFY(QFile::remove(programFile(QStringLiteral("001.jpg"))));
            Child<QCheckBox>(form, "chk1")->click();
            shown = Child<QLabel>(form, "img2")->pixmap().toImage().pixelColor(50, 50);
            form->close();
        }));
        QCOMPARE(boxes->count(), 1);
        QVERIFY(boxes->last().text.contains(QLatin1String("001.jpg")));
        QCOMPARE(boxes->last().icon, MsgIcon::Error);
        QVERIFY(Near(shown, kStoredColour));
    }

    // A stroke begun on the photo and a stroke from the pad into the photo: with no camera the
    // camera panel covers the photo, so it takes the mouse and shows over the strokes.
    void cameraPanelCoversPhoto() {
        QVERIFY(show(QStringLiteral("1001"), [&](QWidget* form) {
            QVERIFY(Child<QWidget>(form, "pnl1")->isVisible());
            stroke(Child<QLabel>(form, "img2"), alongLine(QPoint(100, 200), QPoint(400, 200), 30));
            click(form, "BitBtn1");
        }));
        const QImage picture = storedPhoto(QStringLiteral("1001"), 1);
        QVERIFY(Near(picture.pixelColor(150, 200), Qt::red, 70));
        QVERIFY(Near(picture.pixelColor(300, 200), Qt::black, 30));
    }

    // An attendee already checked in: no camera, the stored picture on the pad, the stored time
    // and the check-in number; "确认签到" does nothing until "修改签名照片" is ticked, which
    // blanks the pad; then a new picture is stored with the stored time.
    void alreadyCheckedIn() {
        bool panel = true, stillOpen = false, blankAfterTick = false;
        QString status, number, cardNo;
        QColor shownBefore;
        QVERIFY(show(QStringLiteral("1003"), [&](QWidget* form) {
            panel = Child<QWidget>(form, "pnl1")->isVisible();
            status = Child<QLabel>(form, "lbl3")->text();
            number = Child<QLineEdit>(form, "edtNumber")->text();
            cardNo = Child<QLineEdit>(form, "edtCardNo")->text();
            shownBefore = Child<QLabel>(form, "img2")->pixmap().toImage().pixelColor(50, 50);
            click(form, "BitBtn1");
            stillOpen = form->isVisible();
            Child<QCheckBox>(form, "chk1")->click();
            blankAfterTick =
                Near(Child<QLabel>(form, "img2")->pixmap().toImage().pixelColor(50, 50),
                     blankPad.pixelColor(50, 50), 10);
            stroke(Child<QLabel>(form, "img2"), alongLine(QPoint(20, 430), QPoint(200, 430), 10));
            click(form, "BitBtn1");
        }));
        QVERIFY(!panel);
        QCOMPARE(status, kCheckedIn);
        QCOMPARE(number,
                 server.Scalar(QStringLiteral("select Id from Employee where CardId='1003'"))
                     .toString());
        QCOMPARE(cardNo, QStringLiteral("1003"));
        QVERIFY(Near(shownBefore, kStoredColour));
        QVERIFY(stillOpen);
        QVERIFY(blankAfterTick);
        QCOMPARE(boxes->count(), 0);
        QVERIFY(out()->GetBooleanGoods(QStringLiteral("execute")));
        QCOMPARE(rowOf(QStringLiteral("1003"), 1).section(QLatin1Char('|'), 0, 1),
                 QStringLiteral("1|2024-01-02 03:04:05"));
        const QImage picture = storedPhoto(QStringLiteral("1003"), 1);
        QVERIFY(Near(picture.pixelColor(100, 430), Qt::red, 70));
        QVERIFY(Near(picture.pixelColor(50, 50), blankPad.pixelColor(50, 50), 30));
    }

    // Already checked in without a stored picture: the blank pad; without ticking, closing
    // leaves the row alone and answers nothing.
    void alreadyCheckedInNoPicture() {
        QColor shown;
        QString status;
        QVERIFY(show(QStringLiteral("1006"), [&](QWidget* form) {
            status = Child<QLabel>(form, "lbl3")->text();
            shown = Child<QLabel>(form, "img2")->pixmap().toImage().pixelColor(50, 50);
            click(form, "BitBtn1");
            click(form, "btn5");
        }));
        QCOMPARE(status, kCheckedIn);
        QVERIFY(Near(shown, blankPad.pixelColor(50, 50), 10));
        QVERIFY(!out()->GoodsExists(QStringLiteral("execute")));
        QCOMPARE(rowOf(QStringLiteral("1006"), 1), QStringLiteral("1|2024-02-03 04:05:06|0"));
    }

    // Leaving by "退 出" or the close box stores nothing and answers nothing.
    void leave_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("退 出") << false;
        QTest::newRow("close box") << true;
    }

    void leave() {
        QFETCH(bool, closeBox);
        QVERIFY(show(QStringLiteral("1001"), [&](QWidget* form) {
            stroke(Child<QLabel>(form, "img2"), alongLine(QPoint(20, 430), QPoint(200, 430), 10));
            if (closeBox)
                form->close();
            else
                click(form, "btn5");
        }));
        QVERIFY(!out()->GoodsExists(QStringLiteral("execute")));
        QCOMPARE(rowOf(QStringLiteral("1001"), 1), QStringLiteral("0|-|0"));
    }

    // The number in edtCardNo decides the row: an edited number checks that attendee in; a
    // number without a row in the current meeting (shown with empty fields) is refused, where
    // an update that selects no row would have reported success.
    void chosenRow_data() {
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("meeting");
        QTest::addColumn<bool>("stored");
        QTest::newRow("edited to another attendee") << "1001"
                                                    << "7'7"
                                                    << "1" << true;
        QTest::newRow("edited, blanks around") << "1001"
                                               << " 7'7 "
                                               << "1" << true;
        QTest::newRow("no row in this meeting") << "2002"
                                                << ""
                                                << "1" << false;
        QTest::newRow("edited to a number of another meeting") << "1001"
                                                               << "1001"
                                                               << "3" << true;
        QTest::newRow("no current meeting") << "1001"
                                            << ""
                                            << "" << false;
    }

    void chosenRow() {
        QFETCH(QString, opened);
        QFETCH(QString, typed);
        QFETCH(QString, meeting);
        QFETCH(bool, stored);
        SetGlobalString(&TGlobalVar::MeetingId, meeting);
        QString name, status;
        bool open = false;
        QVERIFY(show(opened, [&](QWidget* form) {
            name = Child<QLineEdit>(form, "edtName")->text();
            if (!typed.isEmpty())
                Child<QLineEdit>(form, "edtCardNo")->setText(typed);
            click(form, "BitBtn1");
            open = form->isVisible();
            status = Child<QLabel>(form, "lbl3")->text();
            form->close();
        }));
        if (opened == QLatin1String("2002") || meeting.isEmpty())
            QCOMPARE(name, QString());
        QCOMPARE(open, !stored);
        QCOMPARE(status, stored ? QString() : kNotMember);
        QCOMPARE(out()->GetBooleanGoods(QStringLiteral("execute")), stored);
        const QString number = typed.trimmed().isEmpty() ? opened : typed.trimmed();
        const int row = meeting.isEmpty() ? 1 : meeting.toInt();
        QCOMPARE(rowOf(number, row).startsWith(QLatin1Char('1')), stored);
        const int checkedIn =
            server.Scalar(QStringLiteral("select count(*) from CHRY where IsQd=1")).toInt();
        QCOMPARE(checkedIn, 2 + (stored ? 1 : 0));
    }

    // The attendee cannot be read: the box, empty fields, and the form goes on.
    void readFails() {
        QVERIFY(server.Exec(QStringLiteral("alter table CHRY rename to ChryAway")));
        QString name;
        const bool shown = show(QStringLiteral("1001"), [&](QWidget* form) {
            name = Child<QLineEdit>(form, "edtName")->text();
            form->close();
        });
        QVERIFY(server.Exec(QStringLiteral("alter table ChryAway rename to CHRY")));
        QVERIFY(shown);
        QCOMPARE(boxes->count(), 2);
        QCOMPARE(boxes->boxes().at(0).text, QStringLiteral("读取参会人员信息失败，请稍后再试！"));
        QCOMPARE(boxes->boxes().at(0).caption, QStringLiteral("提示"));
        QCOMPARE(boxes->boxes().at(0).icon, MsgIcon::Warning);
        QCOMPARE(boxes->boxes().at(1).text, kNoCamera);
        QCOMPARE(name, QString());
    }

    // The database refuses the update: the failure text, no answer, and a second try works once
    // the database takes it again.
    void updateFails() {
        QVERIFY(
            server.Exec(QStringLiteral("create trigger refuse before update on CHRY begin select "
                                       "raise(abort, 'refused'); end")));
        QString status;
        bool open = false;
        QVERIFY(show(QStringLiteral("1001"), [&](QWidget* form) {
            click(form, "BitBtn1");
            status = Child<QLabel>(form, "lbl3")->text();
            open = form->isVisible();
            QVERIFY(server.Exec(QStringLiteral("drop trigger refuse")));
            click(form, "BitBtn1");
        }));
        QCOMPARE(status, kUpdateFailed);
        QVERIFY(open);
        QVERIFY(out()->GetBooleanGoods(QStringLiteral("execute")));
        QVERIFY(rowOf(QStringLiteral("1001"), 1).startsWith(QLatin1String("1|")));
    }

    // A pen width that is no whole number from 1 to 100: one box in the system's words for the
    // stroke, nothing drawn.
    void badPenWidth_data() {
        QTest::addColumn<QString>("width");
        QTest::newRow("text") << QStringLiteral("粗");
        QTest::newRow("negative") << QStringLiteral("-5");
        QTest::newRow("zero") << QStringLiteral("0");
        QTest::newRow("fraction") << QStringLiteral("1.5");
        QTest::newRow("too wide") << QStringLiteral("101");
    }
    void badPenWidth() {
        QFETCH(QString, width);
        QVERIFY(show(QStringLiteral("1001"), [&](QWidget* form) {
            Child<QLineEdit>(form, "edt1")->setText(width);
            stroke(Child<QLabel>(form, "img2"), alongLine(QPoint(20, 430), QPoint(200, 430), 10));
            click(form, "BitBtn1");
        }));
        QCOMPARE(boxes->count(), 2);
        QCOMPARE(boxes->last().text, QStringLiteral("笔画粗细应为1到100之间的整数，请重新输入！"));
        QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
        QCOMPARE(boxes->last().icon, MsgIcon::Warning);
        const QImage picture = storedPhoto(QStringLiteral("1001"), 1);
        QVERIFY(Near(picture.pixelColor(100, 430), blankPad.pixelColor(100, 430), 30));
    }

    // The time picker starts from the server's clock when the row is checked in without a time,
    // or when the attendee cannot be read, never from the picker's empty value; a confirmation
    // stores that time.
    void timeWithoutStoredTime_data() {
        QTest::addColumn<bool>("readFails");
        QTest::newRow("checked in, no time") << false;
        QTest::newRow("read fails") << true;
    }
    void timeWithoutStoredTime() {
        QFETCH(bool, readFails);
        QVERIFY(server.Exec(QStringLiteral("update CHRY set QdTime=NULL where CardId='1006'")));
        if (readFails)
            QVERIFY(server.Exec(QStringLiteral("alter table CHRY rename to ChryAway")));
        QDateTime shown;
        QVERIFY(show(QStringLiteral("1006"), [&](QWidget* form) {
            shown = Child<QDateTimeEdit>(form, "dtp1")->dateTime();
            if (readFails) {
                QVERIFY(server.Exec(QStringLiteral("alter table ChryAway rename to CHRY")));
                Child<QLineEdit>(form, "edtCardNo")->setText(QStringLiteral("1006"));
            } else {
                Child<QCheckBox>(form, "chk1")->click();
            }
            click(form, "BitBtn1");
        }));
        QVERIFY2(qAbs(shown.secsTo(QDateTime::currentDateTime())) < 60,
                 qPrintable(shown.toString(Qt::ISODate)));
        QVERIFY(out()->GetBooleanGoods(QStringLiteral("execute")));
        QCOMPARE(rowOf(QStringLiteral("1006"), 1).section(QLatin1Char('|'), 0, 1),
                 QStringLiteral("1|") + shown.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }

    // A refused confirmation (a number without a row in the meeting) leaves the pad as it was:
    // the pad picture is not yet replaced by the composed one, and the strokes stay strokes.
    void refusedConfirmationKeepsPad() {
        QColor padAtStroke, padOnPhoto;
        QString status;
        QVERIFY(show(QStringLiteral("1001"), [&](QWidget* form) {
            stroke(Child<QLabel>(form, "img2"), alongLine(QPoint(20, 430), QPoint(200, 430), 10));
            Child<QLineEdit>(form, "edtCardNo")->setText(QStringLiteral("2002"));
            click(form, "BitBtn1");
            status = Child<QLabel>(form, "lbl3")->text();
            const QImage pad = Child<QLabel>(form, "img2")->pixmap().toImage();
            padAtStroke = pad.pixelColor(100, 430);
            padOnPhoto = pad.pixelColor(300, 200);
            form->close();
        }));
        QCOMPARE(status, kNotMember);
        QVERIFY(Near(padAtStroke, blankPad.pixelColor(100, 430), 30));
        QVERIFY(Near(padOnPhoto, blankPad.pixelColor(300, 200), 30));
    }

    // "拍 照" writes Capture.bmp under a temporary name and renames it: a file that was there
    // (here also reachable by a second name) is replaced, never written over in place, so a
    // client reading it meanwhile reads a whole picture.
    void captureFileReplacedWhole() {
        SetVideoSourceChoice(QStringLiteral("synthetic"));
        const QString capture = programFile(QStringLiteral("Capture.bmp"));
        const QString other = programFile(QStringLiteral("other.bmp"));
        QFile::remove(capture);
        QFile::remove(other);
        {
            QFile file(other);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("earlier picture");
        }
        QVERIFY(::link(QFile::encodeName(other).constData(),
                       QFile::encodeName(capture).constData()) == 0);
        QVERIFY(show(QStringLiteral("1001"), [&](QWidget* form) {
            QTest::qWait(300);
            click(form, "btn1");
            form->close();
        }));
        QFile file(other);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("earlier picture"));
        QVERIFY(!QImage(capture, "BMP").isNull());
        QVERIFY(QFile::remove(other));
        const QStringList left =
            QDir(QCoreApplication::applicationDirPath())
                .entryList({QStringLiteral("Capture.bmp*")}, QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList({QStringLiteral("Capture.bmp")}));
    }

    // Without the blank pad beside the program the form cannot show: the error reaches the
    // caller, and nothing is stored.
    void padMissing() {
        QVERIFY(QFile::remove(programFile(QStringLiteral("001.jpg"))));
        QVERIFY(!show(QStringLiteral("1001"), [](QWidget* form) { form->close(); }));
        QVERIFY(module->Raised());
        QVERIFY2(module->Error().contains(QLatin1String("001.jpg")), qPrintable(module->Error()));
        QCOMPARE(rowOf(QStringLiteral("1001"), 1), QStringLiteral("0|-|0"));
    }
};

QTEST_MAIN(TestSnapCheck)
#include "test_snapcheck.moc"
