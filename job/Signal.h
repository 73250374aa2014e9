#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <tuple>
#include <vector>

// A small signal-and-slot mechanism, so that code which reports progress
// (the script function SetProgress) need not know who shows it.
//
// Events take up to five parameters; unused ones are EventParam::null.
// Connections are symmetric: when A lists B, B lists A, and destroying either
// end removes the link from both, so no event is left pointing at a dead one.
// Nothing is locked: connect, emit and destroy on one thread.

namespace EventParam {
// Placeholder for a parameter an event does not use.
struct null {};
} // namespace EventParam

// An owner type for slots that call free functions only.
class Empty {};

template <class P1 = EventParam::null, class P2 = EventParam::null, class P3 = EventParam::null,
          class P4 = EventParam::null, class P5 = EventParam::null>
class CEvent {
public:
    constexpr CEvent() = default;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;
    virtual ~CEvent() { DisconnectAll(); }

    // Links this event and `other` both ways. False, with no change, for a
    // null `other`, for this event itself, or when the two are already linked.
    bool Connect(CEvent* other)
    {
        if (!other || other == this || IsConnectedTo(other))
            return false;
        connections.push_back(other);
        other->Connect(this);
        return true;
    }

    // Removes the link both ways. False when the two were not linked.
    bool Disconnect(CEvent* other)
    {
        auto found = std::find(connections.begin(), connections.end(), other);
        if (found == connections.end())
            return false;
        connections.erase(found);
        other->Disconnect(this);
        return true;
    }

    void DisconnectAll()
    {
        while (!connections.empty())
            Disconnect(connections.front());
    }

    bool IsConnectedTo(const CEvent* other) const
    {
        return std::find(connections.begin(), connections.end(), other) != connections.end();
    }
    std::size_t GetConnectionCount() const { return connections.size(); }

    // What an event does when a connected signal fires with that many
    // arguments: nothing, unless a slot overrides it.
    virtual void Invoke(P1, P2, P3, P4, P5) {}
    virtual void Invoke(P1, P2, P3, P4) {}
    virtual void Invoke(P1, P2, P3) {}
    virtual void Invoke(P1, P2) {}
    virtual void Invoke(P1) {}
    virtual void Invoke() {}

protected:
    // Connected events in the order they were linked. Not owned.
    std::vector<CEvent*> connections;
};

// The sending end.
template <class P1 = EventParam::null, class P2 = EventParam::null, class P3 = EventParam::null,
          class P4 = EventParam::null, class P5 = EventParam::null>
class CSignal : public CEvent<P1, P2, P3, P4, P5> {
public:
    using Event = CEvent<P1, P2, P3, P4, P5>;

    // Invokes every connected event, in the order they were connected, with
    // the Invoke of the same number of arguments. With nothing connected it
    // does nothing. An event that is disconnected or destroyed by an earlier
    // one during the walk is skipped; one connected during it waits for the
    // next Emit.
    template <class... Args>
    void Emit(const Args&... args)
    {
        const std::vector<Event*> snapshot = this->connections;
        for (Event* event : snapshot)
            if (this->IsConnectedTo(event))
                event->Invoke(args...);
    }
};

// The receiving end: for an invocation with k arguments it calls the k-argument
// method on `object` when both are set, otherwise the k-argument free function
// when set, otherwise nothing.
template <class Owner, class P1 = EventParam::null, class P2 = EventParam::null, class P3 = EventParam::null,
          class P4 = EventParam::null, class P5 = EventParam::null>
class CSlot : public CEvent<P1, P2, P3, P4, P5> {
public:
    using Function0 = void (*)();
    using Function1 = void (*)(P1);
    using Function2 = void (*)(P1, P2);
    using Function3 = void (*)(P1, P2, P3);
    using Function4 = void (*)(P1, P2, P3, P4);
    using Function5 = void (*)(P1, P2, P3, P4, P5);
    using Method0 = void (Owner::*)();
    using Method1 = void (Owner::*)(P1);
    using Method2 = void (Owner::*)(P1, P2);
    using Method3 = void (Owner::*)(P1, P2, P3);
    using Method4 = void (Owner::*)(P1, P2, P3, P4);
    using Method5 = void (Owner::*)(P1, P2, P3, P4, P5);

    void SetObject(Owner* owner) { object = owner; }
    // Each setter fills the entry for its function's number of arguments.
    template <class Function>
    void SetFunction(Function function)
    {
        std::get<Function>(functions) = function;
    }
    template <class Method>
    void SetMethod(Method method)
    {
        std::get<Method>(methods) = method;
    }

    void Invoke(P1 a, P2 b, P3 c, P4 d, P5 e) override { Call<5>(a, b, c, d, e); }
    void Invoke(P1 a, P2 b, P3 c, P4 d) override { Call<4>(a, b, c, d); }
    void Invoke(P1 a, P2 b, P3 c) override { Call<3>(a, b, c); }
    void Invoke(P1 a, P2 b) override { Call<2>(a, b); }
    void Invoke(P1 a) override { Call<1>(a); }
    void Invoke() override { Call<0>(); }

private:
    template <std::size_t Arity, class... Args>
    void Call(Args... args)
    {
        if (object && std::get<Arity>(methods)) {
            (object->*std::get<Arity>(methods))(args...);
            return;
        }
        if (std::get<Arity>(functions))
            std::get<Arity>(functions)(args...);
    }

    // Index = number of arguments.
    std::tuple<Function0, Function1, Function2, Function3, Function4, Function5> functions{};
    Owner* object = nullptr;
    std::tuple<Method0, Method1, Method2, Method3, Method4, Method5> methods{};
};

// Owns the slots it connects; destroying the list destroys them, first to
// last, and each slot's destruction disconnects it from its signal.
template <class Owner, class P1 = EventParam::null, class P2 = EventParam::null, class P3 = EventParam::null,
          class P4 = EventParam::null, class P5 = EventParam::null>
class SlotList {
public:
    using Slot = CSlot<Owner, P1, P2, P3, P4, P5>;

    SlotList() = default;
    SlotList(const SlotList&) = delete;
    SlotList& operator=(const SlotList&) = delete;
    ~SlotList()
    {
        for (std::unique_ptr<Slot>& slot : slots)
            slot.reset();
    }

    // A new slot calling `method` on `object` with the signal's one argument,
    // connected to `signal`.
    void Connect(CSignal<P1, P2, P3, P4, P5>* signal, Owner* object, typename Slot::Method1 method)
    {
        auto slot = std::make_unique<Slot>();
        slot->SetObject(object);
        slot->SetMethod(method);
        signal->Connect(slot.get());
        slots.push_back(std::move(slot));
    }

    std::size_t GetSlotCount() const { return slots.size(); }

private:
    std::vector<std::unique_ptr<Slot>> slots;
};

// The one process-wide signal: the current file's progress, 0 to 100. The
// batch driver connects to it for the length of a job; SetProgress emits it.
using ProgressSignal = CSignal<unsigned int>;
extern constinit ProgressSignal progressSignal;
