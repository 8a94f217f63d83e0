/*
 * Lets the user edit a semicolon-separated folder list as table rows. The caller fills the table
 * with SetPathList, runs the dialog and reads the result with PathList. The plus and minus buttons
 * change the table directly, and there is no second copy of the list, so the table is the state
 * being edited. OK and Cancel only set the dialog's result.
 */
#include "shell/widgets/CPathListEditer.h"

#include "core/lang/CInitLanguage.h"
#include "shell/widgets/CPromptService.h"

#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromUtf8(key));
}

} // namespace

CPathListEditer::CPathListEditer(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CPathListEditer"));
    resize(400, 300);
    m_layout = new QGridLayout(this);
    m_layout->setObjectName(QStringLiteral("gridLayout"));
    m_btnPlus = new QToolButton(this);
    m_btnPlus->setObjectName(QStringLiteral("m_btnPlus"));
    m_btnPlus->setIcon(QIcon(QStringLiteral(":/resources/icon/zoomin.png")));
    m_btnDiv = new QToolButton(this);
    m_btnDiv->setObjectName(QStringLiteral("m_btnDiv"));
    m_btnDiv->setIcon(QIcon(QStringLiteral(":/resources/icon/zoomout.png")));
    m_line = new QFrame(this);
    m_line->setObjectName(QStringLiteral("line"));
    m_line->setFrameShape(QFrame::VLine);
    m_line->setFrameShadow(QFrame::Sunken);
    m_btnOK = new QPushButton(Tr("Common.OK"), this);
    m_btnOK->setObjectName(QStringLiteral("m_btnOK"));
    m_btnCancle = new QPushButton(Tr("Common.Cancel"), this);
    m_btnCancle->setObjectName(QStringLiteral("m_btnCancle"));
    m_pathList = new QTableWidget(0, 1, this);
    m_pathList->setObjectName(QStringLiteral("m_pathList"));
    m_pathList->setHorizontalHeaderLabels({Tr("Common.Paths")});
    m_pathList->horizontalHeader()->setStretchLastSection(true);
    m_pathList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pathList->setSelectionBehavior(QAbstractItemView::SelectRows);

    m_layout->addWidget(m_btnPlus, 0, 0);
    m_layout->addWidget(m_btnDiv, 0, 1);
    m_layout->addWidget(m_line, 0, 2);
    // Column 3 holds no widget and takes the spare width, which pushes OK and Cancel to the right
    // edge.
    m_layout->setColumnStretch(3, 1);
    m_layout->addWidget(m_btnOK, 0, 4);
    m_layout->addWidget(m_btnCancle, 0, 5);
    m_layout->addWidget(m_pathList, 1, 0, 1, 6);

    // The slots and object names also fit Qt's on_<object>_<signal> pattern. Adding a
    // connectSlotsByName call would connect them a second time, and one click on plus would then
    // ask for two folders.
    connect(m_btnPlus, &QToolButton::clicked, this, &CPathListEditer::on_m_btnPlus_clicked);
    connect(m_btnDiv, &QToolButton::clicked, this, &CPathListEditer::on_m_btnDiv_clicked);
    connect(m_btnOK, &QPushButton::clicked, this, &CPathListEditer::on_m_btnOK_clicked);
    connect(m_btnCancle, &QPushButton::clicked, this, &CPathListEditer::on_m_btnCancle_clicked);
}

void CPathListEditer::SetPathList(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(';'));
    // Drops the rows of an earlier list but keeps the column and its header.
    m_pathList->setRowCount(0);
    // "a;b;" splits into "a", "b" and an empty part, so it gives three rows with the last one
    // blank; an empty text gives a single blank row.
    for (const QString& part : parts) {
        const int row = m_pathList->rowCount();
        m_pathList->insertRow(row);
        m_pathList->setItem(row, 0, new QTableWidgetItem(part));
    }
}

QString CPathListEditer::PathList() const
{
    QString text;
    for (int row = 0; row < m_pathList->rowCount(); ++row) {
        const QTableWidgetItem* item = m_pathList->item(row, 0);
        // A cell may have no item or an empty text; both are left out. The blank row that
        // SetPathList makes from a trailing ";" therefore vanishes here, and "a;b;" comes back as
        // "a;b;".
        if (item && !item->text().isEmpty())
            text += item->text() + QLatin1Char(';');
    }
    return text;
}

void CPathListEditer::on_m_btnPlus_clicked()
{
    const QString folder = CPromptService::Instance().ExistingDirectory(
        this, Tr("Common.Preview Directory"), QDir::currentPath());
    // An empty result means that the folder choice was cancelled, and the list stays as it is.
    if (folder.isEmpty())
        return;
    // The new folder goes above the current row. Without a current row currentRow() is -1, which
    // is raised to 0, so the folder lands at the top.
    const int row = std::max(0, m_pathList->currentRow());
    m_pathList->insertRow(row);
    m_pathList->setItem(row, 0, new QTableWidgetItem(folder));
}

void CPathListEditer::on_m_btnDiv_clicked()
{
    const int row = m_pathList->currentRow();
    // Without a current row there is nothing to remove.
    if (row >= 0)
        m_pathList->removeRow(row);
}

void CPathListEditer::on_m_btnOK_clicked()
{
    accept();
}

void CPathListEditer::on_m_btnCancle_clicked()
{
    // The table is not rolled back, so PathList still returns the edited rows after Cancel; the
    // caller has to go by the dialog's result.
    reject();
}
