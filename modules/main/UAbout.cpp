/*
 * Builds the about dialog at a fixed size: named labels with their text, a bold 16-pixel centred
 * title above, and the remaining labels in a vertical column beneath it.
 */
#include "UAbout.h"

#include <QLabel>
#include <QVBoxLayout>

#include "MainFont.h"

namespace Main {
namespace {
// The label is a child of the dialog, which frees it; its object name lets it be found by name.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}
}  // namespace

Tfrm_About::Tfrm_About(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frm_About"));
    setWindowTitle(QStringLiteral("关于"));
    setFont(SongTiFont(12));
    // Together with the fixed-size window hint, the dialog cannot be resized.
    setFixedSize(389, 256);
    setAutoFillBackground(true);
    // The background is filled with the Base colour rather than the window colour.
    setBackgroundRole(QPalette::Base);

    lbl2 = makeLabel(this, "lbl2", QStringLiteral("澄屿会议签到管理软件(网络版)"));
    QFont title = SongTiFont(16);
    title.setBold(true);
    lbl2->setFont(title);
    lbl2->setAlignment(Qt::AlignCenter);

    lbl1 = makeLabel(this, "lbl1", QStringLiteral("版本：1.0"));
    lbl3 = makeLabel(this, "lbl3", QStringLiteral("开发：澄屿软件工作室"));
    lbl4 = makeLabel(this, "lbl4", QStringLiteral("地址：澄屿市临港路 18 号创业园 3 楼"));
    lbl5 = makeLabel(this, "lbl5", QStringLiteral("电话：0000-00000000"));
    lbl6 = makeLabel(this, "lbl6", QStringLiteral("邮箱：support@chengyu.example"));
    lbl7 = makeLabel(this, "lbl7", QStringLiteral("“澄屿”为澄屿软件工作室的商标，保留所有权利。"));
    // The longest line wraps within the 341 pixels left between the 24-pixel margins.
    lbl7->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(8);
    layout->addWidget(lbl2);
    layout->addSpacing(8);
    for (QLabel* label : {lbl1, lbl3, lbl4, lbl5, lbl6, lbl7}) layout->addWidget(label);
    // The stretch keeps the labels packed at the top.
    layout->addStretch(1);
}

}  // namespace Main
