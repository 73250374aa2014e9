/*
 * Exercises the signal and slot classes: how links are made and broken, which target a slot calls,
 * and in what order an emission reaches its slots. Targets append a short text to the shared list
 * of calls, and a test compares that list with the sequence it expects. A link is known at both
 * ends, so destroying or disconnecting one end has to update the other, even while an emission is
 * under way. The last test applies this to the global progress signal, which must be left without
 * connections.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "job/Signal.h"

namespace {

using Event = CEvent<unsigned int>;
using Signal = CSignal<unsigned int>;

// Calls seen by the free functions and recorders below, as "who:value".
std::vector<std::string> calls;

void FreeNoArgument() { calls.push_back("free0"); }
void FreeOneArgument(unsigned int value) { calls.push_back("free1:" + std::to_string(value)); }

// A target with one method per argument count. Its name goes into each recorded call, so the tests
// can tell several receivers apart.
class Recorder {
public:
    explicit Recorder(std::string recorderName) : name(std::move(recorderName)) {}
    void OnValue(unsigned int value) { calls.push_back(name + ":" + std::to_string(value)); }
    void OnNothing() { calls.push_back(name + ":none"); }

private:
    std::string name;
};

using RecorderSlot = CSlot<Recorder, unsigned int>;

class SignalTest : public ::testing::Test {
protected:
    // The list lives at namespace level and would otherwise carry calls over from the test before.
    void SetUp() override { calls.clear(); }
};

TEST_F(SignalTest, ConnectionsAreSymmetricAndRefuseSelfAndDoubles)
{
    Event a;
    Event b;
    // Refused connections return false and leave no half-made link, which the count of 0 confirms.
    EXPECT_FALSE(a.Connect(&a));
    EXPECT_FALSE(a.Connect(nullptr));
    EXPECT_EQ(a.GetConnectionCount(), 0u);

    EXPECT_TRUE(a.Connect(&b));
    EXPECT_FALSE(a.Connect(&b));
    // A link has no direction, so connecting b to a is the same double as connecting a to b again.
    EXPECT_FALSE(b.Connect(&a));
    EXPECT_TRUE(a.IsConnectedTo(&b));
    EXPECT_TRUE(b.IsConnectedTo(&a));
    EXPECT_EQ(a.GetConnectionCount(), 1u);
    EXPECT_EQ(b.GetConnectionCount(), 1u);

    EXPECT_TRUE(b.Disconnect(&a));
    EXPECT_FALSE(a.IsConnectedTo(&b));
    EXPECT_FALSE(b.IsConnectedTo(&a));
    // The link is already gone from both ends, so a second attempt finds nothing and reports false
    // from either side.
    EXPECT_FALSE(a.Disconnect(&b));
    EXPECT_FALSE(b.Disconnect(&a));
}

TEST_F(SignalTest, DisconnectAllClearsEveryOtherEnd)
{
    Event hub;
    Event others[3];
    for (Event& other : others)
        ASSERT_TRUE(hub.Connect(&other));
    EXPECT_EQ(hub.GetConnectionCount(), 3u);
    hub.DisconnectAll();
    EXPECT_EQ(hub.GetConnectionCount(), 0u);
    // Clearing the hub must also remove it from the others' lists, or they would keep pointers to
    // it.
    for (const Event& other : others)
        EXPECT_EQ(other.GetConnectionCount(), 0u);
}

TEST_F(SignalTest, DestroyingEitherEndRemovesTheLink)
{
    Signal signal;
    {
        // The slot dies at the end of this block while the signal lives on. The emission that
        // follows would call a destroyed object if the slot had not removed itself.
        RecorderSlot slot;
        ASSERT_TRUE(signal.Connect(&slot));
        EXPECT_EQ(signal.GetConnectionCount(), 1u);
    }
    EXPECT_EQ(signal.GetConnectionCount(), 0u);
    signal.Emit(1u);
    EXPECT_TRUE(calls.empty());

    // Now the other way round: the slot outlives its signal, and the link is made from the slot's
    // side.
    RecorderSlot survivor;
    {
        Signal shortLived;
        ASSERT_TRUE(survivor.Connect(&shortLived));
        EXPECT_EQ(survivor.GetConnectionCount(), 1u);
    }
    EXPECT_EQ(survivor.GetConnectionCount(), 0u);
}

TEST_F(SignalTest, EmitReachesSlotsInConnectionOrder)
{
    Recorder first("first");
    Recorder second("second");
    Recorder third("third");
    Signal signal;
    // Declared after the signal and the recorders, the list is destroyed first, while everything
    // its slots refer to still exists.
    SlotList<Recorder, unsigned int> slots;
    // The connection order differs from the order in which the recorders were created, so a result
    // sorted by either creation or address would not pass by design of the case.
    slots.Connect(&signal, &second, &Recorder::OnValue);
    slots.Connect(&signal, &first, &Recorder::OnValue);
    slots.Connect(&signal, &third, &Recorder::OnValue);
    signal.Emit(7u);
    EXPECT_EQ(calls, (std::vector<std::string>{"second:7", "first:7", "third:7"}));
}

// Which target a one-argument and a no-argument invocation reach, for each
// combination of object, method and free function.
struct FallbackCase {
    const char* name;
    bool setObject;
    bool setMethods;
    bool setFunctions;
    std::vector<std::string> expected;
};
// GoogleTest finds this overload by its name and prints the case's name instead of its raw bytes.
void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }

class SlotFallbackTest : public ::testing::TestWithParam<FallbackCase> {
protected:
    void SetUp() override { calls.clear(); }
};

// A method is used only when the slot has both an object and a method for that argument count.
// Otherwise the free function of the same count is called, and without one nothing happens.
TEST_P(SlotFallbackTest, MethodThenFreeFunctionThenNothing)
{
    const FallbackCase& testCase = GetParam();
    Recorder recorder("method");
    RecorderSlot slot;
    if (testCase.setObject)
        slot.SetObject(&recorder);
    if (testCase.setMethods) {
        // The parameter list selects the overload, so the two calls fill separate places for one
        // argument and for none. The free functions below work the same way.
        slot.SetMethod(&Recorder::OnValue);
        slot.SetMethod(&Recorder::OnNothing);
    }
    if (testCase.setFunctions) {
        slot.SetFunction(&FreeOneArgument);
        slot.SetFunction(&FreeNoArgument);
    }
    slot.Invoke(3u);
    slot.Invoke();
    // This passes more arguments than the slot's event has. No case expects a third entry, so the
    // call must have no effect whatever is set.
    slot.Invoke(3u, EventParam::null{});
    EXPECT_EQ(calls, testCase.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Combinations, SlotFallbackTest,
    ::testing::Values(FallbackCase{"everything", true, true, true, {"method:3", "method:none"}},
                      FallbackCase{"methodsWithoutObject", false, true, true, {"free1:3", "free0"}},
                      FallbackCase{"objectWithoutMethods", true, false, true, {"free1:3", "free0"}},
                      FallbackCase{"methodsOnly", true, true, false, {"method:3", "method:none"}},
                      FallbackCase{"functionsOnly", false, false, true, {"free1:3", "free0"}},
                      FallbackCase{"objectOnly", true, false, false, {}},
                      FallbackCase{"nothing", false, false, false, {}}),
    [](const ::testing::TestParamInfo<FallbackCase>& param) { return std::string(param.param.name); });

// The choice is made per argument count: the method takes the call with 4, while the call without
// arguments finds no method and goes to the free function although an object is set.
TEST_F(SignalTest, ObjectWithMethodOfAnotherArityFallsBackPerArity)
{
    Recorder recorder("method");
    RecorderSlot slot;
    slot.SetObject(&recorder);
    slot.SetMethod(&Recorder::OnValue);
    slot.SetFunction(&FreeNoArgument);
    slot.Invoke(4u);
    slot.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"method:4", "free0"}));
}

// A signal with two parameters can also be emitted with one. The slot then calls its one-argument
// method and does not fill in the missing value.
TEST_F(SignalTest, EmitUsesTheInvokeOfItsArgumentCount)
{
    struct PairRecorder {
        void OnPair(int x, int y) { calls.push_back("pair:" + std::to_string(x) + "," + std::to_string(y)); }
        void OnSingle(int x) { calls.push_back("single:" + std::to_string(x)); }
    } recorder;
    CSignal<int, int> signal;
    CSlot<PairRecorder, int, int> slot;
    slot.SetObject(&recorder);
    slot.SetMethod(&PairRecorder::OnPair);
    slot.SetMethod(&PairRecorder::OnSingle);
    ASSERT_TRUE(signal.Connect(&slot));
    signal.Emit(1, 2);
    signal.Emit(5);
    EXPECT_EQ(calls, (std::vector<std::string>{"pair:1,2", "single:5"}));
}

// A slot whose method destroys or disconnects other events while the signal
// is walking its list.
class Saboteur {
public:
    // Owning the slot here lets one of the callbacks destroy it in the middle of an emission.
    std::unique_ptr<RecorderSlot> victim;
    Event* self = nullptr;
    Signal* signal = nullptr;
    // The slot destroyed is still ahead in the signal's list, so the walk must not call it through
    // a stale pointer.
    void DestroyVictim(unsigned int) { victim.reset(); }
    // Removes the very slot whose call is running, which must not make the walk miss the one after
    // it.
    void LeaveSignal(unsigned int) { signal->Disconnect(self); }
};

TEST_F(SignalTest, EmitSkipsSlotsDestroyedOrDisconnectedDuringTheWalk)
{
    Signal signal;
    Saboteur saboteur;
    saboteur.signal = &signal;
    Recorder before("before");
    Recorder after("after");
    Recorder victim("victim");

    RecorderSlot beforeSlot;
    beforeSlot.SetObject(&before);
    beforeSlot.SetMethod(&Recorder::OnValue);
    CSlot<Saboteur, unsigned int> leaving;
    leaving.SetObject(&saboteur);
    leaving.SetMethod(&Saboteur::LeaveSignal);
    CSlot<Saboteur, unsigned int> destroying;
    destroying.SetObject(&saboteur);
    destroying.SetMethod(&Saboteur::DestroyVictim);
    saboteur.victim = std::make_unique<RecorderSlot>();
    saboteur.victim->SetObject(&victim);
    saboteur.victim->SetMethod(&Recorder::OnValue);
    RecorderSlot afterSlot;
    afterSlot.SetObject(&after);
    afterSlot.SetMethod(&Recorder::OnValue);
    saboteur.self = &leaving;

    // The order matters: the leaving slot sits just before the destroying one, and the victim
    // comes after it. That covers both a removal at the current position and one further on.
    ASSERT_TRUE(signal.Connect(&beforeSlot));
    ASSERT_TRUE(signal.Connect(&leaving));
    ASSERT_TRUE(signal.Connect(&destroying));
    ASSERT_TRUE(signal.Connect(saboteur.victim.get()));
    ASSERT_TRUE(signal.Connect(&afterSlot));

    signal.Emit(9u);
    EXPECT_EQ(calls, (std::vector<std::string>{"before:9", "after:9"}));
    // Five slots were connected. One left and one was destroyed, so three remain.
    EXPECT_EQ(signal.GetConnectionCount(), 3u);
    EXPECT_FALSE(leaving.IsConnectedTo(&signal));
}

TEST_F(SignalTest, ProgressSignalIsConnectedOnlyWhileASlotListLives)
{
    // The signal is shared by the whole process, so this also fails if an earlier test in the same
    // program left a slot connected.
    EXPECT_EQ(progressSignal.GetConnectionCount(), 0u);
    progressSignal.Emit(10u);
    Recorder recorder("bar");
    {
        SlotList<Recorder, unsigned int> slots;
        slots.Connect(&progressSignal, &recorder, &Recorder::OnValue);
        EXPECT_EQ(slots.GetSlotCount(), 1u);
        EXPECT_EQ(progressSignal.GetConnectionCount(), 1u);
        progressSignal.Emit(40u);
    }
    EXPECT_EQ(progressSignal.GetConnectionCount(), 0u);
    // The list took its slot with it at the end of the block, so the 60 reaches nobody and only
    // the 40 is recorded.
    progressSignal.Emit(60u);
    EXPECT_EQ(calls, std::vector<std::string>{"bar:40"});
}

} // namespace
