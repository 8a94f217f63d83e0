// The second process of the device tests.
//   devices_test_child delete ROOT NAME   logs in as "admin" over the installation ROOT, deletes
//                                          the device NAME on the Device Management page by clicks
//                                          (answering Ok to the question), prints "deleted" and
//                                          runs on until it is killed

#include "core/cipher/CCipherKey.h"
#include "core/store/CDataManager.h"
#include "devices/manage/CDeviceAddPage.h"
#include "devices/manage/CDeviceManagePage.h"
#include "devices/manage/DevicePageRows.h"
#include "engine/router/CCommandBus.h"
#include "shell/widgets/CScriptedPrompts.h"

#include <QApplication>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 4 || std::strcmp(argv[1], "delete") != 0)
        return 2;
    QApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[2]);
    if (!CCipherKey::LoadOrCreate(root + QStringLiteral("/User/Config.ini")))
        return 3;
    CDataManager* store = CDataManager::Instance();
    store->SetProgramDir(root + QStringLiteral("/bin"));
    if (!store->SetOperator(QStringLiteral("admin"), root + QStringLiteral("/User")))
        return 4;
    store->LoadAll();  // as the login does: the device file's save thread runs from here on
    const CDataManager::DevicePtr device = store->GetDeviceByName(argv[3]);
    if (!device)
        return 5;

    CCommandBus::Install([](PROCESS_MSG&) { return 0; });
    CScriptedPrompts prompts;
    prompts.AnswerMessage(QMessageBox::Ok);
    CDeviceManagePage page;
    page.resize(1000, 700);
    page.show();
    CDeviceAddPage* editor = page.Editor();
    QTableWidget* table = editor->m_tableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->data(devicepage::kIdRole).toInt() == device->ID)
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row, 0)).center());
    }
    QTest::mouseClick(editor->m_btnDel, Qt::LeftButton);
    if (store->GetDevice(device->ID))
        return 6;
    std::printf("deleted\n");
    std::fflush(stdout);
    return QApplication::exec();
}
