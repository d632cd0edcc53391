// record.h - a result record's members declared once.
//
// A record type lists its members, in output order, with a function found by
// argument-dependent lookup beside the type:
//
//   constexpr auto record_fields(const PartRecord*) {
//     return std::tuple{json::field("name", &PartRecord::name),
//                       json::computed("kind", [](const PartRecord& r) { return part_kind_name(r.kind); })};
//   }
//
// That one list drives the JSON writer below and the Python object builder of
// the extension modules (native/objects.h), so a member added to the list
// appears in both, with the same name, in the same place.
#pragma once

#include <string_view>
#include <tuple>

#include "json/pretty_writer.h"

namespace velmora::json {

/// One member of a record: its name in the output and where it lives.
template <class Record, class Member>
struct Field {
  std::string_view name;
  Member Record::*member;

  const Member& get(const Record& record) const { return record.*member; }
};

template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view name, Member Record::*member) {
  return {name, member};
}

/// A member computed from the record (an enumeration's name, say): `getter`
/// is a function or capture-less lambda taking the record.
template <class Getter>
struct Computed {
  std::string_view name;
  Getter getter;

  template <class Record>
  auto get(const Record& record) const {
    return getter(record);
  }
};

template <class Getter>
constexpr Computed<Getter> computed(std::string_view name, Getter getter) {
  return {name, getter};
}

/// A record type that declares its members with record_fields.
template <class T>
concept DescribedRecord = requires { record_fields(static_cast<const T*>(nullptr)); };

/// The member list of a described record.
template <DescribedRecord T>
constexpr auto fields_of() {
  return record_fields(static_cast<const T*>(nullptr));
}

/// A described record as a JSON object, members in declaration order.
template <DescribedRecord T>
void write_json(PrettyWriter& out, const T& record) {
  out.begin_object();
  std::apply([&](const auto&... fields) { (out.field(fields.name, fields.get(record)), ...); }, fields_of<T>());
  out.end_object();
}

}  // namespace velmora::json
