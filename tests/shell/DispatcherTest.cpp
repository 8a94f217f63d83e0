#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/util/CClock.h"
#include "shell/CMessageDispatcher.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

using Route = CMessageDispatcher::Route;

// A fake engine: requests are kept in a hub of the test, replies and notices are fed straight to
// the dispatcher, and every hook records what it got.
class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CMessageDispatcher::Targets t;
        auto reply = [this](Route r) {
            return [this, r](const PROCESS_MSG& request, const PROCESS_MSG& reply) {
                replies.push_back({r, request, reply});
            };
        };
        auto notice = [this](Route r) {
            return [this, r](const PROCESS_MSG& n) { notices.push_back({r, n}); };
        };
        t.liveReply = reply(Route::LiveReply);
        t.ptzReply = reply(Route::PtzReply);
        t.remoteConfigReply = reply(Route::RemoteConfigReply);
        t.configureReply = reply(Route::ConfigureReply);
        t.playbackReply = reply(Route::PlaybackReply);
        t.liveNotice = notice(Route::LiveNotice);
        t.alarmNotice = notice(Route::AlarmNotice);
        t.alarmLog = notice(Route::AlarmLog);
        t.operateLog = notice(Route::OperateLog);
        t.playbackNotice = notice(Route::PlaybackNotice);
        t.deviceChanged = notice(Route::DeviceChanged);
        t.searchResult = notice(Route::SearchResult);
        t.volume = notice(Route::Volume);
        t.decodePassword = notice(Route::DecodePassword);
        t.colorNotice = notice(Route::ColorNotice);
        dispatcher.SetTargets(std::move(t));
    }

    // Sends a request through the fake engine and answers it; the route the reply took.
    Route RoundTrip(int type, int32_t result = 0)
    {
        PROCESS_MSG request = PROCESS_MSG::Make(type, MSG_KIND_REQUEST);
        request.Set(MsgLiveChannel::DeviceId, 7);
        hub.PushRequest(&request);
        dispatcher.NoteRequest(request.id);
        PROCESS_MSG reply = request;
        reply.kind = MSG_KIND_REPLY;
        reply.result = result;
        replies.clear();
        dispatcher.Dispatch(reply);
        EXPECT_EQ(hub.PendingRequestCount(), 0u) << "the kept request is taken whatever the route";
        if (replies.empty())
            return Route::Dropped;
        EXPECT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].request.id, request.id);
        EXPECT_EQ(replies[0].request.Get(MsgLiveChannel::DeviceId), 7);
        return replies[0].route;
    }

    struct Reply {
        Route route;
        PROCESS_MSG request, reply;
    };
    struct Notice {
        Route route;
        PROCESS_MSG notice;
    };
    CRuntimeState hub;
    CMessageDispatcher dispatcher{&hub};
    std::vector<Reply> replies;
    std::vector<Notice> notices;
};

TEST_F(DispatcherTest, EveryReplyNumberReachesItsOwnerOrIsDropped)
{
    const std::map<Route, std::set<int>> owners = {
        {Route::LiveReply, {152, 153, 154, 157, 158, 159, 202, 273, 352, 353}},
        {Route::PtzReply, {252, 253, 254, 255, 256, 257, 258, 259, 260, 261}},
        {Route::RemoteConfigReply, {262, 263}},
        {Route::ConfigureReply, {264, 266, 267, 268, 269, 270, 271, 272}},
        {Route::PlaybackReply, {402, 403, 404, 405, 406, 407, 408}},
    };
    for (int type = -2; type <= 520; ++type) {
        Route expected = Route::Dropped;
        for (const auto& [route, numbers] : owners) {
            if (numbers.count(type))
                expected = route;
        }
        EXPECT_EQ(RoundTrip(type), expected) << "reply to " << type;
    }
}

TEST_F(DispatcherTest, EveryNoticeNumberReachesItsOwnerOrIsDropped)
{
    const std::map<int, Route> owners = {
        {1, Route::LiveNotice},    {2, Route::AlarmNotice},     {3, Route::LiveNotice},
        {4, Route::LiveNotice},    {6, Route::LiveNotice},      {7, Route::PlaybackNotice},
        {8, Route::DeviceChanged}, {9, Route::SearchResult},    {10, Route::LiveNotice},
        {11, Route::LiveNotice},   {12, Route::Volume},         {13, Route::DecodePassword},
        {14, Route::LiveNotice},   {15, Route::ColorNotice},
    };
    for (int type = -2; type <= 20; ++type) {
        if (type == NOTICE_LOG_LINE)
            continue;
        notices.clear();
        dispatcher.Dispatch(PROCESS_MSG::Make(type, MSG_KIND_NOTICE));
        const auto it = owners.find(type);
        if (it == owners.end()) {
            EXPECT_TRUE(notices.empty()) << "notice " << type;
        } else {
            ASSERT_EQ(notices.size(), 1u) << "notice " << type;
            EXPECT_EQ(notices[0].route, it->second) << "notice " << type;
        }
    }
    // Notice 5 goes by its line kind: 10 is an operation line, any other an alarm line.
    PROCESS_MSG line = PROCESS_MSG::Make(NOTICE_LOG_LINE, MSG_KIND_NOTICE);
    line.Set(MsgLogLine::LineKind, MsgLogLine::kOperationLine);
    notices.clear();
    dispatcher.Dispatch(line);
    line.Set(MsgLogLine::LineKind, 3);
    dispatcher.Dispatch(line);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].route, Route::OperateLog);
    EXPECT_EQ(notices[1].route, Route::AlarmLog);
}

TEST_F(DispatcherTest, OtherKindsAndUnmatchedRepliesAreDropped)
{
    PROCESS_MSG request = PROCESS_MSG::Make(CMD_LOGIN_DEVICE, MSG_KIND_REQUEST);
    hub.PushRequest(&request);
    PROCESS_MSG reply = request;
    reply.kind = MSG_KIND_REPLY;
    dispatcher.Dispatch(reply);
    dispatcher.Dispatch(reply);  // a second reply with the same id
    EXPECT_EQ(replies.size(), 1u);

    PROCESS_MSG odd = PROCESS_MSG::Make(1, 7);
    dispatcher.Dispatch(odd);
    odd.kind = MSG_KIND_REQUEST;
    dispatcher.Dispatch(odd);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(replies.size(), 1u);
}

TEST_F(DispatcherTest, ARequestWithoutReplyIsAnsweredWithAFailureAfterItsTime)
{
    CManualClock clock;
    CClockOverride useClock(clock);
    PROCESS_MSG slow = PROCESS_MSG::Make(CMD_SVAC_CHECK, MSG_KIND_REQUEST);
    slow.context = 99;  // the parked open waiting for this check
    hub.PushRequest(&slow);
    dispatcher.NoteRequest(slow.id);
    PROCESS_MSG quick = PROCESS_MSG::Make(CMD_PTZ_MOVE, MSG_KIND_REQUEST);
    hub.PushRequest(&quick);
    dispatcher.NoteRequest(quick.id);

    clock.Advance(CMessageDispatcher::kRequestTimeoutMs - 1000);
    EXPECT_EQ(dispatcher.ExpireRequests(), 0);
    PROCESS_MSG answer = quick;
    answer.kind = MSG_KIND_REPLY;
    dispatcher.Dispatch(answer);
    ASSERT_EQ(replies.size(), 1u);

    clock.Advance(2000);
    EXPECT_EQ(dispatcher.ExpireRequests(), 1);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1].route, Route::LiveReply);
    EXPECT_EQ(replies[1].reply.result, CMessageDispatcher::kExpiredResult);
    EXPECT_EQ(replies[1].reply.kind, MSG_KIND_REPLY);
    EXPECT_EQ(replies[1].request.context, 99);
    EXPECT_EQ(hub.PendingRequestCount(), 0u);
    EXPECT_EQ(dispatcher.TimedRequestCount(), 0u);

    // A late real reply finds nothing kept and is dropped.
    PROCESS_MSG late = slow;
    late.kind = MSG_KIND_REPLY;
    dispatcher.Dispatch(late);
    EXPECT_EQ(replies.size(), 2u);
}

}  // namespace
