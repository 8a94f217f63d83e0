/*
 * Turns a drop of dragged tree nodes into itemDroped signals, one for each node the drop yields,
 * and adds no rows of its own. Drag enter and move are accepted whatever m_acceptDrops says and
 * whatever is dragged, so a refusal comes at the drop itself, as a prompt.
 */
#include "liveview/tour/CMyTreeForChTour.h"

#include "core/lang/CInitLanguage.h"
#include "shell/widgets/CPromptService.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

CMyTreeForChTour::CMyTreeForChTour(QWidget* parent) : QTreeWidget(parent) { setAcceptDrops(true); }

CMyTreeForChTour::~CMyTreeForChTour() = default;

void CMyTreeForChTour::dragEnterEvent(QDragEnterEvent* event) { event->acceptProposedAction(); }

void CMyTreeForChTour::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

void CMyTreeForChTour::dropEvent(QDropEvent* event)
{
    // Tested before the data is looked at, so while the flag is off even a foreign drop raises the
    // prompt.
    if (!m_acceptDrops) {
        CInitLanguage* lang = CInitLanguage::Instance();
        CPromptService::Instance().Message(this, QMessageBox::Warning, lang->Translate(QStringLiteral("Prompt")),
                                           lang->Translate(QStringLiteral("Tip.Please select a channel!")),
                                           QMessageBox::Ok);
        event->ignore();
        return;
    }
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasFormat(QString::fromLatin1(kTreeNodeMimeType)))
        return;
    // Only drags started in this program carry nodes (a forged drop from outside yields none).
    for (const Tree_Item_Node& node : TreeNodesFromDrop(data, event->source()))
        emit itemDroped(node);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}
