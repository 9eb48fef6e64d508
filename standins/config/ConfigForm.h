#pragma once
#include "TWorkFormBase.h"

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace config {

// Shows the connection settings of the parameter file named by the input goods
// "ConfigFileName" and writes them back. Output goods "ProcessResult": True when saved, False
// when cancelled (closing the window counts as cancelling). The account is written enciphered
// with the account key beside the parameter file; a missing key file gets a fresh key.
class TWorkForm : public TWorkFormBase {
    Q_OBJECT
public:
    TWorkForm();

    QLineEdit* edtModuleConfigFile;
    QLineEdit* edtTransferKey;
    QLineEdit* edtRootNodeId;
    QLineEdit* edtRootNodeAddress;
    QSpinBox* edtRootNodeAddressingPort;
    QLineEdit* edtUserNodeId;
    QLineEdit* edtUserNodeAddress;
    QSpinBox* edtUserNodeMsgPort;
    QSpinBox* edtUserNodeTaskPort;
    QLineEdit* edtUserId;
    QLineEdit* edtUserPassword;
    QPushButton* btnSave;
    QPushButton* btnCancel;

    void FormShow() override;
    void btnSaveClick();
    void btnCancelClick();

private:
    QString fileName_;
};

}  // namespace config
