/*
 * Shows a tree through a filter model that sits between the view and the caller's model. Text
 * typed in the header's box goes through searchActived to patternChanged and on to the filter,
 * after which the remaining top-level rows are opened. Because the view displays the filter, the
 * indexes it hands out, rightClicked included, belong to FilterModel() and need mapToSource before
 * use on the source model.
 */
#include "shell/widgets/CMyFilterTreeView.h"
#include "core/lang/CInitLanguage.h"

#include "shell/widgets/CMyFilterProxyModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

CMyFilterTreeView::CMyFilterTreeView(QWidget* parent) : QTreeView(parent)
{
    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_searchButton = new QToolButton(this);
    m_searchButton->setFixedWidth(24);
    m_searchButton->setToolTip(CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Search")));
    m_filterModel = new CMyFilterProxyModel(this);
    // The box and the button take the place of column titles; the minimum height set below keeps
    // the box from being cut off.
    auto* layout = new QHBoxLayout(header());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_searchEdit);
    layout->addWidget(m_searchButton);
    header()->setMinimumHeight(m_searchEdit->sizeHint().height());
    // Called on the base class by name: the setModel of this class would make the filter its own
    // source.
    QTreeView::setModel(m_filterModel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_searchEdit->setStyleSheet(QStringLiteral(
        "QLineEdit{border:1px solid #CCCCCC;border-right:0px;background:qlineargradient(spread:pad, "
        "x1:0, y1:0, x2:0, y2:1, stop:0 rgba(254, 254, 254, 255), stop:0.339795 rgba(237, 237, 237, "
        "255), stop:1 rgba(255, 255, 255, 255));}"));
    m_searchButton->setStyleSheet(QStringLiteral(
        "QToolButton{border:1px solid #CCCCCC;border-left:0px;background-image:url(:/resources/images/search.png);"
        "background-position:center;background-repeat:no-repeat;}QToolButton:pressed{border-style:inset;}"));
    connect(m_searchEdit, &QLineEdit::textChanged, this, &CMyFilterTreeView::searchActived);
}

CMyFilterTreeView::~CMyFilterTreeView() = default;

void CMyFilterTreeView::setModel(QAbstractItemModel* model)
{
    m_filterModel->setSourceModel(model);
}

void CMyFilterTreeView::patternChanged(const QString& pattern)
{
    m_filterModel->SetPattern(pattern);
}

void CMyFilterTreeView::searchActived(const QString& text)
{
    patternChanged(text);
    // Runs after the filter has changed, so it opens only rows that passed. Clearing the box opens
    // the top level too.
    for (int row = 0; row < m_filterModel->rowCount(); ++row) {
        const QModelIndex index = m_filterModel->index(row, 0);
        if (!isExpanded(index))
            expand(index);
    }
}

void CMyFilterTreeView::mousePressEvent(QMouseEvent* event)
{
    // True only while the right button is the sole one down. A press on empty space goes to the
    // base class but sends no rightClicked.
    if (event->buttons() == Qt::RightButton) {
        // The menu that follows acts on the row the operator pointed at.
        const QModelIndex index = indexAt(event->position().toPoint());
        QTreeView::mousePressEvent(event);
        if (index.isValid()) {
            if (currentIndex() != index)
                setCurrentIndex(index);
            emit rightClicked(index);
        }
        return;
    }
    QTreeView::mousePressEvent(event);
}

void CMyFilterTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
}
