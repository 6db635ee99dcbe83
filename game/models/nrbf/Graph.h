#pragma once
// A parsed stream: every object with its class description and member values, references
// resolved to object indices. Texts are views into the stream's bytes, which must outlive it.
#include <cstdint>
#include <string_view>
#include <vector>

#include "game/models/nrbf/Format.h"

namespace game::nrbf {

struct MemberInfo {
    std::string_view name;
    BinaryType type = BinaryType::Object;
    PrimitiveType primitive = PrimitiveType::None; // Primitive and PrimitiveArray
    std::string_view typeName;                     // SystemClass and Class
};

struct ClassInfo {
    std::string_view name;
    bool system = false; // a system class, not from a library of the stream
    uint32_t firstMember = 0;
    uint32_t memberCount = 0;
    uint32_t offset = 0;                               // where the record starts
    uint32_t descriptionBegin = 0, descriptionEnd = 0; // the description's bytes: name to library id
};

enum class ValueKind : uint8_t {
    Null,
    NullRun,   // count nulls in a row, in arrays only
    Primitive, // bits holds the raw little-endian value
    Object,    // object holds the object's index
};

struct Value {
    ValueKind kind = ValueKind::Null;
    PrimitiveType primitive = PrimitiveType::None;
    uint32_t offset = 0;
    uint32_t object = 0; // Object: index into objects; NullRun: the count
    uint64_t bits = 0;
};

enum class ObjectKind : uint8_t { Class, String, PrimitiveArray, Array };

struct Object {
    ObjectKind kind = ObjectKind::Class;
    RecordType record = RecordType::ClassWithId; // the record that defined it
    int32_t id = 0;
    uint32_t offset = 0;
    uint32_t classInfo = 0;                        // Class
    uint32_t firstValue = 0, valueCount = 0;       // Class members; Array elements (null runs kept as runs)
    uint32_t length = 0;                           // arrays
    std::string_view bytes;                        // String text; PrimitiveArray raw elements
    PrimitiveType primitive = PrimitiveType::None; // PrimitiveArray, and Array of primitives
    BinaryType elementType = BinaryType::Object;   // Array
    std::string_view elementTypeName;              // Array of Class or SystemClass elements
};

struct Graph {
    std::string_view data;
    std::vector<ClassInfo> classes;
    std::vector<MemberInfo> members;
    std::vector<Value> values;
    std::vector<Object> objects;
    uint32_t root = 0;
};

} // namespace game::nrbf
