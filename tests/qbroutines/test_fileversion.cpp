// File versions are read from the marker the build embeds, without loading the file.
#include <QTemporaryDir>
#include <QtTest>

#include "QbRoutines.h"

namespace {
QByteArray tag() {
    return QByteArray("\0RCFILEVER\x01", 11);
}
QByteArray filler(qsizetype n) {
    return QByteArray(n, 'x');
}
}  // namespace

class TestFileVersion : public QObject {
    Q_OBJECT
    QTemporaryDir dir_{GetWinTempDir() + "rcver-XXXXXX"};

    QString write(const QByteArray& content) {
        static int n = 0;
        const QString path = dir_.filePath(QString("f%1.dll").arg(++n));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void tempDirHasTrailingSlash() {
        QVERIFY(GetWinTempDir().endsWith('/'));
        QVERIFY(QFileInfo(GetWinTempDir()).isDir());
        QVERIFY(dir_.isValid());
    }

    // The library that holds the scanner also holds the tag it searches for; only the real
    // marker, with its dotted version, is taken.
    void builtLibrary() {
        QCOMPARE(GetFileVersion(QB_LIBRARY_FILE), QString(PROJECT_VERSION_TEXT));
    }

    void handWritten_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("version");
        const QByteArray v = "2.3.40.65535";
        // A version has four dotted parts and may end at a zero byte or at end of file.
        QTest::newRow("at start") << tag() + v + '\0' + filler(100) << QString(v);
        QTest::newRow("at end, no terminator") << filler(100) + tag() + v << QString(v);
        // Filler of 65536 - 5 puts the tag across the 65536-byte mark, and the next row puts the
        // version across it. The scanner must keep bytes from one read to the next.
        QTest::newRow("straddles a chunk boundary")
            << filler(65536 - 5) + tag() + v + '\0' << QString(v);
        QTest::newRow("version straddles a chunk boundary")
            << filler(65536 - tag().size() - 3) + tag() + v + '\0' << QString(v);
        // 300000 bytes of filler check that the scan continues well past the first 65536 bytes.
        QTest::newRow("far into the file")
            << filler(300000) + tag() + "1.0.0.9" + '\0' << QString("1.0.0.9");
        // The first tag has no version and the second an invalid one. The scan must go on to the
        // third.
        QTest::newRow("bare tag first, marker later")
            << tag() + '\0' + filler(10) + tag() + "x.1.1.1" + '\0' + tag() + v + '\0'
            << QString(v);
        // Three or five parts, a trailing dot, a six-digit part or an empty part each give the
        // default 0.0.0.0.
        QTest::newRow("three parts") << tag() + "1.2.3" + '\0' << QString("0.0.0.0");
        QTest::newRow("five parts") << tag() + "1.2.3.4.5" + '\0' << QString("0.0.0.0");
        QTest::newRow("trailing dot") << tag() + "1.2.3.4." << QString("0.0.0.0");
        QTest::newRow("part too long") << tag() + "123456.1.1.1" + '\0' << QString("0.0.0.0");
        QTest::newRow("empty part") << tag() + "1..3.4" + '\0' << QString("0.0.0.0");
        // A tag two bytes short of the full 11 does not match, even with a valid version after it.
        QTest::newRow("tag cut short")
            << QByteArray("\0RCFILEVE", 9) + "1.2.3.4" << QString("0.0.0.0");
        QTest::newRow("no marker") << filler(70000) << QString("0.0.0.0");
        QTest::newRow("empty file") << QByteArray() << QString("0.0.0.0");
    }
    void handWritten() {
        QFETCH(QByteArray, content);
        QFETCH(QString, version);
        QCOMPARE(GetFileVersion(write(content)), version);
    }

    void missingFileOrFolder() {
        QCOMPARE(GetFileVersion(dir_.filePath("missing.dll")), QString("0.0.0.0"));
        QCOMPARE(GetFileVersion(dir_.path()), QString("0.0.0.0"));
        QCOMPARE(GetFileVersion(QString()), QString("0.0.0.0"));
    }
};

QTEST_GUILESS_MAIN(TestFileVersion)
#include "test_fileversion.moc"
