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
//
// A record that holds records of its own type (a group shape's members) names
// that list last with json::nested; both writers then walk the tree with an
// explicit stack, so no depth of nesting can exhaust the call stack.
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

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

/// The list of records of the record's own type, always its last member.
template <class Record>
struct Nested {
  std::string_view name;
  std::vector<Record> Record::*member;

  const std::vector<Record>& get(const Record& record) const { return record.*member; }
};

template <class Record>
constexpr Nested<Record> nested(std::string_view name, std::vector<Record> Record::*member) {
  return {name, member};
}

template <class Member>
inline constexpr bool is_nested_v = false;
template <class Record>
inline constexpr bool is_nested_v<Nested<Record>> = true;

/// A record type that declares its members with record_fields.
template <class T>
concept DescribedRecord = requires { record_fields(static_cast<const T*>(nullptr)); };

/// The member list of a described record.
template <DescribedRecord T>
constexpr auto fields_of() {
  return record_fields(static_cast<const T*>(nullptr));
}

/// The number of members of a described record.
template <DescribedRecord T>
inline constexpr size_t field_count_v = std::tuple_size_v<decltype(fields_of<T>())>;

/// True when the record's last member is its json::nested list. No other
/// member may be one.
template <DescribedRecord T>
constexpr bool nests() {
  using Fields = decltype(fields_of<T>());
  constexpr size_t count = std::tuple_size_v<Fields>;
  return []<size_t... I>(std::index_sequence<I...>) {
    static_assert(!(is_nested_v<std::tuple_element_t<I, Fields>> || ...),
                  "json::nested must be the record's last member");
    return count > 0 && is_nested_v<std::tuple_element_t<count - 1, Fields>>;
  }(std::make_index_sequence<count == 0 ? 0 : count - 1>{});
}

/// Calls `visit(field)` for each of the record's first N members, in order.
template <DescribedRecord T, size_t N = field_count_v<T>, class Visit>
void for_each_field(Visit&& visit) {
  constexpr auto fields = fields_of<T>();
  [&]<size_t... I>(std::index_sequence<I...>) { (visit(std::get<I>(fields)), ...); }(std::make_index_sequence<N>{});
}

/// A described record as a JSON object, members in declaration order. A
/// nesting record is written depth first with an explicit stack: a record's
/// object stays open, with its nested array, until all it holds is written.
template <DescribedRecord T>
void write_json(PrettyWriter& out, const T& record) {
  if constexpr (!nests<T>()) {
    out.begin_object();
    for_each_field<T>([&](const auto& field) { out.field(field.name, field.get(record)); });
    out.end_object();
  } else {
    constexpr size_t last = field_count_v<T> - 1;
    constexpr auto children = std::get<last>(fields_of<T>());
    struct Open {
      const T* record;
      size_t next_child;
    };
    std::vector<Open> open;
    const auto begin = [&](const T& node) {
      out.begin_object();
      for_each_field<T, last>([&](const auto& field) { out.field(field.name, field.get(node)); });
      out.key(children.name);
      out.begin_array();
      open.push_back({&node, 0});
    };
    begin(record);
    while (!open.empty()) {
      Open& top = open.back();
      const std::vector<T>& list = children.get(*top.record);
      if (top.next_child < list.size()) {
        begin(list[top.next_child++]);
      } else {
        out.end_array();
        out.end_object();
        open.pop_back();
      }
    }
  }
}

}  // namespace velmora::json
