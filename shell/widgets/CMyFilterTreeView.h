#pragma once

#include <QTreeView>

class CMyFilterProxyModel;
class QLineEdit;
class QToolButton;

// A device tree with a search box in place of its column header: typing filters the device
// rows (through CMyFilterProxyModel) and opens the top level.
class CMyFilterTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit CMyFilterTreeView(QWidget* parent = nullptr);
    ~CMyFilterTreeView() override;

    // The model becomes the filter's source; the view keeps showing the filter.
    void setModel(QAbstractItemModel* model) override;
    CMyFilterProxyModel* FilterModel() const { return m_filterModel; }
    QLineEdit* SearchEdit() const { return m_searchEdit; }

public slots:
    void patternChanged(const QString& pattern);
    void searchActived(const QString& text);

signals:
    // A right press on a row: the row under the cursor, made current first.
    void rightClicked(const QModelIndex& index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QLineEdit* m_searchEdit = nullptr;
    QToolButton* m_searchButton = nullptr;
    CMyFilterProxyModel* m_filterModel = nullptr;
};
