// The three users of the liveness helper: a call they posted, or a pause they started, does nothing
// when it runs after its object died or after the object's connection was replaced.
#include "FakeUsbDevice.h"
#include "PowerMeterTestSupport.h"
#include "ScannerTestSupport.h"
#include "instrument/PowerMeterDM.h"
#include "instrument/ScannerThreads.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zorvat::test {
namespace {

// One user with a call of it on its way. Kill and Replace come after Start; Run lets the call arrive;
// Acted tells whether it touched anything.
class World {
public:
    virtual ~World() = default;
    virtual void Start() = 0;
    virtual void Kill() = 0;
    virtual void Replace() = 0;
    virtual void Run() = 0;
    virtual bool Acted() const = 0;

protected:
    ManualDispatcher dispatcher{1000};
    ScopedDispatcher scoped{dispatcher};
};

// The transport: the reader's data notice is posted when the call is made.
class TransportWorld : public World {
public:
    TransportWorld() {
        device_->Identity = {0x1234, 0x0018, 0x0101};
        backend_.Devices = {device_};
        TransportModel model;
        model.Boot = {0x1234, 0x0018, 0x0100};
        model.Running = device_->Identity;
        threads_ = std::make_unique<TScannerThreads>(backend_, model, dispatcher);
        threads_->SetDataHandler([this](TScannerThreads&) { ++dataCalls_; });
    }
    ~TransportWorld() override { threads_.reset(); }
    void Start() override {
        ASSERT_EQ(threads_->Attach(), TScannerThreads::AttachResult::Connected);
        TCmdReply reply;
        reply.SetCode(0);
        device_->PushRead(std::vector<std::uint8_t>(reply.Bytes.begin(), reply.Bytes.end()));
        ASSERT_TRUE(dispatcher.WaitForPost(5000));
    }
    void Kill() override { threads_.reset(); }
    void Replace() override {
        threads_->Disconnect();
        ASSERT_EQ(threads_->Attach(), TScannerThreads::AttachResult::Connected);
    }
    void Run() override { dispatcher.RunPending(); }
    bool Acted() const override { return dataCalls_ > 0; }

private:
    test::TempDir folder_;
    test::ScopedInstanceClaims claims_{folder_.Path()};
    std::shared_ptr<test::FakeUsbDevice> device_ = std::make_shared<test::FakeUsbDevice>();
    test::FakeUsbBackend backend_;
    std::unique_ptr<TScannerThreads> threads_;
    int dataCalls_ = 0;
};

// The scanner: the connect steps' 3 s settling pause is under way.
class ScannerWorld : public World {
public:
    void Start() override {
        scanner_ = CreateOwned<TScanner>(nullptr);
        scanner_->SetLinkFactory([this] {
            auto l = std::make_unique<ScriptedLink>();
            link_ = l.get();
            return l;
        });
        scanner_->OnConnected = [this](TObject*) { ++steps_; };
        scanner_->Connect();
        dispatcher.AdvanceBy(1000);
    }
    void Kill() override { scanner_.reset(); }
    void Replace() override {
        link_->Disconnect();
        scanner_->Connect();
    }
    // Past the first connection's pause, short of the second one's.
    void Run() override { dispatcher.AdvanceBy(2500); }
    bool Acted() const override { return steps_ > 0 || (scanner_ && !link_->Sent.empty()); }

private:
    Owned<TScanner> scanner_;
    ScriptedLink* link_ = nullptr;
    int steps_ = 0;
};

// The power meter: a reading polls a sensor that never finishes; polling it is acting.
class PowerMeterWorld : public World {
public:
    PowerMeterWorld() {
        if (stub_.Loaded()) {
            stub_.Get<void()>("rsnrpz_stub_reset")();
            stub_.Get<void(int)>("rsnrpz_stub_polls_to_complete")(-1);
        }
        meter_ = std::make_unique<TPowerMeter>();
        meter_->NrpzLibraryName = ZORVAT_RSNRPZ_STUB;
    }
    ~PowerMeterWorld() override { meter_.reset(); }
    void Start() override {
        ASSERT_TRUE(stub_.Loaded());
        ASSERT_TRUE(meter_->Connect());
        meter_->Measure(1000, [this](bool ok, double) { succeeded_ = ok; });
        dispatcher.AdvanceBy(100);
    }
    void Kill() override {
        meter_.reset();
        mark_ = Polls();
    }
    void Replace() override {
        meter_->Disconnect();
        ASSERT_TRUE(meter_->Connect());
        mark_ = Polls();
    }
    void Run() override { dispatcher.AdvanceBy(100); }
    bool Acted() const override { return succeeded_ || Polls() > mark_; }

private:
    int Polls() const { return stub_.Get<int()>("rsnrpz_stub_polls")(); }

    StubLibrary stub_{ZORVAT_RSNRPZ_STUB};
    std::unique_ptr<TPowerMeter> meter_;
    bool succeeded_ = false;
    int mark_ = 0;
};

struct User {
    const char* name;
    std::function<std::unique_ptr<World>()> make;
};

const User kUsers[] = {
    {"transport threads", [] { return std::make_unique<TransportWorld>(); }},
    {"scanner", [] { return std::make_unique<ScannerWorld>(); }},
    {"power meter", [] { return std::make_unique<PowerMeterWorld>(); }},
};

TEST(LivenessUsers, ACallWhoseObjectDiedDoesNothing) {
    for (const auto& user : kUsers) {
        SCOPED_TRACE(user.name);
        auto world = user.make();
        world->Start();
        world->Kill();
        world->Run();
        EXPECT_FALSE(world->Acted());
    }
}

TEST(LivenessUsers, ACallOfAReplacedConnectionDoesNothing) {
    for (const auto& user : kUsers) {
        SCOPED_TRACE(user.name);
        auto world = user.make();
        world->Start();
        world->Replace();
        world->Run();
        EXPECT_FALSE(world->Acted());
    }
}

// The worlds stage what they claim: without the kill or the replacement, the call does act.
TEST(LivenessUsers, UndisturbedTheCallActs) {
    for (const auto& user : kUsers) {
        SCOPED_TRACE(user.name);
        auto world = user.make();
        world->Start();
        world->Run();
        EXPECT_TRUE(world->Acted());
    }
}

} // namespace
} // namespace zorvat::test
