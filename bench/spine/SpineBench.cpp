// The cost of one request's round trip through the message spine, beside the cheapest
// possible two-thread handoff, in the same run:
//
//   BM_BareHandoff   the caller hands a word to a worker thread and waits for it back
//                    (mutex + condition variable both ways): the floor for any reply that
//                    crosses threads.
//   BM_RoundTrip     SendCommand -> router -> module -> reply -> router -> UI callback -> hub
//                    -> reply pump -> dispatcher, and the dispatcher wakes the caller.
//
// Run: build/bench/bench_spine --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/thread/CMyThread.h"
#include "engine/router/CLogicMdl.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Answers every request at once with result 0.
class EchoModule : public CProcessBase {
public:
    explicit EchoModule(CProcessBase* router) : CProcessBase(router, false) {}

protected:
    int OnRequest(const MODULE_MSG& msg) override
    {
        MODULE_MSG reply;
        MakeReply(msg, &reply, 0);
        SendMessage(reply);
        return 0;
    }
};

// The main window's part: command sender, UI callback, reply pump and dispatcher.
class Spine {
public:
    Spine()
    {
        m_hub.AdoptLogic(std::make_unique<CLogicMdl>([](int id, CProcessBase* router) -> std::unique_ptr<CProcessBase> {
            if (id == MODULE_LOGIN)
                return std::make_unique<EchoModule>(router);
            return nullptr;
        }));
        m_hub.GetLogic()->SetUiCallback(&Spine::OnLogicMessage, this);
        m_pump.SetCallback(&Spine::MessageLoop, this);
        m_pump.start();
    }
    ~Spine()
    {
        m_hub.ReleaseLogic();
        m_stop = true;
        m_hub.WakeMessageWaiters();
        m_pump.wait();
    }

    // One request, waited for until the dispatcher has matched its reply.
    void RoundTrip()
    {
        PROCESS_MSG m = PROCESS_MSG::Make(CMD_LOGIN_DEVICE, MSG_KIND_REQUEST);
        m.Set(MsgLogin::DeviceId, 1);
        m_hub.PushRequest(&m);
        std::unique_lock lock(m_mutex);
        m_hub.GetLogic()->PostUiMessage(m);
        m_cv.wait(lock, [&] { return m_answered == m.id; });
    }

private:
    static int OnLogicMessage(const MODULE_MSG* msg, void* user)
    {
        static_cast<Spine*>(user)->m_hub.PushMessage(msg->msg);
        return 0;
    }
    static int MessageLoop(void* user)
    {
        auto* self = static_cast<Spine*>(user);
        PROCESS_MSG msg;
        while (!self->m_stop) {
            if (self->m_hub.TakeFirstMessage(&msg) != 0) {
                self->m_hub.WaitForMessage(10);
                continue;
            }
            PROCESS_MSG request;
            if (msg.kind == MSG_KIND_REPLY && self->m_hub.TakeRequest(msg.id, &request) == 0) {
                {
                    std::lock_guard lock(self->m_mutex);
                    self->m_answered = msg.id;
                }
                self->m_cv.notify_one();
            }
        }
        return 0;
    }

    CRuntimeState m_hub;
    CMyThread m_pump;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_answered = 0;
};

void BM_RoundTrip(benchmark::State& state)
{
    Spine spine;
    for (int i = 0; i < 100; ++i)
        spine.RoundTrip();  // threads warm
    for (auto _ : state)
        spine.RoundTrip();
}
BENCHMARK(BM_RoundTrip)->UseRealTime();

// A worker that echoes a word back: one handoff each way.
class Handoff {
public:
    Handoff() : m_worker([this] { Run(); }) {}
    ~Handoff()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_toWorker.notify_one();
        m_worker.join();
    }
    void Ping(int value)
    {
        std::unique_lock lock(m_mutex);
        m_request = value;
        m_toWorker.notify_one();
        m_toCaller.wait(lock, [&] { return m_reply == value; });
    }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            m_toWorker.wait(lock, [&] { return m_stop || m_request != m_reply; });
            if (m_stop)
                break;
            m_reply = m_request;
            m_toCaller.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_toWorker, m_toCaller;
    int m_request = 0;
    int m_reply = 0;
    bool m_stop = false;
    std::thread m_worker;
};

void BM_BareHandoff(benchmark::State& state)
{
    Handoff handoff;
    int value = 0;
    for (auto _ : state)
        handoff.Ping(++value);
}
BENCHMARK(BM_BareHandoff)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
