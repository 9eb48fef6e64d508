/*
 * Edits the connection settings kept in a JSON parameter file. The constructor builds the labelled
 * fields and buttons; FormShow fills them from the file named by the input goods "ConfigFileName",
 * using TConnectionSettings defaults for anything absent; btnSaveClick checks the fields, makes
 * sure an account key exists beside the file, writes the file and reports "ProcessResult".
 * FormShow sets fileName_, which btnSaveClick later writes to, so FormShow has to run before a
 * save.
 */
#include "ConfigForm.h"

#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "MessageBox.h"
#include "ParamFile.h"
#include "QbRoutines.h"
#include "TQBParcel.h"

namespace config {

namespace {

// Each field gets an object name, so it can be found by name with findChild.
QLineEdit* lineEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// The range 1–65535 limits every saved port to a valid TCP port. setValue clamps anything outside
// it, so a default of 0 would show as 1.
QSpinBox* portEdit(QWidget* parent, const char* name, int value) {
    auto* edit = new QSpinBox(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setRange(1, 65535);
    edit->setValue(value);
    return edit;
}

// Whatever the file holds, also when it is incomplete: the operator is here to mend it.
QJsonObject readObject(const QString& fileName) {
    // An unopenable file or one over 1 MiB (1 << 20 = 1048576 bytes) gives an empty object, and so
    // does JSON that does not parse or is not an object. All fields then fall back to their
    // defaults.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace

// Port boxes start at the defaults here, while text fields stay empty until FormShow fills them.
TWorkForm::TWorkForm() {
    setWindowTitle(QStringLiteral("参数配置"));
    auto* form = new QFormLayout;
    const TConnectionSettings defaults;
    edtModuleConfigFile = lineEdit(this, "edtModuleConfigFile");
    edtTransferKey = lineEdit(this, "edtTransferKey");
    edtRootNodeId = lineEdit(this, "edtRootNodeId");
    edtRootNodeAddress = lineEdit(this, "edtRootNodeAddress");
    edtRootNodeAddressingPort =
        portEdit(this, "edtRootNodeAddressingPort", defaults.RootNodeAddressingPort);
    edtUserNodeId = lineEdit(this, "edtUserNodeId");
    edtUserNodeAddress = lineEdit(this, "edtUserNodeAddress");
    edtUserNodeMsgPort = portEdit(this, "edtUserNodeMsgPort", defaults.UserNodeMsgPort);
    edtUserNodeTaskPort = portEdit(this, "edtUserNodeTaskPort", defaults.UserNodeTaskPort);
    edtUserId = lineEdit(this, "edtUserId");
    edtUserPassword = lineEdit(this, "edtUserPassword");
    edtUserPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("模块配置文件："), edtModuleConfigFile);
    form->addRow(QStringLiteral("传输密钥："), edtTransferKey);
    form->addRow(QStringLiteral("根节点编号："), edtRootNodeId);
    form->addRow(QStringLiteral("应用服务器地址："), edtRootNodeAddress);
    form->addRow(QStringLiteral("寻址端口："), edtRootNodeAddressingPort);
    form->addRow(QStringLiteral("用户节点编号："), edtUserNodeId);
    form->addRow(QStringLiteral("用户节点地址："), edtUserNodeAddress);
    form->addRow(QStringLiteral("消息端口："), edtUserNodeMsgPort);
    form->addRow(QStringLiteral("任务端口："), edtUserNodeTaskPort);
    form->addRow(QStringLiteral("用户名："), edtUserId);
    form->addRow(QStringLiteral("密码："), edtUserPassword);

    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnSave, &QPushButton::clicked, this, &TWorkForm::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TWorkForm::btnCancelClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setFixedSize(420, 400);
}

void TWorkForm::FormShow() {
    // Without an InParcel, fileName_ stays empty, readObject cannot open it, and only defaults
    // show.
    fileName_ = InParcel ? InParcel->GetStringGoods(QStringLiteral("ConfigFileName")) : QString();
    const QJsonObject object = readObject(fileName_);
    const TConnectionSettings defaults;
    // Only a non-empty JSON string counts. A number stored under a text key converts to "" and
    // falls back.
    auto text = [&](const char* key, const QString& fallback) {
        const QString value = object.value(QLatin1String(key)).toString();
        return value.isEmpty() ? fallback : value;
    };
    // Accepts either "8080" or 8080. Zero, negative or unparsable values fall back to the default,
    // and values above 65535 are clamped by the spin box.
    auto port = [&](const char* key, int fallback) {
        const QJsonValue value = object.value(QLatin1String(key));
        const int number = value.isString() ? value.toString().toInt() : value.toInt();
        return number > 0 ? number : fallback;
    };
    edtModuleConfigFile->setText(text("ModuleConfigFile", QString()));
    edtTransferKey->setText(text("TransferKey", QString()));
    edtRootNodeId->setText(text("RootNodeId", defaults.RootNodeId));
    edtRootNodeAddress->setText(text("RootNodeAddress", QString()));
    edtRootNodeAddressingPort->setValue(
        port("RootNodeAddressingPort", defaults.RootNodeAddressingPort));
    edtUserNodeId->setText(text("UserNodeId", defaults.UserNodeId));
    edtUserNodeAddress->setText(text("UserNodeAddress", QString()));
    edtUserNodeMsgPort->setValue(port("UserNodeMsgPort", defaults.UserNodeMsgPort));
    edtUserNodeTaskPort->setValue(port("UserNodeTaskPort", defaults.UserNodeTaskPort));
    // The account shows only when it deciphers with the key on this machine.
    QString key, userId, password;
    // Without a readable key, or when decryption fails, the account fields keep whatever they
    // already held.
    if (ReadAccountKey(AccountKeyFileOf(fileName_), &key, nullptr)) {
        if (Decrypt(object.value(QStringLiteral("UserId")).toString(), key, &userId))
            edtUserId->setText(userId);
        if (Decrypt(object.value(QStringLiteral("UserPassword")).toString(), key, &password))
            edtUserPassword->setText(password);
    }
}

// All fields except the password are trimmed, because blanks may belong to a password.
void TWorkForm::btnSaveClick() {
    TConnectionSettings s;
    s.ModuleConfigFile = edtModuleConfigFile->text().trimmed();
    s.TransferKey = edtTransferKey->text().trimmed();
    s.RootNodeId = edtRootNodeId->text().trimmed();
    s.RootNodeAddress = edtRootNodeAddress->text().trimmed();
    s.RootNodeAddressingPort = edtRootNodeAddressingPort->value();
    s.UserNodeId = edtUserNodeId->text().trimmed();
    s.UserNodeAddress = edtUserNodeAddress->text().trimmed();
    s.UserNodeMsgPort = edtUserNodeMsgPort->value();
    s.UserNodeTaskPort = edtUserNodeTaskPort->value();
    s.UserId = edtUserId->text().trimmed();
    s.UserPassword = edtUserPassword->text();

    // The first failing check wins, so the warning names one field only. RootNodeAddress must be
    // IPv4, while UserNodeAddress may be empty. The node ids and the password are not checked.
    QString missing;
    if (s.ModuleConfigFile.isEmpty())
        missing = QStringLiteral("模块配置文件");
    else if (s.TransferKey.isEmpty())
        missing = QStringLiteral("传输密钥");
    else if (!IsIPv4Address(s.RootNodeAddress))
        missing = QStringLiteral("应用服务器地址");
    else if (!s.UserNodeAddress.isEmpty() && !IsIPv4Address(s.UserNodeAddress))
        missing = QStringLiteral("用户节点地址");
    else if (s.UserId.isEmpty())
        missing = QStringLiteral("用户名");
    if (!missing.isEmpty()) {
        MessageBox::show(this, QStringLiteral("请正确填写%1！").arg(missing),
                         QStringLiteral("提示"), MsgIcon::Warning);
        return;
    }

    // An existing key is reused so that accounts already enciphered with it still decipher. A new
    // key is made only when reading fails, and if storing that key fails, nothing is written.
    const QString keyFile = AccountKeyFileOf(fileName_);
    QString key, error;
    if (!ReadAccountKey(keyFile, &key, nullptr)) {
        key = NewAccountKey();
        if (!WriteAccountKey(keyFile, key, &error)) {
            MessageBox::show(this, QStringLiteral("保存账号密钥失败：") + error,
                             QStringLiteral("错误信息"), MsgIcon::Error);
            return;
        }
    }
    // True goes out only after the file is written. On any failure the form stays open for another
    // try.
    if (!WriteParamFile(fileName_, s, key, &error)) {
        MessageBox::show(this, QStringLiteral("保存参数配置文件失败：") + error,
                         QStringLiteral("错误信息"), MsgIcon::Error);
        return;
    }
    if (OutParcel)
        OutParcel->PutBooleanGoods(QStringLiteral("ProcessResult"), true);
    close();
}

// Cancelling reports False before closing.
void TWorkForm::btnCancelClick() {
    if (OutParcel)
        OutParcel->PutBooleanGoods(QStringLiteral("ProcessResult"), false);
    close();
}

}  // namespace config
