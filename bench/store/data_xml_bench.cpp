// Load and save of an operator's data.xml with 1,000 devices of 16 channels each.
#include "core/cipher/CCipherKey.h"
#include "core/store/FixedText.h"
#include "core/store/XMLDeviceInfo.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kDevices = 1000;

// Writes the file once, in a temporary directory that lives as long as the fixture.
struct Fixture {
    QTemporaryDir dir;
    QString path;

    Fixture()
    {
        // 16 digits give the 8 bytes that Set accepts. The key comes before the first device
        // because the passwords in the file are enciphered under it.
        CCipherKey::Set(QByteArray::fromHex("0123456789ABCDEF"));
        path = dir.filePath("data.xml");
        XMLDeviceInfo model;
        model.SetPath(path);
        for (int i = 0; i < kDevices; ++i) {
            DEVICE_INFO d{};
            const std::string name = "Camera " + std::to_string(i);
            const std::string address = "10." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".1";
            CopyFixedText(d.DevName, name.c_str());
            CopyFixedText(d.Adress, address.c_str());
            CopyFixedText(d.UserName, "admin");
            CopyFixedText(d.PassWord, "s3cret-password");
            d.Port = 8000;
            d.TotalChannel = 16;
            d.AlarmChannel = 4;
            d.DevType = 1;
            // Cycles through 1, 2 and 3.
            d.DevFac = 1 + i % 3;
            model.AddDevice(&d);
        }
        model.SaveFile();
    }
};

// The first caller pays for building the fixture, before its timed loop begins.
Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// Parse the file and read every device (passwords deciphered), as the store's load does.
void BM_LoadDataXml(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        // A new model for each pass, so that no pass starts with devices already loaded.
        XMLDeviceInfo model;
        model.LoadFile(f.path);
        DEVICE_INFO d{};
        int count = 0;
        // A result of 0 means d was filled; anything else ends the walk.
        for (int r = model.GetFirstDevice(&d); r == 0; r = model.GetNextDevice(&d))
            ++count;
        int next = 0;
        model.GetGlobalID(&next);
        // A load that loses devices would look fast, so a wrong count is reported as an error
        // instead of a time.
        if (count != kDevices)
            state.SkipWithError("wrong device count");
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_LoadDataXml)->Unit(benchmark::kMillisecond);

// Rewrite the whole file atomically after a change.
void BM_SaveDataXml(benchmark::State& state)
{
    Fixture& f = Shared();
    XMLDeviceInfo model;
    // Loading stays outside the loop; only the update and the save are timed.
    model.LoadFile(f.path);
    DEVICE_INFO d{};
    // Fills d with an existing device, so UpdateDevice gets a known ID and a complete record in
    // which only the channel count is set anew.
    model.GetFirstDevice(&d);
    for (auto _ : state) {
        d.TotalChannel = 16 + static_cast<int>(state.iterations() % 2);
        model.UpdateDevice(d.ID, &d);
        if (model.SaveFile() != 0)
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveDataXml)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
