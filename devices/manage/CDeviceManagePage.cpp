/*
 * Sets a fixed-width section list beside a single device editor that serves all three sections.
 * Choosing a section sends its index through switchPage to the editor as the page mode. Search
 * results take another path: PostSearchResult emits a signal, and a queued connection hands it to
 * the editor in the thread it lives in.
 */
#include "devices/manage/CDeviceManagePage.h"

#include "core/lang/CInitLanguage.h"
#include "devices/manage/CDeviceAddPage.h"
#include "shell/widgets/CMyToolBox.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

CDeviceManagePage::CDeviceManagePage(QWidget* parent) : QWidget(parent)
{
    resize(766, 396);
    auto* horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    auto* option = new QFrame(this);
    option->setObjectName(QStringLiteral("option"));
    option->setFixedWidth(210);
    option->setStyleSheet(QStringLiteral(
        "#option{border-right:1px solid grey;background:qlineargradient(x1:0,y1:0,x2:0,y2:1,"
        "stop:0 white,stop:1 rgb(212,212,212));}"));
    auto* optionLayout = new QVBoxLayout(option);
    optionLayout->setObjectName(QStringLiteral("optionLayout"));
    optionLayout->setSpacing(0);
    // The right margin of 1 keeps the tool box off the frame's one-pixel border line.
    optionLayout->setContentsMargins(0, 0, 1, 0);
    horizontalLayout->addWidget(option);

    auto* widget_2 = new QWidget(this);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    auto* pageLayout = new QVBoxLayout(widget_2);
    pageLayout->setObjectName(QStringLiteral("pageLayout"));
    pageLayout->setSpacing(0);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->addWidget(widget_2, 1);

    m_toolBox = new CMyToolBox(option);
    m_toolBox->setObjectName(QStringLiteral("toolBox"));
    // The order is a contract: a section's index becomes the editor's page mode, so encoders must
    // stay 0, decoders 1 and auto-search 2. The widgets added are empty because the content is
    // shown in the editor.
    for (const char* key : {"Dev.Encoder manager", "Dev.Decoder manager", "Dev.AutoSearch"})
        m_toolBox->AddItem(CInitLanguage::Instance()->Translate(QString::fromUtf8(key)), new QWidget(m_toolBox));
    optionLayout->addWidget(m_toolBox);
    connect(m_toolBox, qOverload<int>(&CMyToolBox::currentItemChanged), this, &CDeviceManagePage::switchPage);

    // Must exist before the section is chosen below, since switchPage uses m_editor without a null
    // check.
    m_editor = new CDeviceAddPage(widget_2);
    pageLayout->addWidget(m_editor);
    m_toolBox->setCurrentItem(0);
    // Emitted in the reply pump, received in the GUI thread where the editor lives.
    connect(this, &CDeviceManagePage::sig_searchResult, m_editor, &CDeviceAddPage::slot_searchResult,
            Qt::QueuedConnection);
}

CDeviceManagePage::~CDeviceManagePage() = default;

// The emit runs in the caller's thread; with the queued connection only the two integers cross
// over.
void CDeviceManagePage::PostSearchResult(int result, int fac) { emit sig_searchResult(result, fac); }

void CDeviceManagePage::switchPage(int index) { m_editor->SetPageMode(index); }
