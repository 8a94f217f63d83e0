// The store as the one source of device changes: every change a list shows is announced once
// the store holds it, on the GUI thread whoever made it, and a confirmed change of the device
// file is asked to be written at once rather than 30 ticks later.
#include "store_test_util.h"

#include "core/store/CDeviceEvents.h"
#include "tests/support/TestWait.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <functional>
#include <thread>
#include <vector>

namespace {

// Turns each signal into one line of text, so a test can compare what was announced, in which
// order, and what the store held at that moment. The handlers query the store while the signal is
// running; an announcement sent before the change was stored would read "missing", or "stored" for
// a deletion.
class StoreEventsTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        CDeviceEvents* events = CDeviceEvents::Instance();
        // Each record says what was announced and whether the store already held the change.
        m_connections = {
            QObject::connect(events, &CDeviceEvents::sig_AddDevice, [this](long id) {
                Heard(QStringLiteral("add %1 %2").arg(id).arg(QLatin1String(m_store->GetDevice(id) ? "stored" : "missing")));
            }),
            QObject::connect(events, &CDeviceEvents::sig_UpdateDevice, [this](long id) {
                const CDataManager::DevicePtr d = m_store->GetDevice(id);
                Heard(QStringLiteral("update %1 %2").arg(id).arg(d ? QString::fromUtf8(d->DevName) : QStringLiteral("missing")));
            }),
            QObject::connect(events, &CDeviceEvents::sig_DelDevice, [this](long id, int type) {
                Heard(QStringLiteral("delete %1 %2 %3").arg(id).arg(type).arg(QLatin1String(m_store->GetDevice(id) ? "stored" : "gone")));
            }),
            QObject::connect(events, &CDeviceEvents::sig_DeviceStateChanged, [this](long id) {
                Heard(QStringLiteral("state %1 %2").arg(id).arg(m_store->GetDeviceState(id)));
            }),
            QObject::connect(events, &CDeviceEvents::sig_RefreshChannelName, [this](long id) {
                CHANNEL_NAME_LIST names{};
                m_store->GetChannelNames(id, &names);
                Heard(QStringLiteral("names %1 %2").arg(id).arg(QString::fromUtf8(names.channels[0].name)));
            }),
        };
    }
    void TearDown() override
    {
        // The handlers capture this fixture and read m_store, while the event object is shared
        // through Instance(). They have to be gone before the base class closes the store, or a
        // later signal would call into a dead fixture.
        for (const QMetaObject::Connection& c : m_connections)
            QObject::disconnect(c);
        StoreFixture::TearDown();
    }
    void Heard(const QString& what)
    {
        m_heard << what;
        // The connections have no context object, so Qt runs a handler on the thread that emits
        // the signal, and the current thread is the announcing one. The flag is only ever combined
        // with "and": one announcement on a wrong thread leaves it false for the rest of the test.
        m_onGuiThread = m_onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    // Empties the record as it returns it, so each check covers just the announcements since the
    // previous one.
    QStringList Take()
    {
        QStringList heard = m_heard;
        m_heard.clear();
        return heard;
    }
    static CHANNEL_NAME_LIST Names(const char* first)
    {
        // Zeroing the list leaves the other names empty, so two lists built from the same text are
        // equal and the store can recognise a repeat.
        CHANNEL_NAME_LIST names{};
        CopyFixedText(names.channels[0].name, first);
        return names;
    }

    std::vector<QMetaObject::Connection> m_connections;
    QStringList m_heard;
    bool m_onGuiThread = true;
};

} // namespace

TEST_F(StoreEventsTest, EveryChangeAListShowsIsAnnouncedOnceTheStoreHoldsIt)
{
    const int id = Add("Gate", "10.0.0.1");
    EXPECT_EQ(Take(), QStringList{QStringLiteral("add %1 stored").arg(id)});
    EXPECT_EQ(Add("Gate", "10.0.0.2"), 0);
    EXPECT_TRUE(Take().isEmpty()) << "a refused device is no change";

    // Snapshots are read-only, so the edit is made on a copy and handed back through UpdateDevice.
    DEVICE_INFO edited = *m_store->GetDevice(id);
    CopyFixedText(edited.DevName, "Front gate");
    ASSERT_EQ(m_store->UpdateDevice(id, &edited), 0);
    EXPECT_EQ(Take(), QStringList{QStringLiteral("update %1 Front gate").arg(id)});

    // A login: the handle alone is no change a list shows; the counts it learned are.
    m_store->ModifyDevice(id, [](DEVICE_INFO& d) { d.LoginHandle = 41; });
    EXPECT_TRUE(Take().isEmpty());
    // The fixture adds devices with 16 channels, so 8 is a real change and is announced as an
    // update.
    m_store->ModifyDevice(id, [](DEVICE_INFO& d) { d.TotalChannel = 8; });
    EXPECT_EQ(Take(), QStringList{QStringLiteral("update %1 Front gate").arg(id)});

    m_store->SetDeviceState(id, DEVICE_STATE_LOGGED_IN);
    // Setting the state that is already stored is silent; the check below expects one line for the
    // two calls.
    m_store->SetDeviceState(id, DEVICE_STATE_LOGGED_IN);
    EXPECT_EQ(Take(), QStringList{QStringLiteral("state %1 %2").arg(id).arg(DEVICE_STATE_LOGGED_IN)});

    const CHANNEL_NAME_LIST names = Names("CH01");
    m_store->SetChannelNames(id, &names);
    m_store->SetChannelNames(id, &names);  // every login reads them again
    EXPECT_EQ(Take(), QStringList{QStringLiteral("names %1 CH01").arg(id)});

    m_store->DeleteDevice(id);
    // The device is already gone when the signal arrives. A listener cannot look up its type any
    // more, so the signal carries it.
    EXPECT_EQ(Take(), QStringList{QStringLiteral("delete %1 %2 gone").arg(id).arg(DEVICE_TYPE_DVR)});
    m_store->DeleteDevice(id);
    EXPECT_TRUE(Take().isEmpty()) << "nothing was deleted the second time";
    EXPECT_TRUE(m_onGuiThread);
}

TEST_F(StoreEventsTest, ChangesMadeOnOtherThreadsAreAnnouncedOnTheGuiThread)
{
    const int id = Add("Gate", "10.0.0.1");
    // Drops the announcement of the add, which would otherwise be the first line of the comparison
    // below.
    Take();
    // What the engine's login does on its module thread.
    std::thread login([this, id] {
        m_store->ModifyDevice(id, [](DEVICE_INFO& d) { d.TotalChannel = 4; });
        const CHANNEL_NAME_LIST names = Names("Door");
        m_store->SetChannelNames(id, &names);
        m_store->SetDeviceState(id, DEVICE_STATE_LOGGED_IN);
    });
    login.join();
    // The GUI thread was blocked in join, so announcements passed to it can arrive only during
    // this wait. All appends to m_heard therefore happen on this thread and need no lock. Three
    // lines are expected: update, names and state, in the order the login thread made the changes.
    testwait::SpinUntil([&] { return m_heard.size() >= 3; });
    EXPECT_EQ(Take(), (QStringList{QStringLiteral("update %1 Gate").arg(id), QStringLiteral("names %1 Door").arg(id),
                                   QStringLiteral("state %1 %2").arg(id).arg(DEVICE_STATE_LOGGED_IN)}));
    EXPECT_TRUE(m_onGuiThread);
}

TEST_F(StoreEventsTest, AConfirmedDeviceChangeIsWrittenByTheNextTickNotThe30th)
{
    m_store->DeviceFile().Clear();
    // The test sets the path itself because it does not run LoadAll, and it calls the tick
    // directly instead of waiting for a timer.
    m_store->DeviceFile().SetPath(OperatorDir() + "/data.xml");
    // Searches the raw bytes on disk, so a name still held only in memory does not count as
    // written.
    auto fileHas = [this](const char* text) {
        QFile file(OperatorDir() + "/data.xml");
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
    };
    // One change and the text the file must or must not contain after a single tick; a null
    // pointer skips that check.
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* present;
        const char* absent;
    };
    // Captured by reference: the add step fills it in, and the edit and delete steps rely on it.
    // The steps therefore have to run in the listed order.
    int id = 0;
    const Step steps[] = {
        {"add", [&] { id = Add("Gate", "10.0.0.1"); }, "Gate", nullptr},
        {"edit",
         [&] {
             DEVICE_INFO d = *m_store->GetDevice(id);
             CopyFixedText(d.DevName, "Yard");
             m_store->UpdateDevice(id, &d);
         },
         "Yard", "Gate"},
        {"delete", [&] { m_store->DeleteDevice(id); }, nullptr, "Yard"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        m_store->DeviceFile().AutoSaveTick();
        // The write must also clear the dirty mark, or the next tick would save the same content
        // again.
        EXPECT_FALSE(m_store->DeviceFile().IsDirty());
        if (step.present) {
            EXPECT_TRUE(fileHas(step.present));
        }
        if (step.absent) {
            EXPECT_FALSE(fileHas(step.absent));
        }
    }
}
