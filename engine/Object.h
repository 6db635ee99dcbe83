#pragma once
// Every game object and component is an Object with a slot in the registry. A Ref<T> names
// the slot and the generation it saw, so it can always tell whether its object still exists.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace engine {

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    uint32_t Slot() const { return _slot; }
    uint32_t Generation() const { return _generation; }
    // A number unique among all objects created in this process.
    uint64_t InstanceId() const { return (static_cast<uint64_t>(_generation) << 32) | _slot; }

protected:
    Object();

private:
    uint32_t _slot;
    uint32_t _generation;
};

class ObjectRegistry {
public:
    static Object* Resolve(uint32_t slot, uint32_t generation);
    // Objects alive right now; used by leak checks in tests.
    static size_t LiveCount();

private:
    friend class Object;
    struct Entry {
        Object* object = nullptr;
        uint32_t generation = 1;
    };
    static std::vector<Entry>& Entries();
    static std::vector<uint32_t>& FreeSlots();
};

// A weak reference: Get() gives the object while it exists and nullptr afterwards.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) {
        if (object) {
            _slot = object->Slot();
            _generation = object->Generation();
        }
    }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.Get())) {}

    T* Get() const {
        if (_generation == 0) return nullptr;
        return static_cast<T*>(ObjectRegistry::Resolve(_slot, _generation));
    }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return _slot == o._slot && _generation == o._generation; }
    // True when this never named an object (as opposed to naming one that is gone).
    bool IsNull() const { return _generation == 0; }

private:
    uint32_t _slot = 0;
    uint32_t _generation = 0;
};

} // namespace engine
