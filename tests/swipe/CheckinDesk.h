#pragma once
// A check-in desk under test: a real qbnode with a seeded meeting, the real module library
// loaded through TQBClientModule and docked into a visible panel, its controls found by name.
//
// Each test executable runs from a folder of its own, which is the "program's folder" of the
// desk: a modal module that the desk opens (Badges, Intake, SnapCheck) is found in its modules/
// subfolder, where InstallFixture puts a test stand-in for the length of one case.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "QbnodeFixture.h"
#include "TQBClientModule.h"
#include "TQBParcel.h"
#include "TUserConnection.h"
#include "UGlobalVar.h"

namespace desk {

inline QString ModuleFolder() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/modules");
}

// Puts the stand-in module of that name into the desk's modules folder; removed again by
// RemoveFixtures. The stand-in records its input goods in SWIPE_FX_<name>_GOODS and answers
// its Boolean output goods from SWIPE_FX_ANSWER ("1" True; "raise": its show handler raises).
inline bool InstallFixture(const QString& name, const char* answer) {
    QDir().mkpath(ModuleFolder());
    const QString target = ModuleFolder() + QLatin1Char('/') + name + QStringLiteral(".dll");
    QFile::remove(target);
    qputenv("SWIPE_FX_ANSWER", answer);
    return QFile::copy(QStringLiteral(SWIPE_FIXTURE_DIR "/") + name + QStringLiteral(".dll"),
                       target);
}

inline bool InstallFixture(const QString& name, bool answer) {
    return InstallFixture(name, answer ? "1" : "0");
}

inline void RemoveFixtures() {
    for (const char* name : {"Badges", "Intake", "SnapCheck"}) {
        QFile::remove(ModuleFolder() + QLatin1Char('/') + QLatin1String(name) +
                      QStringLiteral(".dll"));
        qunsetenv(QByteArray("SWIPE_FX_") + name + "_GOODS");
        qunsetenv(QByteArray("SWIPE_FX_") + name + "_TYPES");
    }
}

// What a stand-in module was given, as "name=value;..." (empty when it was not opened).
inline QString FixtureGoods(const char* name) {
    return QString::fromUtf8(qgetenv(QByteArray("SWIPE_FX_") + name + "_GOODS"));
}

// The types and directions of those goods, as "name:type/direction;..." with the GoodsType
// numbers (1 String, 3 Integer).
inline QString FixtureGoodsTypes(const char* name) {
    return QString::fromUtf8(qgetenv(QByteArray("SWIPE_FX_") + name + "_TYPES"));
}

// Whether a form of a stand-in module is still alive anywhere in the application.
inline bool StandInFormAlive(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(name) + QLatin1String("StandIn"))
            return true;
    return false;
}

// The seeded database. Meeting 1 runs; meeting 2 has ended; meeting 3 runs.
//   1001 张三, 1002 李四: attending, not checked in
//   1003 王五: attending, checked in at 2024-01-02 03:04:05
//   1004: attending, but the attendee was deleted (no Employee row)
//   1005 赵六: on the list, not attending (ISCH 0)
//   7'7 欧阳: attending, a number with a quote
//   2001 陈七: attending meeting 3 only
inline bool Seed(const QbnodeFixture& server) {
    const QString future =
        QDateTime::currentDateTime().addDays(2).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString past =
        QDateTime::currentDateTime().addDays(-2).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QStringList statements = {
        QStringLiteral("delete from CHRY"),
        QStringLiteral("delete from Employee"),
        QStringLiteral("delete from Department"),
        QStringLiteral("delete from Meeting"),
        QStringLiteral("insert into Department(ID,DepName,DepId) values(1,'教师','01')"),
        QStringLiteral("insert into Meeting(ID,Title,BeginTime,EndTime) values(1,'年会',?1,?2)"),
        QStringLiteral("insert into Meeting(ID,Title,BeginTime,EndTime) values(2,'旧会',?1,?1)"),
        QStringLiteral("insert into Meeting(ID,Title,BeginTime,EndTime) values(3,'新会',?1,?2)"),
        QStringLiteral("insert into Employee(CardId,DepId,Name,Mobile,Job,Company) values"
                       "('1001',1,'张三','13800000001','经理','甲公司'),"
                       "('1002',1,'李四','13800000002','职员','乙公司'),"
                       "('1003',1,'王五','13800000003','职员','丙公司'),"
                       "('1005',1,'赵六','13800000005','职员','丁公司'),"
                       "('7''7',1,'欧阳','13800000007','职员','戊公司'),"
                       "('2001',1,'陈七','13800000008','职员','己公司')"),
        QStringLiteral(
            "insert into CHRY(CardId,MeetingId,ISCH,IsQd,QdTime) values"
            "('1001',1,1,0,NULL),('1002',1,1,0,NULL),('1003',1,1,1,'2024-01-02 03:04:05'),"
            "('1004',1,1,0,NULL),('1005',1,0,0,NULL),('7''7',1,1,0,NULL),"
            "('1001',2,1,0,NULL),('2001',3,1,0,NULL)"),
    };
    for (const QString& sql : statements)
        if (!server.Exec(sql, sql.contains(QLatin1String("?1")) ? QVariantList{past, future}
                                                                : QVariantList{}))
            return false;
    return true;
}

// Every row of CHRY, as text, to see that nothing else changed.
inline QString ChryState(const QbnodeFixture& server) {
    QStringList lines;
    for (const QVariantList& row : server.Query(QStringLiteral(
             "select ID,CardId,MeetingId,ISCH,IsQd,ifnull(QdTime,'-') from CHRY order by ID")))
        lines << QVariant(row).toStringList().join(QLatin1Char('|'));
    return lines.join(QLatin1Char('\n'));
}

class Desk {
public:
    // Loads the module and docks its form; false with the reason in error.
    bool Open(const QString& moduleName, TUserConnection* connection, QString* error,
              QSize hostSize = QSize(1000, 700)) {
        host_ = std::make_unique<QWidget>();
        host_->resize(hostSize);
        auto* layout = new QVBoxLayout(host_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        panel_ = new QWidget(host_.get());
        layout->addWidget(panel_);
        host_->show();
        // The card box must be able to hold the focus.
        host_->activateWindow();
        if (!QTest::qWaitForWindowActive(host_.get())) {
            *error = QStringLiteral("the host window never became active");
            return false;
        }
        loader_.ModuleFile = QString::fromLocal8Bit(qgetenv("ROLLCALL_BIN_DIR")) +
                             QStringLiteral("/modules/") + moduleName + QStringLiteral(".dll");
        loader_.UserConnection = connection;
        if (!loader_.Mount(qApp, QGuiApplication::primaryScreen())) {
            *error = loader_.LastError();
            return false;
        }
        loader_.InParcel()->PutStringGoods(QStringLiteral("DatabaseId"), QStringLiteral("kelt"));
        id_ = loader_.FormCreate();
        if (id_ < 0 || !loader_.FormDock(id_, panel_)) {
            *error = loader_.LastError();
            return false;
        }
        form_ = panel_->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        return form_ != nullptr;
    }

    void Close() {
        if (id_ >= 0)
            loader_.FormFree(id_);
        id_ = -1;
        form_ = nullptr;
        loader_.Dismount();
        host_.reset();
    }

    ~Desk() { Close(); }

    QWidget* Form() const { return form_; }
    QWidget* Host() const { return host_.get(); }
    template <class T>
    T* Child(const char* name) const {
        return form_->findChild<T*>(QLatin1String(name));
    }
    QLineEdit* CardBox() const { return Child<QLineEdit>("edtCardNo"); }
    QString Station() const { return Child<QLabel>("lblStation")->text(); }
    QString Counts() const {
        return Child<QLabel>("lblTotal")->text() + QLatin1Char('/') +
               Child<QLabel>("lblIsSign")->text() + QLatin1Char('/') +
               Child<QLabel>("lblNoSign")->text();
    }

    // Chooses the meeting in the combo and presses "开始签到".
    void Start(int meetingId) {
        auto* combo = Child<QComboBox>("cbbMeeting");
        combo->setCurrentIndex(combo->findData(meetingId));
        QTest::mouseClick(Child<QPushButton>("btn1"), Qt::LeftButton);
    }
    void Stop() { QTest::mouseClick(Child<QPushButton>("btn2"), Qt::LeftButton); }

    // Types the text into the card box and presses Enter.
    void Enter(const QString& text) {
        QLineEdit* box = CardBox();
        box->clear();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    void ChooseItem(const char* group, const QString& item) {
        for (QRadioButton* button : Child<QWidget>(group)->findChildren<QRadioButton*>())
            if (button->text() == item)
                QTest::mouseClick(button, Qt::LeftButton);
    }

    // The view that shows the list now, and its rows.
    QAbstractItemView* View() const {
        return qobject_cast<QAbstractItemView*>(Child<QStackedWidget>("lv1")->currentWidget());
    }
    QAbstractItemModel* Rows() const { return View()->model(); }
    QString Caption(int row) const { return Rows()->index(row, 0).data().toString(); }
    QString Cell(int row, int column) const { return Rows()->index(row, column).data().toString(); }
    // The report-style first column (or the caption) of every row, in list order.
    QStringList Captions() const {
        QStringList all;
        for (int row = 0; row < Rows()->rowCount(); ++row) all << Caption(row);
        return all;
    }
    int RowOf(const QString& captionStart) const {
        for (int row = 0; row < Rows()->rowCount(); ++row)
            if (Caption(row).contains(captionStart))
                return row;
        return -1;
    }
    void Select(const QList<int>& rows) {
        QItemSelectionModel* selection = View()->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(Rows()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Calls a published operation of the form by name.
    template <class... Args>
    bool Invoke(const char* operation, Args... args) {
        return QMetaObject::invokeMethod(form_, operation, Qt::DirectConnection, args...);
    }

private:
    std::unique_ptr<QWidget> host_;
    QWidget* panel_ = nullptr;
    QWidget* form_ = nullptr;
    TQBClientModule loader_;
    int id_ = -1;
};

}  // namespace desk
