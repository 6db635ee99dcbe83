/*
 * Appends records to one growing string, so the order of calls is the order of bytes in the
 * stream. A test chains a header, a library, the root class with its values, the objects it refers
 * to and the end record, then hands the string to the decoder. Ids, counts and values are written
 * as given, with no checks, which is what allows a stream that must be refused. The Member helpers
 * pair a type code with the details that code needs.
 */
#pragma once
// Builds binary object streams record by record, for streams our writer never makes: other
// capacities, shared strings, missing members, and every kind of damage.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "game/models/nrbf/Format.h"

namespace valkyn::test {

inline const std::string INT_LIST =
    std::string("System.Collections.Generic.List`1[[System.Int32, ") + game::nrbf::CORLIB + "]]";
inline const std::string STRING_LIST =
    std::string("System.Collections.Generic.List`1[[System.String, ") + game::nrbf::CORLIB + "]]";

struct Member {
    std::string name;
    uint8_t type;         // BinaryType
    uint8_t primitive;    // Primitive, PrimitiveArray
    std::string typeName; // SystemClass, Class
    int32_t library;      // Class
};

inline Member Prim(std::string name, uint8_t primitive = 8) {
    return {std::move(name), 0, primitive, {}, 0};
}
inline Member Text(std::string name) {
    return {std::move(name), 1, 0, {}, 0};
}
inline Member Sys(std::string name, std::string type) {
    return {std::move(name), 3, 0, std::move(type), 0};
}
inline Member Cls(std::string name, std::string type, int32_t library = 2) {
    return {std::move(name), 4, 0, std::move(type), library};
}
inline Member PrimArray(std::string name, uint8_t primitive = 8) {
    return {std::move(name), 7, primitive, {}, 0};
}
inline Member TextArray(std::string name) {
    return {std::move(name), 6, 0, {}, 0};
}

class NrbfBytes {
public:
    std::string bytes;

    NrbfBytes& U8(uint8_t v) {
        bytes.push_back(static_cast<char>(v));
        return *this;
    }
    NrbfBytes& I32(int32_t v) { return Raw(&v, 4); }
    NrbfBytes& I16(int16_t v) { return Raw(&v, 2); }
    NrbfBytes& I64(int64_t v) { return Raw(&v, 8); }
    // The length comes first, seven bits per byte from the low end, with the top bit set while
    // more follow. A length of 300 gives 0xAC, 0x02: the low bits 44 plus 0x80, then 300 >> 7. An
    // empty string is one zero byte.
    NrbfBytes& Str(std::string_view s) {
        size_t n = s.size();
        while (n >= 0x80) {
            U8(static_cast<uint8_t>((n & 0x7F) | 0x80));
            n >>= 7;
        }
        U8(static_cast<uint8_t>(n));
        bytes.append(s);
        return *this;
    }

    // Seventeen bytes: record type at offset 0, root id at 1, header id at 5, major and minor
    // version at 9 and 13. The fault tests patch bytes 1 and 9, so these positions must hold.
    NrbfBytes& Header(int32_t root = 1) { return U8(0).I32(root).I32(-1).I32(1).I32(0); }
    NrbfBytes& Library(int32_t id = 2, std::string_view name = game::nrbf::GAME_LIBRARY) {
        return U8(12).I32(id).Str(name);
    }
    // A class description (record 5, or 4 for a system class); the member values follow.
    NrbfBytes& Class(int32_t id, std::string_view name, const std::vector<Member>& members,
                     int32_t library = 2) {
        return Describe(5, id, name, members, library);
    }
    NrbfBytes& SystemClass(int32_t id, std::string_view name, const std::vector<Member>& members) {
        return Describe(4, id, name, members, 0);
    }
    NrbfBytes& ClassWithId(int32_t id, int32_t metaId) { return U8(1).I32(id).I32(metaId); }
    NrbfBytes& String(int32_t id, std::string_view s) { return U8(6).I32(id).Str(s); }
    NrbfBytes& Ref(int32_t id) { return U8(9).I32(id); }
    NrbfBytes& Null() { return U8(10); }
    NrbfBytes& Nulls(int32_t n) { return n < 256 ? U8(13).U8(static_cast<uint8_t>(n)) : U8(14).I32(n); }
    NrbfBytes& End() { return U8(11); }
    NrbfBytes& IntArray(int32_t id, const std::vector<int32_t>& values) {
        U8(15).I32(id).I32(static_cast<int32_t>(values.size())).U8(8);
        for (int32_t v : values)
            I32(v);
        return *this;
    }
    // Writes the array's head alone. The caller appends the elements, where a run of n nulls fills
    // n places.
    NrbfBytes& StringArray(int32_t id, int32_t length) { return U8(17).I32(id).I32(length); }
    // A list of ints: its description the first time, a class-with-id after.
    NrbfBytes& IntList(int32_t id, int32_t itemsId, int32_t size, int32_t version, int32_t metaId = 0) {
        // Zero can mean "no description yet" because it is not a valid object id. The array is
        // left to the caller and may come later, since Ref needs just its id.
        if (metaId)
            ClassWithId(id, metaId);
        else
            SystemClass(id, INT_LIST, {PrimArray("_items"), Prim("_size"), Prim("_version")});
        return Ref(itemsId).I32(size).I32(version);
    }
    NrbfBytes& StringList(int32_t id, int32_t itemsId, int32_t size, int32_t version) {
        SystemClass(id, STRING_LIST, {TextArray("_items"), Prim("_size"), Prim("_version")});
        return Ref(itemsId).I32(size).I32(version);
    }

private:
    NrbfBytes& Raw(const void* p, size_t n) {
        bytes.append(static_cast<const char*>(p), n);
        return *this;
    }
    // Details are grouped by kind, not by member: the names, then the type bytes, then the extras
    // in the same order. An int list gives three names, then 7 0 0, then 8 8 8. Types 1 and 6 have
    // no extras, and a system class has no library id at the end.
    NrbfBytes& Describe(uint8_t record, int32_t id, std::string_view name, const std::vector<Member>& members,
                        int32_t library) {
        U8(record).I32(id).Str(name).I32(static_cast<int32_t>(members.size()));
        for (const Member& m : members)
            Str(m.name);
        for (const Member& m : members)
            U8(m.type);
        for (const Member& m : members) {
            if (m.type == 0 || m.type == 7) U8(m.primitive);
            if (m.type == 3) Str(m.typeName);
            if (m.type == 4) Str(m.typeName).I32(m.library);
        }
        if (record == 5) I32(library);
        return *this;
    }
};

} // namespace valkyn::test
