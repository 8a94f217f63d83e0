// The decoder model of devsim: what each output shows, and its records in the Korvanet layout.
#include "tools/devsim/core/CSimDecoder.h"
#include "tools/devsim/core/CSimDevice.h"
#include "tools/devsim/korvanet/KorvanetDecoderRecords.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using devsim::CSimDecoder;
using devsim::SimDecoderOutput;
using devsim::SimTourEntry;

// The password is a distinctive text so that the status test can search for it and show that it is
// not printed.
SimTourEntry Source(const char* address, int port, int channel, bool enabled = true)
{
    SimTourEntry e;
    e.enabled = enabled;
    e.address = address;
    e.port = port;
    e.channel = channel;
    e.user = "admin";
    e.password = "pw-never-shown";
    return e;
}

TEST(SimDecoderTest, StatusSaysWhatEachOutputShows)
{
    CSimDecoder decoder;
    decoder.Reset(4);
    EXPECT_EQ(decoder.Status(), " screen=all out0=off out1=off out2=off out3=off");

    SimDecoderOutput single;
    ASSERT_TRUE(decoder.GetOutput(0, single));
    EXPECT_EQ(single.entryCount, CSimDecoder::kEntriesPerOutput);
    single.enabled = true;
    single.curEntry = 1;
    // Outside a tour only the entry picked by curEntry is shown, so the source goes into entry 1
    // to match.
    single.entries[1] = Source("127.0.1.1", 37777, 3);
    ASSERT_TRUE(decoder.SetOutput(0, single));

    // Copied from single, so entry 1 already has its source. With linkMode 1 the status lists the
    // enabled entries by index: entry 0, then entry 1. Entry 2 has a source but is disabled and
    // stays out.
    SimDecoderOutput tour = single;
    tour.linkMode = 1;
    tour.entries[0] = Source("127.0.1.2", 37777, 0);
    tour.entries[2] = Source("127.0.1.3", 554, 1, false);  // not in the tour
    ASSERT_TRUE(decoder.SetOutput(1, tour));

    SimDecoderOutput unset = single;
    unset.curEntry = 5;  // an entry without a source
    ASSERT_TRUE(decoder.SetOutput(2, unset));
    unset.curEntry = 9;  // beyond what the output offers
    ASSERT_TRUE(decoder.SetOutput(3, unset));
    // Reset(4) made outputs 0 to 3, so 4 is the first to be refused.
    EXPECT_FALSE(decoder.SetOutput(4, single));

    decoder.SetScreen({0, 4u, 2});
    EXPECT_EQ(decoder.Status(), " screen=one:2 out0=127.0.1.1:37777/ch3 out1=tour=127.0.1.2:37777/ch0,127.0.1.1:37777/ch3"
                                " out2=none out3=none");
    EXPECT_EQ(decoder.Status().find("pw-never-shown"), std::string::npos);

    // Without a Reset there are no outputs, and the status is empty rather than a lone screen
    // field.
    CSimDecoder none;
    EXPECT_EQ(none.Status(), "");
    devsim::DeviceSpec spec;
    spec.kind = devsim::DeviceKind::Decoder;
    spec.channels = 2;
    devsim::CSimDevice device(spec);
    // For a device of the decoder kind, the channel count of the spec sets the number of outputs.
    EXPECT_EQ(device.Decoder().Outputs(), 2);
    EXPECT_NE(device.Status().find(" out1=off"), std::string::npos);
}

TEST(SimDecoderTest, KorvanetRecordsCarryEveryFieldBothWays)
{
    SimDecoderOutput output;
    output.enabled = true;
    output.linkMode = 1;
    output.curEntry = 2;
    output.stayTime = 7;
    output.decodePolicy = -2;
    output.entryCount = 8;
    output.entries.assign(8, SimTourEntry{});
    output.entries[7] = Source("127.0.1.9", 8000, 31);
    output.entries[7].name = "yard";
    output.entries[7].kind = 2;
    output.entries[7].stream = 1;
    output.entries[7].preset = 12;
    output.entries[7].presetEnabled = 1;
    output.entries[7].protocol = 1;
    // Filled with a nonzero byte first, so a field that PutDecoderPart forgot to write would come
    // back as garbage and break the comparison.
    std::vector<uint8_t> part(2296, 0xEE);
    devsim::PutDecoderPart(output, part.data());
    EXPECT_EQ(devsim::ReadDecoderPart(part.data()), output);

    // Texts that fill their fields are read only up to the field's end; counts are clamped.
    std::fill(part.begin(), part.end(), 'x');
    const SimDecoderOutput garbled = devsim::ReadDecoderPart(part.data());
    EXPECT_EQ(garbled.entries[0].address.size(), 64u);
    EXPECT_EQ(garbled.entries[0].name.size(), 32u);
    // A count made of 'x' bytes is far above eight and must come back as eight, the number of
    // entries the record has room for.
    EXPECT_EQ(garbled.entryCount, 8);

    std::vector<uint8_t> screen(16, 0);
    devsim::PutScreenRecord({0, 8u, 3}, screen.data());
    EXPECT_EQ(devsim::ReadScreenRecord(screen.data()), (devsim::SimScreenDivision{0, 8u, 3}));
}

}  // namespace
