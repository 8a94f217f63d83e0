#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

// Asks for a new map picture: the picture file (chosen with Browse only), its name and its
// description. OK checks that a picture and a name were given; the editor page copies the
// file into the maps folder.
class CEditMapSources : public QDialog
{
    Q_OBJECT
public:
    explicit CEditMapSources(QWidget* parent = nullptr);

    // After an accepted dialog: the chosen file's full path, the name and the description.
    QString PicturePath() const { return m_picturePath; }
    QString Name() const { return m_name; }
    QString Description() const { return m_description; }

    QLineEdit* FilePathEdit() const { return m_filepath; }
    QLineEdit* NameEdit() const { return m_mapName; }
    QTextEdit* DescriptionEdit() const { return m_descriptionEdit; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* OkButton() const { return m_ok; }

public slots:
    void on_ok_clicked();
    void on_cancel_clicked();
    void on_browse_clicked();

private:
    void InitText();

    QString m_picturePath;
    QString m_name;
    QString m_description;
    QLabel* m_label = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_label3 = nullptr;
    QLineEdit* m_filepath = nullptr;
    QPushButton* m_browse = nullptr;
    QLineEdit* m_mapName = nullptr;
    QTextEdit* m_descriptionEdit = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
