/*
 * Gives each object a registry slot and resolves weak references through it. Construction reuses a
 * freed slot or appends one; destruction raises the slot's generation before freeing it.
 */
#include "engine/Object.h"

namespace engine {

std::vector<ObjectRegistry::Entry>& ObjectRegistry::Entries() {
    static std::vector<Entry> entries;
    return entries;
}

std::vector<uint32_t>& ObjectRegistry::FreeSlots() {
    static std::vector<uint32_t> slots;
    return slots;
}

Object* ObjectRegistry::Resolve(uint32_t slot, uint32_t generation) {
    auto& entries = Entries();
    if (slot >= entries.size()) return nullptr;
    const Entry& e = entries[slot];
    // A reference to slot 3, generation 1 gives null once that object dies, even if a new object
    // holds slot 3 as generation 2.
    return e.generation == generation ? e.object : nullptr;
}

size_t ObjectRegistry::LiveCount() {
    // Slots are never removed, so those not on the free list hold living objects.
    return Entries().size() - FreeSlots().size();
}

Object::Object() {
    auto& entries = ObjectRegistry::Entries();
    auto& free = ObjectRegistry::FreeSlots();
    if (!free.empty()) {
        _slot = free.back();
        free.pop_back();
    } else {
        _slot = static_cast<uint32_t>(entries.size());
        entries.emplace_back();
    }
    entries[_slot].object = this;
    _generation = entries[_slot].generation;
}

Object::~Object() {
    auto& e = ObjectRegistry::Entries()[_slot];
    e.object = nullptr;
    // Generation 0 is kept for null refs.
    if (++e.generation == 0) e.generation = 1;
    ObjectRegistry::FreeSlots().push_back(_slot);
}

} // namespace engine
