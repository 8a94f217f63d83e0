/*
 * Checks how numbered messages travel between the user interface, the router and the modules, and
 * how a reply finds the request it belongs to. Tests on the fixture get a shell whose modules are
 * fakes that record what reaches them; those that send a command wait for it to be handled,
 * answered or settled before they read the records. Other tests build a router or a module by hand
 * and call ProcessMessage themselves, so they control when a queued message is taken. The last two
 * use the engine's own modules and the hub that creates the router.
 */
#include "support/CFakeModule.h"
#include "support/CTestShell.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A shell whose five modules are fakes, reachable by id.
class RouterTest : public ::testing::Test {
protected:
    // The factory hands ownership of each fake to its caller and keeps a plain pointer in the map,
    // so the pointers hold only as long as the shell does. The factory captures this, which is why
    // the shell must not outlive the fixture.
    void SetUp() override
    {
        CTestShell::Options options;
        options.modules = [this](int id, CProcessBase* router) {
            auto module = std::make_unique<CFakeModule>(router, id);
            fakes[id] = module.get();
            return module;
        };
        shell = std::make_unique<CTestShell>(options);
    }
    void TearDown() override { shell.reset(); }

    // Builds a request with two marks, 9 in the word at 40 and 4242 as the context, so that a test
    // can tell whether a reply brought them back. The id is left alone here: SendCommand writes it
    // into the message it is given.
    PROCESS_MSG Request(int type)
    {
        PROCESS_MSG m = PROCESS_MSG::Make(type, MSG_KIND_REQUEST);
        m.SetWord(40, 9);
        m.context = 4242;
        return m;
    }

    // Plain pointers to modules owned through the shell, keyed by module id; not to be used after
    // TearDown.
    std::map<int, CFakeModule*> fakes;
    std::unique_ptr<CTestShell> shell;
};

// The cases sit on the edges of the ranges. For example 199 is still the live module's and 202 is
// already the login module's, while 200 between them falls to the router. Zero and negative
// numbers fall to the router too.
TEST(RouterTable, CommandNumbersPickTheirModule)
{
    const std::pair<int, int> cases[] = {
        {101, MODULE_ROUTER},    {150, MODULE_ROUTER},   {151, MODULE_ROUTER},   {152, MODULE_REALPLAY},
        {199, MODULE_REALPLAY},  {200, MODULE_ROUTER},   {202, MODULE_LOGIN},    {249, MODULE_LOGIN},
        {250, MODULE_ROUTER},    {252, MODULE_CONFIGURE}, {349, MODULE_CONFIGURE}, {350, MODULE_ROUTER},
        {352, MODULE_TALK},      {399, MODULE_TALK},     {400, MODULE_ROUTER},   {402, MODULE_PLAYBACK},
        {499, MODULE_PLAYBACK},  {500, MODULE_ROUTER},   {0, MODULE_ROUTER},     {-160, MODULE_ROUTER},
    };
    for (auto [command, module] : cases)
        EXPECT_EQ(CLogicMdl::DestinationOf(command), module) << command;
}

TEST_F(RouterTest, UiCommandsReachTheModuleOfTheirRange)
{
    const std::pair<int, int> cases[] = {
        {152, MODULE_REALPLAY}, {249, MODULE_LOGIN}, {273, MODULE_CONFIGURE}, {352, MODULE_TALK}, {408, MODULE_PLAYBACK},
    };
    for (auto [command, module] : cases) {
        PROCESS_MSG m = PROCESS_MSG::Make(command, MSG_KIND_NOTICE);
        shell->SendCommand(m);
        // The notice is handled after SendCommand has returned, so the record is read only once
        // the fake reports one handled message.
        ASSERT_TRUE(fakes[module]->WaitHandled(1)) << command;
        const MODULE_MSG got = fakes[module]->Notices().back();
        EXPECT_EQ(got.msg.type, command);
        EXPECT_EQ(got.source, MODULE_UI);
        EXPECT_EQ(got.destination, module);
    }
    // Five commands went to five different modules, so a count other than one means that a message
    // was doubled or went astray.
    for (auto& [id, fake] : fakes)
        EXPECT_EQ(fake->Notices().size(), 1u) << "module " << id;
}

TEST_F(RouterTest, ModuleReplyCarriesIdAndContextBackOnce)
{
    // The fake login module answers by turning the request into a reply with result 1. MakeReply
    // keeps the id, the context and the payload, and the checks below rest on that.
    fakes[MODULE_LOGIN]->SetRequestHandler([](CFakeModule& self, const MODULE_MSG& req) {
        MODULE_MSG reply;
        CProcessBase::MakeReply(req, &reply, 1);
        self.SendMessage(reply);
        return 0;
    });
    PROCESS_MSG m = Request(CMD_LOGIN_DEVICE);
    shell->SendCommand(m);
    // SendCommand numbered the caller's own message, and that number is the key by which the reply
    // is awaited.
    ASSERT_GT(m.id, 0);
    auto reply = shell->WaitForReply(m.id);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reply.kind, MSG_KIND_REPLY);
    EXPECT_EQ(reply->reply.result, 1);
    EXPECT_EQ(reply->reply.id, m.id);
    EXPECT_EQ(reply->reply.context, 4242);
    EXPECT_EQ(reply->reply.Word(40), 9);
    EXPECT_EQ(reply->request.type, CMD_LOGIN_DEVICE);
    // Settling first gives a second reply time to show up; without it the empty check could pass
    // too early. The hub must also have forgotten the request once it was answered.
    EXPECT_TRUE(shell->Settle());
    EXPECT_TRUE(shell->Replies().empty());
    EXPECT_EQ(shell->Hub().PendingRequestCount(), 0u);
}

// Nothing is sent here. The static helper is checked alone: the two ends change places, the kind
// and the result are new, and the id, context and text stay as they were.
TEST_F(RouterTest, MakeReplySwapsSourceAndDestination)
{
    MODULE_MSG req = MODULE_MSG::Make(202, MSG_KIND_REQUEST, MODULE_REALPLAY, MODULE_LOGIN);
    req.msg.id = 17;
    req.msg.context = 3;
    req.msg.SetText("kept");
    MODULE_MSG reply;
    CProcessBase::MakeReply(req, &reply, -2);
    EXPECT_EQ(reply.source, MODULE_LOGIN);
    EXPECT_EQ(reply.destination, MODULE_REALPLAY);
    EXPECT_EQ(reply.msg.kind, MSG_KIND_REPLY);
    EXPECT_EQ(reply.msg.result, -2);
    EXPECT_EQ(reply.msg.id, 17);
    EXPECT_EQ(reply.msg.context, 3);
    EXPECT_EQ(reply.msg.Text(), "kept");
}

// Every request gets exactly one reply, -1 when nothing handles its number: unknown numbers
// in a module's range, numbers a module knows only as notices, and numbers outside every
// range (which reach the router itself).
TEST_F(RouterTest, UnhandledRequestsAreAnsweredMinusOne)
{
    // 205 and 160 lie in the login and live ranges and reach fakes that were given no request
    // handler. 151, 200, 101 and 500 belong to the router by the table above.
    for (int command : {205, 160, 151, 200, 101, 500}) {
        PROCESS_MSG m = Request(command);
        shell->SendCommand(m);
        auto reply = shell->WaitForReply(m.id);
        ASSERT_TRUE(reply) << command;
        EXPECT_EQ(reply->reply.result, -1) << command;
        EXPECT_EQ(reply->reply.context, 4242) << command;
    }
    EXPECT_TRUE(shell->Settle());
    EXPECT_TRUE(shell->Replies().empty());
    EXPECT_EQ(shell->DroppedReplies(), 0);
    EXPECT_EQ(shell->Hub().PendingRequestCount(), 0u);
}

TEST_F(RouterTest, DeviceOfflineBecomesLiveAndTalkNotices)
{
    // One notice goes in and two different ones come out. They name the router as their source,
    // not the user interface, because the router makes them itself, and both carry device 9 on.
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_DEVICE_OFFLINE, MSG_KIND_NOTICE);
    m.Set(MsgDeviceOffline::DeviceId, 9);
    shell->SendCommand(m);
    ASSERT_TRUE(fakes[MODULE_REALPLAY]->WaitHandled(1));
    ASSERT_TRUE(fakes[MODULE_TALK]->WaitHandled(1));
    const MODULE_MSG live = fakes[MODULE_REALPLAY]->Notices().at(0);
    const MODULE_MSG talk = fakes[MODULE_TALK]->Notices().at(0);
    EXPECT_EQ(live.msg.type, CMD_LIVE_DEVICE_GONE);
    EXPECT_EQ(talk.msg.type, CMD_TALK_DEVICE_GONE);
    for (const MODULE_MSG& n : {live, talk}) {
        EXPECT_EQ(n.msg.kind, MSG_KIND_NOTICE);
        EXPECT_EQ(n.source, MODULE_ROUTER);
        EXPECT_EQ(n.msg.Get(MsgDeviceOffline::DeviceId), 9);
    }
}

// A command that needs another module's work parks itself, asks, and resumes from the reply
// by its context id; the user interface sees one reply, the module's own request none.
TEST_F(RouterTest, ParkedCommandResumesByContextId)
{
    CFakeModule* live = fakes[MODULE_REALPLAY];
    CFakeModule* login = fakes[MODULE_LOGIN];
    login->SetRequestHandler([](CFakeModule& self, const MODULE_MSG& req) {
        MODULE_MSG reply;
        CProcessBase::MakeReply(req, &reply, 0);
        self.SendMessage(reply);
        return 0;
    });
    live->SetRequestHandler([](CFakeModule& self, const MODULE_MSG& req) {
        // The request is parked before the question goes out, because the reply handler can find
        // it again only by this number. The question carries it as its context, while the caller's
        // own 4242 stays inside the parked message.
        const int context = self.SaveContext(req);
        MODULE_MSG ask = MODULE_MSG::Make(CMD_LOGIN_DEVICE, MSG_KIND_REQUEST, MODULE_REALPLAY, MODULE_LOGIN);
        ask.msg.Set(MsgLogin::DeviceId, req.msg.Get(MsgLiveChannel::DeviceId));
        ask.msg.context = context;
        self.SendMessage(ask);
        return 0;
    });
    live->SetReplyHandler([](CFakeModule& self, const MODULE_MSG& reply, const MODULE_MSG& request) {
        MODULE_MSG parked;
        // The context is read from the kept request that is handed over beside the reply. If
        // nothing is parked under it, no answer is sent, so a command cannot be answered twice
        // from here.
        if (self.TakeContext(request.msg.context, &parked) != 0)
            return 0;
        MODULE_MSG answer;
        // A failed login would reach the user interface as -6. The fake login answers 0, so 0 is
        // expected below.
        CProcessBase::MakeReply(parked, &answer, reply.msg.result == 0 ? 0 : -6);
        self.SendMessage(answer);
        return 0;
    });

    PROCESS_MSG m = Request(CMD_LIVE_START_RECORD);
    shell->SendCommand(m);
    auto reply = shell->WaitForReply(m.id);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reply.type, CMD_LIVE_START_RECORD);
    EXPECT_EQ(reply->reply.result, 0);
    EXPECT_EQ(reply->reply.context, 4242);
    EXPECT_TRUE(shell->Settle());
    EXPECT_TRUE(shell->Replies().empty());
    EXPECT_EQ(shell->DroppedReplies(), 0);
    // Nothing may be left behind: the parked command was taken, and the module's own question was
    // crossed off when its reply came.
    EXPECT_EQ(live->ParkedCount(), 0u);
    EXPECT_EQ(live->PendingRequestCount(), 0u);
    ASSERT_EQ(live->Replies().size(), 1u);
    EXPECT_EQ(live->Replies()[0].msg.type, CMD_LOGIN_DEVICE);  // the login reply came back here
}

TEST_F(RouterTest, ReplyToAnUnknownSequenceIsDropped)
{
    CFakeModule* live = fakes[MODULE_REALPLAY];
    MODULE_MSG stray = MODULE_MSG::Make(CMD_LOGIN_DEVICE, MSG_KIND_REPLY, MODULE_LOGIN, MODULE_REALPLAY);
    // No request was sent under this number, so the module has nothing to match the reply with.
    stray.msg.id = 12345;
    shell->Router().PostMessage(stray);
    // The marker is queued behind the stray reply. As queues keep their order, the stray has had
    // its turn by the time the marker is handled.
    MODULE_MSG marker = MODULE_MSG::Make(CMD_LIVE_SOUND_ON, MSG_KIND_NOTICE, MODULE_ROUTER, MODULE_REALPLAY);
    shell->Router().PostMessage(marker);
    ASSERT_TRUE(live->WaitHandled(1));
    EXPECT_TRUE(live->Replies().empty());
}

TEST(RouterUi, WithoutCallbackUiMessagesAreDropped)
{
    CLogicMdl router([](int id, CProcessBase* r) { return std::make_unique<CFakeModule>(r, id); });
    router.Stop();  // drive the router's passes from here
    std::vector<int> seen;
    // The lambda captures nothing, so it can serve as a plain callback; the vector travels through
    // the user pointer instead.
    auto record = [](const MODULE_MSG* msg, void* user) {
        static_cast<std::vector<int>*>(user)->push_back(msg->msg.type);
        return 0;
    };
    router.PostMessage(MODULE_MSG::Make(NOTICE_DISK_FULL, MSG_KIND_NOTICE, MODULE_REALPLAY, MODULE_UI));
    EXPECT_EQ(router.ProcessMessage(), 0);  // nobody listens: dropped
    router.SetUiCallback(record, &seen);
    router.PostMessage(MODULE_MSG::Make(NOTICE_VOLUME, MSG_KIND_NOTICE, MODULE_REALPLAY, MODULE_UI));
    // ProcessMessage gives 0 when it took a message and 1 when the queue was empty. The earlier
    // notice was not saved up for the late listener, so just the volume notice is seen.
    EXPECT_EQ(router.ProcessMessage(), 0);
    EXPECT_EQ(router.ProcessMessage(), 1);
    EXPECT_EQ(seen, std::vector<int>{NOTICE_VOLUME});
}

TEST(ProcessBase, SendWithoutRouterFails)
{
    CFakeModule lonely(nullptr, MODULE_REALPLAY);
    MODULE_MSG m = MODULE_MSG::Make(CMD_LOGIN_DEVICE, MSG_KIND_REQUEST, MODULE_REALPLAY, MODULE_LOGIN);
    // A request that could not be sent must not stay pending, for no reply would ever clear it.
    EXPECT_EQ(lonely.SendMessage(m), -1);
    EXPECT_EQ(lonely.PendingRequestCount(), 0u);
}

// Each call takes one message, so three posts need three calls, and the fourth finds the queue
// empty.
TEST(ProcessBase, QueuedMessagesAreHandledBackToBackInPostOrder)
{
    CFakeModule router(nullptr, MODULE_ROUTER);
    CFakeModule module(&router, MODULE_REALPLAY);
    for (int type : {163, 165, 167})
        module.PostMessage(MODULE_MSG::Make(type, MSG_KIND_NOTICE, MODULE_UI, MODULE_REALPLAY));
    EXPECT_EQ(module.ProcessMessage(), 0);
    EXPECT_EQ(module.ProcessMessage(), 0);
    EXPECT_EQ(module.ProcessMessage(), 0);
    EXPECT_EQ(module.ProcessMessage(), 1);  // empty now
    const auto notices = module.Notices();
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].msg.type, 163);
    EXPECT_EQ(notices[1].msg.type, 165);
    EXPECT_EQ(notices[2].msg.type, 167);
}

TEST(ProcessBase, RequestsAreNumberedPerModuleAndKeptUntilTheirReply)
{
    CFakeModule router(nullptr, MODULE_ROUTER);
    CFakeModule module(&router, MODULE_REALPLAY);
    MODULE_MSG a = MODULE_MSG::Make(CMD_LOGIN_DEVICE, MSG_KIND_REQUEST, MODULE_REALPLAY, MODULE_LOGIN);
    MODULE_MSG b = a;
    // SendMessage writes the number into the caller's message, so the two equal requests become 1
    // and 2. Both stay in the router's queue because nobody runs it here.
    ASSERT_EQ(module.SendMessage(a), 0);
    ASSERT_EQ(module.SendMessage(b), 0);
    EXPECT_EQ(a.msg.id, 1);
    EXPECT_EQ(b.msg.id, 2);
    EXPECT_EQ(router.QueuedCount(), 2u);
    MODULE_MSG reply;
    // The second request is answered first. Matching goes by number, not by age, so request 2 is
    // settled and request 1 stays pending until TakeRequest removes it; asking for it again gives
    // -1.
    CProcessBase::MakeReply(b, &reply, 0);
    module.PostMessage(reply);
    module.ProcessMessage();
    ASSERT_EQ(module.Replies().size(), 1u);
    EXPECT_EQ(module.PendingRequestCount(), 1u);
    MODULE_MSG kept;
    EXPECT_EQ(module.TakeRequest(1, &kept), 0);
    EXPECT_EQ(module.TakeRequest(1, &kept), -1);
    MODULE_MSG noticeCopy = MODULE_MSG::Make(CMD_LIVE_SOUND_ON, MSG_KIND_NOTICE, MODULE_REALPLAY, MODULE_LOGIN);
    noticeCopy.msg.id = 77;
    module.SendMessage(noticeCopy);
    EXPECT_EQ(noticeCopy.msg.id, 77);  // notices are sent unchanged
}

// Parking needs no router. The same message saved twice gets two separate numbers, counted from 1,
// and taking the first leaves the second parked.
TEST(ProcessBase, ContextsAreTakenOnce)
{
    CFakeModule module(nullptr, MODULE_REALPLAY);
    MODULE_MSG m = MODULE_MSG::Make(CMD_LIVE_OPEN, MSG_KIND_NOTICE, MODULE_UI, MODULE_REALPLAY);
    const int first = module.SaveContext(m);
    const int second = module.SaveContext(m);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    MODULE_MSG out;
    EXPECT_EQ(module.TakeContext(first, &out), 0);
    EXPECT_EQ(out.msg.type, CMD_LIVE_OPEN);
    EXPECT_EQ(module.TakeContext(first, &out), -1);
    EXPECT_EQ(module.ParkedCount(), 1u);
}

TEST(EngineModules, StubsAnswerEveryRequestMinusOne)
{
    CTestShell shell;  // the engine's own modules
    // The messages carry a number and no device or other details. They must still be answered, or
    // a caller waiting on the id would hang until its timeout.
    for (int command : {CMD_LIVE_CLOSE_WINDOW, CMD_LOGIN_DEVICE, CMD_SVAC_CHECK, CMD_TALK_START, CMD_PB_QUERY}) {
        PROCESS_MSG m = PROCESS_MSG::Make(command, MSG_KIND_REQUEST);
        shell.SendCommand(m);
        auto reply = shell.WaitForReply(m.id);
        ASSERT_TRUE(reply) << command;
        EXPECT_EQ(reply->reply.result, -1) << command;
    }
}

TEST(EngineModules, HubCreatesAndReleasesTheRouter)
{
    CRuntimeState hub;
    // The first call creates the router and starts it; later calls hand out the same object until
    // it is released.
    CLogicMdl* first = hub.GetLogic();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(hub.GetLogic(), first);
    EXPECT_TRUE(first->isRunning());
    hub.ReleaseLogic();
    hub.ReleaseLogic();  // nothing left: harmless
}

}  // namespace
