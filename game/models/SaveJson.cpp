/*
 * Turns the three save records into JSON text and back by walking each record's own Members list,
 * so both directions use the same names. Writing runs from ToJson into AppendValue, which picks a
 * form by the field's Kind and calls itself again for optionals, list elements and, through
 * MemberWriter, the members of a record. Reading parses the text, lets "$type" choose the record,
 * then has AssignRecord and Assign fill a newly made one. A failed check throws SaveJsonError, so
 * a half-filled record does not reach the caller.
 */
#include "game/models/SaveJson.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "game/models/JsonKeys.h"
#include "game/models/nrbf/TypeInfo.h"

namespace game {

namespace {

using nlohmann::json;
using nrbf::Kind;
using nrbf::KindOf;

// "<Level>k__BackingField" is shown as "Level"; fields and the base member keep their names.
std::string_view JsonName(std::string_view stored) {
    // In "<Level>k__BackingField" the '>' is at index 6, so five characters from index 1 are
    // taken. The result is a view into the argument and lives only as long as it does.
    if (!stored.empty() && stored.front() == '<') {
        size_t end = stored.find('>');
        if (end != std::string_view::npos) return stored.substr(1, end - 1);
    }
    return stored;
}

// ---- writing ----

void AppendQuoted(std::string& out, std::string_view s) {
    out.push_back('"');
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += buf;
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

// Declared ahead because MemberWriter and AppendValue call each other.
template <class F> void AppendValue(std::string& out, const F& v);

struct MemberWriter {
    std::string& out;
    template <class F> void operator()(const char* name, const F& field) {
        // The comma can come first without a check because AppendValue has already written "$type"
        // as the object's first member.
        out.push_back(',');
        AppendQuoted(out, JsonName(name));
        out.push_back(':');
        AppendValue(out, field);
    }
};

template <class F> void AppendValue(std::string& out, const F& v) {
    constexpr Kind k = KindOf<F>();
    if constexpr (nrbf::IsOptional<F>::value) {
        if (!v)
            out += "null";
        else
            AppendValue(out, *v);
    } else if constexpr (k == Kind::Bool) {
        out += v ? "true" : "false";
    } else if constexpr (k == Kind::Int32) {
        out += std::to_string(v);
    } else if constexpr (k == Kind::Enum) {
        out += std::to_string(static_cast<int32_t>(v));
    } else if constexpr (k == Kind::String) {
        AppendQuoted(out, v);
    } else if constexpr (k == Kind::Date) {
        // Ticks 5 with an offset of -90 minutes become "5 -90", the form ParseDate takes back.
        out += '"' + std::to_string(v.Ticks) + ' ' + std::to_string(v.OffsetMinutes) + '"';
    } else if constexpr (k == Kind::List) {
        out.push_back('[');
        bool first = true;
        for (const auto& e : v) {
            if (!first) out.push_back(',');
            first = false;
            AppendValue(out, e);
        }
        out.push_back(']');
    } else {
        out += "{\"$type\":";
        AppendQuoted(out, F::STORED_NAME);
        MemberWriter w{out};
        F::Members(v, w);
        out.push_back('}');
    }
}

// ---- reading ----

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
    throw SaveJsonError(path + ": " + what);
}

// The parser keeps non-negative literals as unsigned, so they are compared as uint64_t before the
// cast; a number above the int64_t range would otherwise turn negative and slip under max. That
// branch does not test min, so min must be 0 or less, as it is for both callers. For an Int32
// field, 3000000000 is refused there, while -1 takes the signed branch below.
int64_t Integer(const json& j, const std::string& path, int64_t min, int64_t max) {
    int64_t v = 0;
    if (j.is_number_unsigned()) {
        auto u = j.get<uint64_t>();
        if (u > static_cast<uint64_t>(max)) Fail(path, std::to_string(u) + " is out of range");
        return static_cast<int64_t>(u);
    }
    if (!j.is_number_integer()) Fail(path, "expected an integer, found " + std::string(j.type_name()));
    v = j.get<int64_t>();
    if (v < min || v > max) Fail(path, std::to_string(v) + " is out of range");
    return v;
}

DateTimeOffset ParseDate(const json& j, const std::string& path) {
    if (!j.is_string()) Fail(path, "expected a date as \"TICKS OFFSETMINUTES\"");
    const std::string& s = j.get_ref<const std::string&>();
    size_t space = s.find(' ');
    if (space == std::string::npos)
        Fail(path, "expected a date as \"TICKS OFFSETMINUTES\", found \"" + s + "\"");
    int64_t ticks = 0;
    int32_t offset = 0;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    // Each number must end exactly where its part of the text ends, which refuses trailing
    // characters. In "5  90", with two spaces, the second parse starts on a space, which
    // from_chars does not skip, so the date is refused.
    auto r1 = std::from_chars(b, b + space, ticks);
    auto r2 = std::from_chars(b + space + 1, e, offset);
    if (r1.ec != std::errc{} || r1.ptr != b + space || r2.ec != std::errc{} || r2.ptr != e || space == 0)
        Fail(path, "expected a date as \"TICKS OFFSETMINUTES\", found \"" + s + "\"");
    // Checked before the cast to int16_t below, which would turn an offset of 65536 into 0.
    if (offset < -DateTimeOffset::MAX_OFFSET_MINUTES || offset > DateTimeOffset::MAX_OFFSET_MINUTES)
        Fail(path, "offset " + std::to_string(offset) + " minutes is out of range");
    DateTimeOffset d{ticks, static_cast<int16_t>(offset)};
    if (!d.IsValid()) Fail(path, "date \"" + s + "\" is out of range");
    return d;
}

template <class F> void Assign(F& field, const json& j, const std::string& path);

// Called by Members once for each field of the record. A key that is absent from the object leaves
// its field as it was, which is how omitted members keep their defaults.
template <class T> struct MemberReader {
    const json& object;
    const std::string& path;
    template <class F> void operator()(const char* name, F& field) {
        std::string_view key = JsonName(name);
        auto it = object.find(key);
        if (it != object.end()) Assign(field, *it, path + "." + std::string(key));
    }
};

// Goes over the JSON keys first, so an unknown member is refused before a field is touched, and
// then over the record's fields. A nested object may leave "$type" out, but if it is there it must
// match.
template <class T> void AssignRecord(T& record, const json& j, const std::string& path) {
    if (!j.is_object()) Fail(path, "expected an object, found " + std::string(j.type_name()));
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "$type") {
            if (!it->is_string() || it->get_ref<const std::string&>() != T::STORED_NAME)
                Fail(path, "\"$type\" must be \"" + std::string(T::STORED_NAME) + "\"");
            continue;
        }
        bool known = false;
        for (const nrbf::FieldDesc& f : nrbf::FieldsOf<T>())
            if (JsonName(f.name) == it.key()) known = true;
        if (!known) Fail(path, "unknown member \"" + it.key() + "\" of " + T::STORED_NAME);
    }
    MemberReader<T> reader{j, path};
    T::Members(record, reader);
}

template <class F> void Assign(F& field, const json& j, const std::string& path) {
    constexpr Kind k = KindOf<F>();
    if constexpr (nrbf::IsOptional<F>::value) {
        if (j.is_null()) {
            field.reset();
        } else {
            // The optional needs a value before Assign can fill it in place.
            field.emplace();
            Assign(*field, j, path);
        }
    } else if constexpr (k == Kind::Bool) {
        if (!j.is_boolean()) Fail(path, "expected true or false, found " + std::string(j.type_name()));
        field = j.get<bool>();
    } else if constexpr (k == Kind::Int32) {
        field = static_cast<int32_t>(
            Integer(j, path, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    } else if constexpr (k == Kind::Enum) {
        field = static_cast<F>(
            Integer(j, path, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        // Any 32-bit number survives the cast above, so IsDefined has to decide whether it names a
        // value of this enumeration.
        if (!IsDefined(field))
            Fail(path,
                 std::to_string(static_cast<int32_t>(field)) + " is not a value of " + nrbf::StoredName<F>());
    } else if constexpr (k == Kind::String) {
        if (!j.is_string()) Fail(path, "expected a string, found " + std::string(j.type_name()));
        field = j.get<std::string>();
    } else if constexpr (k == Kind::Date) {
        field = ParseDate(j, path);
    } else if constexpr (k == Kind::List) {
        if (!j.is_array()) Fail(path, "expected an array, found " + std::string(j.type_name()));
        field.clear();
        // Sized up front so that each element is filled in place. The index goes into the path, as
        // in "Name[2]", to point at the element at fault.
        field.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            if (j[i].is_null()) Fail(path + "[" + std::to_string(i) + "]", "list elements cannot be null");
            Assign(field[i], j[i], path + "[" + std::to_string(i) + "]");
        }
    } else {
        // Starts a nested record from its own defaults, so members left out of the JSON do not
        // keep what the field held before.
        field = F{};
        AssignRecord(field, j, path);
    }
}

template <class T> SaveRecord Build(const json& j) {
    T record;
    AssignRecord(record, j, T::STORED_NAME);
    return record;
}

} // namespace

template <SaveRecordType T> std::string SaveJson::ToJson(const T& record) {
    std::string out;
    out.reserve(1024);
    AppendValue(out, record);
    return out;
}

std::string SaveJson::ToJson(const SaveRecord& record) {
    return std::visit([](const auto& r) { return ToJson(r); }, record);
}

// Both kinds of exception caught around the parse become SaveJsonError. "$type" is required here,
// unlike in nested objects, because nothing else tells which record to build.
SaveRecord SaveJson::FromJson(std::string_view text) {
    json j;
    try {
        j = ParseJsonUniqueKeys<json>(text);
    } catch (const json::parse_error& e) {
        throw SaveJsonError(std::string("not valid JSON: ") + e.what());
    } catch (const std::invalid_argument& e) {
        throw SaveJsonError(e.what());
    }
    if (!j.is_object()) throw SaveJsonError("expected a JSON object with \"$type\"");
    auto type = j.find("$type");
    if (type == j.end() || !type->is_string()) throw SaveJsonError("the object has no \"$type\"");
    // Refers to the string inside j, which must outlive the comparisons and the error text below.
    const std::string& name = type->get_ref<const std::string&>();
    if (name == PlayerSave::STORED_NAME) return Build<PlayerSave>(j);
    if (name == GeneralSave::STORED_NAME) return Build<GeneralSave>(j);
    if (name == SettingsSave::STORED_NAME) return Build<SettingsSave>(j);
    throw SaveJsonError("\"$type\" \"" + name + "\" is not a save record");
}

// The template's body is only in this source file, so other files link against these
// instantiations. A new record type needs a line here and a case in FromJson.
template std::string SaveJson::ToJson<PlayerSave>(const PlayerSave&);
template std::string SaveJson::ToJson<GeneralSave>(const GeneralSave&);
template std::string SaveJson::ToJson<SettingsSave>(const SettingsSave&);

} // namespace game
