// The stand-in shortening service that run.sh starts: links made and followed, the photo folder,
// requests it refuses, and the links it keeps across a restart.
#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

// One HTTP answer as request() collects it. status is 0 when no HTTP status arrived, and location
// is the raw Location header.
struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray location;
};

}  // namespace

// Runs the SHORTLINK_PROGRAM executable as a child process and talks to it over HTTP on 127.0.0.1.
// The instance from initTestCase serves the photo, link and refusal slots, while
// storeSurvivesARestart starts its own.
class TestShortlinkStandin : public QObject {
    Q_OBJECT

    QProcess program;
    // Temporary folder passed with --photos; it is removed together with the test object.
    QTemporaryDir photos;
    // The address the running program announced. request() prefixes it to relative paths, so it
    // must point at the process under test.
    QString base;
    QNetworkAccessManager http;

    // A path starting with "http" is used whole; anything else is appended to base. Redirects are
    // not followed, so a 302 and its Location can be checked, and every request is labelled as a
    // form body.
    Answer request(const QByteArray& method, const QString& path, const QByteArray& body = {}) {
        QNetworkRequest r{QUrl(path.startsWith(QLatin1String("http")) ? path : base + path)};
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
        r.setHeader(QNetworkRequest::ContentTypeHeader,
                    QStringLiteral("application/x-www-form-urlencoded"));
        QNetworkReply* reply = http.sendCustomRequest(r, method, body);
        QSignalSpy done(reply, &QNetworkReply::finished);
        // The wait is capped at 10 s, after which the reply is read as it stands rather than
        // waited on any longer.
        if (!reply->isFinished())
            done.wait(10000);
        Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                 reply->readAll(), reply->rawHeader("Location")};
        // The reply is owned here and deleted once its status, body and header are copied out.
        delete reply;
        return a;
    }

    // Starts the program and answers the base address it announces ("" when it did not start).
    static QString start(QProcess& p, const QStringList& args) {
        p.start(QStringLiteral(SHORTLINK_PROGRAM), args);
        if (!p.waitForStarted())
            return QString();
        QDeadlineTimer deadline(10000);
        while (!p.canReadLine() && !deadline.hasExpired()) p.waitForReadyRead(100);
        const QString line = QString::fromUtf8(p.readLine()).trimmed();
        if (!line.startsWith(QLatin1String("shortlink ready http://127.0.0.1:")))
            return QString();
        // Drops the "shortlink ready " prefix, leaving the announced address with its port.
        return line.mid(QStringLiteral("shortlink ready ").size());
    }
    static void stop(QProcess& p) {
        // Asks the process to quit and waits up to 5 s; a process that ignores this is not killed
        // here.
        p.terminate();
        p.waitForFinished(5000);
    }

private slots:
    void initTestCase() {
        QVERIFY(photos.isValid());
        // The file name holds a plus and non-ASCII characters, so photoFolder checks that the
        // encoded request name maps back to it. The bytes written here are compared back exactly.
        QFile jpg(photos.filePath(QStringLiteral("编号+1.jpg")));
        QVERIFY(jpg.open(QIODevice::WriteOnly));
        jpg.write("\xff\xd8jpeg\xff\xd9");
        jpg.close();
        // Started once and stopped in cleanupTestCase.
        base = start(program, {QStringLiteral("--photos"), photos.path()});
        QVERIFY(!base.isEmpty());
    }
    void cleanupTestCase() { stop(program); }

    void linkMadeAndFollowed() {
        // The address mixes non-ASCII, plus, ampersand and an already encoded %2B, and is encoded
        // once more for the form. The Location is compared as parsed QUrl values rather than as
        // raw bytes.
        const QString longUrl =
            QStringLiteral("http://photos.test/照片+活动&x=1/lakeside/K%2B1.jpg");
        const Answer made =
            request("POST", "/create.php", "url=" + QUrl::toPercentEncoding(longUrl));
        QCOMPARE(made.status, 200);
        const QJsonObject o = QJsonDocument::fromJson(made.body).object();
        QCOMPARE(o.value(QLatin1String("status")).toInt(-1), 0);
        const QString tiny = o.value(QLatin1String("tinyurl")).toString();
        QVERIFY2(tiny.startsWith(base + QStringLiteral("/t/")), qPrintable(tiny));
        const Answer followed = request("GET", tiny);
        QCOMPARE(followed.status, 302);
        QCOMPARE(QUrl::fromEncoded(followed.location), QUrl(longUrl));
        // A different address must get a different reply, so each posted address gets a link of
        // its own.
        QVERIFY(request("POST", "/create.php", "url=x").body != made.body);
    }

    void photoFolder() {
        const Answer jpg = request(
            "GET", QStringLiteral("/lakeside/") +
                       QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("编号+1"))) +
                       ".jpg");
        QCOMPARE(jpg.status, 200);
        QCOMPARE(jpg.body, QByteArray("\xff\xd8jpeg\xff\xd9"));
    }

    void refusals_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("json");
        // Refused form posts still answer 200, with status 1 in the JSON. The other refusals are
        // told apart by the HTTP status alone.
        QTest::newRow("no url field") << QByteArray("POST") << "/create.php" << QByteArray("u=1")
                                      << 200 << QByteArray(R"("status":1)");
        // In form encoding "+" is a blank, so "url=+" posts a blank address.
        QTest::newRow("blank url") << QByteArray("POST") << "/create.php" << QByteArray("url=+")
                                   << 200 << QByteArray(R"("status":1)");
        QTest::newRow("get create")
            << QByteArray("GET") << "/create.php" << QByteArray() << 405 << QByteArray();
        QTest::newRow("unknown link")
            << QByteArray("GET") << "/t/zzzz" << QByteArray() << 404 << QByteArray();
        // The slashes are percent-encoded so they reach the server inside the file name. No file
        // outside the photo folder may be served for it.
        QTest::newRow("outside the photo folder")
            << QByteArray("GET") << "/lakeside/..%2F..%2Fetc%2Fpasswd.jpg" << QByteArray() << 404
            << QByteArray();
        // A 70 KiB body must be refused with 413.
        QTest::newRow("body too large") << QByteArray("POST") << "/create.php"
                                        << QByteArray(70 * 1024, 'a') << 413 << QByteArray();
        QTest::newRow("line break and tab in url")
            << QByteArray("POST") << "/create.php"
            << "url=" + QUrl::toPercentEncoding("http://photos.test/a.jpg\nzz\thttp://evil.test/")
            << 200 << QByteArray(R"("status":1)");
        QTest::newRow("NUL in url")
            << QByteArray("POST") << "/create.php" << QByteArray("url=http%3A%2F%2Fa.test%2F%00x")
            << 200 << QByteArray(R"("status":1)");
    }
    void refusals() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, json);
        const Answer a = request(method, path, body);
        QCOMPARE(a.status, status);
        // An empty json column is contained in any body, so those rows check only the status.
        QVERIFY2(a.body.contains(json), a.body.constData());
    }

    // The store file keeps the links made before a restart, and a posted address cannot add a
    // link of its own to it.
    void storeSurvivesARestart() {
        // Holds the store file, which both processes use, so the second reads what the first
        // wrote.
        QTemporaryDir dir;
        const QStringList args{QStringLiteral("--store"), dir.filePath(QStringLiteral("links"))};
        const QString shared = base;
        // request() works through the member base, so base is pointed at each new process. The
        // scope guard puts the shared address back on every exit, a failed check included.
        const auto restore = qScopeGuard([&] { base = shared; });
        QProcess first;
        base = start(first, args);
        QVERIFY(!base.isEmpty());
        // This post carries a line break and a tab and is refused, as in refusals. It is sent to
        // show that it leaves nothing in the store.
        request("POST", "/create.php",
                "url=" + QUrl::toPercentEncoding(
                             QStringLiteral("http://photos.test/a.jpg\nzz\thttp://evil.test/")));
        const Answer made = request("POST", "/create.php", "url=http%3A%2F%2Fphotos.test%2Fb.jpg");
        const QString tiny =
            QJsonDocument::fromJson(made.body).object().value(QLatin1String("tinyurl")).toString();
        QVERIFY2(tiny.startsWith(base + QStringLiteral("/t/")), made.body.constData());
        stop(first);

        QProcess second;
        // The second process may announce another port, so the path from "/t/" on is joined to its
        // new base.
        base = start(second, args);
        QVERIFY(!base.isEmpty());
        const Answer followed = request("GET", base + tiny.mid(tiny.indexOf(QLatin1String("/t/"))));
        // "zz" is the text that followed the line break in the refused post. After the restart it
        // must still be an unknown link.
        const Answer planted = request("GET", "/t/zz");
        // Stopped before the checks, because a failing QCOMPARE returns from the slot at once.
        stop(second);
        QCOMPARE(followed.status, 302);
        QCOMPARE(followed.location, QByteArray("http://photos.test/b.jpg"));
        QCOMPARE(planted.status, 404);
    }
};

QTEST_GUILESS_MAIN(TestShortlinkStandin)
#include "test_shortlink_standin.moc"
