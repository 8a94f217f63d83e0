/*
 * Lays out the dialog for a new map picture and turns its fields into the values the caller reads
 * afterwards. Browse fills the path field; OK copies the fields into members and accepts only when
 * both path and name are non-empty. The getters return those copies, not the live widgets, so they
 * are of use only after an accepted dialog. Whether the file really is a picture is not checked
 * here but by the editor page.
 */
#include "emap/edit/CEditMapSources.h"

#include "core/lang/CInitLanguage.h"
#include "shell/widgets/CPromptService.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromUtf8(key));
}

} // namespace

CEditMapSources::CEditMapSources(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CEditMapSources"));
    resize(472, 223);
    setWindowTitle(QStringLiteral("Form"));
    auto* grid = new QGridLayout(this);
    m_label = new QLabel(this);
    m_filepath = new QLineEdit(this);
    m_filepath->setObjectName(QStringLiteral("filepath"));
    // Disabled for typing, so the operator can set the path only through Browse.
    m_filepath->setEnabled(false);
    m_browse = new QPushButton(this);
    m_browse->setObjectName(QStringLiteral("browse"));
    m_label2 = new QLabel(this);
    m_mapName = new QLineEdit(this);
    m_mapName->setObjectName(QStringLiteral("mapName"));
    m_label3 = new QLabel(this);
    m_descriptionEdit = new QTextEdit(this);
    m_descriptionEdit->setObjectName(QStringLiteral("description"));
    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    grid->addWidget(m_label, 0, 0);
    grid->addWidget(m_filepath, 0, 1, 1, 2);
    grid->addWidget(m_browse, 0, 3);
    grid->addWidget(m_label2, 1, 0);
    grid->addWidget(m_mapName, 1, 1, 1, 3);
    grid->addWidget(m_label3, 2, 0);
    grid->addWidget(m_descriptionEdit, 2, 1, 1, 3);
    // The expanding spacer pushes OK and Cancel to the right.
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 3, 1);
    grid->addWidget(m_ok, 3, 2);
    grid->addWidget(m_cancel, 3, 3);
    connect(m_ok, &QPushButton::clicked, this, &CEditMapSources::on_ok_clicked);
    connect(m_cancel, &QPushButton::clicked, this, &CEditMapSources::on_cancel_clicked);
    connect(m_browse, &QPushButton::clicked, this, &CEditMapSources::on_browse_clicked);
    // Comes last because it writes to the labels and buttons created above.
    InitText();
}

void CEditMapSources::InitText()
{
    m_label->setText(Tr("Emap.Picture Path:"));
    m_label2->setText(Tr("Emap.Picture Name:"));
    m_label3->setText(Tr("Emap.Picture Discribe:"));
    m_browse->setText(Tr("Emap.Browse"));
    m_ok->setText(Tr("Emap.OK"));
    m_cancel->setText(Tr("Emap.Cancel"));
}

void CEditMapSources::on_browse_clicked()
{
    // The result replaces the field's text as it is, so an empty one clears an earlier choice and
    // OK then asks for a path.
    m_filepath->setText(CPromptService::Instance().OpenFileName(this, Tr("Emap.Browse"), QDir::currentPath(),
                                                                QStringLiteral("Images (*.png *.xpm *.jpg *.bmp)")));
}

void CEditMapSources::on_ok_clicked()
{
    // Copied before the check; a refused OK leaves these values behind, and the next OK overwrites
    // all three.
    m_picturePath = m_filepath->text();
    m_name = m_mapName->text();
    m_description = m_descriptionEdit->toPlainText();
    // Reports one problem at a time, the path first: with both fields empty only the path message
    // appears. The description may stay empty.
    const char* missing = m_picturePath.isEmpty() ? "Tip.The path of picture is empty!"
                          : m_name.isEmpty()      ? "Tip.The name of picture is empty!"
                                                  : nullptr;
    if (missing != nullptr) {
        CPromptService::Instance().Message(this, QMessageBox::Warning, Tr("System.Prompt"), Tr(missing), QMessageBox::Ok);
        return;
    }
    accept();
}

void CEditMapSources::on_cancel_clicked()
{
    reject();
}
