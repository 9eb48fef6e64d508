#include "WorkFormUnit1.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "AttendeeNumber.h"
#include "CommaText.h"
#include "DesignPlacement.h"
#include "EntityTable.h"
#include "FileDialog.h"
#include "HeapText.h"
#include "JpegCheck.h"
#include "MessageBox.h"
#include "ModuleAccessor.h"
#include "ModuleTemplate.h"
#include "NewFile.h"
#include "TApplication.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TImage.h"
#include "TQBParcel.h"
#include "UGlobalVar.h"
#include "UTouxiang.h"
#include "uQRCode.h"

namespace Intake {
namespace {

const char kExtraColumnSql[] =
    "select FieldName,Field,FieldType,Info  from ExtraColumn order by Id";

QLabel* label(QWidget* parent, const char* name, int x, int y, const QString& text,
              bool required = false) {
    QLabel* l = PlaceControl<QLabel>(parent, name, x, y, 56, 16);
    l->setText(text);
    if (required) {
        QPalette red = l->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        l->setPalette(red);
    }
    return l;
}

QLineEdit* edit(QWidget* parent, const char* name, int x, int y, int width) {
    return PlaceControl<QLineEdit>(parent, name, x, y, width, 21);
}

QPushButton* button(QWidget* parent, const char* name, int x, int y, int w, int h,
                    const QString& text) {
    auto* b = PlaceControl<QPushButton>(parent, name, x, y, w, h);
    b->setText(text);
    b->setAutoDefault(false);
    return b;
}

// A panel with a caption in its middle, which shows while the image on it draws nothing.
QLabel* panel(QWidget* parent, const char* name, int x, int y, int w, int h,
              const QString& caption) {
    auto* p = PlaceControl<QLabel>(parent, name, x, y, w, h);
    p->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p->setAlignment(Qt::AlignCenter);
    p->setText(caption);
    return p;
}

void hint(QWidget* parent, const QString& text, const QString& caption,
          MsgIcon icon = MsgIcon::Information) {
    MessageBox::show(parent, text, caption, icon);
}

QByteArray jpegBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
        return {};
    return bytes;
}

bool isJpeg(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.format() == "jpeg" && reader.canRead();
}

// A stored date text, as the date columns keep it; invalid when it reads as no date-time.
QDateTime storedDateTime(const QString& text) {
    const QString t = TrimText(text);
    for (const char* format :
         {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss.zzz",
          "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        const QDateTime d = QDateTime::fromString(t, QLatin1String(format));
        if (d.isValid())
            return d;
    }
    return {};
}

}  // namespace

TWorkForm::TWorkForm() {
    setObjectName(QStringLiteral("WorkForm"));
    setWindowTitle(QStringLiteral("学员信息编辑"));
    setFixedSize(686, 532);
    QFont f = HeapFont(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    grp1 = PlaceControl<QGroupBox>(this, "grp1", 0, 0, 686, 362);
    grp1->setTitle(QStringLiteral("基本资料"));
    lblMainCardCaption =
        label(grp1, "lblMainCardCaption", 27, 28, QStringLiteral("所属类别"), true);
    cbbDepName = PlaceControl<QComboBox>(grp1, "cbbDepName", 85, 23, 121, 21);
    lbl2 = label(grp1, "lbl2", 241, 28, QStringLiteral("学员编号"), true);
    edtCardId = edit(grp1, "edtCardId", 300, 24, 121);
    lbl3 = label(grp1, "lbl3", 27, 68, QStringLiteral("学员姓名"), true);
    edtName = edit(grp1, "edtName", 85, 64, 121);
    lbl6 = label(grp1, "lbl6", 240, 67, QStringLiteral("手机号码"));
    edtMobile = edit(grp1, "edtMobile", 300, 63, 121);
    lbl4 = label(grp1, "lbl4", 27, 107, QStringLiteral("职务："));
    edtJob = edit(grp1, "edtJob", 85, 103, 121);
    lbl1 = label(grp1, "lbl1", 240, 107, QStringLiteral("微信号："));
    edtWeiXinId = edit(grp1, "edtWeiXinId", 299, 99, 97);
    btn9 = PlaceControl<QToolButton>(grp1, "btn9", 398, 99, 56, 22);
    btn9->setText(QStringLiteral("同手机号"));
    lbl11 = label(grp1, "lbl11", 27, 147, QStringLiteral("单位："));
    edtCompany = edit(grp1, "edtCompany", 85, 143, 342);
    lbl5 = label(grp1, "lbl5", 27, 186, QStringLiteral("邮箱："));
    edtMailBox = edit(grp1, "edtMailBox", 85, 182, 342);
    lbl10 = label(grp1, "lbl10", 51, 226, QStringLiteral("备注"));
    mmoRemark = PlaceControl<QPlainTextEdit>(grp1, "mmoRemark", 85, 226, 345, 117);

    pnl1 = panel(grp1, "pnl1", 464, 35, 137, 161, QStringLiteral("(照片)"));
    img1 = PlaceControl<TImage>(pnl1, "img1", 1, 1, 135, 159);
    img1->SetStretch(true);
    btn1 = button(grp1, "btn1", 608, 64, 35, 25, QStringLiteral("拍照"));
    btn2 = button(grp1, "btn2", 608, 96, 33, 25, QStringLiteral("添加"));
    btn3 = button(grp1, "btn3", 608, 128, 33, 25, QStringLiteral("清除"));
    pnl4 = panel(grp1, "pnl4", 465, 210, 108, 108, QString());
    img3 = PlaceControl<TImage>(pnl4, "img3", 1, 1, 106, 106);
    btn8 = button(grp1, "btn8", 485, 328, 75, 25, QStringLiteral("生成二维码"));

    pgc1 = PlaceControl<QTabWidget>(this, "pgc1", 0, 362, 686, 129);
    ts2 = new QWidget;
    ts2->setObjectName(QStringLiteral("ts2"));
    pgc1->addTab(ts2, QStringLiteral("自定义属性"));
    // The panel scrolls: every custom field gets a line, however many there are.
    sbxExtra = new QScrollArea;
    sbxExtra->setObjectName(QStringLiteral("sbxExtra"));
    sbxExtra->setFrameShape(QFrame::NoFrame);
    sbxExtra->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbxExtra->setWidgetResizable(true);
    auto* page = new QVBoxLayout(ts2);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(sbxExtra);
    pnl5 = new QWidget;
    pnl5->setObjectName(QStringLiteral("pnl5"));
    pnl5->resize(678, 102);
    sbxExtra->setWidget(pnl5);

    pnl2 = PlaceControl<QWidget>(this, "pnl2", 0, 491, 686, 41);
    chk2 = PlaceControl<QCheckBox>(pnl2, "chk2", 32, 8, 97, 17);
    chk2->setText(QStringLiteral("连续输入"));
    btn4 = button(pnl2, "btn4", 515, 9, 75, 25, QStringLiteral("保 存"));
    btn5 = button(pnl2, "btn5", 595, 9, 75, 25, QStringLiteral("取 消"));

    setTabOrder(cbbDepName, edtCardId);
    setTabOrder(edtCardId, edtName);
    setTabOrder(edtName, edtJob);
    setTabOrder(edtJob, edtMobile);
    setTabOrder(edtMobile, edtCompany);
    setTabOrder(edtCompany, edtMailBox);
    setTabOrder(edtMailBox, mmoRemark);
    setTabOrder(mmoRemark, btn1);
    setTabOrder(btn1, btn2);
    setTabOrder(btn2, btn3);
    setTabOrder(btn3, edtWeiXinId);
    setTabOrder(edtWeiXinId, btn8);

    dba = NewModuleAccessor(this);
    Cds = new TClientDataSet;
    cds2 = new TClientDataSet;
    dlgOpenPic1 =
        NewOpenFileDialog(this, QStringLiteral("dlgOpenPic1"),
                          {QStringLiteral("图片文件 (*.jpg *.jpeg *.bmp)"),
                           QStringLiteral("JPEG (*.jpg *.jpeg)"), QStringLiteral("位图 (*.bmp)")});

    connect(btn1, &QPushButton::clicked, this, &TWorkForm::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TWorkForm::btn2Click);
    connect(btn3, &QPushButton::clicked, this, &TWorkForm::btn3Click);
    connect(btn8, &QPushButton::clicked, this, &TWorkForm::btn8Click);
    connect(btn9, &QToolButton::clicked, this, &TWorkForm::btn9Click);
    connect(btn4, &QPushButton::clicked, this, &TWorkForm::btn4Click);
    connect(btn5, &QPushButton::clicked, this, &TWorkForm::btn5Click);
}

TWorkForm::~TWorkForm() {
    delete Cds;
    delete cds2;
}

void TWorkForm::FormShow() {
    AimModuleAccessor(dba, Connection, GlobalString(&TGlobalVar::DataId));
    Mode = InParcel ? int(InParcel->GetIntegerGoods(QStringLiteral("mode"))) : imAdd;
    // No caller passes another mode; anything else adds, as imAdd does.
    if (Mode != imEdit && Mode != imEnrol)
        Mode = imAdd;
    OrigCardId = InParcel ? InParcel->GetStringGoods(QStringLiteral("CardId")) : QString();
    FillDepName();
    ClearEdit();
    if (Mode == imEdit)
        ShowEmpInfo(OrigCardId);
    ShowExtraColumn();
}

void TWorkForm::FillDepName() {
    cbbDepName->clear();
    if (!dba->ReadDataset(QStringLiteral("select ID,DepName from Department order by Id"), Cds)) {
        hint(this, QStringLiteral("读取球队资料失败，请稍候再试！"), QStringLiteral("提示"));
        return;
    }
    for (Cds->First(); !Cds->Eof(); Cds->Next())
        cbbDepName->addItem(Cds->FieldByName(QStringLiteral("DepName"))->AsString(),
                            Cds->FieldByName(QStringLiteral("ID"))->AsLargeInt());
    cbbDepName->setCurrentIndex(cbbDepName->count() > 0 ? 0 : -1);
    Cds->Close();
}

void TWorkForm::ClearEdit() {
    for (QLineEdit* e :
         {edtCardId, edtName, edtMobile, edtJob, edtWeiXinId, edtCompany, edtMailBox})
        e->clear();
    mmoRemark->clear();
    img1->ClearPicture();
}

void TWorkForm::ShowEmpInfo(const QString& cardId) {
    origId_ = -1;
    origNumber_.clear();
    if (!dba->ReadDataset(
            QStringLiteral("select * from Employee where CardId=") + QuotedStr(cardId), Cds)) {
        Cds->Close();
        hint(this, QStringLiteral("对不起，读取顾客记录失败，请关闭本窗口稍后再试！"),
             QStringLiteral("错误信息"), MsgIcon::Error);
        return;
    }
    if (Cds->IsEmpty())
        return;
    Cds->First();
    auto text = [this](const char* column) {
        TField* f = Cds->FindField(QLatin1String(column));
        return f ? f->AsString() : QString();
    };
    if (TField* id = Cds->FindField(QStringLiteral("Id")))
        origId_ = id->AsLargeInt();
    origNumber_ = text("CardId");
    const TField* dep = Cds->FindField(QStringLiteral("DepId"));
    cbbDepName->setCurrentIndex(dep && !dep->IsNull() ? cbbDepName->findData(dep->AsLargeInt())
                                                      : -1);
    edtCardId->setText(text("CardId"));
    edtName->setText(text("Name"));
    edtMobile->setText(text("Mobile"));
    edtJob->setText(text("Job"));
    edtWeiXinId->setText(text("WeiXinId"));
    edtCompany->setText(text("Company"));
    edtMailBox->setText(text("Mailbox"));
    mmoRemark->setPlainText(text("Remark").replace(QLatin1String("\r\n"), QLatin1String("\n")));
    ShowImage(Cds, QStringLiteral("Photo"), pnl1, img1);
    ShowImage(Cds, QStringLiteral("WXImg"), pnl4, img3);
}

bool TWorkForm::ShowImage(TClientDataSet* dataset, const QString& column, QLabel* panel,
                          TImage* image) {
    if (!dataset || !panel || !image || !dataset->Active() || dataset->IsEmpty())
        return false;
    TField* field = dataset->FindField(column);
    if (!field)
        return false;
    const QByteArray bytes = field->AsBytes();
    if (bytes.isEmpty()) {
        image->ClearPicture();
        panel->setText(QStringLiteral("无照片"));
        return true;
    }
    QImage picture;
    if (!picture.loadFromData(bytes, "JPG"))
        return false;
    image->SetPicture(picture);
    image->SetStretch(picture.width() >= 120);
    panel->setText(QString());
    return true;
}

void TWorkForm::ShowExtraColumn() {
    for (QLabel* l : ExtraLabels) delete l;
    for (QLineEdit* e : ExtraEdits) delete e;
    for (QComboBox* c : ExtraCombos) delete c;
    for (QDateTimeEdit* p : ExtraPickers) delete p;
    ExtraLabels.clear();
    ExtraEdits.clear();
    ExtraCombos.clear();
    ExtraPickers.clear();

    const bool rowLoaded = Mode == imEdit && Cds->Active() && !Cds->IsEmpty();
    if (!dba->ReadDataset(QLatin1String(kExtraColumnSql), cds2)) {
        cds2->Close();
        Cds->Close();
        hint(this, QStringLiteral("对不起，读取自定义字段记录失败，请稍后再试！"),
             QStringLiteral("提示"));
        return;
    }
    const int count = cds2->RecordCount();
    ExtraLabels.fill(nullptr, count);
    ExtraEdits.fill(nullptr, count);
    ExtraCombos.fill(nullptr, count);
    ExtraPickers.fill(nullptr, count);
    int i = 0;
    for (cds2->First(); !cds2->Eof(); cds2->Next(), ++i) {
        const int k = i / 2, c = i % 2;
        const QString field = cds2->FieldByName(QStringLiteral("Field"))->AsString();
        const int type = cds2->FieldByName(QStringLiteral("FieldType"))->AsInteger();
        // The stored value of an edited attendee; null when there is none to show (a column that
        // Employee lacks, or no row) and the control starts as for a new attendee.
        bool hasStored = false;
        QString stored;
        if (TField* f = rowLoaded ? Cds->FindField(field) : nullptr) {
            hasStored = true;
            stored = f->AsString();
        }

        QLabel* l = PlaceControl<QLabel>(pnl5, "", c == 0 ? 20 : 300, 24 * k + 10, 100, 20);
        l->setObjectName(QStringLiteral("lbl") + field);
        l->setText(cds2->FieldByName(QStringLiteral("FieldName"))->AsString() +
                   QStringLiteral("："));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        ExtraLabels[i] = l;

        const int left = c == 0 ? 120 : 400, top = 24 * k + 5;
        QWidget* control = nullptr;
        if (type == FieldTypeText) {
            auto* e = PlaceControl<QLineEdit>(pnl5, "", left, top, 145, 21);
            if (hasStored)
                e->setText(stored);
            ExtraEdits[i] = e;
            control = e;
        } else if (type == FieldTypeChoice) {
            auto* cb = PlaceControl<QComboBox>(pnl5, "", left, top, 145, 21);
            cb->setEditable(true);
            cb->setInsertPolicy(QComboBox::NoInsert);
            cb->addItems(CommaTextItems(cds2->FieldByName(QStringLiteral("Info"))
                                            ->AsString()
                                            .replace(QLatin1Char('|'), QLatin1Char(','))));
            if (hasStored)
                cb->setCurrentText(stored);
            else
                cb->setCurrentIndex(cb->count() > 0 ? 0 : -1);
            ExtraCombos[i] = cb;
            control = cb;
        } else if (type == FieldTypeDate) {
            auto* p = PlaceControl<QDateTimeEdit>(pnl5, "", left, top, 145, 21);
            p->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            p->setCalendarPopup(true);
            // Wide enough for the whole date and time in the form's font.
            p->resize(qMax(145, p->sizeHint().width()), 21);
            // A stored text that reads as no date-time shows the current date and time, as a
            // blank one does.
            const QDateTime d = hasStored ? storedDateTime(stored) : QDateTime();
            p->setDateTime(d.isValid() ? d : QDateTime::currentDateTime());
            ExtraPickers[i] = p;
            control = p;
        }
        if (control) {
            control->setObjectName(field);
            control->show();
        }
        l->show();
    }
    // Lines below the visible part are reached by scrolling.
    pnl5->setMinimumHeight(24 * ((count + 1) / 2) + 6);
    Cds->Close();
}

// The photo shown from now on, with the bytes a save stores for it.
void TWorkForm::showPhoto(const QImage& picture, const QByteArray& bytes, const QString& path) {
    img1->SetPicture(picture);
    img1->SetStretch(true);
    PhotoPath = path;
    photoBytes_ = bytes;
}

// The photo is the one the dialog confirmed, not whatever "video.jpg" holds by the time of the
// save: every later grab, here or in another client, writes that file again.
void TWorkForm::btn1Click() {
    Tfrm_Touxiang dialog(window());
    if (dialog.exec() != 1)
        return;
    QImage photo;
    if (!photo.loadFromData(dialog.PhotoJpeg, "JPG")) {
        ApplicationShowException(
            QStringLiteral("无法读取照片文件 %1").arg(Tfrm_Touxiang::VideoFile()));
        return;
    }
    showPhoto(photo, dialog.PhotoJpeg, Tfrm_Touxiang::VideoFile());
}

namespace {
// Why a picture could not be decoded, for the box (Qt's own text is English).
QString pictureErrorReason(const QImageReader& reader) {
    switch (reader.error()) {
        case QImageReader::UnsupportedFormatError:
            return QStringLiteral("不是能识别的图片格式");
        case QImageReader::InvalidDataError:
            return QStringLiteral("图片数据不完整或已损坏");
        case QImageReader::DeviceError:
            return QStringLiteral("读取时出错");
        default:
            return QStringLiteral("无法解码这张图片");
    }
}
}  // namespace

// A picture file is taken only whole and within our limits, so that whatever the editor shows
// can be stored in one request. The size is checked before anything is read or decoded.
bool TWorkForm::readPhotoFile(const QString& path, QByteArray* bytes, QImage* picture) {
    const QString tooLarge = QStringLiteral(
                                 "照片文件太大，请换一张较小的照片！\n照片文件不能超过 %1 MB，"
                                 "宽和高都不能超过 %2 像素。")
                                 .arg(kPhotoFileLimit >> 20)
                                 .arg(kPhotoSideLimit);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ApplicationShowException(
            QStringLiteral("无法读取图片文件 %1：%2。").arg(path, FileErrorReason(file)));
        return false;
    }
    if (file.size() > kPhotoFileLimit) {
        hint(this, tooLarge, QStringLiteral("提示"));
        return false;
    }
    *bytes = file.read(kPhotoFileLimit + 1);
    if (bytes->size() > kPhotoFileLimit) {  // grew while we looked
        hint(this, tooLarge, QStringLiteral("提示"));
        return false;
    }
    QBuffer buffer(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Also for a format that does not tell its size before decoding.
    reader.setAllocationLimit(int((qint64(kPhotoSideLimit) * kPhotoSideLimit * 4) >> 20));
    const QSize size = reader.size();
    if (size.width() > kPhotoSideLimit || size.height() > kPhotoSideLimit) {
        hint(this, tooLarge, QStringLiteral("提示"));
        return false;
    }
    const bool jpeg = reader.format() == "jpeg";
    *picture = reader.read();
    if (picture->isNull()) {
        ApplicationShowException(
            QStringLiteral("无法读取图片文件 %1：%2。").arg(path, pictureErrorReason(reader)));
        return false;
    }
    if (jpeg && !JpegComplete(*bytes)) {
        hint(this,
             QStringLiteral("照片文件 %1 不完整（文件可能没有复制或下载完），请换一个文件！")
                 .arg(QDir::toNativeSeparators(path)),
             QStringLiteral("提示"));
        return false;
    }
    return true;
}

void TWorkForm::btn2Click() {
    if (dlgOpenPic1->exec() != QDialog::Accepted || dlgOpenPic1->selectedFiles().isEmpty())
        return;
    const QString path = QFileInfo(dlgOpenPic1->selectedFiles().first()).absoluteFilePath();
    QByteArray bytes;
    QImage picture;
    if (readPhotoFile(path, &bytes, &picture))
        showPhoto(picture, bytes, path);
}

void TWorkForm::btn3Click() {
    img1->ClearPicture();
}

void TWorkForm::btn8Click() {
    const QString number = TrimNumber(edtCardId->text());
    if (number.isEmpty()) {
        hint(this, QStringLiteral("队员编号不能为空，请重新输入！"), QStringLiteral("提示"));
        return;
    }
    drawQrImage(number);
}

// The QR image of the number, drawn over the whole of the image shown (a new one of the
// control's size when there is none).
void TWorkForm::drawQrImage(const QString& number) {
    QImage canvas = img3->HasPicture() ? img3->Picture().convertToFormat(QImage::Format_RGB32)
                                       : QImage(img3->size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    DrawQR(number, 0, 0, 5, &canvas);
    img3->SetPicture(canvas);
}

void TWorkForm::btn9Click() {
    edtWeiXinId->setText(edtMobile->text());
}

// Whether another attendee holds the number. Numbers are compared trimmed on both sides, as
// every lookup uses them, and without regard to case, as the database compares them; the
// edited row itself never counts. Meeting rows that hold the number without naming any
// attendee count too: the door and the lists would hand them to the attendee saved now.
TWorkForm::NumberUse TWorkForm::numberInUse(const QString& number) {
    QString sql =
        QStringLiteral("select Id from Employee where upper(ltrim(rtrim(CardId)))=upper(") +
        QuotedStr(number) + QLatin1Char(')');
    if (Mode == imEdit && origId_ >= 0)
        sql += QStringLiteral(" and Id<>") + QString::number(origId_);
    if (!dba->ReadDataset(sql, Cds))
        return NumberUse::ReadFailed;
    const bool attendee = !Cds->IsEmpty();
    Cds->Close();
    if (attendee)
        return NumberUse::Attendee;
    if (!dba->ReadDataset(QStringLiteral("select ID from CHRY where CardId=") + QuotedStr(number) +
                              QStringLiteral(" and not exists (select 1 from Employee where "
                                             "Employee.CardId=CHRY.CardId)"),
                          Cds))
        return NumberUse::ReadFailed;
    const bool leftover = !Cds->IsEmpty();
    Cds->Close();
    return leftover ? NumberUse::LeftoverRows : NumberUse::Free;
}

// Appends or updates the attendee's row in one transaction with what goes along with it: the
// category must still exist (an attendee of a deleted category shows in no list), and a changed
// number moves the attendee's meeting rows with it, so that nothing stays behind for a later
// attendee of the old number. Nothing is written unless all of it is.
TWorkForm::SaveOutcome TWorkForm::saveRecord(const TQBParcel& record, const QString& number) {
    if (!dba->BeginTrans())
        return SaveOutcome::Failed;
    const auto undo = [this](SaveOutcome outcome) {
        dba->RollbackTrans();
        return outcome;
    };
    const bool edited = Mode == imEdit;
    if (!dba->ReadDataset(QStringLiteral("select ID from Department where ID=") +
                              QString::number(cbbDepName->currentData().toLongLong()),
                          Cds))
        return undo(SaveOutcome::Failed);
    const bool categoryGone = Cds->IsEmpty();
    Cds->Close();
    if (categoryGone)
        return undo(SaveOutcome::CategoryGone);
    // The number the edited row holds now (another desk may have changed it since it was
    // loaded): its meeting rows are those to move.
    QString stored;
    if (edited) {
        if (!dba->ReadDataset(
                QStringLiteral("select CardId from Employee where Id=") + QString::number(origId_),
                Cds))
            return undo(SaveOutcome::Failed);
        const bool gone = Cds->IsEmpty();
        if (!gone)
            stored = Cds->FieldByName(QStringLiteral("CardId"))->AsString();
        Cds->Close();
        if (gone)
            return undo(SaveOutcome::RowGone);
    }
    // An edit names the row it loaded by its key: the number ignores case, so it could name
    // other rows too, and it may have been changed meanwhile.
    int changed = 0;
    if (edited ? !dba->UpdateRecord(QStringLiteral("Employee"),
                                    QStringLiteral("Id=") + QString::number(origId_), &record,
                                    &changed)
               : !dba->AppendRecord(QStringLiteral("Employee"), &record))
        return undo(SaveOutcome::Failed);
    if (edited && changed == 0)
        return undo(SaveOutcome::RowGone);
    // The rows of the old number are this attendee's, unless another attendee of that number
    // (as the database compares) names them too: those stay with it.
    if (edited && number != stored &&
        !dba->ExecuteCommand(QStringLiteral("update CHRY set CardId=") + QuotedStr(number) +
                             QStringLiteral(" where CardId=") + QuotedStr(stored) +
                             QStringLiteral(" and not exists (select 1 from Employee where "
                                            "Employee.CardId=CHRY.CardId and Employee.Id<>") +
                             QString::number(origId_) + QLatin1Char(')')))
        return undo(SaveOutcome::Failed);
    if (!dba->CommitTrans())
        return undo(SaveOutcome::Failed);
    return SaveOutcome::Saved;
}

// The photo rule: a photo taken or chosen goes as the JPEG bytes it was shown from (a bitmap
// file is encoded); a stored photo left as shown puts nothing; no photo empties the stored one.
bool TWorkForm::putPhoto(TQBParcel* record) {
    if (!img1->HasPicture()) {
        record->PutBinaryGoods(QStringLiteral("photo"), QByteArray());
        return true;
    }
    if (TrimText(PhotoPath).isEmpty())
        return true;
    if (QFileInfo(PhotoPath).suffix().toLower() == QLatin1String("bmp")) {
        const QByteArray jpeg = jpegBytes(img1->Picture());
        if (jpeg.isEmpty()) {
            ApplicationShowException(QStringLiteral("无法把照片编码为 JPEG 图像。"));
            return false;
        }
        record->PutStreamGoods(QStringLiteral("photo"), jpeg);
        return true;
    }
    if (!isJpeg(photoBytes_)) {
        ApplicationShowException(QStringLiteral("照片文件 %1 不是 JPEG 图像。").arg(PhotoPath));
        return false;
    }
    record->PutStreamGoods(QStringLiteral("photo"), photoBytes_);
    return true;
}

void TWorkForm::putExtraGoods(TQBParcel* record) const {
    int i = 0;
    for (cds2->First(); cds2->Active() && !cds2->Eof(); cds2->Next(), ++i) {
        if (i >= ExtraLabels.size())
            break;
        const QString field = cds2->FieldByName(QStringLiteral("Field"))->AsString();
        if (ExtraEdits[i])
            record->PutAnsiStringGoods(field, ExtraEdits[i]->text());
        else if (ExtraCombos[i])
            record->PutAnsiStringGoods(field, ExtraCombos[i]->currentText());
        else if (ExtraPickers[i])
            record->PutDateTimeGoods(field, ExtraPickers[i]->dateTime());
    }
}

void TWorkForm::btn4Click() {
    const QString number = TrimNumber(edtCardId->text());
    if (number.isEmpty() || TrimText(edtName->text()).isEmpty()) {
        hint(this, QStringLiteral("对不起，编号号和姓名不能为空，请重新填写完整！"),
             QStringLiteral("操作提示"));
        return;
    }
    // The number is stored trimmed, as the door and the QR image read it; an edit that would
    // change the stored number, if only by its blanks, is tested like a new one.
    if (Mode != imEdit || number != origNumber_) {
        switch (numberInUse(number)) {
            case NumberUse::ReadFailed:
                ApplicationShowException(
                    QStringLiteral("对不起，检查学员编号是否重复时读取数据库失败：%1")
                        .arg(dba->LastError()));
                return;
            case NumberUse::Attendee:
                hint(this, QStringLiteral("输入的卡号重复，请重新输入！"), QStringLiteral("提示"));
                return;
            case NumberUse::LeftoverRows:
                hint(this, QStringLiteral("输入的卡号还留有已删除学员的参会记录，请换一个编号！"),
                     QStringLiteral("提示"));
                return;
            case NumberUse::Free:
                break;
        }
    }
    if (cbbDepName->currentIndex() < 0) {
        ApplicationShowException(QStringLiteral("对不起，请先选择所属类别！"));
        return;
    }

    TQBParcel record;
    record.PutIntegerGoods(QStringLiteral("DepId"), cbbDepName->currentData().toLongLong());
    record.PutAnsiStringGoods(QStringLiteral("CardId"), number);
    record.PutAnsiStringGoods(QStringLiteral("Name"), edtName->text());
    record.PutAnsiStringGoods(QStringLiteral("Mobile"), edtMobile->text());
    record.PutAnsiStringGoods(QStringLiteral("WeiXinId"), edtWeiXinId->text());
    record.PutAnsiStringGoods(QStringLiteral("Job"), edtJob->text());
    record.PutAnsiStringGoods(QStringLiteral("Company"), edtCompany->text());
    record.PutAnsiStringGoods(QStringLiteral("MailBox"), edtMailBox->text());
    record.PutAnsiStringGoods(
        QStringLiteral("Remark"),
        mmoRemark->toPlainText().split(QLatin1Char('\n')).join(QLatin1String("\r\n")));
    if (!putPhoto(&record))
        return;
    // The stored QR image always encodes the number being saved: one drawn for an earlier number
    // ("连续输入", or a changed number when editing) is drawn again.
    if (img3->HasPicture())
        drawQrImage(number);
    if (img3->HasPicture())
        record.PutStreamGoods(QStringLiteral("WXImg"), jpegBytes(img3->Picture()));
    else
        record.PutBinaryGoods(QStringLiteral("WXImg"), QByteArray());
    putExtraGoods(&record);

    const bool edited = Mode == imEdit;
    switch (saveRecord(record, number)) {
        case SaveOutcome::Failed:
            hint(this, QStringLiteral("对不起，更新到数据库失败，请稍候再试！"),
                 QStringLiteral("操作提示"), MsgIcon::Error);
            return;
        case SaveOutcome::RowGone:
            hint(this,
                 QStringLiteral("对不起，这位学员的记录已不存在（可能已被其他人删除），"
                                "修改没有保存！"),
                 QStringLiteral("操作提示"), MsgIcon::Error);
            return;
        case SaveOutcome::CategoryGone:
            hint(this,
                 QStringLiteral("对不起，所选的学员类别已被删除，请关闭本窗口后重新选择类别！"),
                 QStringLiteral("操作提示"), MsgIcon::Error);
            return;
        case SaveOutcome::Saved:
            break;
    }
    hint(this, edited ? QStringLiteral("修改队员信息成功！") : QStringLiteral("添加队员信息成功！"),
         QStringLiteral("提示"));
    ClearEdit();
    if (OutParcel)
        OutParcel->PutBooleanGoods(QStringLiteral("execute"), true);
    // An edit always ends the form: a further save would update the same row again with the
    // next attendee's entries.
    if (edited || !chk2->isChecked())
        close();
}

void TWorkForm::btn5Click() {
    close();
}

}  // namespace Intake
