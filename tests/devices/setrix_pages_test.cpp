// Setrix's pages read a block through the host's get callback, show its fields, write back the
// whole block with only the edited fields changed, and say so when a page cannot be edited.
#include "platform/setrix/CSetrixWidget.h"
#include "platform/setrix/setrix.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

// A device behind the callbacks: blocks by command, a summary, and what was written.
struct FakeDevice {
    // Keyed by command alone, with no channel in the key. A write made for one channel replaces
    // the block that the next read of any channel gets.
    std::map<int, std::vector<uint8_t>> blocks;
    std::vector<int> refusedWrites;
    struct Write {
        int command, channel;
        std::vector<uint8_t> bytes;
    };
    std::vector<Write> writes;
    // The size asked for in each call of Get, the summary's included, in call order.
    std::vector<int> readSizes;
};

// Command 0 is answered from a fixed summary, the others from blocks. A command without a block,
// or a size other than the stored one, gives -1; that is how a test makes a page unreadable.
int Get(int command, int, int size, void* buffer, void* user, int)
{
    auto* device = static_cast<FakeDevice*>(user);
    device->readSizes.push_back(size);
    if (command == 0) {
        // The first number is the count of video channels; the channel box takes its upper limit
        // of 4 from it.
        const int32_t summary[6] = {4, 2, 2, 0, 0, 0};
        std::memcpy(buffer, summary, 24);
        return 0;
    }
    auto it = device->blocks.find(command);
    if (it == device->blocks.end() || static_cast<int>(it->second.size()) != size)
        return -1;
    std::memcpy(buffer, it->second.data(), it->second.size());
    return 0;
}

// A refused command leaves before anything is kept, so writes stays empty after a failed save. An
// accepted block is recorded and also becomes the stored one, so the next read of that command
// returns what was saved.
int Set(int command, int channel, void* data, void* user, int, int size)
{
    auto* device = static_cast<FakeDevice*>(user);
    for (int refused : device->refusedWrites)
        if (refused == command)
            return -1;
    const auto* bytes = static_cast<const uint8_t*>(data);
    device->writes.push_back({command, channel, std::vector<uint8_t>(bytes, bytes + size)});
    device->blocks[command] = device->writes.back().bytes;
    return 0;
}

// Hands the pages a device with a network block and nothing else. A test adds the further blocks
// it needs before it refreshes and opens their tab.
class SetrixPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Zero filled, so the strings copied in end in a zero byte. The address starts at byte 0,
        // the host name at 60 and the port, a 32-bit number, at 92.
        std::vector<uint8_t> network(108, 0);
        std::strcpy(reinterpret_cast<char*>(network.data()), "127.0.0.1");
        std::strcpy(reinterpret_cast<char*>(network.data() + 60), "dvr-one");
        const int32_t port = 37777;
        std::memcpy(network.data() + 92, &port, 4);
        network[104] = 9;  // a byte the form does not show
        m_device.blocks[22] = network;
        ASSERT_TRUE(Setrix_Init(&m_host));
        ASSERT_TRUE(Setrix_SetCallbackFunc(&Get, &Set, &m_device));
        m_pages = static_cast<setrix::CSetrixWidget*>(Setrix_Widget());
        ASSERT_NE(m_pages, nullptr);
    }
    // Object names are the untranslated text keys, so a lookup does not depend on the language.
    // Gives null when no child has that name and type.
    template <class T>
    T* Find(const char* name) const
    {
        return m_pages->findChild<T*>(QString::fromLatin1(name));
    }
    void OpenTab(const char* name)
    {
        auto* tabs = Find<QTabWidget>("SetrixTabs");
        tabs->setCurrentWidget(Find<QWidget>(name));
    }

    QWidget m_host;
    FakeDevice m_device;
    setrix::CSetrixWidget* m_pages = nullptr;
};

TEST_F(SetrixPagesTest, EditsAFieldAndWritesTheWholeBlockBack)
{
    ASSERT_TRUE(Setrix_Refresh());
    QRect area(0, 0, 500, 400);
    ASSERT_TRUE(Setrix_MoveWindow(&area, true));
    EXPECT_EQ(m_pages->size(), QSize(500, 400));
    OpenTab("Setrix.Network");
    auto* host = Find<QLineEdit>("Setrix.Host name");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->text(), "dvr-one");
    EXPECT_EQ(Find<QLineEdit>("Setrix.IP address")->text(), "127.0.0.1");
    EXPECT_EQ(Find<QSpinBox>("Setrix.Port")->value(), 37777);
    // The last read asked for the whole 108-byte block, not for single fields.
    EXPECT_EQ(m_device.readSizes.back(), 108);

    // Typed keys go in at the cursor, so without this the old name and the new one would run
    // together.
    host->clear();
    QTest::keyClicks(host, "gate-cam");
    QTest::mouseClick(Find<QPushButton>("SetrixSave"), Qt::LeftButton);
    ASSERT_EQ(m_device.writes.size(), 1u);
    const std::vector<uint8_t>& written = m_device.writes[0].bytes;
    ASSERT_EQ(written.size(), 108u);
    EXPECT_STREQ(reinterpret_cast<const char*>(written.data() + 60), "gate-cam");
    EXPECT_STREQ(reinterpret_cast<const char*>(written.data()), "127.0.0.1");
    EXPECT_EQ(written[104], 9);  // untouched by the form
    EXPECT_EQ(m_pages->StatusKey(), "Setrix.Saved");
}

TEST_F(SetrixPagesTest, CodedStreamFieldsShowTheirNamesAndKeepACodeWithoutOne)
{
    // Channel 0's main stream: H.265, a picture-size code without a name, a variable bit rate.
    std::vector<uint8_t> stream(11268, 0);
    // Copied in from byte 4, so compression 5 lies at byte 4, picture size 77 at 12 and bit rate
    // control 1 at 16. The 11268 bytes are those first 4 plus 64 times 176.
    const int32_t codes[] = {5, 0, 77, 1};
    std::memcpy(stream.data() + 4, codes, sizeof codes);
    m_device.blocks[7] = stream;
    ASSERT_TRUE(Setrix_Refresh());
    OpenTab("Setrix.Encoding");
    auto* compression = Find<QComboBox>("Setrix.Compression");
    auto* size = Find<QComboBox>("Setrix.Resolution");
    auto* rate = Find<QComboBox>("Setrix.Bit rate control");
    ASSERT_TRUE(compression && size && rate);
    // The item's data is the device's raw code, its text the name shown. Only the ending of the
    // text is compared, since a text without a translation appears as its whole key.
    EXPECT_EQ(compression->currentData().toInt(), 5);
    EXPECT_TRUE(compression->currentText().endsWith("H.265")) << compression->currentText().toStdString();
    EXPECT_EQ(size->currentText(), "77");
    EXPECT_EQ(rate->currentData().toInt(), 1);
    EXPECT_TRUE(rate->currentText().endsWith("Variable"));

    // Nothing was edited, yet Save writes the block, which shows whether the unnamed code survives
    // the way through the combo box.
    QTest::mouseClick(Find<QPushButton>("SetrixSave"), Qt::LeftButton);
    ASSERT_EQ(m_device.writes.size(), 1u);
    int32_t written[4];
    std::memcpy(written, m_device.writes[0].bytes.data() + 4, sizeof written);
    EXPECT_EQ(written[0], 5);
    EXPECT_EQ(written[2], 77) << "a code the page has no name for goes back as it came";
    EXPECT_EQ(written[3], 1);

    size->setCurrentIndex(size->findData(8));
    QTest::mouseClick(Find<QPushButton>("SetrixSave"), Qt::LeftButton);
    ASSERT_EQ(m_device.writes.size(), 2u);
    std::memcpy(written, m_device.writes[1].bytes.data() + 4, sizeof written);
    EXPECT_EQ(written[2], 8);

    // Channel 2 reports only named codes: channel 1's stray code is no longer offered.
    const int32_t secondCodes[] = {5, 0, 8, 1};
    // Entries lie 176 bytes apart after the first 4, so this fills index 1, at byte 180, which the
    // channel box counts as 2.
    std::memcpy(m_device.blocks[7].data() + 4 + 176, secondCodes, sizeof secondCodes);
    // Counted while the box still offers 77, hence one less; it has to be taken before the channel
    // changes.
    const int named = size->count() - 1;
    Find<QSpinBox>("SetrixChannel")->setValue(2);
    EXPECT_EQ(size->currentData().toInt(), 8);
    EXPECT_EQ(size->findData(77), -1) << "a code only the other channel reported";
    EXPECT_EQ(size->count(), named);
}

TEST_F(SetrixPagesTest, WhatCannotBeReadOrWrittenIsReportedAsAFailure)
{
    ASSERT_TRUE(Setrix_Refresh());
    OpenTab("Setrix.Encoding");  // the device has no such block
    EXPECT_EQ(m_pages->StatusKey(), "Setrix.This page could not be read: it cannot be edited");
    EXPECT_FALSE(Find<QPushButton>("SetrixSave")->isEnabled());
    QTest::mouseClick(Find<QPushButton>("SetrixSave"), Qt::LeftButton);
    EXPECT_TRUE(m_device.writes.empty());

    // 22 is the network block. It can still be read, so the page opens for editing and the failure
    // comes from the write.
    m_device.refusedWrites.push_back(22);
    OpenTab("Setrix.Network");
    QTest::mouseClick(Find<QPushButton>("SetrixSave"), Qt::LeftButton);
    EXPECT_EQ(m_pages->StatusKey(), "Setrix.Saving failed: the device kept its settings");

    // A text longer than its field is refused before anything is written.
    m_device.refusedWrites.clear();
    // A line edit cuts a text at its maximum length, so the limit is raised to let 40 letters
    // reach the save. The field runs from byte 60 to the port at 92, which is 32 bytes.
    Find<QLineEdit>("Setrix.Host name")->setMaxLength(100);
    Find<QLineEdit>("Setrix.Host name")->setText(QString(40, QLatin1Char('x')));
    QTest::mouseClick(Find<QPushButton>("SetrixSave"), Qt::LeftButton);
    EXPECT_EQ(m_pages->StatusKey(), "Setrix.A text is too long");
    EXPECT_TRUE(m_device.writes.empty());
}

TEST_F(SetrixPagesTest, PerChannelBlocksEditTheChosenChannelsEntry)
{
    std::vector<uint8_t> overlay(2312, 0);
    // Index 2 is the third channel: 8 + 2 * 72 + 4 = 156 is where that entry's text starts.
    std::strcpy(reinterpret_cast<char*>(overlay.data() + 8 + 2 * 72 + 4), "Yard");
    m_device.blocks[23] = overlay;
    ASSERT_TRUE(Setrix_Refresh());
    OpenTab("Setrix.Channel name");
    // The box counts channels from 1 and the device from 0, so 3 here arrives in Set as channel 2.
    Find<QSpinBox>("SetrixChannel")->setValue(3);
    auto* name = Find<QLineEdit>("Setrix.Name");
    EXPECT_EQ(name->text(), "Yard");
    EXPECT_EQ(Find<QSpinBox>("SetrixChannel")->maximum(), 4);  // the summary's video channels
    name->setText("Back yard");
    QTest::mouseClick(Find<QPushButton>("SetrixSave"), Qt::LeftButton);
    ASSERT_EQ(m_device.writes.size(), 1u);
    EXPECT_EQ(m_device.writes[0].channel, 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(m_device.writes[0].bytes.data() + 8 + 2 * 72 + 4), "Back yard");
}

TEST(SetrixLanguageTest, PagesTakeTheirTextsFromTheLanguageFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Test.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Info]\nLanguage=Test\n\n[String]\nSetrix.Refresh=Read again\nSetrix.Channel name=Names of channels\n");
    file.close();
    EXPECT_FALSE(Setrix_Language(dir.filePath("missing.ini")));
    ASSERT_TRUE(Setrix_Language(path));
    QWidget host;
    ASSERT_TRUE(Setrix_Init(&host));
    QWidget* pages = Setrix_Widget();
    EXPECT_EQ(pages->findChild<QPushButton*>("SetrixRefresh")->text(), "Read again");
    EXPECT_EQ(pages->findChild<QPushButton*>("SetrixSave")->text(), "Setrix.Save");  // untranslated key
    auto* tabs = pages->findChild<QTabWidget*>("SetrixTabs");
    // The tab is found by its object name, which stays the key while the text shown is translated.
    EXPECT_EQ(tabs->tabText(tabs->indexOf(pages->findChild<QWidget*>("Setrix.Channel name"))), "Names of channels");
    Setrix_Language(QString());
}

}  // namespace
