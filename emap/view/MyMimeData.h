#pragma once

#include <QMimeData>
#include <QStringList>

// Drag data that carries one object of this program under the format "mydata". The object is
// only an address: the drop side must check who started the drag (the drop event's source)
// and that the object belongs to it before using it; the data does not own it.
class MyMimeData : public QMimeData
{
    Q_OBJECT
public:
    static constexpr const char* kFormat = "mydata";

    MyMimeData();

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;

    void SetItem(void* item) { m_item = item; }
    void* GetItem() const { return m_item; }

private:
    void* m_item = nullptr;
    QStringList m_formats;
};
