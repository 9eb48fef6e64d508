// Shows a few boxes and lets one exception reach the event loop; prints each answer on stdout.
// Run by test_messagebox with ROLLCALL_UNATTENDED=1.
#include <QTimer>
#include <cstdio>

#include "MessageBox.h"
#include "QBException.h"
#include "TApplication.h"

namespace {
void print(const QString& line) {
    // Flushed after each line so the reading test gets every answer even if the process ends
    // abruptly.
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    SetApplicationTitle(QStringLiteral("澄屿会议签到管理软件(网络版)"));
    // Each answer becomes its button name and is printed in the order the boxes appear.
    print(MessageBox::buttonName(MessageBox::show(nullptr, QStringLiteral("确定删除该科室信息吗？"),
                                                  QStringLiteral("提示"), MsgIcon::Question,
                                                  MsgButtons::OKCancel)));
    print(MessageBox::buttonName(MessageBox::show(
        nullptr, QStringLiteral("您确定删除该自定义字段吗？\n该字段保存的数据将一起删除！"),
        QStringLiteral("是否删除？"), MsgIcon::Question, MsgButtons::YesNo, MsgButton::No)));
    print(MessageBox::buttonName(ApplicationMessageBox(
        QStringLiteral("创建日志文件失败，请检查文件夹权限后再试！"), QStringLiteral("异常信息"))));
    ShowMessage(QStringLiteral("短信提交成功，请查询短信发送记录！"));
    // The first timer throws as soon as the loop runs; the second, 20 ms later, prints only if the
    // loop outlived the exception, then ends it.
    QTimer::singleShot(0, &app,
                       [] { throw EDatabaseError(QStringLiteral("Field 'X' not found")); });
    QTimer::singleShot(20, &app, [] {
        print(QStringLiteral("still running"));
        QCoreApplication::quit();
    });
    // exec returns once quit is called, and its result is the helper's exit code.
    return app.exec();
}
