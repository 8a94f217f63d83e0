/*
 * Wraps the shared device list in a proxy that accepts rows by matching their kind letter against
 * a regular expression. Creating the proxy also creates the list model if it does not exist yet.
 * Until SetKindFilter is called the pattern is empty and every row passes.
 */
#include "devices/tree/CMyDeviceFilterModel.h"

#include "devices/tree/CMyDeviceListModel.h"

#include <QRegularExpression>

#include <memory>

namespace {

std::unique_ptr<CMyDeviceFilterModel> g_instance;

}  // namespace

CMyDeviceFilterModel* CMyDeviceFilterModel::Instance()
{
    if (!g_instance)
        g_instance.reset(new CMyDeviceFilterModel);
    return g_instance.get();
}

void CMyDeviceFilterModel::Release() { g_instance.reset(); }

CMyDeviceFilterModel::CMyDeviceFilterModel()
{
    setSourceModel(CMyDeviceListModel::Instance());
    setFilterRole(TREE_ITEM_KIND_ROLE);
    setFilterKeyColumn(0);
}

CMyDeviceFilterModel::~CMyDeviceFilterModel() = default;

// Builds a character class from the flags: 3 gives "[ED]" and 7 gives "[EDC]". Bits above 4 are
// ignored.
void CMyDeviceFilterModel::SetKindFilter(int flags)
{
    QString letters;
    if (flags & 1)
        letters += QLatin1Char('E');
    if (flags & 2)
        letters += QLatin1Char('D');
    if (flags & 4)
        letters += QLatin1Char('C');
    // An empty class would be an invalid pattern; no flag shows nothing.
    setFilterRegularExpression(letters.isEmpty() ? QRegularExpression(QStringLiteral("(?!)"))
                                                 : QRegularExpression(QLatin1Char('[') + letters + QLatin1Char(']')));
}
