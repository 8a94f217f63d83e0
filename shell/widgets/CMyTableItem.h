#pragma once

#include <QFrame>
#include <QList>
#include <QStringList>

class CMyHeaderLabel;
class QLabel;
class QSplitter;
class QToolButton;
class QVBoxLayout;

// One row of CMyCtrlTable: a framed box with a row of cells that takes the header's column
// widths, an "X" that asks the table to delete the row, and a details area that replaces the
// cells when a cell is clicked (its caption brings the cells back).
class CMyTableItem : public QFrame {
    Q_OBJECT
public:
    explicit CMyTableItem(QWidget* parent = nullptr);
    // A row whose details area holds the given widget instead of the default grid.
    CMyTableItem(QWidget* details, QWidget* parent);
    ~CMyTableItem() override;

    virtual void BuildDetails();
    void SetColumnCount(int count);
    void SetTexts(const QStringList& texts);
    void SetDetails(const QStringList& values);
    QStringList Texts() const;
    void ShowDetails(bool details);
    bool IsShowingDetails() const;
    void SetDeleteButtonVisible(bool visible);

    int Id() const { return m_id; }
    void SetId(int id) { m_id = id; }
    QSplitter* CellSplitter() const { return m_cellSplitter; }
    const QList<CMyHeaderLabel*>& Cells() const { return m_cells; }
    QLabel* DetailsCaption() const { return m_detailsCaption; }
    QToolButton* DeleteButton() const { return m_deleteButton; }

public slots:
    void setSizes(QList<int>& sizes);
    void deleteSelf() {}

signals:
    // Asks for the row to be removed; a receiver that removed it sets done.
    void released(int id, bool& done);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Build();

    QSplitter* m_cellSplitter = nullptr;
    QList<CMyHeaderLabel*> m_cells;
    QWidget* m_details = nullptr;
    QLabel* m_detailsCaption = nullptr;
    QLabel* m_captionModel = nullptr;
    QLabel* m_captionIp = nullptr;
    QLabel* m_captionPort = nullptr;
    QLabel* m_valueModel = nullptr;
    QLabel* m_valueIp = nullptr;
    QLabel* m_valuePort = nullptr;
    QWidget* m_customDetails = nullptr;
    QVBoxLayout* m_mainLayout = nullptr;
    QVBoxLayout* m_detailsLayout = nullptr;
    QToolButton* m_deleteButton = nullptr;
    int m_id = -1;
};
