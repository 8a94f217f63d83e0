/*
 * Checks how a line of key=value words becomes a DeviceSpec. One test parses a full line and
 * compares the resulting fields; the other feeds single faulty words and expects both a refusal
 * and an error that names the key.
 */
#include "tools/devsim/core/DeviceSpec.h"

#include <gtest/gtest.h>

namespace {

using devsim::DeviceKind;
using devsim::DeviceSpec;

TEST(DeviceSpec, ParsesEveryKey)
{
    DeviceSpec spec;
    std::string error;
    ASSERT_TRUE(devsim::ParseDeviceSpec(
        "name=nvr1 family=korvanet kind=nvr host=127.0.0.5 port=37777 channels=16 alarms=8 outputs=2 "
        "user=admin:secret user=guest:x model=M1 firmware=V3 serial=S9 main=1280x720 "
        "sub=320x240 fps=15 days=2",
        spec, error))
        << error;
    EXPECT_EQ(spec.name, "nvr1");
    EXPECT_EQ(spec.kind, DeviceKind::Nvr);
    EXPECT_EQ(spec.host, "127.0.0.5");
    EXPECT_EQ(spec.port, 37777);
    EXPECT_EQ(spec.channels, 16);
    EXPECT_EQ(spec.alarmInputs, 8);
    EXPECT_EQ(spec.alarmOutputs, 2);
    // A repeated user key adds an account instead of replacing the last one, and the accounts keep
    // the order of the line.
    ASSERT_EQ(spec.accounts.size(), 2u);
    EXPECT_EQ(spec.accounts[0].user, "admin");
    EXPECT_EQ(spec.accounts[0].password, "secret");
    EXPECT_EQ(spec.mainWidth, 1280);
    EXPECT_EQ(spec.subHeight, 240);
    EXPECT_EQ(spec.fps, 15);
    EXPECT_EQ(spec.recordDays, 2);
}

TEST(DeviceSpec, RefusesBadWords)
{
    // Several entries sit just past a limit, such as channels=0 and channels=65. "channels=4x"
    // shows that a number with trailing text is refused, not cut to 4.
    const char* const bad[] = {
        "channels=0",       "channels=65",   "kind=toaster", "port=70000",  "user=nopassword",
        "user=:x",          "main=100",      "main=101x100", "fps=0",       "colour=red",
        "justaword",        "alarms=33",     "days=-1",      "channels=4x",
        // Only addresses of this machine, each with one spelling.
        "host=10.0.0.1",    "host=0.0.0.0",  "host=localhost", "host=127.1", "host=127.0.0.01",
        "host=127.0.0.0",   "host=127.255.255.255", "host=::1", "host=",
    };
    for (const char* line : bad) {
        // Fresh for each word, so an error text left from an earlier word cannot satisfy the
        // search below.
        DeviceSpec spec;
        std::string error;
        EXPECT_FALSE(devsim::ParseDeviceSpec(line, spec, error)) << line;
        // The error names the word at fault.
        const std::string key = std::string(line).substr(0, std::string(line).find('='));
        // For "fps=0" the key is "fps". "justaword" has no '=', so find gives npos and substr
        // keeps the whole word.
        EXPECT_NE(error.find(key), std::string::npos) << line << ": " << error;
    }
}

}  // namespace
