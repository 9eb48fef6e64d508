// The stand-in shortening service that run.sh starts: links made and followed, the photo folder,
// and requests it refuses.
#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray location;
};

}  // namespace

class TestShortlinkStandin : public QObject {
    Q_OBJECT

    QProcess program;
    QTemporaryDir photos;
    QString base;
    QNetworkAccessManager http;

    Answer request(const QByteArray& method, const QString& path, const QByteArray& body = {}) {
        QNetworkRequest r{QUrl(path.startsWith(QLatin1String("http")) ? path : base + path)};
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
        r.setHeader(QNetworkRequest::ContentTypeHeader,
                    QStringLiteral("application/x-www-form-urlencoded"));
        QNetworkReply* reply = http.sendCustomRequest(r, method, body);
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            done.wait(10000);
        Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                 reply->readAll(), reply->rawHeader("Location")};
        delete reply;
        return a;
    }

private slots:
    void initTestCase() {
        QVERIFY(photos.isValid());
        QFile jpg(photos.filePath(QStringLiteral("编号+1.jpg")));
        QVERIFY(jpg.open(QIODevice::WriteOnly));
        jpg.write("\xff\xd8jpeg\xff\xd9");
        jpg.close();
        program.start(QStringLiteral(SHORTLINK_PROGRAM),
                      {QStringLiteral("--photos"), photos.path()});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), 10000);
        const QString line = QString::fromUtf8(program.readLine()).trimmed();
        QVERIFY2(line.startsWith(QLatin1String("shortlink ready http://127.0.0.1:")),
                 qPrintable(line));
        base = line.mid(QStringLiteral("shortlink ready ").size());
    }
    void cleanupTestCase() {
        program.terminate();
        program.waitForFinished(5000);
    }

    void linkMadeAndFollowed() {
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
        QTest::newRow("no url field") << QByteArray("POST") << "/create.php" << QByteArray("u=1")
                                      << 200 << QByteArray(R"("status":1)");
        QTest::newRow("blank url") << QByteArray("POST") << "/create.php" << QByteArray("url=+")
                                   << 200 << QByteArray(R"("status":1)");
        QTest::newRow("get create")
            << QByteArray("GET") << "/create.php" << QByteArray() << 405 << QByteArray();
        QTest::newRow("unknown link")
            << QByteArray("GET") << "/t/zzzz" << QByteArray() << 404 << QByteArray();
        QTest::newRow("outside the photo folder")
            << QByteArray("GET") << "/lakeside/..%2F..%2Fetc%2Fpasswd.jpg" << QByteArray() << 404
            << QByteArray();
        QTest::newRow("body too large") << QByteArray("POST") << "/create.php"
                                        << QByteArray(70 * 1024, 'a') << 413 << QByteArray();
    }
    void refusals() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, json);
        const Answer a = request(method, path, body);
        QCOMPARE(a.status, status);
        QVERIFY2(a.body.contains(json), a.body.constData());
    }
};

QTEST_GUILESS_MAIN(TestShortlinkStandin)
#include "test_shortlink_standin.moc"
