// The binary interface number in a file's version marker: read without loading the file, and
// the version beside it reads as before, so the server's "auto" versions and the module update
// see the same text in files with and without the number.
#include <QTemporaryDir>
#include <QtTest>

#include "ModuleInterface.h"
#include "QbRoutines.h"

namespace {
// The marker starts with a zero byte, so its 11-byte length is given explicitly; a C-string
// constructor would stop at that zero.
QByteArray tag() {
    return QByteArray("\0RCFILEVER\x01", 11);
}
QByteArray filler(qsizetype n) {
    return QByteArray(n, 'x');
}
}  // namespace

class TestFileInterface : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    // Each call writes a new numbered file in the temporary folder, so data rows never read each
    // other's file. A failed write aborts the whole run.
    QString write(const QByteArray& content) {
        static int n = 0;
        const QString path = dir_.filePath(QString("f%1.dll").arg(++n));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    // What the build writes into its own files: this build's version and interface.
    void builtFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("libqb") << QString(QB_LIBRARY_FILE);
        QTest::newRow("module") << QString(MODULE_FILE);
        QTest::newRow("qbnode") << QString(QBNODE_FILE);
    }
    // GetFileInterface returns the interface number and fills the version. For built files the
    // number must equal kModuleInterface, and both version readers must agree.
    void builtFiles() {
        QFETCH(QString, file);
        QString version;
        QCOMPARE(GetFileInterface(file, &version), kModuleInterface);
        QCOMPARE(version, QString(PROJECT_VERSION_TEXT));
        QCOMPARE(GetFileVersion(file), QString(PROJECT_VERSION_TEXT));
    }

    void handWritten_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("interface");
        const QByteArray v = "1.0.0.2";
        // After the dotted version comes an optional ';' and number, closed by a zero byte or by
        // end of file. Anything else after ';' gives -1 while the version still reads.
        QTest::newRow("this build's marker") << tag() + v + ";1" + '\0' << QString(v) << 1;
        QTest::newRow("two digits, at the end")
            << filler(10) + tag() + v + ";12" << QString(v) << 12;
        QTest::newRow("earlier build: no number") << tag() + v + '\0' << QString(v) << -1;
        QTest::newRow("separator, no number") << tag() + v + ";" + '\0' << QString(v) << -1;
        QTest::newRow("not a number") << tag() + v + ";x1" + '\0' << QString(v) << -1;
        QTest::newRow("ten digits") << tag() + v + ";1234567890" + '\0' << QString(v) << -1;
        // The filler length leaves exactly ';1' before the 65536-byte mark, so the digit 3 is byte
        // 65536. The reader must join its reads to get 13.
        QTest::newRow("number straddles a chunk boundary")
            << filler(65536 - tag().size() - v.size() - 2) + tag() + v + ";13" + '\0' << QString(v)
            << 13;
        QTest::newRow("broken version") << tag() + "1.0.0;1" + '\0' << QString("0.0.0.0") << -1;
        QTest::newRow("no marker") << filler(100) << QString("0.0.0.0") << -1;
    }
    void handWritten() {
        QFETCH(QByteArray, content);
        QFETCH(QString, version);
        QFETCH(int, interface);
        const QString file = write(content);
        QString read;
        QCOMPARE(GetFileInterface(file, &read), interface);
        QCOMPARE(read, version);
        QCOMPARE(GetFileVersion(file), version);
    }

    // A missing file gives -1 and overwrites the out-version with 0.0.0.0. The version pointer may
    // also be omitted.
    void missingFile() {
        QString version = QStringLiteral("x");
        QCOMPARE(GetFileInterface(dir_.filePath("missing.dll"), &version), -1);
        QCOMPARE(version, QStringLiteral("0.0.0.0"));
        QCOMPARE(GetFileInterface(QString()), -1);
    }
};

QTEST_GUILESS_MAIN(TestFileInterface)
#include "test_file_interface.moc"
