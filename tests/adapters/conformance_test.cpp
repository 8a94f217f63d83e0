// The adapter contract as every adapter library must keep it, run against a devsim device of the
// adapter's family. Parametrised by adapter: a new adapter adds itself to AdapterList.cpp.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "ConformanceFixture.h"

namespace {

using namespace conformance;

// Collects what one live stream delivers. The callback and the test share it across threads, so
// the two flags are atomic, while `first` is written inside `blocks.Add` and read by the test
// under `blocks.Mutex()`.
struct StreamSink {
    CEventLog blocks;
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};
    std::vector<uint8_t> first;
};

// Only the first block is kept, since the test looks at how a stream begins. A block that comes
// after `stopped` is set is counted in `afterStop` and still added to `blocks`, so a late delivery
// shows up in both counts.
void OnRealData(int32_t, int32_t, char* data, int32_t length, void* user)
{
    auto* sink = static_cast<StreamSink*>(user);
    if (sink->stopped) {
        ++sink->afterStop;
    }
    sink->blocks.Add([&] {
        if (sink->first.empty()) {
            sink->first.assign(data, data + length);
        }
    });
}

// Holds the latest message only: each delivery overwrites the one before, and `events` tells how
// many came. The start value -1 for `type` shows that no message has filled it yet.
struct MessageSink {
    CEventLog events;
    int32_t login = 0;
    int32_t type = -1;
    std::vector<uint8_t> states;
};

void OnMessage(int32_t login, int32_t type, char* data, int32_t length, void* user)
{
    auto* sink = static_cast<MessageSink*>(user);
    sink->events.Add([&] {
        sink->login = login;
        sink->type = type;
        // Copies the bytes, so the test can examine them after the callback has returned.
        sink->states.assign(data, data + length);
    });
}

// Shares MessageSink with OnMessage but fills `login` alone; `type` and `states` keep their start
// values.
void OnDisconnect(int32_t login, intptr_t, intptr_t, void* user)
{
    auto* sink = static_cast<MessageSink*>(user);
    sink->events.Add([&] { sink->login = login; });
}

// Has the same signature as OnMessage and is registered for kinds that must stay silent, so a
// single call is enough to fail the test.
void OnWrongKind(int32_t, int32_t, char*, int32_t, void* user)
{
    static_cast<CEventLog*>(user)->Add();
}

struct TalkSink {
    CEventLog blocks;
};

void OnTalk(int32_t, char*, int32_t, uint8_t, void* user)
{
    static_cast<TalkSink*>(user)->blocks.Add();
}

TEST_P(AdapterConformance, LoginReportsTheDeviceAndKeepsWhatItDoesNotReport)
{
    LOGIN_RESULT_INFO info{};
    // Marker values that a zeroed record would not hold. They must survive the login, which shows
    // that the adapter fills in single fields and does not clear or overwrite the whole record.
    info.capabilityByte = 0xAB;
    info.svacCapable = 0xCD;
    const int32_t login = Login("right", &info);
    ASSERT_NE(login, 0);
    EXPECT_EQ(info.channelCount, 4);
    EXPECT_EQ(info.alarmInCount, 2);
    EXPECT_EQ(info.deviceType, GetParam().deviceType);
    EXPECT_EQ(info.capabilityByte, 0xAB);
    EXPECT_EQ(info.svacCapable, 0xCD);
    // Not every adapter keeps a session open on the device between calls, so the count is checked
    // only for those that declare it.
    if (GetParam().loginKeepsSession) {
        EXPECT_EQ(Device().SessionCount(), 1);
    }
    EXPECT_TRUE(m_lib.Qarn_Logout(login));

    // A second login gets a handle of its own.
    const int32_t again = Login();
    EXPECT_NE(again, 0);
    EXPECT_NE(again, login);
}

TEST_P(AdapterConformance, FailedLoginsGiveZeroAndLeaveTheRecordAlone)
{
    // A port on which nothing listens: bind one, note it, close it.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // `sin_port` is still 0 here, so the system picks a free port; getsockname then tells which
    // one. Once the socket is closed, a connection to that port finds no listener.
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    const int closedPort = ntohs(address.sin_port);
    ::close(probe);

    // Each row fails for a different reason: refused credentials, a refused connection, an address
    // from the range reserved for documentation, and a host name where a numeric address is
    // expected.
    struct Case {
        const char* what;
        const char* address;
        int port;
        const char* password;
    } cases[] = {
        {"wrong password", "127.0.0.1", m_port, "wrong"},
        {"empty password", "127.0.0.1", m_port, ""},
        {"nothing listens", "127.0.0.1", closedPort, "right"},
        {"not loopback", "192.0.2.1", m_port, "right"},
        {"not an address", "dvr.example", m_port, "right"},
    };
    for (const Case& c : cases) {
        LOGIN_RESULT_INFO info{};
        // Values the device would not report (it has 4 channels), so any write to the record
        // during a failed login is noticed.
        info.channelCount = 77;
        info.deviceType = 9;
        EXPECT_EQ(m_lib.Qarn_LoginDevice(c.address, c.port, "admin", c.password, &info, 0), 0) << c.what;
        EXPECT_EQ(info.channelCount, 77) << c.what;
        EXPECT_EQ(info.deviceType, 9) << c.what;
    }
    // Checked once after all cases: none of the failed attempts may leave a session behind on the
    // device.
    EXPECT_EQ(Device().SessionCount(), 0);
}

TEST_P(AdapterConformance, LiveDataArrivesAndStopsWithStop)
{
    const int32_t login = Login();
    ASSERT_NE(login, 0);
    StreamSink main;
    StreamSink sub;
    const int32_t mainHandle = m_lib.Qarn_StartRealPlay(login, 1, REAL_STREAM_MAIN, 0, &OnRealData, &main);
    const int32_t subHandle = m_lib.Qarn_StartRealPlay(login, 2, REAL_STREAM_SUB, 0, &OnRealData, &sub);
    ASSERT_NE(mainHandle, 0);
    ASSERT_NE(subHandle, 0);
    EXPECT_NE(mainHandle, subHandle);
    // Waiting for several blocks shows a running stream and not just a single first delivery. It
    // also guarantees that `first` is filled before it is examined below.
    ASSERT_TRUE(main.blocks.WaitFor(3));
    ASSERT_TRUE(sub.blocks.WaitFor(1));

    EXPECT_TRUE(m_lib.Qarn_StopRealPlay(mainHandle, login, 1));
    // Set only after the stop call has returned: blocks delivered while that call is still running
    // are allowed, later ones are not. The count is taken after this for the same reason.
    main.stopped = true;
    const int mainCount = main.blocks.Count();
    // Two more sub blocks, for example from 4 to 6, also give the main stream time in which a
    // wrongly continued delivery would be seen.
    ASSERT_TRUE(sub.blocks.WaitFor(sub.blocks.Count() + 2));  // the other stream goes on
    EXPECT_EQ(main.blocks.Count(), mainCount);
    EXPECT_EQ(main.afterStop, 0);
    EXPECT_TRUE(m_lib.Qarn_StopRealPlay(subHandle, login, 2));
    sub.stopped = true;
    EXPECT_FALSE(m_lib.Qarn_StopRealPlay(mainHandle, login, 1));  // already stopped

    // Streams reach the engine in frame-header framing, starting with a key frame.
    std::lock_guard lock(main.blocks.Mutex());
    // Must be an ASSERT: the comparison below reads from the block, and a short or empty one would
    // be read past its end.
    ASSERT_GE(main.first.size(), 16u);
    const uint8_t keyStart[] = {0, 0, 1, 0xFD};
    EXPECT_EQ(std::memcmp(main.first.data(), keyStart, 4), 0);
    std::lock_guard subLock(sub.blocks.Mutex());
    ASSERT_GE(sub.first.size(), 16u);
    // Byte 6 has to be 352 / 8 = 44, which shows that the second handle delivered the sub stream
    // it asked for.
    EXPECT_EQ(sub.first[6], 352 / 8);
}

TEST_P(AdapterConformance, HandlesAreZeroOnFailure)
{
    StreamSink sink;
    EXPECT_EQ(m_lib.Qarn_StartRealPlay(0, 0, REAL_STREAM_MAIN, 0, &OnRealData, &sink), 0);
    // A login handle that was never given out must be refused just like 0.
    EXPECT_EQ(m_lib.Qarn_StartRealPlay(12345, 0, REAL_STREAM_MAIN, 0, &OnRealData, &sink), 0);
    const int32_t login = Login();
    ASSERT_NE(login, 0);
    // The device has 4 channels, numbered from 0, so 4 is the first one past the end and -1 lies
    // just before the start.
    EXPECT_EQ(m_lib.Qarn_StartRealPlay(login, 4, REAL_STREAM_MAIN, 0, &OnRealData, &sink), 0);
    EXPECT_EQ(m_lib.Qarn_StartRealPlay(login, -1, REAL_STREAM_MAIN, 0, &OnRealData, &sink), 0);
    TalkSink talk;
    EXPECT_EQ(m_lib.Qarn_StartTalk(0, nullptr, &OnTalk, &talk), 0);
    EXPECT_FALSE(m_lib.Qarn_StopRealPlay(98765, 0, 0));
    // The login is valid, but no stream was started on it, so there is nothing to ask a key frame
    // of.
    EXPECT_FALSE(m_lib.Qarn_MakeKeyFrame(login, 0, 0));
    // A refused start must not have kept the callback either.
    EXPECT_EQ(sink.blocks.Count(), 0);
}

// Follows one search through two logs: `entered` counts when the callback begins, `calls` when it
// has stored its result. Between them the callback waits at the gate, which is open unless a test
// closes it before starting the search. The start value -2 differs from a result count and from
// the refusal value -1.
struct QuerySink {
    CEventLog entered;
    CEventLog calls;
    std::mutex gateMutex;
    std::condition_variable gate;
    bool open = true;
    int32_t count = -2;
    std::vector<RECORD_FILE_INFO> items;
    std::function<void()> then;  // run from the callback after the result was taken
};

void OnQuery(RECORD_FILE_INFO* items, int32_t count, void* user)
{
    auto* sink = static_cast<QuerySink*>(user);
    const std::function<void()> then = sink->then;  // the sink may be gone once the call counts
    sink->entered.Add();
    {
        // A closed gate holds the callback until the test opens it.
        std::unique_lock lock(sink->gateMutex);
        // Returns at once when `open` is true. The time limit lets the adapter's thread go on if a
        // test leaves early, so the failure is reported instead of a hang.
        sink->gate.wait_for(lock, kPatience, [&] { return sink->open; });
    }
    sink->calls.Add([&] {
        sink->count = count;
        // The array is read only for a positive count; with 0 or -1 the pointer is not touched and
        // `items` stays empty.
        if (count > 0) {
            sink->items.assign(items, items + count);
        }
    });
    // Runs after the call was counted and without any of the sink's locks, so a search started
    // from here can deliver its own result freely.
    if (then) {
        then();
    }
}

// Holds the device's answers to record searches until Open(); never longer than kPatience.
class SearchAnswerGate {
public:
    // From construction on, each answer to a record search waits in this hook. The hook captures
    // `this`, so the gate must be destroyed before the device.
    explicit SearchAnswerGate(devsim::CSimDevice& device) : m_device(device)
    {
        m_device.SetRecordSearchAnswerHold([this] {
            std::unique_lock lock(m_mutex);
            m_changed.wait_for(lock, kPatience, [this] { return m_open; });
        });
    }
    ~SearchAnswerGate()
    {
        // Opening comes first, so an answer still waiting is let go before the hook is replaced by
        // an empty one. Leaving the scope is therefore enough to release the device.
        Open();
        m_device.SetRecordSearchAnswerHold({});
    }
    void Open()
    {
        {
            std::lock_guard lock(m_mutex);
            // Never set back to false: once open, the gate lets later answers through without
            // waiting. It is changed under the mutex so that a waiter cannot miss the change
            // between its check and its sleep.
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    devsim::CSimDevice& m_device;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// A search of every record of channel 1 in the device's last six hours.
RECORD_QUERY_PARAM LastHoursOfChannelOne(int32_t login, std::time_t now)
{
    RECORD_QUERY_PARAM cond{};
    cond.loginHandle = login;
    cond.deviceId = 42;
    cond.channel = 1;
    // Measured from the device's clock passed in as `now`, not from the host's, since the records
    // are stamped by the device. Six hours are 21600 seconds.
    cond.beginTime = static_cast<int32_t>(now - 6 * 3600);
    cond.endTime = static_cast<int32_t>(now);
    cond.recordType = RECORD_TYPE_ALL;
    cond.limit = 100;
    return cond;
}

TEST_P(AdapterConformance, SecondQueryWhileOneRunsIsRefused)
{
    if (!GetParam().searchesRecords) {
        GTEST_SKIP() << "this adapter does not search records";
    }
    const int32_t login = Login();
    ASSERT_NE(login, 0);
    const std::time_t now = Device().Now();
    RECORD_QUERY_PARAM cond = LastHoursOfChannelOne(login, now);

    QuerySink first;
    QuerySink second;
    {
        // The device holds its answer, so the first search is still running.
        SearchAnswerGate answer(Device());
        ASSERT_EQ(m_lib.Qarn_QueryRecrodFile(&cond, &OnQuery, &first), 0);
        // Had the adapter kept the pointer, the first search could run on channel 99 and the check
        // for channel 1 in its items would fail.
        cond.channel = 99;  // the adapter copied the condition: this change must not matter
        EXPECT_EQ(m_lib.Qarn_QueryRecrodFile(&cond, &OnQuery, &second), -1);
    }
    ASSERT_TRUE(first.calls.WaitFor(1));
    {
        std::lock_guard lock(first.calls.Mutex());
        EXPECT_GE(first.count, 5);
        for (const auto& item : first.items) {
            EXPECT_EQ(item.deviceId, 42);
            EXPECT_EQ(item.channel, 1);
            EXPECT_EQ(item.picture, 0);
            EXPECT_LT(item.beginTime, item.endTime);
            EXPECT_NE(item.filePath[0], '\0');
        }
    }

    // Once the first search's result has come, a new one is accepted at once; nothing found is
    // 0, not -1.
    QuerySink third;
    // Back to a channel that exists, with a range from one to two days ahead of the device's
    // clock, where no record can lie. That makes it a valid search with an empty result.
    cond.channel = 1;
    cond.beginTime = static_cast<int32_t>(now + 24 * 3600);
    cond.endTime = static_cast<int32_t>(now + 48 * 3600);
    ASSERT_EQ(m_lib.Qarn_QueryRecrodFile(&cond, &OnQuery, &third), 0);
    ASSERT_TRUE(third.calls.WaitFor(1));
    EXPECT_EQ(third.count, 0);
    // A refused search must not call back at all, not even to report its failure.
    EXPECT_EQ(second.calls.Count(), 0);
    EXPECT_EQ(first.calls.Count(), 1);
}

// A caller that searches channel after channel starts the next search when a result comes:
// from another thread while the result's callback is still running, or from the callback.
TEST_P(AdapterConformance, NextQueryIsAcceptedAsSoonAsTheResultArrives)
{
    if (!GetParam().searchesRecords) {
        GTEST_SKIP() << "this adapter does not search records";
    }
    const int32_t login = Login();
    ASSERT_NE(login, 0);
    const RECORD_QUERY_PARAM cond = LastHoursOfChannelOne(login, Device().Now());

    QuerySink first;
    QuerySink second;
    QuerySink third;
    // Closed before the search starts, so the callback is sure to stop at the gate and no lock is
    // needed yet.
    first.open = false;
    int32_t fromCallback = -2;
    RECORD_QUERY_PARAM thirdCond = cond;
    thirdCond.channel = 2;
    // Also set before its search starts, because OnQuery copies `then` as soon as it is entered.
    second.then = [&] { fromCallback = m_lib.Qarn_QueryRecrodFile(&thirdCond, &OnQuery, &third); };

    ASSERT_EQ(m_lib.Qarn_QueryRecrodFile(&cond, &OnQuery, &first), 0);
    // `entered` and not `calls`: the callback is now held at the gate, so the next search begins
    // while it is still running.
    ASSERT_TRUE(first.entered.WaitFor(1));
    // The first result's callback still runs: its search is over.
    EXPECT_EQ(m_lib.Qarn_QueryRecrodFile(&cond, &OnQuery, &second), 0);
    {
        std::lock_guard lock(first.gateMutex);
        first.open = true;
    }
    first.gate.notify_all();
    ASSERT_TRUE(second.calls.WaitFor(1));
    ASSERT_TRUE(third.calls.WaitFor(1));
    EXPECT_EQ(fromCallback, 0) << "a search started from a result callback is refused";
    EXPECT_EQ(first.calls.Count(), 1);
    EXPECT_EQ(second.calls.Count(), 1);
    EXPECT_EQ(third.calls.Count(), 1);
    std::lock_guard lock(third.calls.Mutex());
    EXPECT_GE(first.count, 5);
    // Both searches used the same condition, so a result that was cut short or mixed up with the
    // other would give a different count.
    EXPECT_EQ(second.count, first.count);
    ASSERT_GE(third.count, 1);
    EXPECT_EQ(third.items.front().channel, 2);
}

TEST_P(AdapterConformance, MessageCallbacksByKind)
{
    if (!GetParam().reportsAlarms) {
        GTEST_SKIP() << "this adapter reports no device messages";
    }
    MessageSink messages;
    MessageSink lost;
    CEventLog wrongKind;
    m_lib.Qarn_SetMessageCallback(CALLBACK_DEV_MESSAGE, reinterpret_cast<void*>(&OnMessage), &messages);
    m_lib.Qarn_SetMessageCallback(CALLBACK_DISCONNECT, reinterpret_cast<void*>(&OnDisconnect), &lost);
    // Kinds 1 and 2 are accepted here but must never be called, neither for the alarms nor for the
    // lost connection.
    m_lib.Qarn_SetMessageCallback(1, reinterpret_cast<void*>(&OnWrongKind), &wrongKind);
    m_lib.Qarn_SetMessageCallback(2, reinterpret_cast<void*>(&OnWrongKind), &wrongKind);
    const int32_t login = Login();
    ASSERT_NE(login, 0);

    ASSERT_TRUE(m_simulator->RaiseAlarm("dev", devsim::kSimAlarmVideoLoss, 2, true));
    ASSERT_TRUE(messages.events.WaitFor(1));
    {
        std::lock_guard lock(messages.events.Mutex());
        EXPECT_EQ(messages.login, login);
        EXPECT_EQ(messages.type, ALARM_MSG_VIDEO_LOSS);
        // One byte for each channel, 32 in all however many the device has. The alarm on channel 2
        // sets `states[2]`, while `states[1]` stays 0, which also rules out numbering from 1.
        ASSERT_EQ(messages.states.size(), 32u);
        EXPECT_NE(messages.states[2], 0);
        EXPECT_EQ(messages.states[1], 0);
    }
    ASSERT_TRUE(m_simulator->RaiseAlarm("dev", devsim::kSimAlarmVideoLoss, 2, false));
    ASSERT_TRUE(messages.events.WaitFor(2));
    {
        std::lock_guard lock(messages.events.Mutex());
        EXPECT_EQ(messages.states[2], 0);
    }

    // A null callback stops that kind of delivery; the other kind still arrives.
    m_lib.Qarn_SetMessageCallback(CALLBACK_DEV_MESSAGE, nullptr, nullptr);
    ASSERT_TRUE(m_simulator->RaiseAlarm("dev", devsim::kSimAlarmMotion, 0, true));
    // The drop comes after the motion alarm, so waiting for the disconnect gives an unwanted alarm
    // message time to arrive before the count is checked to be still 2.
    ASSERT_TRUE(m_simulator->DropDevice("dev"));
    ASSERT_TRUE(lost.events.WaitFor(1));
    {
        std::lock_guard lock(lost.events.Mutex());
        EXPECT_EQ(lost.login, login);
    }
    EXPECT_EQ(messages.events.Count(), 2);
    EXPECT_EQ(wrongKind.Count(), 0);

    // A lost login is still logged out, and the device can be logged in again.
    m_lib.Qarn_Logout(login);
    EXPECT_NE(Login(), 0);
    // `lost` lives on this test's stack, so the adapter must let go of it before the test returns.
    m_lib.Qarn_SetMessageCallback(CALLBACK_DISCONNECT, nullptr, nullptr);
}

// A callback that holds its delivery until the test opens the gate.
struct HeldCallback {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    // Atomic because the removing thread sets it without taking `mutex`, while both the test and
    // the running callback read it.
    std::atomic<bool> removed{false};
    bool removedWhileRunning = false;
    int calls = 0;

    void Run()
    {
        std::unique_lock lock(mutex);
        ++calls;
        entered = true;
        changed.notify_all();
        // Releases the mutex while it waits, so the test can see `entered` and set `open`. After
        // 20 seconds it goes on regardless, so a failed test cannot block the adapter's thread for
        // good.
        changed.wait_for(lock, std::chrono::seconds(20), [this] { return open; });
        // Read as the last step of the delivery: if the setting call had already returned by then,
        // it did not wait for this callback.
        removedWhileRunning = removed;
    }
    static void OnMessage(int32_t, int32_t, char*, int32_t, void* user) { static_cast<HeldCallback*>(user)->Run(); }
    static void OnDisconnect(int32_t, intptr_t, intptr_t, void* user) { static_cast<HeldCallback*>(user)->Run(); }
};

// The engine frees a callback's user value once it has set another: setting must wait for a
// delivery in flight, and the old callback is never called afterwards.
TEST_P(AdapterConformance, SettingACallbackWaitsForItsDeliveryInFlight)
{
    if (!GetParam().reportsAlarms) {
        GTEST_SKIP() << "this adapter reports no device messages";
    }
    // Pairs each callback kind with the event that makes the device trigger it. The function is
    // held as `void*` because the two kinds have different signatures and the setter takes an
    // untyped pointer.
    struct Kind {
        int32_t kind;
        void* fn;
        std::function<bool()> trigger;
    };
    const Kind kinds[] = {
        {CALLBACK_DEV_MESSAGE, reinterpret_cast<void*>(&HeldCallback::OnMessage),
         [this] { return m_simulator->RaiseAlarm("dev", devsim::kSimAlarmMotion, 1, true); }},
        {CALLBACK_DISCONNECT, reinterpret_cast<void*>(&HeldCallback::OnDisconnect),
         [this] { return m_simulator->DropDevice("dev"); }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.kind);
        HeldCallback held;
        m_lib.Qarn_SetMessageCallback(k.kind, k.fn, &held);
        const int32_t login = Login();
        ASSERT_NE(login, 0);
        ASSERT_TRUE(k.trigger());
        {
            std::unique_lock lock(held.mutex);
            ASSERT_TRUE(held.changed.wait_for(lock, std::chrono::seconds(20), [&] { return held.entered; }));
        }
        // Needs a thread of its own: the call is expected to block until the gate opens, and this
        // test thread is the one that opens it.
        std::thread remover([&] {
            m_lib.Qarn_SetMessageCallback(k.kind, nullptr, nullptr);
            held.removed = true;
        });
        // Watches for up to 100 * 2 ms = 200 ms and ends early if the call returns. A correct
        // adapter always uses up the whole time.
        for (int i = 0; i < 100 && !held.removed; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a chance to return too early
        }
        EXPECT_FALSE(held.removed) << "returned while the old callback still ran";
        {
            std::lock_guard lock(held.mutex);
            held.open = true;
        }
        held.changed.notify_all();
        // Joined before the results are read: once the setting call is back, the callback has
        // finished and `held` may go out of scope at the end of the round.
        remover.join();
        std::lock_guard lock(held.mutex);
        EXPECT_FALSE(held.removedWhileRunning);
        EXPECT_EQ(held.calls, 1);
        m_lib.Qarn_Logout(login);
    }
}

TEST_P(AdapterConformance, TalkSendsAndReceivesAudio)
{
    if (!GetParam().talks) {
        GTEST_SKIP() << "this adapter does not talk";
    }
    const int32_t login = Login();
    ASSERT_NE(login, 0);
    TalkSink sink;
    TALK_FORMAT_INFO format{2, 16, 8000, 0};
    const int32_t talk = m_lib.Qarn_StartTalk(login, &format, &OnTalk, &sink);
    ASSERT_NE(talk, 0);
    const char audio[320] = {};
    // The result is 1 for success and not the number of bytes sent; after the stop below, the same
    // call gives 0.
    EXPECT_EQ(m_lib.Qarn_SendTalkData(talk, audio, sizeof audio), 1);
    ASSERT_TRUE(sink.blocks.WaitFor(1));
    EXPECT_TRUE(m_lib.Qarn_StopTalk(talk, 0));
    EXPECT_EQ(m_lib.Qarn_SendTalkData(talk, audio, sizeof audio), 0);
    // Polled, because the device counts the bytes on its own side and may do so after the send
    // call has returned.
    EXPECT_TRUE(EventuallyTrue([&] { return Device().TalkBytes() >= sizeof audio; }));
}

TEST_P(AdapterConformance, PtzAndTimeSyncReachTheDevice)
{
    const int32_t login = Login();
    ASSERT_NE(login, 0);
    PTZ_PARAM param{};
    param.param1 = 5;
    param.param2 = 5;
    EXPECT_TRUE(m_lib.Qarn_SendPtzCtrl(login, 1, PTZ_CODE_UP, &param, nullptr, 0, false));
    // The same command with `stop` set ends the movement; the device must log it as a second entry
    // with its stop mark.
    param.stop = 1;
    EXPECT_TRUE(m_lib.Qarn_SendPtzCtrl(login, 1, PTZ_CODE_UP, &param, nullptr, 0, false));
    EXPECT_FALSE(m_lib.Qarn_SendPtzCtrl(login, 9, PTZ_CODE_UP, &param, nullptr, 0, false));
    const auto log = Device().PtzLog();
    // Two and not three: the command for channel 9, which the device does not have, must be
    // refused before it reaches the device.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].channel, 1);
    EXPECT_FALSE(log[0].stop);
    EXPECT_TRUE(log[1].stop);

    if (!GetParam().syncsTime) {
        // An adapter that cannot set the clock has to say so and not report a success that never
        // happened.
        EXPECT_FALSE(m_lib.Qarn_SynDeviceTime(login));
        return;
    }
    // Puts the clock more than a day back, so the check within 5 seconds can only pass if the sync
    // really changed it.
    Device().SetClock(Device().Now() - 100000);
    EXPECT_TRUE(m_lib.Qarn_SynDeviceTime(login));
    EXPECT_LE(std::llabs(static_cast<long long>(Device().Now() - std::time(nullptr))), 5);
}

TEST_P(AdapterConformance, SilentDeviceTimesOutInsteadOfHanging)
{
    // A listener that accepts into its backlog but never answers.
    int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The system completes the connection for a listening socket without any accept call, so the
    // login connects and then waits for a reply that never comes. It has to give up by itself and
    // return 0.
    ASSERT_EQ(::listen(silent, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    LOGIN_RESULT_INFO info{};
    EXPECT_EQ(m_lib.Qarn_LoginDevice("127.0.0.1", ntohs(address.sin_port), "admin", "right", &info, 0), 0);
    ::close(silent);
}

INSTANTIATE_TEST_SUITE_P(Adapters, AdapterConformance, ::testing::ValuesIn(AdaptersUnderTest()),
                         AdapterName);
// An empty adapter list would leave this suite without tests, which googletest otherwise reports
// as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AdapterConformance);

}  // namespace
