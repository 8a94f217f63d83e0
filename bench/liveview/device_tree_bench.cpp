// The live device tree with 1,000 devices of 16 channels each, all logged in: the time to build
// the tree (devices and channel items) and to filter it by a typed text.
//
//   device_tree_bench [--devices N] [--channels C] [--rounds R]
//
// Prints the median and the worst of R rounds for each step. Runs offscreen without a display.
#include "core/cipher/CCipherKey.h"
#include "core/hub/CRuntimeState.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "liveview/tree/CDeviceTreeWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Builds the device tree afresh in every round and times four steps on it: building, a filter that
// keeps one device, a filter that keeps every device, and clearing the filter. Before that, main
// fills the store under a temporary folder and marks each added device as logged in, and the ids
// it collects drive the building. Each step appends its milliseconds to its own list, which
// Summarise reduces to two figures for printing.
int Arg(const QStringList& args, const QString& name, int fallback)
{
    const int i = static_cast<int>(args.indexOf(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

struct Stats {
    double median = 0;
    double worst = 0;
};
// Takes the list by value, so sorting leaves the caller's order alone. The list must not be empty.
// With an even count the upper middle value is the median: of 4 rounds, the third smallest.
Stats Summarise(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const int devices = Arg(args, "--devices", 1000);
    const int channels = Arg(args, "--channels", 16);
    // At least one round runs, whatever is typed, so Summarise has a value to index.
    const int rounds = std::max(1, Arg(args, "--rounds", 5));

    QTemporaryDir root;
    QDir(root.path()).mkpath("User/admin");
    CCipherKey::Set(QByteArray::fromHex("0123456789ABCDEF"));
    CDataManager* store = CDataManager::Instance();
    store->SetProgramDir(root.filePath("bin"));
    store->SetOperator("admin", root.filePath("User"));
    CRuntimeState::Instance();
    std::vector<int> ids;
    for (int i = 0; i < devices; ++i) {
        DEVICE_INFO d{};
        // The number is padded to four digits, so i = 42 becomes "Site 0042 recorder", the name
        // the narrow filter looks for.
        CopyFixedText(d.DevName, QStringLiteral("Site %1 recorder").arg(i, 4, 10, QLatin1Char('0')).toUtf8().constData());
        CopyFixedText(d.Adress, QStringLiteral("127.%1.%2.%3").arg(i / 65536).arg((i / 256) % 256).arg(i % 256 + 1).toLatin1().constData());
        d.Port = 37777;
        d.TotalChannel = channels;
        d.DevType = DEVICE_TYPE_DVR;
        const int id = store->AddDevice(&d);
        // Devices the store did not accept are left out, so the printed count is of devices really
        // in the tree.
        if (id > 0) {
            store->SetDeviceState(id, DEVICE_STATE_LOGGED_IN);
            ids.push_back(id);
        }
    }

    std::vector<double> build, filterNarrow, filterWide, filterClear;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        auto tree = std::make_unique<CDeviceTreeWidget>();
        for (int id : ids)
            tree->slot_CreateDevChannelItem(id, channels);
        // Taken before the tree is shown, so layout and painting are not part of the build time.
        build.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        tree->resize(241, 700);
        tree->show();
        // Handles the events of the first showing outside the clock; otherwise the first filter
        // would be charged for them.
        QApplication::processEvents();

        // The operator types "0042": one device stays.
        t.restart();
        tree->SetFilterText(QStringLiteral("0042"));
        QApplication::processEvents();
        // Read after the events are processed, so work the filter posts to the event loop counts
        // too.
        filterNarrow.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        // "Site": every device stays.
        t.restart();
        tree->SetFilterText(QStringLiteral("site"));
        QApplication::processEvents();
        filterWide.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        t.restart();
        tree->SetFilterText(QString());
        QApplication::processEvents();
        filterClear.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }

    QTextStream out(stdout);
    out << ids.size() << " devices of " << channels << " channels, " << rounds << " rounds (median / worst, ms)\n";
    auto line = [&out](const char* what, const std::vector<double>& v) {
        const Stats s = Summarise(v);
        out << QString::asprintf("  %-34s %9.2f %9.2f\n", what, s.median, s.worst);
    };
    line("build the tree", build);
    line("filter \"0042\" (one device)", filterNarrow);
    line("filter \"site\" (every device)", filterWide);
    line("clear the filter", filterClear);
    out.flush();
    // Both singletons are released while the application object and the temporary folder still
    // exist.
    CDataManager::Release();
    CRuntimeState::Release();
    return 0;
}
