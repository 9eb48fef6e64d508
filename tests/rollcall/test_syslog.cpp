// The client log: file name and entry stamp, the 20-second writer, the final flush and the
// keeping of the 30 newest files.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "QBException.h"
#include "QBSysLog.h"

namespace {
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// The folder in /proc of this process's thread of that name ("TSysLog": a QThread takes its
// class name), empty when there is none.
QString threadNamed(const QByteArray& name) {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (readAll(tasks.filePath(tid + QStringLiteral("/comm"))).trimmed() == name)
            return tasks.filePath(tid);
    return {};
}

// How often the thread has been switched out: each wake-up from a wait or a sleep counts.
qint64 switchesOf(const QString& task) {
    qint64 total = 0;
    for (const QByteArray& line : readAll(task + QStringLiteral("/status")).split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:") ||
            line.startsWith("nonvoluntary_ctxt_switches:"))
            total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return total;
}
}  // namespace

class TestSysLog : public QObject {
    Q_OBJECT
private slots:
    void nameAndStamp() {
        QTemporaryDir dir;
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
        auto* log = new TSysLog(dir.path() + "/");
        const QDateTime after = QDateTime::currentDateTime();
        const QString name = QFileInfo(log->FileName()).fileName();
        QVERIFY2(QRegularExpression("^\\d{12}\\.log$").match(name).hasMatch(), qPrintable(name));
        const QDateTime named = QDateTime::fromString("20" + name.left(12), "yyyyMMddHHmmss");
        QVERIFY(named >= before.addMSecs(-before.time().msec()) && named <= after);
        QVERIFY(QFile::exists(log->FileName()));  // made at once, empty

        log->AddLog(QStringLiteral("*** 客户端程序启动 ***"));
        const QByteArray raw(
            "raw\x01"
            "bytes",
            9);
        log->AddLog(raw.constData(), raw.size());
        log->AddLog(QStringLiteral("two\nlines"));
        const QString file = log->FileName();
        delete log;

        const QList<QByteArray> lines = readAll(file).split('\n');
        QCOMPARE(lines.size(), 5);  // four line ends (one inside the last text) and the empty tail
        const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\d{3} ");
        QVERIFY(stamp.match(QString::fromUtf8(lines[0])).hasMatch());
        QCOMPARE(lines[0].mid(24), QByteArray("*** 客户端程序启动 ***\r"));
        QCOMPARE(lines[1].mid(24), QByteArray("raw\x01"
                                              "bytes\r",
                                              10));
        QCOMPARE(lines[2].mid(24), QByteArray("two"));
        QCOMPARE(lines[3], QByteArray("lines\r"));  // no stamp: texts are not escaped
        QCOMPARE(TSysLog::Stamp(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 12))),
                 QString("2024-03-05 07:08:09 012 "));
        QCOMPARE(TSysLog::LogFileName(QDateTime(QDate(2024, 3, 5), QTime(17, 8, 9))),
                 QString("240305170809.log"));
    }

    // Nothing reaches the disk between flushes; stopping writes what is buffered.
    void finalFlush() {
        QTemporaryDir dir;
        auto* log = new TSysLog(dir.path() + "/");
        const QString file = log->FileName();
        log->AddLog(QStringLiteral("步骤a: 启动初始化处理...完成."));
        QTest::qWait(300);
        QCOMPARE(readAll(file).size(), 0);
        log->AddLog(QStringLiteral("*** 客户端程序终止 ***"));
        delete log;
        const QByteArray content = readAll(file);
        QVERIFY(content.endsWith("*** 客户端程序终止 ***\r\n"));
        QCOMPARE(content.count("\r\n"), 2);
    }

    // An idle writer sleeps until the next flush is due or it is stopped: it does not wake up
    // every few milliseconds to look. Stopping it still writes the last entry at once.
    void idleWriterSleeps() {
        QTemporaryDir dir;
        auto* log = new TSysLog(dir.path() + "/");
        QString task;
        QTRY_VERIFY_WITH_TIMEOUT(!(task = threadNamed("TSysLog")).isEmpty(), 5000);
        log->AddLog(QStringLiteral("步骤a: 启动初始化处理...完成."));
        const qint64 before = switchesOf(task);
        QThread::sleep(1);
        const qint64 wakeUps = switchesOf(task) - before;
        QVERIFY2(wakeUps < 10,
                 qPrintable(QStringLiteral("%1 wake-ups in an idle second").arg(wakeUps)));
        log->AddLog(QStringLiteral("*** 客户端程序终止 ***"));
        const QString file = log->FileName();
        delete log;
        QVERIFY(readAll(file).endsWith("*** 客户端程序终止 ***\r\n"));
    }

    // A second start within the same second takes the same name and empties the file.
    void sameSecondEmptiesFile() {
        QTemporaryDir dir;
        const QDateTime now = QDateTime::currentDateTime();
        QStringList names;
        for (int s = 0; s < 3; ++s) {
            names << TSysLog::LogFileName(now.addSecs(s));
            QFile f(dir.filePath(names.last()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("stale entry\r\n");
        }
        TSysLog log(dir.path() + "/");
        QVERIFY(names.contains(QFileInfo(log.FileName()).fileName()));
        QCOMPARE(readAll(log.FileName()).size(), 0);
    }

    // The writer thread flushes on its own once the interval has passed (20 s in the program).
    void periodicFlush() {
        QTemporaryDir dir;
        TSysLog log(dir.path() + "/", 200);
        log.AddLog(QStringLiteral("first"));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log.FileName()).contains("first\r\n"), 3000);
        log.AddLog(QStringLiteral("second"));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log.FileName()).contains("second\r\n"), 3000);
        QCOMPARE(readAll(log.FileName()).count("first"), 1);  // the buffer is emptied by a flush
    }

    // Entries added from many threads at once all arrive whole.
    void concurrentEntries() {
        QTemporaryDir dir;
        auto* log = new TSysLog(dir.path() + "/", 1);
        QList<QThread*> threads;
        for (int t = 0; t < 4; ++t)
            threads << QThread::create([log, t] {
                for (int i = 0; i < 500; ++i) log->AddLog(QStringLiteral("t%1-%2").arg(t).arg(i));
            });
        for (QThread* thread : threads) thread->start();
        for (QThread* thread : threads) {
            thread->wait();
            delete thread;
        }
        const QString file = log->FileName();
        delete log;
        const QList<QByteArray> lines = readAll(file).split('\n');
        QCOMPARE(lines.size(), 2001);
        for (int i = 0; i < 2000; ++i) QVERIFY(lines[i].endsWith('\r') && lines[i].size() > 26);
    }

    // A log that cannot be made is an error the program can report, not a silent loss.
    void cannotCreate() {
        QTemporaryDir dir;
        touch(dir.filePath("logs"));  // a file where the folder should be
        QVERIFY_THROWS_EXCEPTION(EOSError, TSysLog(dir.filePath("logs") + "/"));
    }

    void trim_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("kept");
        QStringList thirtyFive, newest30;
        for (int i = 0; i < 35; ++i)
            thirtyFive << QStringLiteral("2401011200%1.log").arg(i, 2, 10, QLatin1Char('0'));
        newest30 = thirtyFive.mid(5);
        QTest::newRow("35 become 30") << thirtyFive << newest30;
        QStringList few = thirtyFive.mid(0, 30);
        QTest::newRow("30 stay") << few << few;

        // Names off the pattern take part in the sort: "zz" sorts above every digit, "0" below.
        QStringList odd = thirtyFive.mid(5);
        odd << "zz.log"
            << "0.log";
        QStringList oddKept = thirtyFive.mid(6);
        oddKept << "zz.log";
        QTest::newRow("odd names") << odd << oddKept;
    }
    void trim() {
        QFETCH(QStringList, present);
        QFETCH(QStringList, kept);
        QTemporaryDir dir;
        for (const QString& name : present) touch(dir.filePath(name));
        // Not ordinary log files: never counted, never deleted.
        touch(dir.filePath(".000000000000.log"));
        touch(dir.filePath("000000000001.txt"));
        QVERIFY(QDir(dir.path()).mkdir("000000000002.log"));
        TrimLogFiles(dir.path());
        QStringList left = QDir(dir.path()).entryList({"*.log"}, QDir::Files, QDir::Name);
        QStringList expected = kept;
        expected.sort();
        QCOMPARE(left, expected);
        QVERIFY(QFile::exists(dir.filePath(".000000000000.log")));
        QVERIFY(QFile::exists(dir.filePath("000000000001.txt")));
        QVERIFY(QFileInfo(dir.filePath("000000000002.log")).isDir());
    }

    // The start-up trims right after making its own file, which counts among the 30.
    void trimKeepsCurrentFile() {
        QTemporaryDir dir;
        for (int i = 0; i < 35; ++i)
            touch(dir.filePath(QStringLiteral("2001011200%1.log").arg(i, 2, 10, QLatin1Char('0'))));
        TSysLog log(dir.path() + "/");
        TrimLogFiles(dir.path());
        const QStringList left = QDir(dir.path()).entryList({"*.log"}, QDir::Files, QDir::Name);
        QCOMPARE(left.size(), 30);
        QVERIFY(left.contains(QFileInfo(log.FileName()).fileName()));
        QVERIFY(!left.contains("200101120005.log"));
        QVERIFY(left.contains("200101120006.log"));
    }
};

QTEST_GUILESS_MAIN(TestSysLog)
#include "test_syslog.moc"
