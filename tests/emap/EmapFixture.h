// A temporary maps folder with a fixture map.info and its pictures, and a data store of its own.
#pragma once

#include "tests/support/TestStore.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

// Two maps: 10001 (Hall, 400 x 300) links to 10002 (Yard, 200 x 100) and holds video channel 0
// of device 7, alarm input 0 of device 10001 (same number as a picture id), an IDEV without
// channelType and a stray element. The third picture's image tries to climb out of the folder.
inline const char* kFixtureMapInfo = R"(<EMAPDATA>
    <GlobalID id="10003"/>
    <IMGINFO>
        <IMG id="10001" name="Hall" image="hall.png" desc="ground floor"/>
        <IMG id="10002" name="Yard" image="sub/../yard.png" desc=""/>
        <IMG id="10003" name="Evil" image="../../outside.png" desc=""/>
    </IMGINFO>
    <MAPINFO>
        <SCENE id="10001">
            <IDEV id="7" channel="0" channelType="1" posx="10" posy="20"/>
            <IDEV id="10001" channel="0" channelType="0" posx="30" posy="40"/>
            <IIMG id="10002" posx="-5" posy="50" name="Yard"/>
            <IDEV id="8" channel="2" posx="60"/>
            <NOTE id="1"/>
        </SCENE>
        <SCENE id="10002">
            <IDEV id="7" channel="1" channelType="1" posx="70" posy="80"/>
        </SCENE>
        <SCENE/>
    </MAPINFO>
</EMAPDATA>
)";

class EmapFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.Open());
        m_store = m_root.Store();
        ASSERT_TRUE(QDir(m_root.path()).mkpath("User/tester/maps"));
        m_maps = m_root.filePath("User/tester/maps");
    }
    void TearDown() override
    {
        m_root.Close();
    }

    void WriteFixture(const char* text = kFixtureMapInfo)
    {
        QFile f(m_maps + "/map.info");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        WritePicture("hall.png", 400, 300);
        WritePicture("yard.png", 200, 100);
    }
    void WritePicture(const QString& name, int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(m_maps + "/" + name, "PNG"));
    }
    int StoreDevice(const char* name)
    {
        return AddTestDevice(TestDevice(name, std::string("10.0.0.") + name).Port(34567).Alarms(2).Type(0));
    }

    TestStore m_root;
    CDataManager* m_store = nullptr;
    QString m_maps;
};
