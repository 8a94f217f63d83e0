/*
 * Shows one table row in two forms: a line of cells in a locked splitter, or a details panel with
 * a caption. Mouse events on the cells, the caption and the delete button pass through
 * eventFilter, which switches between the forms or asks for the row's removal through released.
 * The row does not delete itself; whoever handles released answers through done. Cells are made by
 * SetColumnCount, so it has to run before SetTexts for the texts to show in them.
 */
#include "shell/widgets/CMyTableItem.h"

#include "core/lang/CInitLanguage.h"
#include "shell/widgets/CMyHeaderLabel.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromUtf8(key));
}

} // namespace

CMyTableItem::CMyTableItem(QWidget* parent) : QFrame(parent)
{
    Build();
    BuildDetails();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);
}

// With this constructor the model, IP and port labels are not made, which is why SetDetails and
// Texts test m_valueModel.
CMyTableItem::CMyTableItem(QWidget* details, QWidget* parent) : QFrame(parent), m_customDetails(details)
{
    Build();
    if (m_customDetails)
        m_detailsLayout->addWidget(m_customDetails);
}

CMyTableItem::~CMyTableItem() = default;

void CMyTableItem::Build()
{
    setObjectName(QStringLiteral("item"));
    setStyleSheet(QStringLiteral("QFrame#item{border:1px solid #B0B0B0; border-radius:4px;}"));
    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(1, 1, 1, 1);
    m_mainLayout->setSpacing(0);
    m_mainLayout->setSizeConstraint(QLayout::SetMaximumSize);

    m_cellSplitter = new QSplitter(this);
    m_cellSplitter->setMinimumHeight(20);
    m_cellSplitter->setMaximumHeight(20);
    m_cellSplitter->setHandleWidth(1);
    m_cellSplitter->setChildrenCollapsible(false);
    m_cellSplitter->setStyleSheet(QStringLiteral(
        "QSplitter::handle{background-color:rgb(176, 176, 176);}QFrame#header{background:"
        "qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 rgba(249, 249, 249, 255),"
        "stop:1 rgba(221, 218, 217, 255));}"));
    m_mainLayout->addWidget(m_cellSplitter);

    m_deleteButton = new QToolButton(this);
    m_deleteButton->setText(QStringLiteral("X"));
    m_deleteButton->setFixedSize(15, 15);
    m_deleteButton->setStyleSheet(QStringLiteral("QToolButton{border:0px;}"));
    m_deleteButton->installEventFilter(this);

    m_details = new QWidget(this);
    // Hidden explicitly, so showing the row does not bring up the panel with it.
    m_details->hide();
    m_details->setObjectName(QStringLiteral("center"));
    m_details->setStyleSheet(QStringLiteral(
        "QWidget#center{background:qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, "
        "stop:0 rgba(249, 249, 249, 255),stop:1 rgba(221, 218, 217, 255));}"));
    m_detailsCaption = new QLabel(QStringLiteral("header"), m_details);
    m_detailsCaption->setMinimumHeight(20);
    m_detailsCaption->installEventFilter(this);
    m_detailsLayout = new QVBoxLayout(m_details);
    m_detailsLayout->setContentsMargins(6, 0, 6, 0);
    m_detailsLayout->setAlignment(Qt::AlignTop);
    m_detailsLayout->addWidget(m_detailsCaption);
    m_mainLayout->addWidget(m_details);
}

void CMyTableItem::BuildDetails()
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(1, 1, 1, 1);
    m_captionModel = new QLabel(Tr("Monitor.Device Model:"), m_details);
    m_captionIp = new QLabel(Tr("Monitor.IP:"), m_details);
    m_captionPort = new QLabel(Tr("Monitor.Port:"), m_details);
    m_valueModel = new QLabel(m_captionModel->text(), m_details);
    m_valueIp = new QLabel(m_captionIp->text(), m_details);
    m_valuePort = new QLabel(m_captionPort->text(), m_details);
    QLabel* captions[] = {m_captionModel, m_captionIp, m_captionPort};
    QLabel* values[] = {m_valueModel, m_valueIp, m_valuePort};
    for (int row = 0; row < 3; ++row) {
        grid->addWidget(captions[row], row, 0);
        values[row]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        grid->addWidget(values[row], row, 1);
    }
    m_detailsLayout->addLayout(grid);
}

// Deletes the old cells with their texts and starts over. AddRow calls this, so texts set earlier
// are lost from the cells, though the caption keeps its own.
void CMyTableItem::SetColumnCount(int count)
{
    qDeleteAll(m_cells);
    m_cells.clear();
    for (int i = 0; i < count; ++i) {
        auto* cell = new CMyHeaderLabel(QString(), m_cellSplitter);
        // eventFilter recognises a cell by this name, and the style sheets select on it too.
        cell->setObjectName(QStringLiteral("header"));
        cell->setStyleSheet(QStringLiteral("QFrame#header{padding:3px;}"));
        cell->installEventFilter(this);
        m_cellSplitter->addWidget(cell);
        m_cells.append(cell);
        // The cells follow the header; the operator sizes columns there only.
        if (i >= 1 && m_cellSplitter->handle(i))
            m_cellSplitter->handle(i)->setEnabled(false);
    }
}

void CMyTableItem::SetTexts(const QStringList& texts)
{
    for (int i = 0; i < m_cells.size() && i < texts.size(); ++i)
        m_cells[i]->SetText(texts[i]);
    // The caption takes the second text if there is one: for 1, Gate, Open it reads Gate. An empty
    // list leaves it as it was.
    if (texts.size() == 1)
        m_detailsCaption->setText(texts[0]);
    else if (texts.size() > 1)
        m_detailsCaption->setText(texts[1]);
}

// Values go in the order model, IP, port; a shorter list leaves the remaining labels alone and
// extra values are ignored.
void CMyTableItem::SetDetails(const QStringList& values)
{
    if (!m_valueModel)
        return;
    QLabel* labels[] = {m_valueModel, m_valueIp, m_valuePort};
    for (int i = 0; i < 3 && i < values.size(); ++i)
        labels[i]->setText(values[i]);
}

// Cell texts come first, then the three details: a 4-column row gives 7 strings, or 4 with a
// custom panel.
QStringList CMyTableItem::Texts() const
{
    QStringList texts;
    for (const CMyHeaderLabel* cell : m_cells)
        texts << cell->Text();
    if (m_valueModel)
        texts << m_valueModel->text() << m_valueIp->text() << m_valuePort->text();
    return texts;
}

void CMyTableItem::ShowDetails(bool details)
{
    m_cellSplitter->setVisible(!details);
    m_details->setVisible(details);
}

// isHidden reflects the panel's own flag, so the answer holds even while the table around it is
// not shown; isVisible would say no.
bool CMyTableItem::IsShowingDetails() const
{
    return !m_details->isHidden();
}

void CMyTableItem::SetDeleteButtonVisible(bool visible)
{
    m_deleteButton->setVisible(visible);
}

// Non-const to match the table's signal; the same list goes to the other rows, so it must not be
// altered here.
void CMyTableItem::setSizes(QList<int>& sizes)
{
    m_cellSplitter->setSizes(sizes);
}

bool CMyTableItem::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The second click of a quick pair arrives as a double click and not as a press, so both
    // count.
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (press && watched == m_detailsCaption) {
        ShowDetails(false);
    } else if (press && watched->objectName() == QLatin1String("header")) {
        ShowDetails(true);
    } else if (type == QEvent::MouseButtonRelease && watched == m_deleteButton) {
        bool done = false;
        emit released(m_id, done);
        if (done)
            return true; // the row is on its way out: the button must not see the release
    }
    return QFrame::eventFilter(watched, event);
}

void CMyTableItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The 15-pixel button ends 5 pixels short of the right edge: at width 300 it starts at 280. It
    // is in no layout and overlaps the cells, so it is placed and raised here.
    m_deleteButton->move(width() - 20, 5);
    m_deleteButton->raise();
}

void CMyTableItem::showEvent(QShowEvent*)
{
    // The custom widget may have been moved to another layout since; it is put back when the row
    // shows.
    if (m_customDetails) {
        m_customDetails->setVisible(true);
        if (m_detailsLayout->indexOf(m_customDetails) < 0)
            m_detailsLayout->addWidget(m_customDetails);
    }
}
