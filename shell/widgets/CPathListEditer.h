#pragma once

#include <QDialog>

class QFrame;
class QGridLayout;
class QTableWidget;
class QToolButton;
class QPushButton;

// Edits a list of folders kept as one text, each folder followed by ";".
class CPathListEditer : public QDialog {
    Q_OBJECT
public:
    explicit CPathListEditer(QWidget* parent = nullptr);

    // One row per part between ";" (empty parts too).
    void SetPathList(const QString& text);
    // Every non-empty row followed by ";".
    QString PathList() const;
    QTableWidget* Table() const { return m_pathList; }

private slots:
    void on_m_btnPlus_clicked();
    void on_m_btnDiv_clicked();
    void on_m_btnOK_clicked();
    void on_m_btnCancle_clicked();

private:
    QGridLayout* m_layout = nullptr;
    QToolButton* m_btnPlus = nullptr;
    QToolButton* m_btnDiv = nullptr;
    QFrame* m_line = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancle = nullptr;
    QTableWidget* m_pathList = nullptr;
};
