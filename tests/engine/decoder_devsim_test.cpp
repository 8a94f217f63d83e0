// A decoder end to end: the configuration module's decoder commands (266, 268-272) through the
// run tree's Qarnsdk to a devsim decoder, which then shows on its outputs what was sent.
#include "DevsimFixture.h"

#if defined(ORVANE_ENGINE_E2E)

#include "core/util/CIdRegistry.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Sends decoder commands as request messages and checks each twice: in the reply, and in the state
// of the simulated decoder that should have changed. Settings of an output travel in a raw byte
// page that is registered under an id, because a message carries only integers. The fixture adds a
// camera and a decoder; the decoder must be logged in before its commands work. In a page, output
// n starts at 4 + n * kBlock, so output 1 starts at 6716.
constexpr size_t kBlock = 6712;

class DecoderDevsimTest : public DevsimFixture {
protected:
    void SetUp() override
    {
        DevsimFixture::SetUp();
        // The link command names this camera only by id, so the password stored here is what must
        // turn up in the decoder later.
        m_camera = AddDevice("dvr1", "camera-secret");
        m_id = AddDecoder("dec1", "127.0.0.2");
        m_decoder = m_simulator->Device("dec1");
        ASSERT_GT(m_id, 0);
    }

    // A request with a registered buffer (the handle's part in the program).
    int Output(int command, int output, std::vector<uint8_t>& buffer)
    {
        // The id stays registered until Send has returned, since the page is read or filled while
        // the request is handled. Releasing it earlier would leave the command without its buffer.
        const uint32_t registry = CIdRegistry::Instance().RegisterBuffer(buffer.data(), buffer.size());
        PROCESS_MSG m = PROCESS_MSG::Make(command, MSG_KIND_REQUEST);
        m.Set(MsgDecoderOutput::DecoderId, m_id);
        m.Set(MsgDecoderOutput::OutputChannel, output);
        m.Set(MsgDecoderOutput::BufferId, static_cast<int32_t>(registry));
        const auto reply = Send(m);
        CIdRegistry::Instance().Release(registry);
        // -100 stands for no reply at all, which keeps it apart from the -1 of a refused command.
        return reply ? reply->reply.result : -100;
    }
    // Reading the division needs only the decoder's id, so mode and window have defaults. The
    // optional is empty when no reply came.
    std::optional<CTestShell::Reply> Division(int command, int mode = 0, int window = 0)
    {
        PROCESS_MSG m = PROCESS_MSG::Make(command, MSG_KIND_REQUEST);
        m.Set(MsgDecoderDivision::DecoderId, m_id);
        m.Set(MsgDecoderDivision::Mode, mode);
        m.Set(MsgDecoderDivision::Window, window);
        return Send(m);
    }
    // Copies the bytes instead of casting the pointer, so any offset works without alignment or
    // aliasing trouble. The caller must keep at + 4 within the page.
    static int32_t Int(const std::vector<uint8_t>& b, size_t at)
    {
        int32_t v;
        std::memcpy(&v, b.data() + at, sizeof v);
        return v;
    }
    static void PutInt(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, sizeof v); }
    // Copies the closing zero too and checks no length: the text with its zero must fit before the
    // next field, for example 32 bytes between e + 4 and e + 36.
    static void PutText(std::vector<uint8_t>& b, size_t at, const char* text)
    {
        std::memcpy(b.data() + at, text, std::strlen(text) + 1);
    }
    // Reads up to the first zero byte, so the field has to be terminated; the pages in the tests
    // start zero-filled.
    static std::string Text(const std::vector<uint8_t>& b, size_t at)
    {
        return std::string(reinterpret_cast<const char*>(b.data() + at));
    }

    std::shared_ptr<devsim::CSimDevice> m_decoder;
    int m_camera = 0;
    int m_id = 0;
};

TEST_F(DecoderDevsimTest, OutputsAreReadWrittenAndLinkedAndTheDecoderShowsThem)
{
    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, m_id)->reply.result, 0);
    const auto stored = m_store->GetDevice(m_id);
    EXPECT_EQ(stored->DevType, DEVICE_TYPE_DECODER);
    EXPECT_EQ(stored->DigitChannel, 4) << "a decoder's digital channels are its outputs";
    EXPECT_EQ(stored->TotalChannel, 4);
    EXPECT_EQ(Request(CMD_REFRESH_CHANNEL_NAMES, m_id)->reply.result, 0);

    // A fresh decoder: outputs off, each offering 8 entries.
    std::vector<uint8_t> page(DECODER_OUTPUT_RECORD_SIZE, 0);
    // Output commands give 1 on success, whereas setting the division below gives 0.
    ASSERT_EQ(Output(CMD_DEC_GET_OUTPUT, 1, page), 1);
    const size_t b1 = 4 + kBlock;
    EXPECT_EQ(Int(page, b1 + 52), 8);
    EXPECT_EQ(Int(page, b1 + 0), 0);
    EXPECT_EQ(m_decoder->Decoder().Shows(1), "off");

    // Output 1 shows channel 2 of the camera.
    PutInt(page, b1 + 0, 1);
    PutInt(page, b1 + 8, 0);
    PutInt(page, b1 + 16, 0);
    // The first source entry of output 1 begins 56 bytes into its block, at 6772. The page just
    // read is changed in place, so fields not set here go back as the decoder sent them.
    const size_t e = b1 + 56;
    PutInt(page, e + 0, 1);
    PutText(page, e + 4, "gate");
    PutText(page, e + 36, "127.0.0.1");
    PutInt(page, e + 100, m_port);
    PutText(page, e + 104, "admin");
    PutText(page, e + 136, "camera-secret");
    PutInt(page, e + 172, 2);
    PutInt(page, e + 176, 1);
    ASSERT_EQ(Output(CMD_DEC_SET_OUTPUT, 1, page), 1);
    const std::string source = "127.0.0.1:" + std::to_string(m_port);
    EXPECT_EQ(m_decoder->Decoder().Shows(1), source + "/ch2");
    const std::string status = m_decoder->Status();
    EXPECT_NE(status.find(" out1=" + source + "/ch2"), std::string::npos) << status;
    EXPECT_EQ(status.find("camera-secret"), std::string::npos) << "status never shows a source's password";

    // Read back into a clean page: what the decoder holds.
    std::vector<uint8_t> back(DECODER_OUTPUT_RECORD_SIZE, 0);
    // Starting from zeros makes sure that the values compared below come from the decoder and not
    // from the page that was sent.
    ASSERT_EQ(Output(CMD_DEC_GET_OUTPUT, 1, back), 1);
    EXPECT_EQ(Int(back, b1 + 0), 1);
    EXPECT_EQ(Text(back, e + 4), "gate");
    EXPECT_EQ(Text(back, e + 36), "127.0.0.1");
    EXPECT_EQ(Int(back, e + 100), m_port);
    EXPECT_EQ(Text(back, e + 136), "camera-secret");
    EXPECT_EQ(Int(back, e + 172), 2);
    EXPECT_EQ(Int(back, e + 176), 1);
    // A filled block would show 8 entries here, as output 1 did, so the 0 proves that output 0 was
    // left alone.
    EXPECT_EQ(Int(back, 4 + 0 * kBlock + 52), 0) << "a one-output read fills only that output";

    // 270 puts the camera's channel 3 on output 0 alone.
    PROCESS_MSG link = PROCESS_MSG::Make(CMD_DEC_LINK_CAMERA, MSG_KIND_REQUEST);
    link.Set(MsgDecoderLink::DecoderId, m_id);
    link.Set(MsgDecoderLink::OutputChannel, 0);
    link.Set(MsgDecoderLink::CameraDeviceId, m_camera);
    link.Set(MsgDecoderLink::CameraChannel, 3);
    ASSERT_EQ(Send(link)->reply.result, 1);
    EXPECT_EQ(m_decoder->Decoder().Shows(0), source + "/ch3");
    devsim::SimDecoderOutput out0;
    ASSERT_TRUE(m_decoder->Decoder().GetOutput(0, out0));
    // The request held only the camera's id and channel, so the password must have been looked up
    // from the stored device on the way.
    EXPECT_EQ(out0.entries[0].password, "camera-secret") << "the account goes to the decoder";
    EXPECT_EQ(m_decoder->Decoder().Shows(1), source + "/ch2") << "other outputs are untouched";

    // Screen division: all outputs at first, then output 2 alone, and back.
    auto division = Division(CMD_DEC_GET_DIVISION);
    ASSERT_EQ(division->reply.result, 1);
    // Window in this reply works as a flag: nonzero while all outputs are shown, 0 while one is.
    // It does not give the number of that output.
    EXPECT_NE(division->reply.Get(MsgDecoderDivision::Window), 0);
    // The request's mode 1 arrives at the decoder as mode 0 with window 2, so the two numberings
    // differ and must not be mixed.
    ASSERT_EQ(Division(CMD_DEC_SET_DIVISION, 1, 2)->reply.result, 0);
    EXPECT_EQ(m_decoder->Decoder().Screen().mode, 0);
    EXPECT_EQ(m_decoder->Decoder().Screen().window, 2);
    EXPECT_NE(m_decoder->Status().find(" screen=one:2"), std::string::npos);
    division = Division(CMD_DEC_GET_DIVISION);
    ASSERT_EQ(division->reply.result, 1);
    EXPECT_EQ(division->reply.Get(MsgDecoderDivision::Window), 0);
    ASSERT_EQ(Division(CMD_DEC_SET_DIVISION, 4, 0)->reply.result, 0);
    // One bit for each of the four outputs: 0xF is outputs 0 to 3.
    EXPECT_EQ(m_decoder->Decoder().Screen().mask, 0xFu);
    EXPECT_NE(m_decoder->Status().find(" screen=all"), std::string::npos);

    // Outputs the decoder does not have, and a window it cannot show alone.
    EXPECT_EQ(Output(CMD_DEC_GET_OUTPUT, 5, back), -1);
    EXPECT_EQ(Division(CMD_DEC_SET_DIVISION, 1, 6)->reply.result, -1);
}

// No login is sent here. The -1 shows that the commands were answered and refused, and the output
// still being off shows that the write did not get through.
TEST_F(DecoderDevsimTest, CommandsNeedALoggedInDecoder)
{
    std::vector<uint8_t> page(DECODER_OUTPUT_RECORD_SIZE, 0);
    EXPECT_EQ(Output(CMD_DEC_GET_OUTPUT, 0, page), -1);
    EXPECT_EQ(Output(CMD_DEC_SET_OUTPUT, 0, page), -1);
    EXPECT_EQ(Division(CMD_DEC_GET_DIVISION)->reply.result, -1);
    EXPECT_EQ(m_decoder->Decoder().Shows(0), "off");
}

}  // namespace

#endif
