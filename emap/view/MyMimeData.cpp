/*
 * Adds this program's own format to the list that standard drag data reports.
 */
#include "emap/view/MyMimeData.h"

MyMimeData::MyMimeData() : m_formats({QString::fromLatin1(kFormat)})
{
}

bool MyMimeData::hasFormat(const QString& mimeType) const
{
    return m_formats.contains(mimeType) || QMimeData::hasFormat(mimeType);
}

QStringList MyMimeData::formats() const
{
    return m_formats + QMimeData::formats();
}
