// objects.h - results built as Python objects directly: str, int, bool, None,
// list and dict, from the same member declarations the JSON writer follows
// (json/record.h). The builders run with the interpreter lock held.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "frame.h"
#include "json/record.h"

namespace velmora::native {

/// Builds the Python object of a value of type T; returns a new reference,
/// or nullptr with a Python exception set. Specialise it for a record whose
/// shape the member list cannot describe.
template <class T>
struct ObjectBuilder;

template <>
struct ObjectBuilder<std::string> {
  static PyObject* build(const std::string& text) {
    // Text read from a package is UTF-8 already; a stray byte becomes U+FFFD
    // rather than failing the whole result.
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  }
};
template <>
struct ObjectBuilder<std::string_view> {
  static PyObject* build(std::string_view text) {
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  }
};
template <>
struct ObjectBuilder<bool> {
  static PyObject* build(bool flag) { return PyBool_FromLong(flag ? 1 : 0); }
};
template <>
struct ObjectBuilder<uint64_t> {
  static PyObject* build(uint64_t number) { return PyLong_FromUnsignedLongLong(number); }
};
template <>
struct ObjectBuilder<int64_t> {
  static PyObject* build(int64_t number) { return PyLong_FromLongLong(number); }
};
template <>
struct ObjectBuilder<uint32_t> {
  static PyObject* build(uint32_t number) { return PyLong_FromUnsignedLong(number); }
};
template <>
struct ObjectBuilder<int32_t> {
  static PyObject* build(int32_t number) { return PyLong_FromLong(number); }
};
template <>
struct ObjectBuilder<double> {
  static PyObject* build(double number) { return PyFloat_FromDouble(number); }
};

template <class T>
PyObject* build_object(const T& value) {
  return ObjectBuilder<std::remove_cvref_t<T>>::build(value);
}

template <class T>
struct ObjectBuilder<std::optional<T>> {
  static PyObject* build(const std::optional<T>& maybe) {
    if (!maybe) Py_RETURN_NONE;
    return build_object(*maybe);
  }
};

template <class T>
struct ObjectBuilder<std::vector<T>> {
  static PyObject* build(const std::vector<T>& list) {
    PyObject* out = PyList_New(static_cast<Py_ssize_t>(list.size()));
    if (out == nullptr) return nullptr;
    for (size_t i = 0; i < list.size(); ++i) {
      PyObject* element = build_object(list[i]);
      if (element == nullptr) {
        Py_DECREF(out);
        return nullptr;
      }
      PyList_SET_ITEM(out, static_cast<Py_ssize_t>(i), element);
    }
    return out;
  }
};

/// The interned member names of a described record, made once per process.
template <json::DescribedRecord T>
const auto& record_keys() {
  static const auto keys = [] {
    std::array<PyObject*, json::field_count_v<T>> made{};
    size_t i = 0;
    json::for_each_field<T>(
        [&](const auto& field) { made[i++] = PyUnicode_InternFromString(std::string(field.name).c_str()); });
    return made;
  }();
  return keys;
}

/// An empty dict with room for `members` entries, so that filling a record's
/// dict never resizes it.
inline PyObject* new_record_dict(size_t members) {
#if !defined(Py_LIMITED_API) && PY_VERSION_HEX < 0x030D0000
  return _PyDict_NewPresized(static_cast<Py_ssize_t>(members));
#else
  (void)members;
  return PyDict_New();
#endif
}

/// Sets the first N members of `record` on the dict `out`, in declaration
/// order. Returns false with a Python exception set on failure.
template <json::DescribedRecord T, size_t N = json::field_count_v<T>>
bool set_record_members(PyObject* out, const T& record) {
  const auto& keys = record_keys<T>();
  bool ok = true;
  size_t i = 0;
  json::for_each_field<T, N>([&](const auto& field) {
    if (!ok) return;
    PyObject* key = keys[i++];
    if (key == nullptr) PyErr_NoMemory();
    PyObject* value = key == nullptr ? nullptr : build_object(field.get(record));
    ok = value != nullptr && PyDict_SetItem(out, key, value) == 0;
    Py_XDECREF(value);
  });
  return ok;
}

template <json::DescribedRecord T>
struct ObjectBuilder<T> {
  static PyObject* build(const T& record) {
    if constexpr (json::nests<T>()) {
      return build_tree(record);
    } else {
      PyObject* out = new_record_dict(json::field_count_v<T>);
      if (out == nullptr) return nullptr;
      if (!set_record_members(out, record)) {
        Py_DECREF(out);
        return nullptr;
      }
      return out;
    }
  }

 private:
  // A nesting record, depth first with an explicit stack. Each node's dict
  // goes into its parent's list as soon as it is made, with its own list of
  // members still to fill, so a failure half way only has to drop the root:
  // a list's unfilled slots are empty and freed as such.
  static PyObject* build_tree(const T& root) {
    constexpr size_t last = json::field_count_v<T> - 1;
    constexpr auto children = std::get<last>(json::fields_of<T>());
    struct Open {
      const T* record;
      PyObject* list;  // borrowed: owned by the record's dict
      size_t next_child;
    };
    std::vector<Open> open;
    const auto make = [&](const T& node) -> PyObject* {
      PyObject* dict = new_record_dict(json::field_count_v<T>);
      if (dict == nullptr) return nullptr;
      const std::vector<T>& members = children.get(node);
      PyObject* list = nullptr;
      PyObject* key = record_keys<T>()[last];
      if (key == nullptr) PyErr_NoMemory();
      if (key == nullptr || !set_record_members<T, last>(dict, node) ||
          (list = PyList_New(static_cast<Py_ssize_t>(members.size()))) == nullptr ||
          PyDict_SetItem(dict, key, list) != 0) {
        Py_XDECREF(list);
        Py_DECREF(dict);
        return nullptr;
      }
      Py_DECREF(list);
      open.push_back({&node, list, 0});
      return dict;
    };
    PyObject* out = make(root);
    if (out == nullptr) return nullptr;
    while (!open.empty()) {
      Open& top = open.back();
      const std::vector<T>& members = children.get(*top.record);
      if (top.next_child == members.size()) {
        open.pop_back();
        continue;
      }
      PyObject* list = top.list;
      const size_t slot = top.next_child++;
      PyObject* child = make(members[slot]);  // may grow `open`: `top` is not used after
      if (child == nullptr) {
        Py_DECREF(out);
        return nullptr;
      }
      PyList_SET_ITEM(list, static_cast<Py_ssize_t>(slot), child);
    }
    return out;
  }
};

/// build_object with the cyclic collector held off meanwhile. A result is made of
/// fresh containers that refer only downwards: no cycle can form, so the
/// collector has nothing to find in it. Left on, it would walk the growing
/// result every few hundred containers, which on a large deck costs a third of
/// the whole call.
template <class T>
PyObject* build_uncollected(const T& value) {
#if PY_VERSION_HEX >= 0x030A0000
  const int collecting = PyGC_Disable();
  PyObject* built = build_object(value);
  if (collecting) PyGC_Enable();
  return built;
#else
  return build_object(value);
#endif
}

/// The outcome of an operation whose result the frame hands to Python as
/// objects: the record is kept until the interpreter lock is back.
template <class Record>
Outcome object_result(Record record) {
  Outcome outcome;
  outcome.record = std::make_shared<const Record>(std::move(record));
  outcome.build = [](const void* kept) { return build_uncollected(*static_cast<const Record*>(kept)); };
  return outcome;
}

}  // namespace velmora::native
