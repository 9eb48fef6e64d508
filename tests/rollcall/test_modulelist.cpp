// The walk of the module list: local names, plain-text version order and the module kinds.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "ModuleInterface.h"
#include "ModuleList.h"
#include "QBException.h"
#include "QbRoutines.h"
#include "TClientDataSet.h"

namespace {
// A file carrying the build's version marker, as every module file does.
void writeVersioned(const QString& path, const QByteArray& version) {
    // Because QVERIFY returns from this void helper and not from the test, a failed open records
    // the failure but the calling test keeps running and then checks a file that was never
    // written.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is laid out as: some leading bytes, a NUL, "RCFILEVER", byte 0x01, the version
    // text, a NUL, then trailing bytes so that the marker does not sit at the end of the file. The
    // length 11 must be given explicitly, because the char-pointer constructor would stop at the
    // leading NUL and produce an empty marker.
    file.write(QByteArray("ELF....") + QByteArray("\0RCFILEVER\x01", 11) + version +
               QByteArray(1, '\0') + "tail");
}
}  // namespace

class TestModuleList : public QObject {
    Q_OBJECT
private slots:
    void localPath_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("local");
        // The local name is the trimmed server name with any folder part removed, whether the
        // separator is a backslash or a slash, and it is placed under modules/ in the application
        // folder.
        QTest::newRow("plain") << "Swipe.dll"
                               << "/app/modules/Swipe.dll";
        QTest::newRow("blanks") << "  Swipe.dll \t"
                                << "/app/modules/Swipe.dll";
        QTest::newRow("backslash folder") << "sub\\x.dll"
                                          << "/app/modules/x.dll";
        QTest::newRow("slash folders") << "a/b/x.dll"
                                       << "/app/modules/x.dll";
    }
    void localPath() {
        QFETCH(QString, server);
        QFETCH(QString, local);
        // The application folder is passed with its trailing slash already attached.
        QCOMPARE(ModuleLocalPath("/app/", server), local);
    }

    // Versions compare as text: 1.0.0.10 sorts below 1.0.0.9.
    void outdated_data() {
        QTest::addColumn<QByteArray>("localVersion");
        QTest::addColumn<QString>("serverVersion");
        QTest::addColumn<bool>("outdated");
        QTest::newRow("9 local, 10 server") << QByteArray("1.0.0.9") << "1.0.0.10" << false;
        QTest::newRow("10 local, 9 server") << QByteArray("1.0.0.10") << "1.0.0.9" << true;
        QTest::newRow("equal") << QByteArray("1.2.3.4") << "1.2.3.4" << false;
        QTest::newRow("equal with blanks") << QByteArray("1.2.3.4") << " 1.2.3.4 " << false;
        QTest::newRow("newer") << QByteArray("1.2.3.4") << "1.2.3.5" << true;
        // A missing file or a file without a marker counts as outdated, even against the lowest
        // server version.
        QTest::newRow("missing file") << QByteArray() << "0.0.0.0" << true;
        QTest::newRow("no marker") << QByteArray("<none>") << "0.0.0.1" << true;
    }
    void outdated() {
        QFETCH(QByteArray, localVersion);
        QFETCH(QString, serverVersion);
        QFETCH(bool, outdated);
        QTemporaryDir dir;
        const QString path = dir.filePath("m.dll");
        if (localVersion == "<none>") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("no marker here");
        } else if (!localVersion.isEmpty()) {
            writeVersioned(path, localVersion);
        }
        QCOMPARE(ModuleOutdated(path, serverVersion), outdated);
    }

    // A desk that holds the module files of the build before the binary interface changed
    // (version 1.0.0.1, no interface number) fetches this build's files: the version the server
    // reads from them ("auto") sorts above, and they name this interface.
    void previousBuildIsOutdated() {
        QTemporaryDir dir;
        const QString previous = dir.filePath("main.dll");
        writeVersioned(previous, "1.0.0.1");
        const QString built = qEnvironmentVariable("ROLLCALL_BIN_DIR") + "/modules/main.dll";
        QVERIFY2(QFileInfo::exists(built), qPrintable(built));
        // The version of the built file, which is what the server reports for "auto", must sort
        // above 1.0.0.1.
        QVERIFY(ModuleOutdated(previous, GetFileVersion(built)));
        QCOMPARE(GetFileInterface(built), kModuleInterface);
    }

    void scan() {
        QTemporaryDir dir;
        const QString app = dir.path() + "/";
        QVERIFY(QDir(app).mkdir("modules"));
        writeVersioned(app + "modules/up.dll", "1.0.0.1");
        writeVersioned(app + "modules/main.dll", "1.0.0.1");
        writeVersioned(app + "modules/main2.dll", "1.0.0.1");
        writeVersioned(app + "modules/x.dll", "1.0.0.1");
        const std::vector<TModuleRow> rows{
            {" up.dll ", mkUpdater, "1.0.0.2"},  // outdated updater: not in the list
            {"login.dll", mkLogin, "1.0.0.1"},   // missing: outdated
            {"main.dll", mkMainControl, "1.0.0.1"},
            {"main2.dll", mkMainControl, "1.0.0.1"},  // the later row of a kind wins
            {"sub\\x.dll", 0, "1.0.0.2"},             // folder part stays in the list
            {"x.dll", 0, "1.0.0.1"},
        };
        const TModuleScan scan = ScanModuleList(rows, app);
        QVERIFY(scan.UpdaterOutdated);
        QCOMPARE(scan.UpdaterServer, QString("up.dll"));
        QCOMPARE(scan.UpdaterLocal, app + "modules/up.dll");
        QCOMPARE(scan.LoginPath, app + "modules/login.dll");
        QCOMPARE(scan.MainPath, app + "modules/main2.dll");
        // Outdated keeps the server names in row order, including their folder parts.
        QCOMPARE(scan.Outdated, QStringList({"login.dll", "sub\\x.dll"}));
    }

    void scanNoUpdaterRow() {
        QTemporaryDir dir;
        // The modules folder does not exist, so "a.dll" is missing and therefore outdated. With no
        // updater row, UpdaterOutdated stays false and UpdaterLocal stays empty.
        const TModuleScan scan = ScanModuleList({{"a.dll", 0, "1.0.0.0"}}, dir.path() + "/");
        QVERIFY(!scan.UpdaterOutdated);
        QVERIFY(scan.UpdaterLocal.isEmpty());
        QCOMPARE(scan.Outdated, QStringList({"a.dll"}));
    }

    void readRows() {
        TClientDataSet list;
        list.AddField("ModuleFileName", TFieldType::ftString);
        list.AddField("ModuleType", TFieldType::ftInteger);
        list.AddField("ModuleVersion", TFieldType::ftString);
        list.CreateDataSet();
        list.Append();
        list.FieldByName("ModuleFileName")->SetAsString("main.dll");
        list.FieldByName("ModuleType")->SetAsInteger(5);
        list.FieldByName("ModuleVersion")->SetAsString("1.0.0.1");
        // Only the file name is set on the second row, so its type is read from a NULL field.
        list.Append();
        list.FieldByName("ModuleFileName")->SetAsString("x.dll");
        const std::vector<TModuleRow> rows = ReadModuleRows(&list);
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0].Type, 5);
        QCOMPARE(rows[1].FileName, QString("x.dll"));
        QCOMPARE(rows[1].Type, 0);  // NULL type: an ordinary module

        TClientDataSet lacking;
        lacking.AddField("ModuleFileName", TFieldType::ftString);
        lacking.AddField("ModuleType", TFieldType::ftInteger);
        lacking.CreateDataSet();
        // A list without the ModuleVersion field is rejected with an EDatabaseError instead of
        // yielding rows.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ReadModuleRows(&lacking));
    }
};

// These tests open no windows, so no GUI application object is created.
QTEST_GUILESS_MAIN(TestModuleList)
#include "test_modulelist.moc"
