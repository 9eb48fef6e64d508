// The program's one font rule: 宋体 and SimSun, which every form asks for, resolve to the
// installed Chinese face closest to 宋体's widths, and the attendee list then shows its cells
// whole at its designed column widths.
#include <QtTest>

#include <QAbstractItemDelegate>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTableWidget>

#include "EntityListView.h"
#include "HeapText.h"
#include "Roster/WorkFormUnit1.h"
#include "SongTiFont.h"

class TestSongTiFont : public QObject {
    Q_OBJECT

    QString face;

    static QFont formFont(const QString& family) {
        QFont f = HeapFont(family);
        f.setPixelSize(12);
        return f;
    }

private slots:
    // Run first, before any font is resolved, as the program does.
    void initTestCase() { face = SubstituteSongTi(); }

    void namesResolveToTheChosenFace_data() {
        QTest::addColumn<QString>("family");
        QTest::newRow("宋体") << QStringLiteral("宋体");
        QTest::newRow("SimSun") << QStringLiteral("SimSun");
    }
    void namesResolveToTheChosenFace() {
        QFETCH(QString, family);
        if (QFontDatabase::hasFamily(family))
            QSKIP("the machine has the face itself");
        QVERIFY2(!face.isEmpty(), "no Chinese face installed");
        QVERIFY(QFontDatabase::families(QFontDatabase::SimplifiedChinese).contains(face));
        QCOMPARE(QFontInfo(formFont(family)).family(), face);
        // Its Latin letters are as narrow as the Chinese ones are wide, or nearly so.
        const QFontMetrics m(formFont(family));
        QVERIFY(m.horizontalAdvance(QStringLiteral("13800000001")) <= 11 * 7);
        QCOMPARE(m.horizontalAdvance(QChar(0x5B66)), 12);
    }

    // The attendee list as its form builds it, columns at their designed widths, in its font:
    // typical values show whole.
    void rosterCellsShowWhole() {
        Roster::TWorkForm form;
        QTableWidget* grid = form.ListGrid1;
        grid->setRowCount(1);
        const QStringList texts = {QStringLiteral("A2026-0001"),
                                   QStringLiteral("外部嘉宾代表"),
                                   QStringLiteral("欧阳明月"),
                                   QStringLiteral("13800000001"),
                                   QStringLiteral("wx_a0001"),
                                   QStringLiteral("市场部副经理"),
                                   QStringLiteral("澄屿科技股份有限公司"),
                                   QStringLiteral("zhangsan@163.com"),
                                   QStringLiteral("第一次参会"),
                                   QStringLiteral("2016-05-20 14:03:09")};
        SetRowTexts(grid, 0, texts);
        QStringList cut;
        for (int c = 0; c < texts.size(); ++c) {
            QStyleOptionViewItem option;
            option.initFrom(grid->viewport());
            option.font = grid->font();
            option.features = QStyleOptionViewItem::HasDisplay;
            const QModelIndex index = grid->model()->index(0, c);
            const int needed = grid->itemDelegate()->sizeHint(option, index).width();
            if (needed > grid->columnWidth(c))
                cut << QStringLiteral("%1 (%2 > %3)")
                           .arg(texts[c])
                           .arg(needed)
                           .arg(grid->columnWidth(c));
        }
        QCOMPARE(cut.join(QStringLiteral("; ")), QString());
        QCOMPARE(QFontInfo(grid->font()).family(), face);
    }
};

QTEST_MAIN(TestSongTiFont)
#include "test_songti_font.moc"
