/*
 * Creates the widgets of the shared SVAC form and converts between them and the stored values.
 * Build has to run first, because the other methods use the pointers it fills in. It leaves the
 * display-mode combo empty: the dialog adds entries whose item data is the show type, then
 * SelectShowType and ShowType work on that data. WritePassword turns the typed text into a fixed,
 * zero-padded field.
 */
#include "liveview/svac/SvacForm.h"

#include "core/lang/CInitLanguage.h"
#include "shell/widgets/CTitleDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace {
QString Tr(const char* key) { return CInitLanguage::Instance()->Translate(QString::fromLatin1(key)); }
}  // namespace

void SvacForm::Build(CTitleDialog* dialog, const char* objectName)
{
    dialog->setObjectName(QString::fromLatin1(objectName));
    dialog->setStyleSheet(QStringLiteral("#%1 back{background:rgba(0,0,0,0)}").arg(QString::fromLatin1(objectName)));
    auto* body = new QWidget(dialog);
    grid = new QGridLayout(body);
    m_lbShowType = new QLabel(Tr("SVAC.ShowType"), body);
    m_lbShowType->setObjectName(QStringLiteral("m_lbShowType"));
    m_cmbShowType = new QComboBox(body);
    m_cmbShowType->setObjectName(QStringLiteral("m_cmbShowType"));
    m_lbPassword = new QLabel(Tr("SVAC.PassWord"), body);
    m_lbPassword->setObjectName(QStringLiteral("m_lbPassword"));
    m_edPassWord = new QLineEdit(body);
    m_edPassWord->setObjectName(QStringLiteral("m_edPassWord"));
    m_edPassWord->setEchoMode(QLineEdit::Password);
    // The limit counts characters, not bytes, so WritePassword still has to cut text whose UTF-8
    // form is longer.
    m_edPassWord->setMaxLength(kPasswordBytes);
    m_ckROI = new QCheckBox(Tr("SVAC.ShowROIFrame"), body);
    m_ckROI->setObjectName(QStringLiteral("m_ckROI"));
    m_btnOK = new QPushButton(Tr("OK"), body);
    m_btnOK->setObjectName(QStringLiteral("m_btnOK"));
    m_btnCancel = new QPushButton(Tr("Cancel"), body);
    m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
    grid->addWidget(m_lbShowType, 0, 0);
    grid->addWidget(m_cmbShowType, 0, 1);
    grid->addWidget(m_lbPassword, 1, 0);
    grid->addWidget(m_edPassWord, 1, 1);
    grid->addWidget(m_ckROI, 2, 0, 1, 2);
    grid->addWidget(m_btnOK, 4, 0);
    grid->addWidget(m_btnCancel, 4, 1);
    dialog->ContentLayout()->addWidget(body);
}

void SvacForm::SelectShowType(int showType)
{
    // findData gives -1 for a show type that has no entry; the first entry is then chosen.
    const int index = m_cmbShowType->findData(showType);
    m_cmbShowType->setCurrentIndex(index >= 0 ? index : 0);
}

// With no current entry the item data is invalid and toInt gives 0.
int SvacForm::ShowType() const { return m_cmbShowType->currentData().toInt(); }

void SvacForm::WritePassword(char (&field)[256]) const
{
    // Clearing all 256 bytes ends the password with zeros and removes what a longer earlier one
    // left.
    std::memset(field, 0, sizeof field);
    QByteArray utf8 = m_edPassWord->text().toUtf8();
    // Cut at a character boundary: the play library reads 16 bytes.
    int n = std::min<int>(static_cast<int>(utf8.size()), kPasswordBytes);
    // Byte n is the first one left out; if it continues a character, the cut moves back to that
    // character's start. Fifteen ASCII letters and a two-byte letter make 17 bytes: n starts at
    // 16, byte 16 is a continuation byte, so 15 bytes are copied.
    while (n > 0 && n < utf8.size() && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(field, utf8.constData(), static_cast<size_t>(n));
}
