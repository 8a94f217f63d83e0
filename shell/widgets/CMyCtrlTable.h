#pragma once

#include <QFrame>
#include <QList>
#include <QMap>
#include <QStringList>

class CMyTableItem;
class CSplitter;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// A small table whose columns the operator sizes by dragging the separators of its one header
// row; every row (CMyTableItem) follows the header's widths, 6 pixels narrower in total. Rows
// are keyed by ids that are never reused until Clear.
class CMyCtrlTable : public QFrame {
    Q_OBJECT
public:
    explicit CMyCtrlTable(QWidget* parent = nullptr);
    ~CMyCtrlTable() override;

    void SetHeaderLabels(const QStringList& texts);
    int AddRow(CMyTableItem* row);
    void SetRowVisible(int id, bool visible);
    void ShowDetails(bool details);
    void Clear();
    const QMap<int, CMyTableItem*>& Rows() const { return m_rows; }
    CMyTableItem* Row(int id) const;
    static QStringList AcceptedMimeTypes();
    // The sizes the rows get for these header sizes.
    static QList<int> RowSizes(QList<int> headerSizes);

    CSplitter* HeaderSplitter() const { return m_headerSplitter; }
    int NextId() const { return m_nextId; }

public slots:
    bool remove(int id, bool& done);
    void moveSplitter(QList<int>& sizes);
    void moveSplitter(int pos, int index);

signals:
    void splitterMoved(QList<int>& sizes);

protected:
    void showEvent(QShowEvent* event) override;

    QWidget* Owner() const { return m_owner; }

private:
    void EmitHeaderSizes();

    CSplitter* m_headerSplitter = nullptr;
    QList<QLabel*> m_headerLabels;
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_rowsWidget = nullptr;
    QMap<int, CMyTableItem*> m_rows;
    QVBoxLayout* m_mainLayout = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    int m_nextId = 0;
    QWidget* m_owner = nullptr;
};
