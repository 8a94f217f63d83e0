// A play-library source for decode-channel tests: libraries under chosen indexes (the real play
// library from the run tree, a fixture library, or none) and the factory -> index table of
// SDKInfo.xml.
#pragma once

#include "engine/decode/CPlaySdks.h"
#include "engine/play/CPlaySdk.h"

#include <QFile>
#include <QString>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TestPlaySdks final : public CPlaySdks::Source {
public:
    static QString RealLibraryPath()
    {
        const char* run = std::getenv("ORVANE_RUN_DIR");
        return QString::fromUtf8(run != nullptr ? run : "") + "/bin/SDK/libplayapi.so";
    }

    // Loads the real play library under `index`; false when it is not built.
    bool LoadReal(int index) { return Load(index, RealLibraryPath()); }
    // Loads the play library of the test fixtures called `name` (libfixture_play_<name>.so, beside
    // the run tree) under `index`; false when it is not built.
    bool LoadFixture(int index, const char* name)
    {
        const char* run = std::getenv("ORVANE_RUN_DIR");
        return Load(index, QString::fromUtf8(run != nullptr ? run : "") + "/../test_fixtures/sdk/libfixture_play_" +
                               QString::fromLatin1(name) + ".so");
    }
    void Name(int factory, int index) { m_names[factory] = index; }

    CPlaySdk* Get(int index) override
    {
        auto it = m_sdks.find(index);
        return it == m_sdks.end() ? nullptr : it->second.get();
    }
    int IndexFor(int factory) override
    {
        std::lock_guard lock(m_mutex);
        asked.push_back(factory);
        auto it = m_names.find(factory);
        return it == m_names.end() ? -1 : it->second;
    }
    std::vector<CPlaySdk*> All() override
    {
        std::vector<CPlaySdk*> all;
        for (auto& [index, sdk] : m_sdks)
            all.push_back(sdk.get());
        return all;
    }

    std::vector<int> asked;

private:
    bool Load(int index, const QString& path)
    {
        auto library = std::make_unique<CDynamicLibrary>();
        if (!QFile::exists(path) || !library->Open(path.toStdString()))
            return false;
        m_sdks[index] = std::make_unique<CPlaySdk>(index, std::move(library));
        return true;
    }

    std::mutex m_mutex;
    std::map<int, std::unique_ptr<CPlaySdk>> m_sdks;
    std::map<int, int> m_names;
};
